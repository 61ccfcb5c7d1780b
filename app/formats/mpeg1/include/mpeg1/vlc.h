#pragma once
// The variable-length codes of MPEG-1 video (ISO/IEC 11172-2, Annex B) and their direct lookup
// tables: each table is indexed by the next bits of the stream and gives the value(s) and the
// code length, 0 where the bits begin no code.

#include <cstdint>
#include <span>
#include <vector>

namespace mpeg1 {

// A code as the standard lists it ('0' and '1'), with up to two values.
struct VlcCode
{
    const char* bits;
    int16_t a;
    int16_t b;
};

struct VlcEntry
{
    int16_t a = 0;
    int16_t b = 0;
    uint8_t length = 0; // 0: no code begins with these bits
};

// Macroblock types as flags.
enum MacroblockFlags : int16_t
{
    kMbQuant = 1,
    kMbForward = 2,
    kMbBackward = 4,
    kMbPattern = 8,
    kMbIntra = 16,
};

// Values of the address increment beyond 1..33, and of the run in the DCT tables.
constexpr int16_t kMbStuffing = 34;
constexpr int16_t kMbEscape = 35;
constexpr int16_t kDctEndOfBlock = 64;
constexpr int16_t kDctEscape = 65;

class VlcTable
{
  public:
    // Every code must fit in indexBits; shorter codes fill all their extensions.
    VlcTable(int indexBits, std::span<const VlcCode> codes);

    int IndexBits() const { return m_indexBits; }
    // next: the next IndexBits() bits of the stream, first bit highest.
    const VlcEntry& Look(uint32_t next) const { return m_entries[next & m_mask]; }

  private:
    int m_indexBits;
    uint32_t m_mask;
    std::vector<VlcEntry> m_entries;
};

// The standard's code lists. The DCT lists leave out the sign bit that follows every run/level
// code; the motion code list includes its sign.
extern const std::span<const VlcCode> kMacroblockAddressCodes; // 1..33, stuffing, escape
extern const std::span<const VlcCode> kMacroblockTypeICodes;   // flags
extern const std::span<const VlcCode> kMacroblockTypePCodes;
extern const std::span<const VlcCode> kMacroblockTypeBCodes;
extern const std::span<const VlcCode> kMacroblockTypeDCodes;
extern const std::span<const VlcCode> kCodedBlockPatternCodes; // 1..63
extern const std::span<const VlcCode> kMotionCodes;            // -16..16
extern const std::span<const VlcCode> kDcSizeLumaCodes;        // 0..8
extern const std::span<const VlcCode> kDcSizeChromaCodes;      // 0..8
extern const std::span<const VlcCode> kDctFirstCodes;          // run, level; escape
extern const std::span<const VlcCode> kDctNextCodes;           // run, level; end, escape

// All tables, built once.
struct VlcTables
{
    VlcTables();

    VlcTable macroblockAddress;
    VlcTable macroblockTypeI;
    VlcTable macroblockTypeP;
    VlcTable macroblockTypeB;
    VlcTable macroblockTypeD;
    VlcTable codedBlockPattern;
    VlcTable motion;
    VlcTable dcSizeLuma;
    VlcTable dcSizeChroma;
    VlcTable dctFirst;
    VlcTable dctNext;
};

} // namespace mpeg1
