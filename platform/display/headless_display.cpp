// The headless display: no screen, but a real one in memory. Top-level windows keep their
// surfaces; the screen is composed from them on request.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "display/display.h"
#include "display/x11_display.h"
#include "gdi/gdi_seam.h"
#include "wingdi.h"

namespace kinemo::display {

namespace {

// Holds the latest window list and draws nothing until compose, which fills a new image with the
// desktop colour and paints the visible windows over it. The mutex guards the list, which update
// replaces whole. The functions below read the environment, and current builds the process's one
// display from it at first use and tells GDI the resulting size.
class HeadlessDisplay final : public Display
{
  public:
    explicit HeadlessDisplay(SIZE screen) : m_screen(screen) {}

    const char* name() const override { return "headless"; }
    SIZE screen_size() const override { return m_screen; }

    void update(const std::vector<TopLevel>& bottomToTop) override
    {
        std::lock_guard lock(m_mutex);
        m_windows = bottomToTop;
    }

    // Nothing to refresh: compose reads the surfaces' pixels anew at each call.
    void surface_changed(HWND, const RECT&) override {}

    Image compose() const override
    {
        Image image;
        image.width = m_screen.cx;
        image.height = m_screen.cy;
        COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
        // COLORREF keeps red in its low byte, Image in bits 16 to 23: RGB(1, 2, 3) is 0x030201 and
        // becomes 0x010203.
        uint32_t fill = (GetRValue(desktop) << 16) | (GetGValue(desktop) << 8) | GetBValue(desktop);
        image.pixels.assign(static_cast<size_t>(image.width) * image.height, fill);
        std::lock_guard lock(m_mutex);
        for (const TopLevel& t : m_windows) {
            if (!t.visible || !t.surface)
                continue;
            const gdi::SurfaceRows s = gdi::surface_rows(*t.surface);
            for (int y = 0; y < s.height; ++y) {
                int sy = t.rect.top + y;
                if (sy < 0 || sy >= image.height)
                    continue;
                const uint32_t* row = s.row(y);
                for (int x = 0; x < s.width; ++x) {
                    // A window may hang off the screen: with rect.left at -10, columns 0 to 9 are
                    // skipped and column 10 lands at x 0.
                    int sx = t.rect.left + x;
                    if (sx >= 0 && sx < image.width)
                        image.pixels[static_cast<size_t>(sy) * image.width + sx] =
                            row[x] & 0xFFFFFF;
                }
            }
        }
        return image;
    }

  private:
    SIZE m_screen;
    mutable std::mutex m_mutex;
    std::vector<TopLevel> m_windows;
};

SIZE configured_screen()
{
    SIZE size{1280, 1024};
    if (const char* env = std::getenv("KINEMO_SCREEN")) {
        int w = 0, h = 0;
        // A malformed or out-of-range size keeps the default. Two numbers suffice, so the third in
        // 800x600x16 is ignored here and read by current.
        if (std::sscanf(env, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384)
            size = SIZE{w, h};
    }
    return size;
}

} // namespace

std::unique_ptr<Display> make_headless_display(SIZE screen)
{
    return std::make_unique<HeadlessDisplay>(screen);
}

Display& current()
{
    static Display* display = [] {
        SIZE screen = configured_screen();
        // The GDI room's screen DCs answer the same size.
        int bits = 0;
        if (const char* env = std::getenv("KINEMO_SCREEN")) {
            int w, h;
            if (std::sscanf(env, "%dx%dx%d", &w, &h, &bits) != 3)
                bits = 0;
        }
        std::unique_ptr<Display> chosen = make_display_from_environment(screen);
        KinemoSetScreenFormat(chosen->screen_size().cx, chosen->screen_size().cy, bits);
        // Released and not deleted, so the reference stays valid even during static destruction.
        return chosen.release();
    }();
    return *display;
}

} // namespace kinemo::display
