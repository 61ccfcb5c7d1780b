/*
 * Messages sent to the window pass through one handler, Record, which appends a copy to the
 * matching vector and gives the answer the control waits for. A test sets refuse, tipText or
 * measuredHeight before the input that should meet them, pumps, and then reads the vectors. The
 * free functions turn colours and window text into values that tests can compare.
 */
#pragma once
// The parent window of the control tests: it records what its controls tell it (commands,
// scroll messages, notifications, owner-draw requests) and may refuse a notification.

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "commctrl.h"
#include "test_window.h"
#include "windows.h"

namespace kinemo::user::test {

struct Parent
{
    std::vector<std::pair<int, int>> commands; // id, code
    std::vector<std::pair<UINT, int>> scrolls; // message, code
    std::vector<int> scrollPositions;
    std::vector<UINT> notifications;
    std::vector<NMUPDOWN> deltas;
    std::vector<std::pair<HWND, UINT_PTR>> tipRequests; // hwndFrom, idFrom
    // Copies of the structure only: the DC in them is meant for use during the message, so tests
    // should look at the plain values.
    std::vector<DRAWITEMSTRUCT> drawn;
    std::vector<MEASUREITEMSTRUCT> measured;
    UINT refuse = 0; // a notification code answered 1
    std::string tipText = "Frame rate";
    UINT measuredHeight = 0; // the height WM_MEASUREITEM answers, 0: left as it comes
    HWND window = nullptr;

    explicit Parent(RECT rect = {0, 0, 400, 300})
    {
        window = MakeWindow([this](HWND, UINT m, WPARAM w, LPARAM l,
                                   bool* handled) -> LRESULT { return Record(m, w, l, handled); },
                            WS_POPUP | WS_VISIBLE, nullptr, rect);
    }
    ~Parent() { DestroyWindow(window); }
    // The handler holds this, so a copy would leave the window recording into the first object,
    // and both destructors would destroy the same window.
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;

    HWND Add(const char* cls, const char* text, DWORD style, RECT r, int id)
    {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top,
                               r.right - r.left, r.bottom - r.top, window,
                               reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr,
                               nullptr);
    }

    // The notification codes a control sent, in order.
    std::vector<int> CodesOf(int id) const
    {
        std::vector<int> out;
        // Entries of other controls are skipped, and the order among those of this id is kept.
        for (auto [i, c] : commands)
            if (i == id)
                out.push_back(c);
        return out;
    }

  private:
    // Sets handled only where the answer matters to the control: drawing, measuring and
    // notifications. Commands and scroll messages are recorded and passed over.
    LRESULT Record(UINT m, WPARAM w, LPARAM l, bool* handled)
    {
        if (m == WM_COMMAND)
            commands.emplace_back(LOWORD(w), HIWORD(w));
        if (m == WM_VSCROLL || m == WM_HSCROLL) {
            scrolls.emplace_back(m, LOWORD(w));
            scrollPositions.push_back(static_cast<short>(HIWORD(w)));
        }
        if (m == WM_DRAWITEM && l) {
            drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
            *handled = true;
            return TRUE;
        }
        if (m == WM_MEASUREITEM && l) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            if (measuredHeight)
                mis->itemHeight = measuredHeight;
            // Stored after the height was replaced, so the record shows what the control was told:
            // with measuredHeight 20, itemHeight is 20.
            measured.push_back(*mis);
            *handled = true;
            return TRUE;
        }
        if (m == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(l);
            notifications.push_back(hdr->code);
            if (hdr->code == UDN_DELTAPOS)
                deltas.push_back(*reinterpret_cast<NMUPDOWN*>(l));
            if (hdr->code == TTN_GETDISPINFOA) {
                auto* info = reinterpret_cast<NMTTDISPINFOA*>(l);
                tipRequests.emplace_back(hdr->hwndFrom, hdr->idFrom);
                std::snprintf(info->szText, sizeof info->szText, "%s", tipText.c_str());
                info->lpszText = info->szText;
            }
            *handled = true;
            return hdr->code == refuse ? 1 : 0;
        }
        return 0;
    }
};

// A system colour as a snapshot holds it (0xRRGGBB).
inline uint32_t SnapshotColor(COLORREF color)
{
    // COLORREF has red in the lowest byte: RGB(255, 128, 0) is 0x0080FF there and becomes 0xFF8000
    // here.
    return (static_cast<uint32_t>(GetRValue(color)) << 16) |
           (static_cast<uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
}

inline uint32_t SnapshotSysColor(int index)
{
    return SnapshotColor(GetSysColor(index));
}

// A window's text, up to 255 characters.
inline std::string TextOf(HWND window)
{
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

} // namespace kinemo::user::test
