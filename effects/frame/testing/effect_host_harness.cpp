/*
 * Plays the host for effect libraries under test: it loads a module, builds images in Palisk
 * blocks, points a record at them and calls the exports in host order. HostRun owns the images,
 * and its record holds only raw pointers into them, so the run must outlive every call that uses
 * the record. PlayRun re-arms the record, calls Customize, Prep, each Step and End, and copies the
 * output after every Step because the next one writes into the same image. Progress calls collect
 * in one log shared by all runs.
 */
#include <effect_host_harness.h>

#include <test_dibs.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>

namespace effect_test {

namespace {

constexpr const char* kUnit = "effect_host_harness.cpp";

} // namespace

void EnsurePalisk()
{
    test_dibs::EnsurePalisk();
}

HMODULE LoadEffectModule(const char* path)
{
    // The lock covers both the lookup and the load, so two threads asking for the same path cannot
    // load it twice.
    static std::mutex mutex;
    static std::map<std::string, HMODULE> modules;
    std::lock_guard lock(mutex);
    auto found = modules.find(path);
    if (found != modules.end())
        return found->second;
    EnsurePalisk();
    HMODULE module = LoadLibraryA(path);
    // A failed load is stored as null as well, so later calls for that path answer null without
    // trying again.
    modules.emplace(path, module);
    return module;
}

void* Export(HMODULE module, const char* name)
{
    return GetProcAddress(module, name);
}

EffectFunction Effect(HMODULE module, const std::string& name)
{
    return reinterpret_cast<EffectFunction>(Export(module, name.c_str()));
}

EndFunction End(HMODULE module, const std::string& name)
{
    return reinterpret_cast<EndFunction>(Export(module, name.c_str()));
}

AFX_MODULE_STATE* ModuleStateOf(HMODULE module)
{
    return KinemoModuleStateOf(module);
}

// m_state is declared before m_previous and so is built first; its address is then valid when
// AfxSetModuleState installs it and hands back the state to restore.
ScopedModuleState::ScopedModuleState(HMODULE module)
    : m_state(module), m_previous(AfxSetModuleState(&m_state))
{
}

ScopedModuleState::~ScopedModuleState()
{
    // The module state is kept per thread, so the object must be destroyed on the thread that made
    // it.
    AfxSetModuleState(m_previous);
}

// ---- Images ------------------------------------------------------------------------------

HostImage::HostImage(MemoryHandle handle)
    : m_owned(handle, kUnit), m_locked(handle, kUnit), m_bytes(m_locked.data())
{
}

HostImage::~HostImage() = default;

std::unique_ptr<HostImage> HostImage::FromBytes(const std::vector<uint8_t>& bytes)
{
    EnsurePalisk();
    return std::unique_ptr<HostImage>(new HostImage(test_dibs::BlockOf(bytes)));
}

std::unique_ptr<HostImage> HostImage::Frame(int width, int height, const FramePixels& pixels)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 24;
    spec.pixel = [&](int64_t x, int64_t yFromTop) -> uint32_t {
        // The DIB builder counts rows from the top while the callers' functions count from the
        // bottom: with height 10, yFromTop 0 asks for row 9.
        Rgb c = pixels(static_cast<int>(x), static_cast<int>(height - 1 - yFromTop));
        // Packs blue into the low byte, so Rgb{1, 2, 3} becomes 0x010203.
        return c.blue | c.green << 8 | c.red << 16;
    };
    return FromBytes(test_dibs::DibBytes(spec));
}

std::unique_ptr<HostImage> HostImage::Mask(int width, int height, const MaskPixels& pixels)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    spec.pixel = [&](int64_t x, int64_t yFromTop) -> uint32_t {
        return pixels(static_cast<int>(x), static_cast<int>(height - 1 - yFromTop));
    };
    return FromBytes(test_dibs::DibBytes(spec));
}

int HostImage::width() const
{
    // Bytes 4 to 7 of a BITMAPINFOHEADER hold biWidth and bytes 8 to 11 hold biHeight; memcpy
    // reads them without assuming alignment.
    int32_t value;
    std::memcpy(&value, m_bytes + 4, 4);
    return value;
}

int HostImage::height() const
{
    int32_t value;
    std::memcpy(&value, m_bytes + 8, 4);
    return value;
}

BYTE* HostImage::RowAt(int row) const
{
    BITMAPINFOHEADER header;
    std::memcpy(&header, m_bytes, sizeof header);
    // Rows are a whole stride apart, padding included, and stored row 0 comes first. Neither row
    // nor column is checked here, so callers must stay within the image.
    return m_bytes + test_dibs::PixelOffsetOf(header) +
           static_cast<uint64_t>(row) * test_dibs::StrideOf(header.biWidth, header.biBitCount);
}

Rgb HostImage::PixelAt(int x, int row) const
{
    const BYTE* p = RowAt(row) + 3 * x;
    // A 24-bit DIB stores blue, green, red, so column 2 starts at byte 6 of the row with its blue
    // value.
    return Rgb{p[2], p[1], p[0]};
}

BYTE HostImage::MaskAt(int x, int row) const
{
    return RowAt(row)[x];
}

void HostImage::SetPixel(int x, int row, Rgb colour)
{
    BYTE* p = RowAt(row) + 3 * x;
    p[0] = colour.blue;
    p[1] = colour.green;
    p[2] = colour.red;
}

