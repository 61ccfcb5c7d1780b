// Bouncing moves the text in a straight line and turns it round at the frame's edges. The
// position is carried from one Step to the next, so a failed Step leaves it for the next try.
#include <text/text_effect_settings.h>
#include <text/text_effect_support.h>
#include <text/text_effects.h>

#include <palisk_guards.h>
#include <vdibcore/division_tables.h>

namespace tessary {

namespace {

constexpr const char* kUnit = "text_effect_bounce.cpp";

void Advance(int32_t* position, int32_t* step, int32_t minimum, int32_t maximum)
{
    *position += *step;
    if (*position <= minimum) {
        *position = minimum;
        *step = -*step;
    } else if (*position >= maximum) {
        *position = maximum;
        *step = -*step;
    }
}

// Flips the background's colours under the text: dark turns light and light dark.
void DrawContrast(const TextFrames& text, Point origin)
{
    const FrameView& out = text.frames.output;
    const int64_t textBottom = int64_t{text.height} - text.textHeight - origin.y;
    for (int32_t y = 0; y < text.height; ++y) {
        const int64_t ty = y - textBottom;
        if (ty < 0 || ty >= text.textHeight)
            continue;
        const BYTE* textRow = text.text.row(static_cast<int32_t>(ty));
        BYTE* pixel = out.row(y);
        BYTE* mask = text.frames.masks ? text.frames.outputMask.row(y) : nullptr;
        for (int32_t x = 0; x < text.width; ++x) {
            const int64_t tx = int64_t{x} - origin.x;
            if (tx < 0 || tx >= text.textWidth || textRow[tx] == 0)
                continue;
            pixel[3 * x] ^= 0x80;
            pixel[3 * x + 1] ^= 0x80;
            pixel[3 * x + 2] ^= 0x80;
            if (mask != nullptr && mask[x] < textRow[tx])
                mask[x] = textRow[tx];
        }
    }
}

} // namespace

WORD BouncePrep(const TextEffectRecord* record, CWinApp* host)
{
    if (!CheckTextPrep(record, TextStamp::Ignored))
        return kEffectRefused;
    FrameView imageA;
    ReadFrame(record->host.imageA, &imageA);
    LoadBounce(host);
    StartBounceMotion(imageA.width(), imageA.height(), record->textWidth, record->textHeight);
    return InitDivisionTables(0) == VE_SUCCESS ? kEffectDone : kEffectRefused;
}

WORD BounceStep(const TextEffectRecord* record)
{
    TextFrames text;
    if (!CheckTextStep(record, TextStamp::Ignored, &text) || DivisionTables.quotients == nullptr)
        return kEffectRefused;
    BounceMotion& m = g_bounceMotion;
    const Point origin{m.x, m.y};
    BaseCopy(text);
    if (g_bounce.useContrastColor != 0) {
        DrawContrast(text, origin);
    } else {
        palisk::OwnedBlock mask(kUnit);
        if (StampedTextMask(text, origin, &mask) != VE_SUCCESS ||
            !PaintThroughMask(text, text.frames.imageB.handle, mask.get()))
            return kEffectRefused;
    }
    Advance(&m.x, &m.hstep, m.minX, m.maxX);
    Advance(&m.y, &m.vstep, m.minY, m.maxY);
    return kEffectDone;
}

} // namespace tessary
