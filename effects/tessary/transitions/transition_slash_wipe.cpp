// Slash Wipe: diagonal strips of the end frame slide in along themselves, each on a schedule
// of its own drawn at Prep. The schedule lives in two Palisk tables from Prep to End.
#include <effect_frame/effect_settings.h>
#include <effect_frame/effect_time.h>
#include <effect_frame/messages.h>
#include <tessary_ids.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>
#include <transitions/transition_slash_schedule.h>

#include <afxstate.h>
#include <palisk.h>
#include <palisk_guards.h>
#include <winbase.h>
#include <winuser.h>

#include <cstdint>
#include <string>

namespace tessary {

namespace {

constexpr const char* kUnit = "transition_slash_wipe.cpp";
constexpr int32_t kFewestSteps = 5;

struct SlashSchedule
{
    int32_t slashes = 0;
    MemoryHandle starts = nullptr;
    MemoryHandle ends = nullptr;
};

SlashSchedule g_schedule;

void FreeSchedule()
{
    palisk::Free(&g_schedule.starts, kUnit);
    palisk::Free(&g_schedule.ends, kUnit);
    g_schedule = SlashSchedule{};
}

// The schedule's tables hold one 32-bit entry per slash.
int32_t* Entries(const palisk::LockedBlock& table)
{
    return reinterpret_cast<int32_t*>(table.data());
}

// The message names the fewest steps; it is a resource a language library may replace, so it
// is never used as a format: its first "%i" is replaced by the number.
void ShowTooFewSteps(HWND owner)
{
    char buffer[1024] = {};
    int length = LoadStringA(AfxGetResourceHandle(), IDS_TOO_FEW_FRAMES, buffer, sizeof buffer);
    std::string text(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    size_t place = text.find("%i");
    if (place != std::string::npos)
        text.replace(place, 2, std::to_string(kFewestSteps));
    ShowMessageText(OwnerOnThisThread(owner), text.c_str(), MB_OK | MB_ICONSTOP,
                    IDS_EFFECT_CAPTION);
}

} // namespace

void FixSlashSpan(int32_t* start, int32_t* end, int32_t stepCount)
{
    if (*start >= *end) {
        int32_t swap = *start;
        *start = *end;
        *end = swap;
    }
    if (*end - *start <= 1) {
        if (*start <= 1) {
            *end += 2;
        } else if (*end < stepCount - 1) {
            *start -= 1;
            *end += 1;
        } else {
            *start -= 2;
        }
    }
}

WORD SlashWipePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    if (record->stepCount < kFewestSteps) {
        ShowTooFewSteps(record->hwndParent);
        return kEffectStopped;
    }
    srand(static_cast<unsigned>(EffectTimeNow()));
    const FrameSize size = SizeOf(record->imageA);
    ReadSlashWipe(host, size);
    const int32_t slashes = g_slashWipe.slashes;
    // A new run replaces the schedule of one that never reached its End.
    FreeSchedule();
    const unsigned long bytes = static_cast<unsigned long>(slashes) * sizeof(int32_t);
    palisk::OwnedBlock starts(palisk::Allocate(bytes, palisk::kMoveableZeroed, kUnit), kUnit);
    palisk::OwnedBlock ends(
        starts ? palisk::Allocate(bytes, palisk::kMoveableZeroed, kUnit) : nullptr, kUnit);
    if (!ends)
        return kEffectRefused;
    {
        palisk::LockedBlock start(starts.get(), kUnit), end(ends.get(), kUnit);
        if (!start || !end)
            return kEffectRefused;
        int32_t* startEntries = Entries(start);
        int32_t* endEntries = Entries(end);
        const int32_t n = record->stepCount;
        for (int32_t k = 0; k < slashes; ++k) {
            startEntries[k] = rand() % n;
            // Wider than n: n + 1 overflows at the largest step count.
            endEntries[k] = static_cast<int32_t>(rand() % (int64_t{n} + 1));
            FixSlashSpan(&startEntries[k], &endEntries[k], n);
        }
    }
    g_schedule = SlashSchedule{slashes, starts.Release(), ends.Release()};
    return kEffectDone;
}

WORD SlashWipeStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckTwoFrameStep(record, StampRule::HostRecord, ContextRule::Required, &frames))
        return kEffectRefused;
    // Without a schedule (no Prep, a Prep that stopped, or after End) there is nothing to draw.
    if (g_schedule.starts == nullptr || g_schedule.ends == nullptr || g_schedule.slashes < 1)
        return kEffectRefused;
    palisk::LockedBlock start(g_schedule.starts, kUnit), end(g_schedule.ends, kUnit);
    if (!start || !end)
        return kEffectRefused;
    const int32_t* startEntries = Entries(start);
    const int32_t* endEntries = Entries(end);
    const int64_t width = frames.output.width();
    const int64_t height = frames.output.height();
    const int64_t diagonal = width + height - 1;
    const int64_t slashes = g_schedule.slashes;
    const int64_t longest = width > height ? width : height;
    const int64_t s = record->stepIndex;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t x = 0; x < width; ++x) {
            int64_t k = (int64_t{row} + x - 1) * slashes / diagonal;
            if (k < 0)
                k = 0;
            if (k >= slashes)
                k = slashes - 1;
            const int64_t first = startEntries[k];
            const int64_t last = endEntries[k];
            if (s < first) {
                CopyPixel(frames, Source::Start, x, row);
                continue;
            }
            if (s > last) {
                CopyPixel(frames, Source::End, x, row);
                continue;
            }
            const int64_t g = (s - first + 1) * -longest / (last - first + 1) + longest;
            const int64_t fromX = x + g;
            const int64_t fromRow = row - g;
            if (fromX >= 0 && fromX < width && fromRow >= 0 && fromRow < height) {
                std::memcpy(frames.output.row(row) + 3 * x,
                            frames.imageB.row(static_cast<int32_t>(fromRow)) + 3 * fromX, 3);
                if (frames.masks) {
                    frames.outputMask.row(row)[x] =
                        frames.maskB.row(static_cast<int32_t>(fromRow))[fromX];
                }
            } else {
                CopyPixel(frames, Source::Start, x, row);
            }
        }
    }
    return kEffectDone;
}

DWORD SlashWipeEnd()
{
    FreeSchedule();
    return 0;
}

} // namespace tessary
