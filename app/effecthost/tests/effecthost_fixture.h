/*
 * Lets tests drive effects without the real application. FakeHost installs itself as the current
 * effect host, answers queries from public fields that a test can set, and keeps what is written
 * or reported for later checks. BuildAnimation fills a frame set, PlainRun takes its first and
 * last frames through an effect's prep, step and end calls, and FirstPixel and BlockBytes read the
 * resulting blocks. PlainRun serves as a straightforward reference: it returns the output image
 * after each step.
 */
#pragma once
// What the effect host's tests share: a host that records what the effect host asks of it, a
// test base that starts Palisk and checks that every block is given back, and animations of
// solid-coloured frames.

#include <effecthost/effect_choice.h>
#include <effecthost/effect_host.h>
#include <effecthost/effect_list.h>
#include <effecthost/preview_engine.h>
#include <effects/catalogue_reader.h>
#include <effects/effect_records.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>

#include <palisk_test.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace effecthost_test {

class FakeHost : public IEffectHost
{
  public:
    // Remembers the host it replaces, and the destructor puts that one back. Nested fakes must
    // therefore end in the reverse order of their creation.
    FakeHost() : m_previous(SetEffectHost(this)) {}
    ~FakeHost() override { SetEffectHost(m_previous); }

    const char* GetProgramFolder() const override { return folder.c_str(); }
    bool GetMmxFlag() const override { return mmx; }
    void GetForegroundColour(BYTE* r, BYTE* g, BYTE* b) const override
    {
        *r = foreground[0], *g = foreground[1], *b = foreground[2];
    }
    void GetBackgroundColour(BYTE* r, BYTE* g, BYTE* b) const override
    {
        *r = background[0], *g = background[1], *b = background[2];
    }
    const char* GetLanguageEntry(int index) const override
    {
        // Only entries 7 and 8 can be set by a test; any other index gives an empty text, not
        // null.
        return index == 7 ? entry7.c_str() : index == 8 ? entry8.c_str() : "";
    }
    int GetHostOptionSetting() const override { return hostSetting; }
    int GetProfileInt(const char* section, const char* entry, int defaultValue) override
    {
        // Keys join section and entry with a slash. Numbers and texts live in separate maps, so a
        // value written as a number is not found by GetProfileString.
        auto found = profile.find(std::string(section) + "/" + entry);
        return found != profile.end() ? found->second : defaultValue;
    }
    void WriteProfileInt(const char* section, const char* entry, int value) override
    {
        profile[std::string(section) + "/" + entry] = value;
    }
    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultText) override
    {
        auto found = strings.find(std::string(section) + "/" + entry);
        return found != strings.end() ? CString(found->second.c_str()) : CString(defaultText);
    }
    void WriteProfileString(const char* section, const char* entry, const char* text) override
    {
        strings[std::string(section) + "/" + entry] = text;
    }
    CEffectList* GetEffectList() override { return list; }
    void ShowErrorCode(VeloqErrorCode code) override
    {
        // Codes may arrive from another thread, so they are appended under the lock. Read them
        // through Shown(), which copies under the same lock.
        std::lock_guard guard(m_lock);
        shown.push_back(code);
    }
    void FillSettingsRecord(void*) override {}
    // Goes up on begin and down on end, so balanced calls bring waitCursors back to 0.
    void BeginWaitCursor() override { ++waitCursors; }
    void EndWaitCursor() override { --waitCursors; }

    std::vector<VeloqErrorCode> Shown()
    {
        std::lock_guard guard(m_lock);
        return shown;
    }

    std::string folder = "/nowhere/";
    bool mmx = false;
    BYTE foreground[3] = {0x10, 0x20, 0x30};
    BYTE background[3] = {0xA0, 0xB0, 0xC0};
    std::string entry7, entry8;
    int hostSetting = 0;
    std::map<std::string, int> profile;
    std::map<std::string, std::string> strings;
    // Null until a test sets it, and not owned: the test must keep the list alive while the host
    // can be asked for it.
    CEffectList* list = nullptr;
    std::vector<VeloqErrorCode> shown;
    int waitCursors = 0;

  private:
    IEffectHost* m_previous;
    std::mutex m_lock;
};

// A folder of the test process's own (the test main gives each run a fresh KINEMO_HOME), so
// that tests running side by side never share one.
inline std::filesystem::path ScratchPath(const std::string& name)
{
    // Only composes a path and creates nothing. Without KINEMO_HOME the base is the system's
    // temporary folder, which other processes use too.
    const char* home = std::getenv("KINEMO_HOME");
    std::filesystem::path base = home ? home : std::filesystem::temp_directory_path().string();
    return base / name;
}

// Palisk started; every test gives back the blocks it took.
using EffectHostTest = test_dibs::PaliskTest;

// A 24-bit opaque frame set of solid frames, one colour per frame, delays 5, 6, 7 ...
inline void BuildAnimation(CFrameSet& set, const std::vector<COLORREF>& colours, LONG width = 8,
                           LONG height = 6)
{
    // The ASSERT checks below leave only this function, so after a failure the caller goes on with
    // a partly filled set.
    set.SetSize(width, height);
    set.SetBitDepth(24);
    set.SetBackgroundColour(RGB(1, 2, 3));
    set.SetTransparentFlag(0);
    for (size_t i = 0; i < colours.size(); ++i) {
        CAnimFrame* frame = set.InsertFrames();
        ASSERT_NE(frame, nullptr);
        frame->SetDelay(int(5 + i));
        MemoryHandle image = nullptr;
        ASSERT_EQ(CreateDibFilled(&image, width, height, 24, FALSE, GetRValue(colours[i]),
                                  GetGValue(colours[i]), GetBValue(colours[i])),
                  VE_SUCCESS);
        // The handle is passed to the frame and not freed here.
        ASSERT_EQ(frame->SetLayerImageHandle(image), VE_SUCCESS);
    }
}

// The colour of a 24-bit image's first stored pixel, as red, green, blue.
inline COLORREF FirstPixel(MemoryHandle image)
{
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    // RGB leaves the top byte zero, so this value cannot be mistaken for a 24-bit pixel's colour.
    if (bytes == nullptr)
        return 0xFFFFFFFF;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    // Skips the header and four bytes per palette entry: a 40-byte header with 256 colours puts
    // the pixels at 40 + 1024 = 1064, one without a palette at 40.
    const BYTE* pixel = bytes + header.biSize + header.biClrUsed * 4;
    // 24-bit pixels are stored as blue, green, red, hence the reversed indices. For other depths
    // the raw first byte is returned, which for 8-bit images is a palette index.
    COLORREF colour = header.biBitCount == 24 ? RGB(pixel[2], pixel[1], pixel[0]) : pixel[0];
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    return colour;
}

// Copies the contents out so that the lock can be released before returning. The block must be
// valid, since the lock result is not checked.
inline std::vector<BYTE> BlockBytes(MemoryHandle block)
{
    unsigned long size = PLK_GlobalSize(block, __FILE__, __LINE__);
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(block, __FILE__, __LINE__));
    std::vector<BYTE> copy(bytes, bytes + size);
    PLK_GlobalUnlock(block, __FILE__, __LINE__);
    return copy;
}

// The progress callback for PlainRun; it ignores its arguments and returns 1 every time.
inline int32_t GoOn(int32_t, int32_t, int32_t)
{
    return 1;
}

// The plain loop: one output pre-filled with frame A, every step copied out.
inline std::vector<std::vector<BYTE>> PlainRun(const CEffectList& list, int index,
                                               CFrameSet& source, int steps)
{
    // The index must name a listed effect, as the entry points are called without a null check.
    auto prep = reinterpret_cast<EffectExportFunction>(list.GetEntry(kEffectPrep, index));
    auto step = reinterpret_cast<EffectExportFunction>(list.GetEntry(kEffectStep, index));
    auto end = reinterpret_cast<EffectExportFunction>(list.GetEntry(kEffectEnd, index));
    CRecordLocks locks;
    HostEffectRecord record{};
    record.cbSize = kHostRecordStamp;
    CAnimFrame* a = source.GetFrame(0);
    // The last frame is the second picture; with a single frame in the set, both pictures are the
    // same one.
    CAnimFrame* b = source.GetFrame(source.GetFrameCount() - 1);
    record.imageA = locks.Lock(a->GetLayerImageHandle());
    record.maskA = locks.Lock(a->GetLayerMaskHandle());
    record.imageB = locks.Lock(b->GetLayerImageHandle());
    record.maskB = locks.Lock(b->GetLayerMaskHandle());
    std::vector<BYTE> imageA = BlockBytes(a->GetLayerImageHandle());
    std::vector<BYTE> maskA = BlockBytes(a->GetLayerMaskHandle());
    // The output blocks take their sizes from frame A's image and mask, so the copies below fit
    // exactly.
    MemoryHandle output = PLK_GlobalAlloc(2, imageA.size(), __FILE__, __LINE__);
    MemoryHandle outputMask = PLK_GlobalAlloc(2, maskA.size(), __FILE__, __LINE__);
    record.outputImage = locks.Lock(output);
    record.outputMask = locks.Lock(outputMask);
    std::memcpy(record.outputImage, imageA.data(), imageA.size());
    std::memcpy(record.outputMask, maskA.data(), maskA.size());
    record.stepCount = steps;
    record.variant = int32_t(list.GetRecord(index)->variant);
    record.stepContext = 1;
    record.progressCallback = GoOn;
    record.sourceValue = source.GetBackgroundColour();
    std::vector<std::vector<BYTE>> frames;
    // Only the low 16 bits of the result are compared; anything above them is ignored.
    EXPECT_EQ(prep(&record) & 0xFFFF, 0);
    for (int k = 0; k < steps; ++k) {
        // Runs from 0 to steps - 1, so three steps give 0, 1 and 2.
        record.stepIndex = k;
        EXPECT_EQ(step(&record) & 0xFFFF, 0);
        // Each step writes into the same output block, so its bytes are copied before the next
        // step changes them.
        frames.push_back(std::vector<BYTE>(static_cast<BYTE*>(record.outputImage),
                                           static_cast<BYTE*>(record.outputImage) + imageA.size()));
    }
    end(&record);
    // The locks cover the two output blocks as well, so they are released before those blocks are
    // freed.
    locks.UnlockAll();
    PLK_GlobalFree(output, __FILE__, __LINE__);
    PLK_GlobalFree(outputMask, __FILE__, __LINE__);
    return frames;
}

} // namespace effecthost_test
