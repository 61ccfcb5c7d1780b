// Metafile DCs, metafile objects and playback. Playing parses the stored bytes into calls and
// runs each through the interface on the target DC, with an object table of its own.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gdi/dib.h"
#include "gdi/font.h"
#include "gdi/gdi_private.h"
#include "gdi/metafile.h"
#include "winbase.h"

namespace kinemo::gdi {

namespace {

// Files bigger than this are not metafiles this program reads.
constexpr size_t kMaxMetafileBytes = size_t(256) << 20;

struct MetafileObject : Object {
    explicit MetafileObject(DWORD kind) : Object(kind) {}
    std::vector<uint8_t> bytes;
};

HGDIOBJ make_metafile(DWORD kind, std::vector<uint8_t> bytes)
{
    auto object = std::make_shared<MetafileObject>(kind);
    object->bytes = std::move(bytes);
    return register_object(object);
}

std::shared_ptr<MetafileObject> metafile_of(HGDIOBJ handle, DWORD kind)
{
    return lookup_as<MetafileObject>(handle, kind);
}

bool read_file(const char* name, std::vector<uint8_t>& out)
{
    if (!name)
        return false;
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxMetafileBytes)
        return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

bool write_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runs one call on the DC. Every argument count is checked again here: calls come from files.
class Player {
public:
    Player(HDC dc, int objects) : dc_(dc), table_(static_cast<size_t>(std::clamp(objects, 0, 65535)))
    {
        base_ = SaveDC(dc);
    }
    ~Player()
    {
        RestoreDC(dc_, base_);
        for (HGDIOBJ h : table_)
            if (h)
                DeleteObject(h);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void run(const Call& c);

private:
    void place(HGDIOBJ object)
    {
        if (!object)
            return;
        auto free = std::find(table_.begin(), table_.end(), nullptr);
        if (free != table_.end()) {
            *free = object;
        } else if (table_.size() < 65536) {
            table_.push_back(object);
        } else {
            DeleteObject(object);
        }
    }
    HGDIOBJ object(int32_t index) const
    {
        return index >= 0 && size_t(index) < table_.size() ? table_[size_t(index)] : nullptr;
    }
    std::vector<POINT> points(const std::vector<int32_t>& a, size_t from, size_t count) const
    {
        std::vector<POINT> out;
        for (size_t i = 0; i < count && from + 2 * i + 1 < a.size(); ++i)
            out.push_back(POINT{a[from + 2 * i], a[from + 2 * i + 1]});
        return out;
    }
    // A packed DIB in a record's data: checked against the data's length before use.
    const uint8_t* dib(const Call& c, UINT usage, size_t& headerBytes) const
    {
        DibFormat format;
        auto view = view_packed_dib(c.data.data(), c.data.size(), usage, lookup_dc(dc_).get(),
                                    &format);
        if (!view)
            return nullptr;
        headerBytes = format.headerBytes;
        return c.data.data();
    }

    HDC dc_;
    std::vector<HGDIOBJ> table_;
    int base_ = 0;   // the level SaveDC answered for the player's own state
    int depth_ = 0;  // states the metafile saved on top of it
};

void Player::run(const Call& c)
{
    const auto& a = c.args;
    auto n = [&](size_t count) { return a.size() >= count; };
    HDC dc = dc_;
    switch (c.function) {
    case META_SETBKCOLOR: if (n(1)) SetBkColor(dc, COLORREF(a[0])); break;
    case META_SETTEXTCOLOR: if (n(1)) SetTextColor(dc, COLORREF(a[0])); break;
    case META_SETBKMODE: if (n(1)) SetBkMode(dc, a[0]); break;
    case META_SETMAPMODE: if (n(1)) SetMapMode(dc, a[0]); break;
    case META_SETROP2: if (n(1)) SetROP2(dc, a[0]); break;
    case META_SETPOLYFILLMODE: if (n(1)) SetPolyFillMode(dc, a[0]); break;
    case META_SETSTRETCHBLTMODE: if (n(1)) SetStretchBltMode(dc, a[0]); break;
    case META_SETTEXTCHAREXTRA: if (n(1)) SetTextCharacterExtra(dc, a[0]); break;
    case META_SETTEXTALIGN: if (n(1)) SetTextAlign(dc, UINT(a[0])); break;
    case META_SETWINDOWORG: if (n(2)) SetWindowOrgEx(dc, a[0], a[1], nullptr); break;
    case META_SETWINDOWEXT: if (n(2)) SetWindowExtEx(dc, a[0], a[1], nullptr); break;
    case META_SETVIEWPORTORG: if (n(2)) SetViewportOrgEx(dc, a[0], a[1], nullptr); break;
    case META_SETVIEWPORTEXT: if (n(2)) SetViewportExtEx(dc, a[0], a[1], nullptr); break;
    case META_OFFSETWINDOWORG: if (n(2)) OffsetWindowOrgEx(dc, a[0], a[1], nullptr); break;
    case META_OFFSETVIEWPORTORG: if (n(2)) OffsetViewportOrgEx(dc, a[0], a[1], nullptr); break;
    case META_SCALEWINDOWEXT:
        if (n(4))
            ScaleWindowExtEx(dc, a[0], a[1], a[2], a[3], nullptr);
        break;
    case META_SCALEVIEWPORTEXT:
        if (n(4))
            ScaleViewportExtEx(dc, a[0], a[1], a[2], a[3], nullptr);
        break;
    case META_LINETO: if (n(2)) LineTo(dc, a[0], a[1]); break;
    case META_MOVETO: if (n(2)) MoveToEx(dc, a[0], a[1], nullptr); break;
    case META_EXCLUDECLIPRECT: if (n(4)) ExcludeClipRect(dc, a[0], a[1], a[2], a[3]); break;
    case META_INTERSECTCLIPRECT: if (n(4)) IntersectClipRect(dc, a[0], a[1], a[2], a[3]); break;
    case META_OFFSETCLIPRGN: if (n(2)) OffsetClipRgn(dc, a[0], a[1]); break;
    case META_ELLIPSE: if (n(4)) Ellipse(dc, a[0], a[1], a[2], a[3]); break;
    case META_RECTANGLE: if (n(4)) Rectangle(dc, a[0], a[1], a[2], a[3]); break;
    case META_ROUNDRECT: if (n(6)) RoundRect(dc, a[0], a[1], a[2], a[3], a[4], a[5]); break;
    case META_ARC: if (n(8)) Arc(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    case META_PIE: if (n(8)) Pie(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    case META_CHORD: if (n(8)) Chord(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); break;
    case META_PATBLT: if (n(5)) PatBlt(dc, a[0], a[1], a[2], a[3], DWORD(a[4])); break;
    case META_SETPIXEL: if (n(3)) SetPixel(dc, a[0], a[1], COLORREF(a[2])); break;
    case META_SAVEDC:
        SaveDC(dc);
        ++depth_;
        break;
    case META_RESTOREDC:
        // Levels count from the player's own saved state and never go below it.
        if (n(1) && a[0] != 0) {
            int target = a[0] < 0 ? depth_ + a[0] + 1 : a[0];
            if (target >= 1 && target <= depth_) {
                RestoreDC(dc, base_ + target);
                depth_ = target - 1;
            }
        }
        break;
    case META_TEXTOUT:
        if (n(2))
            TextOutA(dc, a[0], a[1], reinterpret_cast<const char*>(c.data.data()),
                     static_cast<int>(c.data.size()));
        break;
    case META_EXTTEXTOUT:
        if (n(8)) {
            RECT r{a[4], a[5], a[6], a[7]};
            std::vector<INT> dx(a.begin() + 8, a.end());
            size_t chars = (a[2] & ETO_GLYPH_INDEX)
                               ? c.data.size() / 2
                               : decode_text(reinterpret_cast<const char*>(c.data.data()),
                                             c.data.size())
                                     .size();
            ExtTextOutA(dc, a[0], a[1], UINT(a[2]), a[3] ? &r : nullptr,
                        reinterpret_cast<const char*>(c.data.data()), UINT(c.data.size()),
                        dx.size() >= chars && chars > 0 ? dx.data() : nullptr);
        }
        break;
    case META_POLYGON:
    case META_POLYLINE: {
        std::vector<POINT> p = points(a, 0, a.size() / 2);
        if (c.function == META_POLYGON)
            Polygon(dc, p.data(), static_cast<int>(p.size()));
        else
            Polyline(dc, p.data(), static_cast<int>(p.size()));
        break;
    }
    case META_POLYPOLYGON: {
        if (!n(1) || a[0] < 0 || size_t(a[0]) > a.size() - 1)
            break;
        size_t polygons = size_t(a[0]);
        std::vector<INT> counts(a.begin() + 1, a.begin() + 1 + long(polygons));
        size_t total = 0;
        for (INT k : counts)
            total += size_t(std::max(0, k));
        std::vector<POINT> p = points(a, 1 + polygons, total);
        if (p.size() == total)
            PolyPolygon(dc, p.data(), counts.data(), static_cast<int>(polygons));
        break;
    }
    case EMR_ONLY_POLYBEZIER: {
        std::vector<POINT> p = points(a, 0, a.size() / 2);
        PolyBezier(dc, p.data(), DWORD(p.size()));
        break;
    }
    case EMR_ONLY_POLYBEZIERTO: {
        std::vector<POINT> p = points(a, 0, a.size() / 2);
        if (!p.empty()) {
            MoveToEx(dc, p[0].x, p[0].y, nullptr);
            PolyBezierTo(dc, p.data() + 1, DWORD(p.size() - 1));
        }
        break;
    }
    case META_SELECTOBJECT: if (n(1)) SelectObject(dc, object(a[0])); break;
    case META_SELECTPALETTE:
        if (n(1))
            SelectPalette(dc, static_cast<HPALETTE>(object(a[0])), FALSE);
        break;
    case META_REALIZEPALETTE: RealizePalette(dc); break;
    case META_DELETEOBJECT:
        if (n(1) && object(a[0])) {
            DeleteObject(object(a[0]));
            table_[size_t(a[0])] = nullptr;
        }
        break;
    case META_SELECTCLIPREGION:
        if (n(1)) {
            if (a[0] == kNoClipRegion)
                SelectClipRgn(dc, nullptr);
            else if (HGDIOBJ r = object(a[0]); r && GetObjectType(r) == OBJ_REGION)
                SelectClipRgn(dc, static_cast<HRGN>(r));
        }
        break;
    case META_CREATEPENINDIRECT:
        if (n(4)) {
            LOGPEN pen{UINT(a[0]), POINT{a[1], a[2]}, COLORREF(a[3])};
            place(CreatePenIndirect(&pen));
        }
        break;
    case META_CREATEBRUSHINDIRECT:
        if (n(3)) {
            LOGBRUSH brush{UINT(a[0]), COLORREF(a[1]), ULONG_PTR(a[2])};
            HBRUSH b = (a[0] == BS_SOLID || a[0] == BS_NULL || a[0] == BS_HATCHED)
                           ? CreateBrushIndirect(&brush)
                           : CreateSolidBrush(0);
            place(b);
        }
        break;
    case META_DIBCREATEPATTERNBRUSH:
        if (n(3)) {
            size_t headerBytes = 0;
            UINT usage = UINT(a[1]) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
            const uint8_t* packed = dib(c, usage, headerBytes);
            HBRUSH brush = packed ? CreateDIBPatternBrushPt(packed, usage) : CreateSolidBrush(0);
            if (packed && a[2]) {
                if (auto object = lookup_as<BrushObject>(brush, OBJ_BRUSH); object && object->pattern)
                    object->pattern->monochrome_device = true;
            }
            place(brush);
        }
        break;
    case META_CREATEFONTINDIRECT:
        if (n(13)) {
            LOGFONTA lf{};
            lf.lfHeight = a[0];
            lf.lfWidth = a[1];
            lf.lfEscapement = a[2];
            lf.lfOrientation = a[3];
            lf.lfWeight = a[4];
            lf.lfItalic = BYTE(a[5]);
            lf.lfUnderline = BYTE(a[6]);
            lf.lfStrikeOut = BYTE(a[7]);
            lf.lfCharSet = BYTE(a[8]);
            lf.lfOutPrecision = BYTE(a[9]);
            lf.lfClipPrecision = BYTE(a[10]);
            lf.lfQuality = BYTE(a[11]);
            lf.lfPitchAndFamily = BYTE(a[12]);
            std::memcpy(lf.lfFaceName, c.data.data(), std::min<size_t>(c.data.size(), LF_FACESIZE - 1));
            place(CreateFontIndirectA(&lf));
        }
        break;
    case META_CREATEPALETTE: {
        size_t count = std::min<size_t>(c.data.size() / 4, 1024);
        if (count == 0) {
            place(CreateSolidBrush(0));  // keeps the slots in step
            break;
        }
        std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(count);
        std::memcpy(lp->palPalEntry, c.data.data(), count * 4);
        place(CreatePalette(lp));
        break;
    }
    case META_CREATEREGION: {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        for (size_t i = 0; i + 3 < a.size(); i += 4) {
            HRGN part = CreateRectRgn(a[i], a[i + 1], a[i + 2], a[i + 3]);
            CombineRgn(region, region, part, RGN_OR);
            DeleteObject(part);
        }
        place(region);
        break;
    }
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB: {
        bool hasUsage = c.function == META_STRETCHDIB;
        if (!n(hasUsage ? 10 : 9))
            break;
        UINT usage = hasUsage && a[8] == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
        DWORD rop = DWORD(a[hasUsage ? 9 : 8]);
        size_t headerBytes = 0;
        const uint8_t* packed = dib(c, usage, headerBytes);
        if (!packed) {
            if (c.data.empty())
                PatBlt(dc, a[0], a[1], a[2], a[3], rop);
            break;
        }
        StretchDIBits(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], packed + headerBytes,
                      reinterpret_cast<const BITMAPINFO*>(packed), usage, rop);
        break;
    }
    case EMR_ONLY_BEGINPATH: BeginPath(dc); break;
    case EMR_ONLY_ENDPATH: EndPath(dc); break;
    case EMR_ONLY_ABORTPATH: AbortPath(dc); break;
    case EMR_ONLY_CLOSEFIGURE: CloseFigure(dc); break;
    case EMR_ONLY_FILLPATH: FillPath(dc); break;
    case EMR_ONLY_STROKEPATH: StrokePath(dc); break;
    case EMR_ONLY_STROKEANDFILLPATH: StrokeAndFillPath(dc); break;
    case EMR_ONLY_FLATTENPATH: FlattenPath(dc); break;
    case EMR_ONLY_SELECTCLIPPATH: if (n(1)) SelectClipPath(dc, a[0]); break;
    case EMR_ONLY_SETBRUSHORG: if (n(2)) SetBrushOrgEx(dc, a[0], a[1], nullptr); break;
    case EMR_ONLY_SETARCDIRECTION: if (n(1)) SetArcDirection(dc, a[0]); break;
    default: break;
    }
}

}  // namespace

bool play_calls(HDC dc, const std::vector<Call>& calls, int objects)
{
    if (!lookup_dc(dc))
        return false;
    Player player(dc, objects);
    for (const Call& c : calls)
        player.run(c);
    return true;
}

}  // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

HDC WINAPI CreateMetaFileA(LPCSTR fileName)
{
    auto dc = std::make_shared<Dc>(DcKind::Metafile);
    dc->caps = screen_caps();
    dc->recorder = std::make_unique<Recorder>(MetaFormat::Windows);
    if (fileName)
        dc->recorder->fileName = fileName;
    return static_cast<HDC>(register_object(dc));
}

HMETAFILE WINAPI CloseMetaFile(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc || dc->kind != DcKind::Metafile || !dc->recorder)
        return nullptr;
    Recorder& r = *dc->recorder;
    std::vector<uint8_t> bytes = write_wmf(r.calls(), r.slots_used(), !r.fileName.empty());
    if (!r.fileName.empty() && !write_file(r.fileName, bytes)) {
        DeleteDC(handle);
        return nullptr;
    }
    DeleteDC(handle);
    return static_cast<HMETAFILE>(make_metafile(OBJ_METAFILE, std::move(bytes)));
}

BOOL WINAPI PlayMetaFile(HDC dc, HMETAFILE handle)
{
    auto metafile = metafile_of(handle, OBJ_METAFILE);
    if (!metafile)
        return FALSE;
    std::vector<Call> calls;
    int objects = 0;
    if (!read_wmf(metafile->bytes.data(), metafile->bytes.size(), calls, objects))
        return FALSE;
    return play_calls(dc, calls, objects) ? TRUE : FALSE;
}

BOOL WINAPI DeleteMetaFile(HMETAFILE handle)
{
    if (!metafile_of(handle, OBJ_METAFILE))
        return FALSE;
    return unregister_object(handle) ? TRUE : FALSE;
}

HMETAFILE WINAPI GetMetaFileA(LPCSTR fileName)
{
    std::vector<uint8_t> bytes;
    std::vector<Call> calls;
    int objects;
    if (!read_file(fileName, bytes) || !read_wmf(bytes.data(), bytes.size(), calls, objects)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HMETAFILE>(make_metafile(OBJ_METAFILE, std::move(bytes)));
}

HMETAFILE WINAPI CopyMetaFileA(HMETAFILE handle, LPCSTR fileName)
{
    auto metafile = metafile_of(handle, OBJ_METAFILE);
    if (!metafile)
        return nullptr;
    std::vector<uint8_t> bytes = metafile->bytes;
    if (fileName) {
        bytes[0] = 2;  // a disk metafile
        if (!write_file(fileName, bytes))
            return nullptr;
    }
    return static_cast<HMETAFILE>(make_metafile(OBJ_METAFILE, std::move(bytes)));
}

UINT WINAPI GetMetaFileBitsEx(HMETAFILE handle, UINT bytes, LPVOID data)
{
    auto metafile = metafile_of(handle, OBJ_METAFILE);
    if (!metafile)
        return 0;
    if (!data)
        return static_cast<UINT>(metafile->bytes.size());
    if (bytes < metafile->bytes.size())
        return 0;
    std::memcpy(data, metafile->bytes.data(), metafile->bytes.size());
    return static_cast<UINT>(metafile->bytes.size());
}

HMETAFILE WINAPI SetMetaFileBitsEx(UINT bytes, const BYTE* data)
{
    if (!data || bytes > kMaxMetafileBytes)
        return nullptr;
    std::vector<Call> calls;
    int objects;
    if (!read_wmf(data, bytes, calls, objects))
        return nullptr;
    return static_cast<HMETAFILE>(
        make_metafile(OBJ_METAFILE, std::vector<uint8_t>(data, data + bytes)));
}

}  // extern "C"