// ---- Runs --------------------------------------------------------------------------------

std::vector<ProgressCall>& ProgressLog()
{
    // Nothing here empties the log, so a test that counts calls has to clear it before its run.
    static std::vector<ProgressCall> log;
    return log;
}

int32_t RecordingProgress(int32_t first, int32_t second, int32_t third)
{
    ProgressLog().push_back({first, second, third});
    return 1;
}

HostRun::HostRun(int width, int height, const FramePixels& a, const MaskPixels& maskAPixels,
                 const FramePixels* b, const MaskPixels* maskBPixels, bool withMasks)
{
    imageA = HostImage::Frame(width, height, a);
    if (b != nullptr)
        imageB = HostImage::Frame(width, height, *b);
    // The output starts as a picture of its own, so that an untouched pixel shows.
    output = HostImage::Frame(width, height, [](int, int) { return Rgb{1, 2, 3}; });
    if (withMasks) {
        // A null maskBPixels gives an opaque second mask, while a missing second frame gives no
        // second mask at all.
        maskA = HostImage::Mask(width, height, maskAPixels);
        if (b != nullptr)
            maskB = HostImage::Mask(width, height,
                                    maskBPixels ? *maskBPixels
                                                : MaskPixels([](int, int) { return BYTE{255}; }));
        outputMask = HostImage::Mask(width, height, [](int, int) { return BYTE{77}; });
    }
    Arm(1);
}

void HostRun::Arm(int32_t stepCount)
{
    // Starts from a blank record, so stepIndex, variant, the window and any other field a test or
    // an export changed go back to zero. Tests that need special values must set them after this
    // call.
    record = HostEffectRecord{};
    record.cbSize = kHostRecordStamp;
    record.imageA = imageA->bytes();
    record.maskA = maskA ? maskA->bytes() : nullptr;
    record.imageB = imageB ? imageB->bytes() : nullptr;
    record.maskB = maskB ? maskB->bytes() : nullptr;
    record.stepCount = stepCount;
    record.stepContext = kStepContext;
    record.outputImage = output->bytes();
    record.outputMask = outputMask ? outputMask->bytes() : nullptr;
    record.progressCallback = RecordingProgress;
}

RunResult PlayRun(HMODULE module, const std::string& stem, HostRun& run, int32_t stepCount)
{
    RunResult result{};
    run.Arm(stepCount);
    // The host answers 1 itself for an effect without a settings dialog.
    EffectFunction customize = Effect(module, stem + "Customize");
    if (customize != nullptr) {
        // Swapping in a null script is how the current one is read. A script set by the test is
        // put back for the call; otherwise one that cancels the dialog stands in, so an unattended
        // run does not wait for input.
        kinemo::testing::DialogScript previous = kinemo::testing::SetDialogScript(nullptr);
        if (previous)
            kinemo::testing::SetDialogScript(previous);
        else
            kinemo::testing::SetDialogScript(
                [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
        result.customize = customize(&run.record);
        kinemo::testing::SetDialogScript(std::move(previous));
    } else {
        result.customize = 1;
    }
    // Armed again so that nothing Customize wrote into the record reaches Prep.
    run.Arm(stepCount);
    EffectFunction prep = Effect(module, stem + "Prep");
    EffectFunction step = Effect(module, stem + "Step");
    EndFunction end = End(module, stem + "End");
    // The early return leaves prep and end at 0, the same value as a success, and steps empty; the
    // recorded test failure is what tells the difference.
    if (prep == nullptr || step == nullptr || end == nullptr) {
        ADD_FAILURE() << stem << ": an export is missing";
        return result;
    }
    result.prep = prep(&run.record);
    const int width = run.imageA->width();
    const int height = run.imageA->height();
    // The answers of Prep and of earlier Steps do not end the loop, so a refused effect is still
    // stepped and ended, and a test can inspect every answer.
    for (int32_t index = 0; index < stepCount; ++index) {
        run.record.stepIndex = index;
        StepResult observed;
        observed.answer = step(&run.record);
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < width; ++x) {
                observed.pixels.push_back(run.output->PixelAt(x, row));
                if (run.outputMask)
                    observed.masks.push_back(run.outputMask->MaskAt(x, row));
            }
        }
        result.steps.push_back(std::move(observed));
    }
    result.end = end(&run.record);
    return result;
}

ForeignAndOwnWindows::ForeignAndOwnWindows()
{
    std::promise<HWND> created;
    m_thread = std::thread([this, &created] {
        HWND window = CreateWindowExA(0, "Static", "host", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                      nullptr, nullptr);
        created.set_value(window);
        m_finished.get_future().wait();
        DestroyWindow(window);
    });
    // Blocks until the other thread has made its window, so foreign is set before the constructor
    // returns and the local promise is not left early.
    foreign = created.get_future().get();
    own = CreateWindowExA(0, "Static", "worker", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                          nullptr);
}

ForeignAndOwnWindows::~ForeignAndOwnWindows()
{
    // Only the thread that created a window can destroy it, so the worker is released to do that
    // first and then joined; joining before the signal would wait forever.
    m_finished.set_value();
    m_thread.join();
    if (own != nullptr)
        DestroyWindow(own);
}

} // namespace effect_test
