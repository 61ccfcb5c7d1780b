// Dialog templates as the platform documents them: DLGTEMPLATE (18 bytes) or DLGTEMPLATEEX
// (dlgVer 1, signature 0xFFFF), each followed by menu, class and title fields (0x0000 for none,
// 0xFFFF and an ordinal, or a zero-terminated UTF-16 string), the font when DS_SETFONT is set,
// then the items, each on a 4-byte boundary from the start of the template.

#include "user/dialog_template.h"

#include "winuser.h"

namespace kinemo::user {

namespace {

class Reader
{
  public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }
    size_t offset() const { return m_at; }

    uint16_t word()
    {
        if (!need(2))
            return 0;
        uint16_t v = static_cast<uint16_t>(m_data[m_at] | (m_data[m_at + 1] << 8));
        m_at += 2;
        return v;
    }
    uint32_t dword()
    {
        uint32_t lo = word();
        uint32_t hi = word();
        return lo | (hi << 16);
    }
    uint8_t byte()
    {
        if (!need(1))
            return 0;
        return m_data[m_at++];
    }
    void align4()
    {
        size_t aligned = (m_at + 3) & ~size_t{3};
        if (aligned > m_size) {
            m_ok = false;
            return;
        }
        m_at = aligned;
    }
    // A UTF-16 string up to its terminator, as UTF-8.
    std::string text()
    {
        std::string out;
        for (;;) {
            uint32_t c = word();
            if (!m_ok || c == 0)
                break;
            if (c >= 0xD800 && c < 0xDC00) {
                uint32_t low = word();
                if (low < 0xDC00 || low >= 0xE000) {
                    c = 0xFFFD;
                } else {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                }
            }
            append_utf8(out, c);
        }
        return out;
    }
    // The menu/class/title field: nothing, an ordinal or a string.
    void name_or_ordinal(std::string* name, int* ordinal)
    {
        uint16_t first = word();
        if (!m_ok || first == 0)
            return;
        if (first == 0xFFFF) {
            *ordinal = word();
            return;
        }
        m_at -= 2;
        *name = text();
    }
    std::vector<uint8_t> bytes(size_t count)
    {
        if (!need(count))
            return {};
        std::vector<uint8_t> v(m_data + m_at, m_data + m_at + count);
        m_at += count;
        return v;
    }

  private:
    bool need(size_t n)
    {
        if (!m_ok || n > m_size - m_at) {
            m_ok = false;
            return false;
        }
        return true;
    }
    static void append_utf8(std::string& out, uint32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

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
    Reader r(data, size);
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
        r = Reader(data, size);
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
