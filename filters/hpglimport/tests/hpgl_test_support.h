/*
 * RunText is the entry point: it prepares a settings block, runs the import on in-memory text, and
 * gathers the results into an Outcome. If the run yields a metafile, its bits are copied out and
 * split by ParseWmf, and the handle is deleted, so an Outcome holds only plain data. Tests then
 * query the records by function number and decode parameters through Record.
 */
#pragma once
// Runs plotter text through the interpreter and reads back the metafile's records.

#include "hpgl_interpreter.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hpgl_test {

struct Record
{
    uint16_t function = 0;
    std::vector<uint8_t> params;
    // The index counts 16-bit words, so Short(2) reads bytes 4 and 5; a read past the end gives 0.
    int16_t Short(size_t i) const
    {
        int16_t v = 0;
        if (2 * i + 2 <= params.size())
            std::memcpy(&v, params.data() + 2 * i, 2);
        return v;
    }
    // Unlike Short, this takes a byte offset.
    uint32_t Dword(size_t byteOffset) const
    {
        uint32_t v = 0;
        if (byteOffset + 4 <= params.size())
            std::memcpy(&v, params.data() + byteOffset, 4);
        return v;
    }
};

inline std::vector<Record> ParseWmf(const std::vector<uint8_t>& bytes)
{
    std::vector<Record> out;
    // Records start after the 18-byte standard metafile header.
    size_t at = 18;
    while (at + 6 <= bytes.size()) {
        uint32_t words;
        std::memcpy(&words, bytes.data() + at, 4);
        // The size counts 16-bit words including the record's own 6-byte header, so 3 is the
        // minimum; a size of 0 would never advance the loop.
        if (words < 3 || at + size_t(words) * 2 > bytes.size())
            break;
        Record r;
        std::memcpy(&r.function, bytes.data() + at + 4, 2);
        r.params.assign(bytes.begin() + long(at + 6), bytes.begin() + long(at + size_t(words) * 2));
        out.push_back(r);
        at += size_t(words) * 2;
    }
    return out;
}

struct Outcome
{
    uint32_t code = 0;
    uint8_t errors = 0;
    RECT box{};
    std::vector<Record> records;
    std::vector<uint8_t> prefs;
    bool metafile = false;

    // The pointers refer into records, so they must not outlive this Outcome.
    std::vector<const Record*> Of(uint16_t function) const
    {
        std::vector<const Record*> found;
        for (const Record& r : records)
            if (r.function == function)
                found.push_back(&r);
        return found;
    }
    // The last record of a kind before the first record of another (the object a shape uses).
    const Record* LastBefore(uint16_t function, uint16_t shape) const
    {
        // Stays null if nothing matches; if the shape never occurs, the whole list is searched.
        const Record* found = nullptr;
        for (const Record& r : records) {
            if (r.function == shape)
                break;
            if (r.function == function)
                found = &r;
        }
        return found;
    }
    // The points of a polyline or polygon record.
    static std::vector<POINT> Points(const Record& r)
    {
        std::vector<POINT> points;
        // Word 0 is the count, then x, y pairs: point 1 is words 3 and 4.
        int n = r.Short(0);
        for (int i = 0; i < n; ++i)
            points.push_back(POINT{r.Short(1 + 2 * size_t(i)), r.Short(2 + 2 * size_t(i))});
        return points;
    }
};

inline Outcome RunText(const std::string& text, std::vector<uint8_t> prefs = {})
{
    if (prefs.empty()) {
        prefs.assign(hpgl::block::kSize, 0);
        hpgl::InitialiseBlock(prefs.data());
    }
    // Cleared first so that the register read after the run doesn't carry earlier errors.
    hpgl::ClearErrors();
    hpgl::MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    hpgl::RunResult run = hpgl::RunImport(source, prefs.data());
    Outcome o;
    o.code = run.code;
    o.errors = hpgl::ErrorRegister();
    o.box = run.box;
    o.metafile = run.metafile != nullptr;
    if (run.metafile) {
        UINT size = GetMetaFileBitsEx(run.metafile, 0, nullptr);
        std::vector<uint8_t> bytes(size);
        GetMetaFileBitsEx(run.metafile, size, bytes.data());
        o.records = ParseWmf(bytes);
        DeleteMetaFile(run.metafile);
    }
    // The run was given this local copy, so the caller's own vector stays unchanged.
    o.prefs = prefs;
    return o;
}

// The caller must keep at + 4 within the block.
inline int32_t PrefI32(const std::vector<uint8_t>& prefs, size_t at)
{
    int32_t v;
    std::memcpy(&v, prefs.data() + at, 4);
    return v;
}

constexpr uint16_t kPolyline = 0x0325;
constexpr uint16_t kPolygon = 0x0324;
constexpr uint16_t kArc = 0x0817;
constexpr uint16_t kTextOut = 0x0521;
constexpr uint16_t kCreatePen = 0x02FA;
constexpr uint16_t kCreateBrush = 0x02FC;
constexpr uint16_t kEllipse = 0x0418;
constexpr uint16_t kRectangle = 0x041B;

} // namespace hpgl_test
