#pragma once
// The contract between the program and a graphics import filter: a shared library in the
// program folder's filters/ that turns a picture file into a metafile. The host looks the
// entries up by the names below and calls them in the order information, preferences, import.
// Header only, so that a filter needs nothing of the program to include it.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace graphics_filter {

// Export names, the same in the host and in every filter.
inline constexpr const char kInfoEntry[] = "KinemoFilterInfo";
inline constexpr const char kPreferencesEntry[] = "KinemoFilterPreferences";
inline constexpr const char kImportEntry[] = "KinemoFilterImport";
inline constexpr const char kImportEntrySecond[] = "KinemoFilterImportPicture";

// Handles travel as the platform's 32-bit handle values; the preference handle is an HGLOBAL
// and the DC an HDC, both passed as the platform's pointer-sized handle types.
using InfoEntry = uint32_t (*)(int32_t version, const char* iniPath, void** preferenceHandle,
                               uint32_t flags);
using PreferencesEntry = uint32_t (*)(int32_t value8, int32_t value4, void* preferenceHandle,
                                      int32_t one);
using ImportEntry = uint32_t (*)(void* referenceDc, void* fileSpec, void* pictureInfo,
                                 void* preferenceHandle);

// Kinds the information entry answers.
inline constexpr uint32_t kKindA = 2;
inline constexpr uint32_t kKindB = 8;
inline constexpr uint32_t kKindBEnhanced = 0x10008;
inline constexpr uint32_t kKindBPlain = 0x20008;

// Flags of the information entry's version-3 call.
inline constexpr uint32_t kWantsPlainMetafile = 0x20000;
inline constexpr uint32_t kEnhancedWelcome = 0x30000;

// File specification A: 140 bytes, the path at 10 (130 bytes with its terminator).
inline constexpr size_t kFileSpecASize = 140;
inline constexpr size_t kFileSpecAPath = 10;
// File specification B: 276 bytes, the path at 8 (268 bytes).
inline constexpr size_t kFileSpecBSize = 276;
inline constexpr size_t kFileSpecBPath = 8;

// Picture information A: 24 bytes (handle, box, 16-bit units per inch at 20).
inline constexpr size_t kPictureASize = 24;
// Picture information B: 36 bytes (handle at 12, box at 16, 32-bit units per inch at 32).
inline constexpr size_t kPictureBSize = 36;

inline int32_t ReadI32(const void* base, size_t offset)
{
    int32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof value);
    return value;
}

inline void WriteI32(void* base, size_t offset, int32_t value)
{
    std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof value);
}

inline int16_t ReadI16(const void* base, size_t offset)
{
    int16_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof value);
    return value;
}

inline void WriteI16(void* base, size_t offset, int16_t value)
{
    std::memcpy(static_cast<uint8_t*>(base) + offset, &value, sizeof value);
}

// Result codes of the filters.
inline constexpr uint32_t kPictureMade = 0;
inline constexpr uint32_t kCannotOpen = 5301;
inline constexpr uint32_t kRefused = 5310;
inline constexpr uint32_t kOutOfMemory = 5311;

} // namespace graphics_filter
