// Spin and Twist: lines of the frame squeezed toward the centre line by |cos a|, the start
// frame while it faces the viewer, the end frame once it has turned past the half-way angle.
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_settings.h>
#include <transitions/transition_squeeze.h>

#include <climits>
#include <cmath>
#include <vector>

namespace tessary {

namespace {

// Lower edge and upper edge of the band around the half-way angle that Twist fills.
constexpr double kFillBandLow = 1.5697963267948967;
// The band is the half-way angle of pi / 2 plus and minus 0.001. TwistStep fills the lines inside
// it, which keeps the factor it hands to Squeeze at about 0.001 or more, clear of a division by
// nearly nothing.
constexpr double kFillBandHigh = 1.5717963267948964;

// A line of the frames, gathered into and scattered from contiguous buffers.
class Lines
{
  public:
    // The lengths are declared before the buffers, and members are built in that order, so the
    // buffers can be sized from m_length. One set of buffers serves all lines of a step.
    Lines(const StepFrames& frames, bool rows)
        : m_frames(frames), m_rows(rows),
          m_length(rows ? frames.output.width() : frames.output.height()),
          m_count(rows ? frames.output.height() : frames.output.width()), m_pixels(3 * m_length),
          m_masks(m_length), m_outPixels(3 * m_length), m_outMasks(m_length)
    {
    }
    int32_t count() const { return m_count; }
    int32_t length() const { return m_length; }

    // Loads the input side alone; the output buffers still hold the previous line until
    // GatherOutput, CopyGathered or Fill replaces them.
    void Gather(Source source, int32_t line)
    {
        const FrameView& image = source == Source::End ? m_frames.imageB : m_frames.imageA;
        const FrameView& mask = source == Source::End ? m_frames.maskB : m_frames.maskA;
        Read(image, mask, line, m_pixels.data(), m_masks.data());
    }
    // The output's own line, for the pixels a squeeze leaves as they were.
    void GatherOutput(int32_t line)
    {
        Read(m_frames.output, m_frames.outputMask, line, m_outPixels.data(), m_outMasks.data());
    }
    // GatherOutput must have loaded the same line before this. SqueezeLine leaves some output
    // colours unwritten, and Scatter would otherwise write those of the previous line into this
    // one.
    void Squeeze(double factor, const SqueezeFill& fill, EmptyAverage empty)
    {
        SqueezeLine(m_pixels.data(), m_masks.data(), m_length, factor, fill, empty,
                    m_outPixels.data(), m_outMasks.data());
    }
    // Replaces both output buffers completely, so a line copied this way needs no GatherOutput
    // first.
    void CopyGathered()
    {
        m_outPixels = m_pixels;
        m_outMasks = m_masks;
    }
    // The mask is written in either case, the colour only with an opacity or with
    // blackWithoutColour. With opacity 0 and no black, the colours loaded by GatherOutput go back
    // unchanged.
    void Fill(const SqueezeFill& fill, bool blackWithoutColour)
    {
        for (int32_t p = 0; p < m_length; ++p) {
            m_outMasks[p] = fill.opacity;
            if (fill.opacity != 0 || blackWithoutColour) {
                const bool colour = fill.opacity != 0;
                m_outPixels[3 * p] = colour ? fill.blue : 0;
                m_outPixels[3 * p + 1] = colour ? fill.green : 0;
                m_outPixels[3 * p + 2] = colour ? fill.red : 0;
            }
        }
    }
    void Scatter(int32_t line)
    {
        for (int32_t p = 0; p < m_length; ++p) {
            BYTE* out =
                m_rows ? m_frames.output.row(line) + 3 * p : m_frames.output.row(p) + 3 * line;
            out[0] = m_outPixels[3 * p];
            out[1] = m_outPixels[3 * p + 1];
            out[2] = m_outPixels[3 * p + 2];
            if (m_rows)
                m_frames.outputMask.row(line)[p] = m_outMasks[p];
            else
                m_frames.outputMask.row(p)[line] = m_outMasks[p];
        }
    }

  private:
    // Along a row the pixels are neighbours, 3 bytes apart; along a column the row changes with p
    // and the byte offset 3 * line stays.
    void Read(const FrameView& image, const FrameView& mask, int32_t line, BYTE* pixels,
              BYTE* masks) const
    {
        for (int32_t p = 0; p < m_length; ++p) {
            const BYTE* in = m_rows ? image.row(line) + 3 * p : image.row(p) + 3 * line;
            pixels[3 * p] = in[0];
            pixels[3 * p + 1] = in[1];
            pixels[3 * p + 2] = in[2];
            masks[p] = m_rows ? mask.row(line)[p] : mask.row(p)[line];
        }
    }

