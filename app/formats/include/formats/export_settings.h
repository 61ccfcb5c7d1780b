#pragma once
// ExportSettings: the record the export wizard fills and the AVI writer reads. Thirteen of its
// values are remembered in the profile (section "Export") between runs.

#include <afxstr.h>
#include <vfw.h>
#include <windef.h>

#include <cstdint>
#include <functional>

class CFrameSet;
class CWinApp;

// The handler of frames written as they are (the wizard's uncompressed entry).
inline constexpr DWORD kUncompressedHandler = comptypeDIB;

struct ExportSettings
{
    static constexpr const char* kProfileSection = "Export";

    ExportSettings();

    CString path;
    CFrameSet* animation = nullptr;
    // 1 writes a new file, 0 combines the animation with the video already at the path.
    uint8_t newFile = 1;
    // Combining: 0 replaces from the frame number on, 1 in front, 2 inserted at the frame
    // number, 3 at the end.
    int32_t kind = 0;
    int32_t frameNumber = 0;
    int32_t framesPerSecond = 10; // 1..100, a new file's rate
    int32_t bitDepth = 24;        // 24, or 8 or fewer for palette output
    COLORREF background = 0xFFFFFF;
    int32_t firstReduction = 3;  // 0..4
    int32_t secondReduction = 1; // 0..2
    int32_t sizeMode = 0;        // 0..5
    // Type "vids", the handler, key frames, quality, data rate; the format is the first frame's.
    AVICOMPRESSOPTIONS compressor{};
    // Set when a frame's canvas answers the model's frame-property query.
    uint8_t frameProperty = 0;

    // The 13 remembered values, each with its default when missing; the compressor options
    // rebuilt (type "vids", other members 0). Without an application nothing is read or written.
    void LoadSettings(CWinApp* app);
    void SaveSettings(CWinApp* app) const;
    // The same over any profile: an entry's integer (its default when missing), and a write.
    using ProfileRead = std::function<int(const char* entry, int fallback)>;
    using ProfileWrite = std::function<void(const char* entry, int value)>;
    void LoadSettings(const ProfileRead& get);
    void SaveSettings(const ProfileWrite& put) const;
};
