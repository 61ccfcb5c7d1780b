// The recording side of metafiles: calls in, object-table slots handed out the way a player
// hands them out (lowest free slot first), so that indices in the records stay valid.

#include <algorithm>
#include <cstring>

#include "gdi/dib.h"
#include "gdi/gdi_private.h"
#include "gdi/metafile.h"

namespace kinemo::gdi {

namespace {

// Collects drawing calls as metafile records and keeps an object table in step with the one a
// player will build. An object is written as a create record when it is first selected, and later
// selections refer to its slot. Each live recorder is entered in a shared, mutex-guarded list,
// through which the deletion of a GDI object reaches every recorder that may hold a slot for it.
// The order of the records matters, since slots are given out and freed at the same points as on
// playback.
struct Recorders
{
    std::mutex mutex;
    // Pointers that are not owned: the constructor adds a recorder and the destructor removes it,
    // so each entry is alive while the lock is held.
    std::vector<Recorder*> live;
};

Recorders& recorders()
{
    // Allocated once and never destroyed, so recorders that end during process exit still find the
    // list and its mutex.
    static Recorders* r = new Recorders;
    return *r;
}

} // namespace

Recorder::Recorder(MetaFormat format) : format_(format)
{
    Recorders& r = recorders();
    std::lock_guard lock(r.mutex);
    r.live.push_back(this);
}

Recorder::~Recorder()
{
    Recorders& r = recorders();
    std::lock_guard lock(r.mutex);
    std::erase(r.live, this);
}

void metafile_object_deleted(HGDIOBJ handle)
{
    Recorders& r = recorders();
    std::lock_guard lock(r.mutex);
    // The mutex is held across these calls and is not recursive, so deleted() must not create or
    // destroy a recorder.
    for (Recorder* recorder : r.live)
        recorder->deleted(handle);
}

void Recorder::record(uint16_t function, std::vector<int32_t> args, std::vector<uint8_t> data)
{
    calls_.push_back(Call{function, std::move(args), std::move(data)});
}

int Recorder::slot_for(HGDIOBJ handle)
{
    auto it = slots_.find(handle);
    return it == slots_.end() ? -1 : it->second;
}

void Recorder::select(HGDIOBJ handle, const Object& object)
{
    int slot = slot_for(handle);
    // Creation is put off until the first selection, so objects that are never selected leave no
    // record.
    if (slot < 0) {
        Call create;
        switch (object.type) {
        case OBJ_PEN: {
            const auto& pen = static_cast<const PenObject&>(object).pen;
            create = Call{META_CREATEPENINDIRECT,
                          {static_cast<int32_t>(pen.lopnStyle), pen.lopnWidth.x, pen.lopnWidth.y,
                           static_cast<int32_t>(pen.lopnColor)},
                          {}};
            break;
        }
        case OBJ_BRUSH: {
            const auto& brush = static_cast<const BrushObject&>(object);
            if (brush.pattern) {
                // The pattern is stored as a packed DIB, bits included, so the record no longer
                // depends on the brush.
                std::vector<uint8_t> dib =
                    packed_dib_from(*brush.pattern, RGB(0, 0, 0), RGB(255, 255, 255), 0, 0,
                                    brush.pattern->width, brush.pattern->height);
                create = Call{
                    META_DIBCREATEPATTERNBRUSH,
                    {BS_DIBPATTERNPT, DIB_RGB_COLORS, brush.pattern->monochrome_device ? 1 : 0},
                    std::move(dib)};
            } else {
                create = Call{META_CREATEBRUSHINDIRECT,
                              {static_cast<int32_t>(brush.style), static_cast<int32_t>(brush.color),
                               brush.hatch},
                              {}};
            }
            break;
        }
        case OBJ_FONT: {
            const LOGFONTA& f = static_cast<const FontObject&>(object).logfont;
            // Copies the whole fixed-size array, whatever the length of the name, so the data
            // always has LF_FACESIZE bytes.
            std::vector<uint8_t> face(f.lfFaceName, f.lfFaceName + LF_FACESIZE);
            create = Call{META_CREATEFONTINDIRECT,
                          {f.lfHeight, f.lfWidth, f.lfEscapement, f.lfOrientation, f.lfWeight,
                           f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                           f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily},
                          std::move(face)};
            break;
        }
        case OBJ_PAL: {
            const auto& entries = static_cast<const PaletteObject&>(object).entries;
            std::vector<uint8_t> bytes;
            for (const PALETTEENTRY& e : entries)
                bytes.insert(bytes.end(), {e.peRed, e.peGreen, e.peBlue, e.peFlags});
            create = Call{META_CREATEPALETTE,
                          {0x300, static_cast<int32_t>(entries.size())},
                          std::move(bytes)};
            break;
        }
        // Other object types are not recorded. Returning here, before a slot is taken, leaves the
        // table unchanged.
        default:
            return;
        }
        // The slot is taken just as the create record is appended. Taking one without a record, or
        // the reverse, would shift the slots of later objects on playback.
        slot = take_slot();
        slots_[handle] = slot;
        calls_.push_back(std::move(create));
    }
    calls_.push_back(
        Call{object.type == OBJ_PAL ? uint16_t(META_SELECTPALETTE) : uint16_t(META_SELECTOBJECT),
             {slot},
             {}});
}

// Takes the lowest free slot. With slots 0 and 2 in use it returns 1; with 0 and 1 in use it
// appends slot 2, and slotsHigh_ becomes 3. That mark never falls, so it gives the table size a
// player needs.
int Recorder::take_slot()
{
    auto free = std::find(used_.begin(), used_.end(), false);
    int slot = static_cast<int>(free - used_.begin());
    if (free == used_.end())
        used_.push_back(true);
    else
        *free = true;
    slotsHigh_ = std::max(slotsHigh_, slot + 1);
    return slot;
}

// Null removes the clip region, whereas an empty list records a region without rectangles.
void Recorder::clip_region(const std::vector<RECT>* rects)
{
    if (!rects) {
        calls_.push_back(Call{META_SELECTCLIPREGION, {kNoClipRegion}, {}});
        return;
    }
    // A region object lives only for its selection.
    int slot = take_slot();
    std::vector<int32_t> args;
    for (const RECT& r : *rects)
        args.insert(args.end(), {r.left, r.top, r.right, r.bottom});
    calls_.push_back(Call{META_CREATEREGION, std::move(args), {}});
    calls_.push_back(Call{META_SELECTCLIPREGION, {slot}, {}});
    calls_.push_back(Call{META_DELETEOBJECT, {slot}, {}});
    // Matches the delete record just written, so the next object created can take this slot again.
    used_[static_cast<size_t>(slot)] = false;
}

void Recorder::deleted(HGDIOBJ handle)
{
    int slot = slot_for(handle);
    if (slot < 0)
        return;
    // The handle is forgotten because the system may give the same value to a new object, which
    // must then get a create record of its own.
    slots_.erase(handle);
    used_[static_cast<size_t>(slot)] = false;
    calls_.push_back(Call{META_DELETEOBJECT, {slot}, {}});
}

} // namespace kinemo::gdi
