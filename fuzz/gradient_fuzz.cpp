// libFuzzer target: any gradient description and size through the four shapes. The bytes give
// the size, centre, flags, angle, repetitions and up to eight colour and opacity stops; every
// index a shape computes must stay inside its rows.
// Links: kinemo_dialogs Palisk
#include <dialogs/gradient.h>

#include <palisk.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Both drawing functions below it take their parameters from one forward cursor, so the order of
// the reads is the input format. Past the end each read gives zero, so a short or empty input
// still describes a complete gradient.
struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    // Big-endian, then reinterpreted as signed: bytes FF FE give -2, and a lone last byte 01
    // becomes the high half, 256.
    int16_t Next16()
    {
        uint16_t value = 0;
        for (int i = 0; i < 2; ++i)
            value = uint16_t(value << 8 | (at < size ? data[at++] : 0));
        return int16_t(value);
    }
    uint8_t Next8() { return at < size ? data[at++] : 0; }
};

void Release(MemoryHandle image, MemoryHandle mask)
{
    if (image)
        PLK_GlobalFree(image, __FILE__, __LINE__);
    if (mask)
        PLK_GlobalFree(mask, __FILE__, __LINE__);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = PLK_Initialize(0, 0, 0);
    (void)ready;
    Reader in{data, size};
    // Sizes stay small enough for a fuzzer's pace.
    const int width = 1 + in.Next8() % 96;
    const int height = 1 + in.Next8() % 96;
    // The remainder keeps the sign of the value read, so for width 10 the centre runs from -15 to
    // 11 and may lie outside the picture on either side.
    const int cx = in.Next16() % (width + 4) - 2;
    const int cy = in.Next16() % (height + 4) - 2;
    GradientSpec spec;
    spec.reverse = in.Next8() & 1;
    spec.angle = in.Next16();
    // Between -63 and 63, so zero and negative counts reach the shapes too.
    spec.repetitions = int16_t(in.Next16() % 64);
    const int colours = in.Next8() % 9;
    // A count of zero leaves the list unset rather than empty.
    if (colours > 0) {
        spec.colorStops.emplace();
        for (int i = 0; i < colours; ++i) {
            ColorStop stop;
            const uint8_t kind = in.Next8();
            // Only kinds from 2 up consume three colour bytes; the two special stops shift every
            // later field forward.
            stop.colour = kind == 0   ? kForegroundStop
                          : kind == 1 ? kBackgroundStop
                                      : RGB(in.Next8(), in.Next8(), in.Next8());
            // Positions are neither sorted nor clamped, so stops may arrive out of order, coincide
            // or be negative.
            stop.position = in.Next16();
            stop.midpoint = in.Next16();
            spec.colorStops->push_back(stop);
        }
    }
    const int opacities = in.Next8() % 9;
    if (opacities > 0) {
        spec.opacityStops.emplace();
        for (int i = 0; i < opacities; ++i) {
            OpacityStop stop;
            stop.opacity = in.Next16();
            stop.position = in.Next16();
            stop.midpoint = in.Next16();
            spec.opacityStops->push_back(stop);
        }
    }
    MemoryHandle image = nullptr, mask = nullptr;
    RenderBoxGradient(width, height, cx, cy, &image, &mask, spec);
    Release(image, mask);
    RenderRadialGradient(width, height, cx, cy, &image, &mask, spec);
    Release(image, mask);
    RenderAngularGradient(width, height, cx, cy, &image, &mask, spec);
    Release(image, mask);
    // The linear shape takes no centre.
    RenderLinearGradient(width, height, &image, &mask, spec);
    Release(image, mask);
    return 0;
}
