#pragma once
// What the animation views' benchmarks share: a memory DC over a 32-bit bitmap to draw into.
#include <afxwin.h>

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

} // namespace view_bench
