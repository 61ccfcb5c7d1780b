#pragma once
// What the text effects' tests share: a text record over Palisk-backed frames, masks and a text
// coverage image, a run of it through the built library, and measures of a step's mask.

#include "host_harness.h"
#include "image_effect_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tessary_test {

using Coverage = std::function<BYTE(int x, int yFromTop)>;

// A text image: coverage given with rows counted from the top, as the text is seen.
inline std::unique_ptr<HostImage> TextImage(int width, int height, const Coverage& coverage)
{
    return HostImage::Mask(width, height,
                           [&](int x, int row) { return coverage(x, height - 1 - row); });
}

inline const Coverage kSolidText = [](int, int) { return BYTE{255}; };

// The images of one text run: a grey background (mask 0 unless given), a fill of its own colour,
// and an output that starts as (1, 2, 3) with mask 77.
struct TextRun
{
    TextRun(int width, int height, int textWidth, int textHeight,
            const Coverage& coverage = kSolidText, bool withMasks = true, BYTE backgroundMask = 0)
    {
        imageA = HostImage::Frame(width, height, [](int, int) { return Rgb{40, 40, 40}; });
        imageB = HostImage::Frame(width, height, [](int, int) { return Rgb{200, 100, 50}; });
        output = HostImage::Frame(width, height, [](int, int) { return Rgb{1, 2, 3}; });
        if (withMasks) {
            maskA = HostImage::Mask(width, height, [=](int, int) { return backgroundMask; });
            maskB = HostImage::Mask(width, height, [](int, int) { return BYTE{255}; });
            outputMask = HostImage::Mask(width, height, [](int, int) { return BYTE{77}; });
        }
        text = TextImage(textWidth, textHeight, coverage);
        this->textWidth = textWidth;
        this->textHeight = textHeight;
        Arm(1);
    }

    std::unique_ptr<HostImage> imageA, maskA, imageB, maskB, output, outputMask, text;
    int textWidth = 0;
    int textHeight = 0;
    TextEffectRecord record{};

    void Arm(int32_t stepCount)
    {
        record = TextEffectRecord{};
        HostEffectRecord& h = record.host;
        h.cbSize = kTextRecordStamp;
        h.imageA = imageA->bytes();
        h.maskA = maskA ? maskA->bytes() : nullptr;
        h.imageB = imageB ? imageB->bytes() : nullptr;
        h.maskB = maskB ? maskB->bytes() : nullptr;
        h.stepCount = stepCount;
        h.outputImage = output->bytes();
        h.outputMask = outputMask ? outputMask->bytes() : nullptr;
        h.progressCallback = RecordingProgress;
        std::strcpy(record.text, "Text");
        record.logFont.lfHeight = -16;
        std::strcpy(record.logFont.lfFaceName, "DejaVu Sans");
        record.textImage = text->bytes();
        record.textWidth = textWidth;
        record.textHeight = textHeight;
    }
};

inline WORD Call(const std::string& name, TextEffectRecord* record)
{
    EffectFunction function = Effect(name);
    if (function == nullptr) {
        ADD_FAILURE() << name << " is missing";
        return 0xFFFF;
    }
    return function(record);
}

// Prep, every step (each one's output kept), End, with the record armed as the run needs.
inline RunResult PlayText(const std::string& stem, TextRun& run, int32_t stepCount)
{
    RunResult result{};
    run.Arm(stepCount);
    result.customize = 1;
    result.prep = Call(stem + "Prep", &run.record);
    const int width = run.imageA->width(), height = run.imageA->height();
    for (int32_t index = 0; index < stepCount; ++index) {
        run.record.host.stepIndex = index;
        StepResult observed;
        observed.answer = Call(stem + "Step", &run.record);
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < width; ++x) {
                observed.pixels.push_back(run.output->PixelAt(x, row));
                if (run.outputMask)
                    observed.masks.push_back(run.outputMask->MaskAt(x, row));
            }
        }
        result.steps.push_back(std::move(observed));
    }
    result.end = End(stem + "End")(&run.record);
    return result;
}

// Where a step's mask is above a threshold, rows counted from the top; empty when nowhere.
struct Box
{
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive
    long long coverage = 0;                         // sum of the mask bytes above the threshold
    bool empty() const { return right < left; }
    bool operator==(const Box& other) const
    {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};

inline Box MaskBox(const StepResult& step, int width, int height, BYTE above = 0)
{
    Box box{width, height, -1, -1, 0};
    for (int top = 0; top < height; ++top) {
        for (int x = 0; x < width; ++x) {
            const BYTE m = step.MaskAt(x, height - 1 - top, width);
            if (m <= above)
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, top);
            box.bottom = std::max(box.bottom, top);
            box.coverage += m;
        }
    }
    if (box.right < 0)
        box = Box{};
    return box;
}

inline std::ostream& operator<<(std::ostream& out, const Box& box)
{
    return out << "(" << box.left << ", " << box.top << ")-(" << box.right << ", " << box.bottom
               << ") sum " << box.coverage;
}

inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ")";
}

} // namespace tessary_test
