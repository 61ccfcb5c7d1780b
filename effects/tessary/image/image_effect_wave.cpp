// Wave bends the frame along a cosine whose height grows over the run: whole columns (or rows)
// slide by whole pixels with wrap-around, so every output pixel is written exactly once.
#include <image/image_effect_settings.h>
#include <image/image_effect_support.h>
#include <image/image_effects.h>

#include <cmath>
#include <cstring>

namespace tessary {

namespace {

int64_t Displacement(int64_t strength, int64_t position, int wavelength)
{
    // One full cosine per wavelength, starting at its crest. With strength 10 and wavelength 40,
    // position 0 gives 10, position 10 gives 0 and position 20 gives -9, since the cast cuts -9.5
    // toward zero.
    const double wave = std::cos(static_cast<double>(position) * 6.283185307179586 / wavelength);
    return static_cast<int64_t>(static_cast<double>(strength) * wave + 0.5);
}

int64_t Wrap(int64_t value, int64_t size)
{
    // The remainder of a negative value is negative in C++, hence the added size: -3 in 10 becomes
    // -3, then 7. The size must be above zero.
    return ((value % size) + size) % size;
}

} // namespace

WORD WavePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckOneImagePrep(record, StampRule::None))
        return kEffectRefused;
    LoadWave(host);
    return kEffectDone;
}

WORD WaveStep(const HostEffectRecord* record)
{
    StepFrames frames;
    if (!CheckOneImageStep(record, StampRule::None, ContextRule::NotNeeded, &frames))
        return kEffectRefused;
    const WaveSettings& s = g_wave;
    // The floor of 2 also keeps Displacement from dividing by zero.
    const int wavelength = s.wavelength >= 2 ? s.wavelength : 2;
    // Grows to the full amplitude at the last step: amplitude 20 over 10 steps gives 2 at step 0
    // and 20 at step 9.
    const int64_t strength = (int64_t{record->stepIndex} + 1) * s.amplitude / record->stepCount;
    const int64_t width = frames.imageA.width(), height = frames.imageA.height();
    if (s.direction == 0) {
        // Each column slides toward higher stored rows by its displacement.
        for (int64_t x = 0; x < width; ++x) {
            // One displacement serves the whole column, so no two source pixels land on the same
            // output pixel.
            const int64_t d = Displacement(strength, x, wavelength);
            for (int64_t y = 0; y < height; ++y) {
                const auto from = static_cast<int32_t>(y);
                const auto to = static_cast<int32_t>(Wrap(y + d, height));
                // Reading from imageA and writing to output means no pixel is overwritten before
                // it has been read.
                std::memcpy(frames.output.row(to) + 3 * x, frames.imageA.row(from) + 3 * x, 3);
                if (frames.masks)
                    frames.outputMask.row(to)[x] = frames.maskA.row(from)[x];
            }
        }
        return kEffectDone;
    }
    // Any direction other than 0 slides rows sideways, each toward higher x for a positive
    // displacement.
    for (int64_t y = 0; y < height; ++y) {
        const int64_t d = Displacement(strength, y, wavelength);
        const auto row = static_cast<int32_t>(y);
        const BYTE* in = frames.imageA.row(row);
        BYTE* out = frames.output.row(row);
        for (int64_t x = 0; x < width; ++x) {
            const int64_t to = Wrap(x + d, width);
            std::memcpy(out + 3 * to, in + 3 * x, 3);
            if (frames.masks)
                frames.outputMask.row(row)[to] = frames.maskA.row(row)[x];
        }
    }
    return kEffectDone;
}

} // namespace tessary
