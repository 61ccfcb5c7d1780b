// The hue ring picker: creating it (mask, ring, square and the display copy) and the update
// after a hue change (the square and the display copy again), at 256 and 512 pixels, beside
// StretchDIBits of the same display DIB onto a memory context in the same run.
#include <common_ui/colour_wheel.h>

#include <vdibcore/dib_view.h>

#include <afxwin.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// No screen needed: the pictures are drawn by the layer itself.
const bool kHeadless = [] { return setenv("KINEMO_DISPLAY", "headless", 0) == 0; }();

void EnsurePalisk()
{
    unsigned long capacity = 0;
    PLK_GetTableState(&capacity, nullptr);
    if (capacity == 0)
        PLK_Initialize(0, 1, 0);
}

// A parent for the pickers, made once.
CWnd* Parent()
{
    static CWinApp app("Picker Bench");
    static CWnd* parent = [] {
        EnsurePalisk();
        auto* window = new CWnd;
        window->CreateEx(0, nullptr, "bench", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr);
        return window;
    }();
    return parent;
}

void BM_PickerCreate(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CColorWheelPicker picker;
        benchmark::DoNotOptimize(picker.Create(Parent(), 300, CRect(0, 0, side, side)));
    }
}
BENCHMARK(BM_PickerCreate)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_PickerHueChange(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    CColorWheelPicker picker;
    picker.Create(Parent(), 300, CRect(0, 0, side, side));
    int hue = 0;
    for (auto _ : state) {
        hue = (hue + 37) & 0xFF;
        picker.SetHue(hue);
    }
}
BENCHMARK(BM_PickerHueChange)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_StretchDIBitsOfTheDisplayCopy(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    CColorWheelPicker picker;
    picker.Create(Parent(), 300, CRect(0, 0, side, side));
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP target = ::CreateCompatibleBitmap(screen, side, side);
    HGDIOBJ old = ::SelectObject(memory, target);
    vdibcore::DibView view(picker.DisplayCopy(), "bench");
    for (auto _ : state) {
        benchmark::DoNotOptimize(StretchDIBits(
            memory, 0, 0, side, side, 0, 0, side, side, view.pixels(),
            reinterpret_cast<const BITMAPINFO*>(view.data()), DIB_RGB_COLORS, SRCCOPY));
    }
    view.Unlock();
    ::SelectObject(memory, old);
    ::DeleteObject(target);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_StretchDIBitsOfTheDisplayCopy)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace
