// libFuzzer target: any bytes as Orrelis's values in the host's profile ("GridSize", the grid
// blobs, the wave texts and the integers), then Prep and one Step of Morph and Underwater on
// 16 x 12 frames, as a hand-edited profile would reach them. Fields are separated by 0xFF.
// Links: orrelis_effects
#include <image_effects.h>
#include <morph_grid.h>
#include <orrelis_settings.h>

#include <effect_frame/record_checks.h>
#include <effects/effect_records.h>
#include <vdibcore/packed_dib.h>

#include <afxwin.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One size serves the test frames and the Underwater settings, which are loaded for a given width
// and height. The profile values are written first, the loaders then turn them into the global
// settings, and the renderers run on those.
constexpr int kWidth = 16;
constexpr int kHeight = 12;
constexpr const char* kUnit = "orrelis_settings_fuzz.cpp";

// Created at first use and kept for the life of the process, because MFC expects a single
// application object; later inputs write over the same profile.
CWinApp& Host()
{
    static CWinApp* app = new CWinApp("OrrelisSettingsFuzz");
    return *app;
}

// Holds its block locked for its whole life, so the pointer in bytes can be put into a host record
// and stays valid until the destructor unlocks and then frees the block.
struct Image
{
    Image(int bits, BYTE level)
    {
        NewDib(&handle, kWidth, kHeight, bits, bits == 8, level, BYTE(255 - level), level / 2,
               nullptr);
        bytes = PLK_GlobalLock(handle, kUnit, __LINE__);
    }
    ~Image()
    {
        PLK_GlobalUnlock(handle, kUnit, __LINE__);
        PLK_GlobalFree(handle, kUnit, __LINE__);
    }
    MemoryHandle handle = nullptr;
    void* bytes = nullptr;
};

// Starts with one empty field, so n separators give n + 1 fields: 31 FF FF 32 yields "1", an empty
// field and "2". The separator itself can never occur inside a field, grid blobs included.
std::vector<std::vector<uint8_t>> Fields(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> fields(1);
    for (size_t k = 0; k < size; ++k) {
        if (data[k] == 0xFF)
            fields.emplace_back();
        else
            fields.back().push_back(data[k]);
    }
    return fields;
}

// A zero byte would cut the text short at c_str(), and a line break would split a profile value,
// so each becomes a space and the length is kept.
std::string Text(const std::vector<uint8_t>& field)
{
    std::string text;
    for (uint8_t c : field)
        text += c == 0 || c == '\n' || c == '\r' ? ' ' : static_cast<char>(c);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    // Palisk must be running before the static images further down lock their blocks.
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
    CWinApp& host = Host();
    const std::vector<std::vector<uint8_t>> fields = Fields(data, size);
    // A missing field reads as empty, so each key is rewritten on every run and no value from an
    // earlier input survives a short one.
    auto field = [&](size_t k) { return k < fields.size() ? fields[k] : std::vector<uint8_t>(); };
    host.WriteProfileString("Orrelis\\Morph", "GridSize", Text(field(0)).c_str());
    // Named copies, because WriteProfileBinary takes a pointer to non-const bytes.
    std::vector<uint8_t> first = field(1), last = field(2);
    host.WriteProfileBinary("Orrelis\\Morph", "GridFir", first.data(), UINT(first.size()));
    host.WriteProfileBinary("Orrelis\\Morph", "GridEnd", last.data(), UINT(last.size()));
    const char* integers[] = {"SunlightDappling", "RefractiveDistortion", "WaterDepth",
                              "SunlightIntensity"};
    for (size_t k = 0; k < 4; ++k)
        host.WriteProfileString("Orrelis\\Underwater", integers[k], Text(field(3 + k)).c_str());
    // Fields 3 to 6 went to the integers, so wave 0 takes fields 7 and 8, wave 1 takes 9 and 10,
    // and so on.
    for (int wave = 0; wave < orrelis::kWaveCount; ++wave) {
        char x[16], y[16];
        std::snprintf(x, sizeof x, "Wave%d-x", wave);
        std::snprintf(y, sizeof y, "Wave%d-y", wave);
        host.WriteProfileString("Orrelis\\Underwater", x, Text(field(7 + 2 * wave)).c_str());
        host.WriteProfileString("Orrelis\\Underwater", y, Text(field(8 + 2 * wave)).c_str());
    }

    // Built once and shared by all runs; the two output images are not cleared between them.
    static Image a(24, 200), b(24, 40), out(24, 0), maskA(8, 255), maskB(8, 230), outMask(8, 0);
    HostEffectRecord record{};
    record.cbSize = kHostRecordStamp;
    record.imageA = a.bytes;
    record.maskA = maskA.bytes;
    record.imageB = b.bytes;
    record.maskB = maskB.bytes;
    record.stepCount = 3;
    record.stepIndex = 1;
    record.outputImage = out.bytes;
    record.outputMask = outMask.bytes;

    orrelis::LoadMorph(&host);
    effect_frame::StepFrames frames;
    // The check fills frames from the record, so rendering happens only once it has accepted the
    // pointers and stamp. The grid size passed on is the one LoadMorph left in the global
    // settings.
    if (effect_frame::CheckTwoFrameStep(&record, effect_frame::StampRule::HostRecord,
                                        effect_frame::ContextRule::NotNeeded, &frames)) {
        const int n = orrelis::g_morph.size();
        orrelis::RenderMeshWarp(n, &orrelis::g_morph.start, &orrelis::g_morph.end, &frames.imageA,
                                &frames.output, &frames.imageB, 0.5, 0.5);
    }
    orrelis::LoadUnderwater(&host, kWidth, kHeight);
    // The same record now describes a step with a single input, and the second check fills frames
    // anew before the render.
    record.imageB = record.maskB = nullptr;
    if (effect_frame::CheckOneImageStep(&record, effect_frame::StampRule::HostRecord,
                                        effect_frame::ContextRule::NotNeeded, &frames))
        orrelis::RenderUnderwater(frames, 1, 3, false, orrelis::g_underwater);
    return 0;
}
