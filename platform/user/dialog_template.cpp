// Dialog templates as the platform documents them: DLGTEMPLATE (18 bytes) or DLGTEMPLATEEX
// (dlgVer 1, signature 0xFFFF), each followed by menu, class and title fields (0x0000 for none,
// 0xFFFF and an ordinal, or a zero-terminated UTF-16 string), the font when DS_SETFONT is set,
// then the items, each on a 4-byte boundary from the start of the template.

#include "user/dialog_template.h"

#include "user/word_reader.h"
#include "winuser.h"

namespace kinemo::user {

namespace {

const char* predefined_class(int ordinal)
{
    switch (ordinal) {
    case 0x80:
        return "Button";
    case 0x81:
        return "Edit";
    case 0x82:
        return "Static";
    case 0x83:
        return "ListBox";
    case 0x84:
        return "ScrollBar";
    case 0x85:
        return "ComboBox";
    default:
        return nullptr;
    }
}

} // namespace

std::optional<DialogTemplate> parse_dialog_template(const uint8_t* data, size_t size)
{
    if (!data || size < 18)
        return std::nullopt;
    WordReader r(data, size);
    DialogTemplate t;
    uint16_t version = r.word();
    uint16_t signature = r.word();
    t.extended = version == 1 && signature == 0xFFFF;
    int count;
    if (t.extended) {
        t.helpId = r.dword();
        t.exStyle = r.dword();
        t.style = r.dword();
    } else {
        r = WordReader(data, size);
        t.style = r.dword();
        t.exStyle = r.dword();
    }
    count = r.word();
    t.x = static_cast<short>(r.word());
    t.y = static_cast<short>(r.word());
    t.cx = static_cast<short>(r.word());
    t.cy = static_cast<short>(r.word());
    r.name_or_ordinal(&t.menu, &t.menuOrdinal);
    int classOrdinal = -1;
    r.name_or_ordinal(&t.className, &classOrdinal);
    int titleOrdinal = -1;
    r.name_or_ordinal(&t.title, &titleOrdinal);
    if (t.style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = r.word();
        if (t.extended) {
            t.weight = r.word();
            t.italic = r.byte() != 0;
            t.charset = r.byte();
        }
        t.face = r.text();
    }
    if (!r.ok())
        return std::nullopt;
    // Each item needs at least 24 bytes; a count beyond that is a lie.
    if (static_cast<size_t>(count) * 24 > size)
        return std::nullopt;
    for (int i = 0; i < count; ++i) {
        r.align4();
        DialogItemTemplate item;
        if (t.extended) {
            item.helpId = r.dword();
            item.exStyle = r.dword();
            item.style = r.dword();
        } else {
            item.style = r.dword();
            item.exStyle = r.dword();
        }
        item.x = static_cast<short>(r.word());
        item.y = static_cast<short>(r.word());
        item.cx = static_cast<short>(r.word());
        item.cy = static_cast<short>(r.word());
        item.id = t.extended ? r.dword() : r.word();
        int itemClass = -1;
        r.name_or_ordinal(&item.className, &itemClass);
        if (itemClass >= 0) {
            const char* name = predefined_class(itemClass);
            if (!name)
                return std::nullopt;
            item.className = name;
        }
        r.name_or_ordinal(&item.title, &item.titleOrdinal);
        uint16_t extra = r.word();
        // The classic form counts the size word itself in the creation data.
        if (!t.extended && extra >= 2)
            extra = static_cast<uint16_t>(extra - 2);
        if (extra)
            item.creationData = r.bytes(extra);
        if (!r.ok() || item.className.empty())
            return std::nullopt;
        t.items.push_back(std::move(item));
    }
    return t;
}

} // namespace kinemo::user
