#include <vdibcore/division_tables.h>

#include <palisk_guards.h>

#include <cmath>

DivisionTableSet DivisionTables;

namespace {

constexpr const char* kUnit = "DivTable";

} // namespace

VeloqErrorCode InitDivisionTables(int)
{
    // A second call keeps the block it holds: its contents never change, and a render still
    // reading the old address must not lose it.
    if (DivisionTables.quotientHandle == nullptr) {
        MemoryHandle handle =
            PLK_GlobalAlloc(palisk::kMoveableZeroed, kDivisionEntries, kUnit, __LINE__);
        if (handle == nullptr)
            return VE_OUT_OF_MEMORY;
        auto* quotients = static_cast<BYTE*>(PLK_GlobalLock(handle, kUnit, __LINE__));
        if (quotients == nullptr) {
            PLK_GlobalFree(handle, kUnit, __LINE__);
            return VE_OUT_OF_MEMORY;
        }
        DivisionTables.quotientHandle = handle;
        DivisionTables.quotients = quotients;
    }
    for (uint32_t i = 0; i < kDivisionEntries; ++i)
        DivisionTables.quotients[i] = static_cast<BYTE>((i + 128) / 255);

    // The platform's generator, so that the table is the same in every build and thread.
    srand(1);
    for (auto& row : DivisionTables.random) {
        for (BYTE& entry : row)
            entry = static_cast<BYTE>(rand() % 254);
    }
    // sqrt(i / 255) x 255 = sqrt(255 i), taken exactly in integers.
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t root = static_cast<uint32_t>(std::sqrt(255.0 * i));
        while (root * root > 255 * i)
            --root;
        while ((root + 1) * (root + 1) <= 255 * i)
            ++root;
        DivisionTables.squareRoot[i] = static_cast<BYTE>(root);
    }
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t j = 1; j < 256; ++j)
            DivisionTables.reciprocal[a][j] = (a * 65536 + j / 2) / j;
    }
    return VE_SUCCESS;
}

void FreeDivisionTables(int)
{
    if (DivisionTables.quotientHandle == nullptr)
        return;
    PLK_GlobalUnlock(DivisionTables.quotientHandle, kUnit, __LINE__);
    PLK_GlobalFree(DivisionTables.quotientHandle, kUnit, __LINE__);
    DivisionTables.quotientHandle = nullptr;
    DivisionTables.quotients = nullptr;
}
