#pragma once
// What the layer and canvas tests share: a canvas owner with a format, pictures built pixel by
// pixel, a canvas whose layers are freed before the block count is checked, and the coverage
// product worked out by hand.

#include "model_fixture.h"

#include <model/frame_canvas.h>
#include <model/image_format.h>
#include <model/layer.h>
#include <model/raster_desc.h>

#include <functional>
#include <memory>
#include <vector>

namespace canvas_test {

using model_test::BlockBytes;
using model_test::DibSpec;
using model_test::MakeDib;

// a x b / 255 rounded as the quotient table rounds it, (a x b + 128) / 255, without the table.
inline int T(int a, int b)
{
    return (a * b + 128) / 255;
}

// a / j in 16.16 fixed point, rounded.
inline uint32_t Share(uint32_t a, uint32_t j)
{
    return (a * 65536 + j / 2) / j;
}

// The normal blend of one channel: source s with coverage ms at opacity op over destination d
// with coverage md; answers the channel and writes the new coverage.
inline int NormalOver(int d, int md, int s, int ms, int op, int* coverage)
{
    int alpha = T(ms, op);
    if (alpha == 0) {
        *coverage = md;
        return d;
    }
    int unionAlpha = md + T(255 - md, alpha);
    uint32_t w = Share(alpha, unionAlpha);
    *coverage = unionAlpha;
    return static_cast<int>((d * (65536 - w) + s * w + 32768) >> 16);
}

class TestOwner : public ICanvasOwner
{
  public:
    CImageFormat* GetCanvasFormat() override { return &format; }
    LONG_PTR GetOwnerValue() override { return 7; }

    CImageFormat format;
};

// A 24-bit picture; colour(x, y) answers blue | green << 8 | red << 16.
inline MemoryHandle Picture24(int width, int height,
                              std::function<uint32_t(int64_t, int64_t)> colour)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 24;
    spec.pixel = std::move(colour);
    return MakeDib(spec);
}

inline MemoryHandle Solid24(int width, int height, uint32_t colour)
{
    return Picture24(width, height, [colour](int64_t, int64_t) { return colour; });
}

// An 8-bit grey picture (masks, grey images).
inline MemoryHandle Grey8(int width, int height, std::function<uint32_t(int64_t, int64_t)> value)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    spec.pixel = std::move(value);
    return MakeDib(spec);
}

inline MemoryHandle Level8(int width, int height, uint32_t value)
{
    return Grey8(width, height, [value](int64_t, int64_t) { return value; });
}

// A palette picture of 1, 4 or 8 bits with a noisy table.
inline MemoryHandle Indexed(int width, int height, uint16_t bits,
                            std::function<uint32_t(int64_t, int64_t)> index)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    spec.colours = model_test::Colours(1 << bits, 5);
    spec.pixel = std::move(index);
    return MakeDib(spec);
}

inline uint32_t PixelOf(MemoryHandle image, int64_t x, int64_t y)
{
    return test_dibs::PixelAt(BlockBytes(image), x, y);
}

// A canvas of one format; its layers go before the test's block count is compared.
class CanvasTest : public model_test::ModelTest
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        model_test::ModelTest::SetUp();
        m_canvas = std::make_unique<CFrameCanvas>();
        m_canvas->SetOwner(&m_owner);
        SetFormat(4, 4, 24, false);
    }
    void TearDown() override
    {
        m_canvas.reset();
        m_owner.format.SetPalette(nullptr, 0);
        model_test::ModelTest::TearDown();
    }

    void SetFormat(LONG width, LONG height, WORD bits, bool grey)
    {
        m_owner.format.SetSize(width, height);
        m_owner.format.SetBitDepth(bits);
        m_owner.format.SetGreyFlag(grey ? 1 : 0);
    }

    // A visible layer of the canvas at the position, holding the picture and the mask (either
    // may be null).
    CLayer* AddLayer(MemoryHandle image, MemoryHandle mask, RECT position)
    {
        CLayer* layer = new CLayer;
        layer->SetImage(image);
        layer->SetMask(mask);
        layer->SetPosition(position);
        layer->SetBounds(position);
        EXPECT_TRUE(m_canvas->AddLayer(layer));
        return layer;
    }

    CFrameCanvas& Canvas() { return *m_canvas; }

    TestOwner m_owner;
    std::unique_ptr<CFrameCanvas> m_canvas;
};

// Destination buffers of one rectangle, rows bottom-up, with their descriptors.
struct Buffers
{
    Buffers(RECT rect, int bits, LONG outWidth = -1, LONG outHeight = -1, bool grey = false)
        : rect(rect), bits(bits), grey(grey)
    {
        width = outWidth >= 0 ? outWidth : rect.right - rect.left;
        height = outHeight >= 0 ? outHeight : rect.bottom - rect.top;
        imageStride = (bits * width + 31) / 32 * 4;
        maskStride = (8 * width + 31) / 32 * 4;
        image.assign(static_cast<size_t>(imageStride * height), 0);
        mask.assign(static_cast<size_t>(maskStride * height), 0);
        EImageType type = bits == 24  ? IMAGE_24BIT
                          : bits == 8 ? (grey ? IMAGE_8BIT_GREY : IMAGE_8BIT_PALETTE)
                          : bits == 4 ? IMAGE_4BIT
                                      : IMAGE_1BIT;
        imageDesc.Init(type, image.data(), {width, height}, imageStride, 0);
        maskDesc.Init(IMAGE_8BIT_GREY, mask.data(), {width, height}, maskStride, 0);
    }

    // Output pixel (x, y), y from the top.
    uint32_t Pixel(LONG x, LONG y) const
    {
        const BYTE* row = image.data() + (height - 1 - y) * imageStride;
        switch (bits) {
        case 24:
            return row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
        case 8:
            return row[x];
        case 4:
            return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
        default:
            return (row[x / 8] >> (7 - x % 8)) & 1;
        }
    }
    BYTE Mask(LONG x, LONG y) const { return mask[(height - 1 - y) * maskStride + x]; }
    void SetPixel(LONG x, LONG y, uint32_t value)
    {
        BYTE* row = image.data() + (height - 1 - y) * imageStride;
        if (bits == 24) {
            row[3 * x] = static_cast<BYTE>(value);
            row[3 * x + 1] = static_cast<BYTE>(value >> 8);
            row[3 * x + 2] = static_cast<BYTE>(value >> 16);
        } else {
            row[x] = static_cast<BYTE>(value);
        }
    }
    void SetMask(LONG x, LONG y, BYTE value) { mask[(height - 1 - y) * maskStride + x] = value; }

    RECT rect;
    int bits;
    bool grey;
    LONG width, height, imageStride, maskStride;
    std::vector<BYTE> image, mask;
    CRasterDesc imageDesc, maskDesc;
};

} // namespace canvas_test
