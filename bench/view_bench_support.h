#pragma once
// What the animation views' benchmarks share: a memory DC over a 32-bit bitmap to draw into,
// and frames of two layers each (a noisy picture and a masked one over it).
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <afxwin.h>
#include <test_dibs.h>

#include <cstdint>
#include <functional>

namespace view_bench {

struct Surface
{
    explicit Surface(CSize size)
    {
        dc.CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.cx;
        info.bmiHeader.biHeight = -size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap.Attach(::CreateDIBSection(dc.m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        old = dc.SelectObject(&bitmap);
    }
    ~Surface() { dc.SelectObject(old); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

using PixelOf = std::function<uint32_t(int64_t, int64_t)>;

// A 24-bit layer covering the frame, with an 8-bit grey mask when one is given.
inline CLayer* MakeCoveringLayer(int width, int height, const PixelOf& pixel,
                                 const PixelOf& mask = nullptr)
{
    test_dibs::DibSpec image;
    image.width = width;
    image.height = height;
    image.bits = 24;
    image.pixel = pixel;
    auto* layer = new CLayer;
    layer->SetImage(test_dibs::MakeDib(image));
    if (mask) {
        test_dibs::DibSpec grey;
        grey.width = width;
        grey.height = height;
        grey.bits = 8;
        grey.colours = test_dibs::GreyRamp();
        grey.pixel = mask;
        layer->SetMask(test_dibs::MakeDib(grey));
    }
    RECT all = {0, 0, width, height};
    layer->SetPosition(all);
    layer->SetBounds(all);
    return layer;
}

// A frame of one covering layer, appended to frames.
inline CAnimFrame* AppendOneLayerFrame(CFrameSet& frames, const PixelOf& pixel,
                                       const PixelOf& mask = nullptr)
{
    auto* frame = new CAnimFrame;
    frame->SetOwner(&frames);
    frame->AddLayer(MakeCoveringLayer(frames.GetWidth(), frames.GetHeight(), pixel, mask));
    frames.AppendFrame(frame);
    return frame;
}

inline void FillTwoLayerFrames(CFrameSet& frames, int width, int height, int count)
{
    test_dibs::EnsurePalisk();
    frames.SetSize(width, height);
    frames.SetBitDepth(24);
    frames.SetBackgroundColour(RGB(40, 60, 80));
    frames.SetTransparentFlag(0);
    for (int i = 0; i < count; ++i) {
        auto* frame = new CAnimFrame;
        frame->SetOwner(&frames);
        frame->SetDelay(10);
        for (uint32_t l = 0; l < 2; ++l)
            frame->AddLayer(MakeCoveringLayer(
                width, height,
                [i, l](int64_t x, int64_t y) {
                    return test_dibs::Noise(x, y, static_cast<uint32_t>(i * 2 + l)) & 0xFFFFFF;
                },
                l == 1 ? PixelOf([](int64_t x, int64_t y) { return uint32_t((x + y) % 256); })
                       : PixelOf()));
        frames.AppendFrame(frame);
    }
}

} // namespace view_bench
