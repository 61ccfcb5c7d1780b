#pragma once
// The effect catalogue an effect library carries as two custom resources, read by its hosts
// without running library code: a 12-byte header (type 4628) and an array of 1564-byte entries
// (type 4629), both id 101, language 1033. Integers are 32-bit little-endian; strings are 8-bit,
// zero-terminated and zero-padded to their field.

#include <cstdint>

namespace effects::catalogue {

inline constexpr uint16_t kHeaderType = 4628;
inline constexpr uint16_t kEntriesType = 4629;
inline constexpr uint16_t kResourceId = 101;
inline constexpr uint16_t kLanguage = 1033;

inline constexpr uint32_t kHeaderBytes = 12;
inline constexpr uint32_t kHeaderTag = 0x0ABACDEDu;
inline constexpr uint32_t kHeaderSecondWord = 0x10000000u;
// The count word holds the entry count in bits 0-15 and this byte in bits 24-31.
inline constexpr uint32_t kCountTopByte = 0x78u;

inline constexpr uint32_t kEntryTag = 0xF0102343u;

enum EEffectCategory : uint32_t
{
    kTwoFrameTransition = 0,
    kOneImageFirst = 1,
    kOneImageSecond = 2,
    kTextFirst = 3,
    kTextSecond = 4,
};

// Field offsets and widths within an entry.
inline constexpr uint32_t kTagOffset = 0;
inline constexpr uint32_t kCategoryOffset = 4;
inline constexpr uint32_t kWordAOffset = 8;
inline constexpr uint32_t kWordBOffset = 12;
inline constexpr uint32_t kInputsOffset = 16;
inline constexpr uint32_t kVariantOffset = 20;
inline constexpr uint32_t kFlagOffset = 24;
inline constexpr uint32_t kNameOffset = 28;
inline constexpr uint32_t kNameBytes = 256;
inline constexpr uint32_t kDescriptionOffset = 284;
inline constexpr uint32_t kDescriptionBytes = 1024;
inline constexpr uint32_t kPrepOffset = 1308;
inline constexpr uint32_t kStepOffset = 1372;
inline constexpr uint32_t kEndOffset = 1436;
inline constexpr uint32_t kCustomizeOffset = 1500;
inline constexpr uint32_t kExportNameBytes = 64;
inline constexpr uint32_t kEntryBytes = 1564;

static_assert(kNameOffset + kNameBytes == kDescriptionOffset);
static_assert(kDescriptionOffset + kDescriptionBytes == kPrepOffset);
static_assert(kCustomizeOffset + kExportNameBytes == kEntryBytes);

} // namespace effects::catalogue
