#pragma once
// Metafile recording and playback. A recording DC turns every call into a Call (the function
// number of the Windows Metafile Format record, its arguments at full 32-bit width, and any
// bytes: text, points, a packed DIB). Closing the DC serialises the calls into the standard
// WMF or EMF record layout; playing parses those bytes back into calls and runs them on a DC,
// so replay always goes through the file format.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "windef.h"
#include "wingdi.h"

namespace kinemo::gdi {

struct Object;

enum MetaFunction : uint16_t
{
    META_EOF = 0x0000,
    META_REALIZEPALETTE = 0x0035,
    META_SETPALENTRIES = 0x0037,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_RESIZEPALETTE = 0x0139,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_SETLAYOUT = 0x0149,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_SETMAPPERFLAGS = 0x0231,
    META_SELECTPALETTE = 0x0234,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SETTEXTJUSTIFICATION = 0x020A,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_FLOODFILL = 0x0419,
    META_FRAMEREGION = 0x0429,
    META_ANIMATEPALETTE = 0x0436,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_EXTFLOODFILL = 0x0548,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_SAVEDC = 0x001E,
    META_PIE = 0x081A,
    META_STRETCHBLT = 0x0B23,
    META_ESCAPE = 0x0626,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_ARC = 0x0817,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_EXTTEXTOUT = 0x0a32,
    META_SETDIBTODEV = 0x0d33,
    META_DIBBITBLT = 0x0940,
    META_DIBSTRETCHBLT = 0x0b41,
    META_STRETCHDIB = 0x0f43,
    META_DELETEOBJECT = 0x01f0,
    META_CREATEPALETTE = 0x00f7,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEREGION = 0x06FF,
    // Calls that only the enhanced format can hold; they never appear in a WMF.
    EMR_ONLY_POLYBEZIER = 0xF001,
    EMR_ONLY_BEGINPATH = 0xF002,
    EMR_ONLY_ENDPATH = 0xF003,
    EMR_ONLY_CLOSEFIGURE = 0xF004,
    EMR_ONLY_FILLPATH = 0xF005,
    EMR_ONLY_STROKEPATH = 0xF006,
    EMR_ONLY_STROKEANDFILLPATH = 0xF007,
    EMR_ONLY_ABORTPATH = 0xF008,
    EMR_ONLY_SETBRUSHORG = 0xF009,
    EMR_ONLY_SETARCDIRECTION = 0xF00A,
    EMR_ONLY_POLYBEZIERTO = 0xF00B,
    EMR_ONLY_FLATTENPATH = 0xF00C,
    EMR_ONLY_SELECTCLIPPATH = 0xF00D,
    // A clip region as rectangles (args: left, top, right, bottom …; none at all = no clip).
    EMR_ONLY_CLIPRECTS = 0xF00E,
};

struct Call
{
    uint16_t function = 0;
    std::vector<int32_t> args;
    std::vector<uint8_t> data;
    // Enhanced metafiles name the table slot of a created object (−1: the lowest free one).
    int32_t slot = -1;
};

enum class MetaFormat
{
    Windows,
    Enhanced
};

class Recorder
{
  public:
    explicit Recorder(MetaFormat format);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    MetaFormat format() const { return format_; }

    void record(uint16_t function, std::vector<int32_t> args, std::vector<uint8_t> data = {});
    // Records the creation of the object on its first selection, then its selection.
    void select(HGDIOBJ handle, const Object& object);
    // The application deleted an object: free its slot in the recording's object table.
    void deleted(HGDIOBJ handle);
    // The clip region became these rectangles (device coordinates), or none.
    void clip_region(const std::vector<RECT>* rects);

    std::string fileName;
    RECT frame{0, 0, 0, 0}; // enhanced metafiles: 0.01 mm, empty when not given
    std::string description;

    std::vector<Call>& calls() { return calls_; }
    int slots_used() const { return slotsHigh_; }

  private:
    int slot_for(HGDIOBJ handle);
    int take_slot();
    MetaFormat format_;
    std::vector<Call> calls_;
    std::unordered_map<HGDIOBJ, int> slots_;
    std::vector<bool> used_;
    int slotsHigh_ = 0;
};

// Every live recorder hears of deleted objects.
void metafile_object_deleted(HGDIOBJ handle);

// Serialisation (wmf.cpp, emf.cpp). Readers check every size against the bytes present.
std::vector<uint8_t> write_wmf(const std::vector<Call>& calls, int objects, bool onDisk);
bool read_wmf(const uint8_t* bytes, size_t size, std::vector<Call>& calls, int& objects);
std::vector<uint8_t> write_emf(const std::vector<Call>& calls, int objects, const RECT& bounds,
                               const RECT& frame, SIZE devicePixels, SIZE deviceMicrometers,
                               const std::string& description);
bool read_emf(const uint8_t* bytes, size_t size, std::vector<Call>& calls, int& objects,
              ENHMETAHEADER& header);

// Runs calls on a DC with a fresh object table.
bool play_calls(HDC dc, const std::vector<Call>& calls, int objects);

// The selection of no clip region in a SELECTCLIPREGION record.
constexpr int32_t kNoClipRegion = 0xFFFF;

} // namespace kinemo::gdi
