#include <vdib/posterize.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/progress_reporter.h>

#include <palisk_guards.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr const char* kUnit = "PSTRZ";

enum class Target
{
    // Blue, green and red of every pixel.
    TrueColour,
    // Every pixel byte of an 8-bit image whose table is the grey ramp.
    GreyLevels,
    // Every colour-table entry; the pixels stay.
    ColourTable,
};

// In integers, so that every count gets its exact levels: evaluated in binary floating point
// the same formula puts some bands one below (the top band of 26 levels at 254).
void BuildLevelTable(int levels, BYTE table[256])
{
    for (int i = 0; i < 256; ++i) {
        int band = i * levels / 256;
        table[i] = static_cast<BYTE>(std::min(255, band * 255 / (levels - 1)));
    }
}

} // namespace

VeloqErrorCode PosterizeDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                            short levels)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    // Counts come from files; below 2 there is no scale.
    if (levels < 2)
        return VE_INVALID_PARAMETER;

    Target target;
    {
        palisk::LockedBlock source(image, kUnit);
        DibLayout layout;
        if (!source || !ReadDibLayout(source.data(), source.size(), DibCheck::ColourTable, &layout))
            return VE_INVALID_PARAMETER;
        bool rows = ReadDibLayout(source.data(), source.size(), DibCheck::Pixels, &layout);
        if (layout.bits == 24) {
            if (!rows)
                return VE_INVALID_PARAMETER;
            target = Target::TrueColour;
        } else if (rows && IsGreyDib(image)) {
            target = Target::GreyLevels;
        } else {
            // A compressed grey image is posterized through its table just as well.
            target = Target::ColourTable;
        }
    }

    ProgressReporter progress(status);
    progress.ReportStart();
    MemoryHandle copy = nullptr;
    VeloqErrorCode code = CopyDib(image, &copy);
    if (code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock made(copy, kUnit);
    BYTE table[256];
    BuildLevelTable(levels, table);

    palisk::LockedBlock block(made.get(), kUnit);
    DibLayout layout;
    if (!block || !ReadDibLayout(block.data(), block.size(), DibCheck::ColourTable, &layout))
        return VE_OUT_OF_MEMORY;
    if (target == Target::ColourTable) {
        RGBQUAD* entries = DibColours(block.data());
        progress.SetTotal(static_cast<int32_t>(layout.colours));
        for (uint64_t e = 0; e < layout.colours; ++e) {
            if (progress.ReportUnit(static_cast<int32_t>(e)))
                return VE_CANCELLED;
            entries[e].rgbBlue = table[entries[e].rgbBlue];
            entries[e].rgbGreen = table[entries[e].rgbGreen];
            entries[e].rgbRed = table[entries[e].rgbRed];
            entries[e].rgbReserved = 0;
        }
    } else {
        const uint64_t used = static_cast<uint64_t>(layout.width) * (layout.bits / 8);
        BYTE* pixels = DibPixels(block.data(), layout);
        progress.SetTotal(static_cast<int32_t>(layout.height));
        for (int64_t y = 0; y < layout.height; ++y) {
            if (progress.ReportUnit(static_cast<int32_t>(y)))
                return VE_CANCELLED;
            BYTE* row = pixels + static_cast<uint64_t>(y) * layout.stride;
            for (uint64_t x = 0; x < used; ++x)
                row[x] = table[row[x]];
        }
    }

    progress.ReportEnd();
    block.Unlock();
    *result = made.Release();
    return VE_SUCCESS;
}