    // Held by reference: the StepFrames must outlive this object, as the local one in SpinStep and
    // TwistStep does.
    const StepFrames& m_frames;
    bool m_rows;
    int32_t m_length;
    int32_t m_count;
    std::vector<BYTE> m_pixels, m_masks, m_outPixels, m_outMasks;
};

// Both Steps work on the masks: a record without them is refused.
bool CheckStep(const HostEffectRecord* record, StepFrames* frames)
{
    // The masks are tested last because the first call fills in frames. Read and Scatter use the
    // mask views without a test of their own.
    return CheckTwoFrameStep(record, StampRule::None, ContextRule::NotNeeded, frames) &&
           frames->masks;
}

} // namespace

// Works backwards from the output: pixel p covers the source from edge(p) to edge(p + 1), both
// ends included. With count 4 and factor 0.5, pixel 0 takes source 0, pixel 1 averages 0 to 2,
// pixel 2 averages 2 to 3, and pixel 3 lies past the line and takes the fill.
void SqueezeLine(const BYTE* pixels, const BYTE* masks, int32_t count, double factor,
                 const SqueezeFill& fill, EmptyAverage empty, BYTE* outPixels, BYTE* outMasks)
{
    const double middle = count * 0.5;
    // Far outside the line every position is the same; bounding first keeps the conversion to
    // an integer defined for the tiniest factors.
    auto edge = [&](double position) {
        double value = middle + (position - middle) / factor;
        // The lower bound is -1 rather than 0 so that a position well before the line stays
        // distinct from pixel 0 after the conversion, which cuts towards zero.
        value = value < -1.0 ? -1.0 : value > count ? count : value;
        return static_cast<int32_t>(value);
    };
    for (int32_t p = 0; p < count; ++p) {
        int32_t low = edge(p);
        int32_t high = edge(p + 1.0);
        BYTE* out = outPixels + 3 * p;
        // Both ends beyond the same side means that no source pixel falls here. A span that merely
        // crosses an end goes on and is cut to the line below.
        if ((low < 0 && high < 0) || (low >= count && high >= count)) {
            outMasks[p] = fill.opacity;
            if (fill.opacity != 0) {
                out[0] = fill.blue;
                out[1] = fill.green;
                out[2] = fill.red;
            }
            continue;
        }
        low = low < 0 ? 0 : low >= count ? count - 1 : low;
        high = high < 0 ? 0 : high >= count ? count - 1 : high;
        // One full pixel adds up to 255 * 255 = 65025, so 32-bit sums could wrap on a line of more
        // than 66051 pixels.
        uint64_t weights = 0, blue = 0, green = 0, red = 0;
        for (int32_t q = low; q <= high; ++q) {
            const uint64_t w = masks[q];
            weights += w;
            blue += w * pixels[3 * q];
            green += w * pixels[3 * q + 1];
            red += w * pixels[3 * q + 2];
        }
        // Must come before the divisions: a span whose masks are all 0 has no weight to divide by.
        if (weights == 0) {
            outMasks[p] = 0;
            if (empty == EmptyAverage::Black)
                out[0] = out[1] = out[2] = 0;
            continue;
        }
        out[0] = static_cast<BYTE>(blue / weights);
        out[1] = static_cast<BYTE>(green / weights);
        out[2] = static_cast<BYTE>(red / weights);
        // The colours are divided by the weights, the mask by the number of pixels. Masks 255 and
        // 0 with blue 200 and 40 give blue 200 and mask 127, so a transparent pixel thins the
        // result without tinting it.
        outMasks[p] = static_cast<BYTE>(weights / static_cast<uint64_t>(high - low + 1));
    }
}

WORD SpinStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const TurnSettings settings = g_spin;
    Lines lines(frames, settings.direction != 0);
    const int64_t n = record->stepCount;
    const int64_t s = record->stepIndex;
    // Exactly half-way the cosine is zero and the line has no width left. With 5 steps this is
    // step 2, at 3 / 6 of the turn; an even count has no such step. The test is in integers
    // because the computed cosine need not be exactly 0.
    if (2 * s + 1 == n) {
        for (int32_t line = 0; line < lines.count(); ++line) {
            lines.GatherOutput(line);
            lines.Fill(settings.fill, false);
            lines.Scatter(line);
        }
        return kEffectDone;
    }
    // Dividing by n + 1 keeps the angle strictly between 0 and pi, so neither frame is shown
    // unturned. With 5 steps, step 0 squeezes the start frame by 0.866 and step 3 the end frame by
    // 0.5.
    const double c = std::cos((s + 1) * kPi / (n + 1));
    const Source source = c >= 0 ? Source::Start : Source::End;
    for (int32_t line = 0; line < lines.count(); ++line) {
        lines.Gather(source, line);
        lines.GatherOutput(line);
        lines.Squeeze(std::fabs(c), settings.fill, EmptyAverage::KeepColour);
        lines.Scatter(line);
    }
    return kEffectDone;
}

WORD TwistPrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::None))
        return kEffectRefused;
    ReadTwist(host);
    return kEffectDone;
}

WORD TwistStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckStep(record, &frames))
        return kEffectRefused;
    const TurnSettings settings = g_twist;
    Lines lines(frames, settings.direction != 0);
    const double progress = 2.0 * (record->stepIndex + 1) / (record->stepCount + 1.0);
    for (int32_t line = 0; line < lines.count(); ++line) {
        const double a = (progress - double(line) / lines.count()) * kPi;
        // A negative angle is a line whose turn has not begun; its cosine would already squeeze
        // it, so it is copied whole. Past pi the same holds for the end frame.
        if (a < 0) {
            lines.Gather(Source::Start, line);
            lines.CopyGathered();
        } else if (a > kFillBandLow && a < kFillBandHigh) {
            lines.GatherOutput(line);
            lines.Fill(settings.fill, true);
        } else if (a > kPi) {
            lines.Gather(Source::End, line);
            lines.CopyGathered();
        } else {
            const double c = std::cos(a);
            lines.Gather(c >= 0 ? Source::Start : Source::End, line);
            lines.GatherOutput(line);
            lines.Squeeze(std::fabs(c), settings.fill, EmptyAverage::Black);
        }
        lines.Scatter(line);
    }
    return kEffectDone;
}

} // namespace tessary
