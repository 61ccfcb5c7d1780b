#pragma once
// A host of the tests' own that plays the editor's part towards a built effect library: it loads
// the module by path, binds exports by name, builds records over Palisk-backed frames and masks,
// and runs an effect the way the editor does (Customize, Prep, every Step into one output image
// and mask, End) with a progress callback and a step context.

#include <effects/effect_records.h>

#include <afxstate.h>
#include <palisk.h>
#include <palisk_guards.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace effect_test {

using EffectFunction = WORD (*)(void* record);
using EndFunction = DWORD (*)(void* record);

// A built library, loaded once per path for the whole test run (Palisk started first).
HMODULE LoadEffectModule(const char* path);
void* Export(HMODULE module, const char* name);
EffectFunction Effect(HMODULE module, const std::string& name);
EndFunction End(HMODULE module, const std::string& name);
// The library's own module state (its resource handle is what the entry ritual sets).
AFX_MODULE_STATE* ModuleStateOf(HMODULE module);

// Switches the calling thread to a module state of its own, with the given module as instance
// and resources, for the length of a scope.
class ScopedModuleState
{
  public:
    explicit ScopedModuleState(HMODULE module);
    ~ScopedModuleState();
    ScopedModuleState(const ScopedModuleState&) = delete;
    ScopedModuleState& operator=(const ScopedModuleState&) = delete;
    AFX_MODULE_STATE* state() { return &m_state; }

  private:
    AFX_MODULE_STATE m_state;
    AFX_MODULE_STATE* m_previous;
};

struct Rgb
{
    BYTE red;
    BYTE green;
    BYTE blue;
    bool operator==(const Rgb&) const = default;
};

// Pixels are addressed by column and stored row: row 0 is the bottom row of the picture.
using FramePixels = std::function<Rgb(int x, int row)>;
using MaskPixels = std::function<BYTE(int x, int row)>;

// A packed DIB in a Palisk block, locked for as long as the object lives, as the host's images
// are while a run is under way.
class HostImage
{
  public:
    static std::unique_ptr<HostImage> Frame(int width, int height, const FramePixels& pixels);
    // A grey 8-bit DIB (256-entry grey table).
    static std::unique_ptr<HostImage> Mask(int width, int height, const MaskPixels& pixels);
    // Any image made from raw DIB bytes.
    static std::unique_ptr<HostImage> FromBytes(const std::vector<uint8_t>& bytes);
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;

    void* bytes() const { return m_bytes; }
    MemoryHandle handle() const { return m_owned.get(); }
    int width() const;
    int height() const;
    Rgb PixelAt(int x, int row) const;
    BYTE MaskAt(int x, int row) const;
    void SetPixel(int x, int row, Rgb colour);

  private:
    HostImage(MemoryHandle handle);
    BYTE* RowAt(int row) const;
    // Unlocked, then freed, when the image goes.
    palisk::OwnedBlock m_owned;
    palisk::LockedBlock m_locked;
    BYTE* m_bytes;
};

// Every call of the progress callback, in order.
struct ProgressCall
{
    int32_t first;
    int32_t second;
    int32_t third;
};
std::vector<ProgressCall>& ProgressLog();
// Logs the call and answers 1 (go on).
int32_t RecordingProgress(int32_t first, int32_t second, int32_t third);

inline constexpr DWORD kStepContext = 0x5354u;

// The images of one run and the record over them. Masks are made for every image unless
// withMasks is false.
struct HostRun
{
    HostRun(int width, int height, const FramePixels& a, const MaskPixels& maskA,
            const FramePixels* b, const MaskPixels* maskB, bool withMasks = true);

    std::unique_ptr<HostImage> imageA, maskA, imageB, maskB, output, outputMask;
    HostEffectRecord record{};

    // Points the record at the images and fills the fields the host sets for a run.
    void Arm(int32_t stepCount);
};

// What each step of a run left in the output, and what every export answered.
struct StepResult
{
    WORD answer;
    std::vector<Rgb> pixels; // row by row from stored row 0
    std::vector<BYTE> masks; // empty without an output mask
    Rgb PixelAt(int x, int row, int width) const { return pixels[size_t(row) * width + x]; }
    BYTE MaskAt(int x, int row, int width) const { return masks[size_t(row) * width + x]; }
};

struct RunResult
{
    WORD customize; // 1 when the effect has no Customize (the host's own answer)
    WORD prep;
    std::vector<StepResult> steps;
    DWORD end;
};

// Plays a whole run of the effect with the given stem; its settings dialog, where it has one, is
// cancelled unless a dialog script is set.
RunResult PlayRun(HMODULE module, const std::string& stem, HostRun& run, int32_t stepCount);

// Palisk started once per process, never file-backed.
void EnsurePalisk();

// Two pop-up windows, both gone with the object: foreign is made and kept by a thread of its
// own, as the host's interface thread keeps its windows; own belongs to the calling thread.
class ForeignAndOwnWindows
{
  public:
    ForeignAndOwnWindows();
    ~ForeignAndOwnWindows();
    ForeignAndOwnWindows(const ForeignAndOwnWindows&) = delete;
    ForeignAndOwnWindows& operator=(const ForeignAndOwnWindows&) = delete;

    HWND foreign = nullptr;
    HWND own = nullptr;

  private:
    std::promise<void> m_finished;
    std::thread m_thread;
};

} // namespace effect_test
