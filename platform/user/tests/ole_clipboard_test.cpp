// Rendering on request: a data object on the OLE clipboard renders a format only when someone
// reads it, and all of them when flushed; a window owning delayed formats renders them all when
// it is destroyed; a new owner lets the object go.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kinemo_testing_ui.h"
#include "ole2.h"
#include "test_window.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::test::MakeWindow;

// Hands out a fixed list of formats through the COM enumerator interface. It starts with one
// reference, which belongs to whoever created it, and deletes itself when the count reaches zero,
// so it must be made with new.
class Formats : public IEnumFORMATETC
{
  public:
    explicit Formats(std::vector<CLIPFORMAT> list) : m_list(std::move(list)) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The count is copied first because m_refs is gone once the object has deleted itself.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override
    {
        // Copies up to count entries and remembers the position for the next call. With two
        // formats and a count of 5 it writes 2, reports 2 and returns S_FALSE; the call after that
        // writes none.
        ULONG n = 0;
        while (n < count && m_next < m_list.size())
            out[n++] = FORMATETC{m_list[m_next++], nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // The out parameter is optional, so null is accepted.
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG) override { return E_NOTIMPL; }
    HRESULT Reset() override
    {
        m_next = 0;
        return S_OK;
    }

  private:
    std::vector<CLIPFORMAT> m_list;
    size_t m_next = 0;
    ULONG m_refs = 1;
};

// A data object that makes its data only when asked and counts how often that happens. The text
// names the format number, so a reader can tell which format was rendered. Its reference count
// works as in Formats.
class Frames : public IDataObject
{
  public:
    explicit Frames(std::vector<CLIPFORMAT> formats) : m_formats(std::move(formats)) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // A refused format returns before the counter, so renders counts only requests that
        // produced data.
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        ++renders;
        const std::string text = "frames " + std::to_string(format->cfFormat);
        medium->tymed = TYMED_HGLOBAL;
        // With no release object set, whoever receives the medium owns the block and frees it
        // through ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        // One byte more than the text, for the terminating null that is copied with it.
        medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(medium->hGlobal), text.c_str(), text.size() + 1);
        GlobalUnlock(medium->hGlobal);
        return S_OK;
    }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        // tymed is a bit mask, so a request that lists several media matches as long as
        // TYMED_HGLOBAL is among them. A null format matches nothing and ends in DV_E_FORMATETC.
        for (CLIPFORMAT f : m_formats)
            if (format && f == format->cfFormat && (format->tymed & TYMED_HGLOBAL))
                return S_OK;
        return DV_E_FORMATETC;
    }
    // The new enumerator's first reference passes to the caller, who must release it.
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override
    {
        *out = new Formats(m_formats);
        return S_OK;
    }
    // Shows whether the clipboard still holds the object: 1 means only the test's own reference is
    // left.
    ULONG refs() const { return m_refs; }
    int renders = 0;

  private:
    std::vector<CLIPFORMAT> m_formats;
    ULONG m_refs = 1;
};

// Returns "not open" when the clipboard cannot be opened and an empty string when the format has
// no data, so a failed comparison tells the two apart.
std::string ClipboardText(UINT format)
{
    std::string text;
    if (!OpenClipboard(nullptr))
        return "not open";
    if (HANDLE data = GetClipboardData(format)) {
        // Copied while the clipboard is still open, because the handle stays the clipboard's
        // property.
        text = static_cast<const char*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

TEST(OleClipboard, RendersAFormatOnlyWhenReadAndLetsTheObjectGoForANewOwner)
{
    const UINT frames = RegisterClipboardFormatA("Kinemo OLE Test Frames");
    auto* data = new Frames({static_cast<CLIPFORMAT>(frames), CF_TEXT});
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    EXPECT_EQ(data->renders, 0) << "nothing rendered while copying";
    EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
    EXPECT_TRUE(IsClipboardFormatAvailable(frames));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(data->renders, 0) << "asking is no render";
    // CF_TEXT has the value 1, hence "frames 1". This read is the first to ask the object for
    // data.
    EXPECT_EQ(ClipboardText(CF_TEXT), "frames 1");
    EXPECT_EQ(data->renders, 1);
    EXPECT_EQ(ClipboardText(CF_TEXT), "frames 1");
    EXPECT_EQ(data->renders, 1) << "the clipboard keeps what was rendered";

    // Another owner empties the clipboard: the object is let go.
    HWND other = MakeWindow([](HWND, UINT, WPARAM, LPARAM, bool*) { return LRESULT{0}; }, WS_POPUP);
    ASSERT_TRUE(OpenClipboard(other));
    // Emptying makes the window that opened the clipboard its new owner, which is what ends the
    // hold of the former one.
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
    // The test's own reference keeps the object alive long enough to be asked.
    EXPECT_EQ(data->refs(), 1u);
    EXPECT_FALSE(IsClipboardFormatAvailable(frames));
    data->Release();
    DestroyWindow(other);
}

TEST(OleClipboard, FlushingRendersEveryFormatAndTheDataStays)
{
    const UINT frames = RegisterClipboardFormatA("Kinemo OLE Test Frames");
    auto* data = new Frames({static_cast<CLIPFORMAT>(frames), CF_TEXT});
    ASSERT_EQ(OleSetClipboard(data), S_OK);
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    // One render for each of the two formats offered, though nobody has read them yet.
    EXPECT_EQ(data->renders, 2);
    EXPECT_EQ(data->refs(), 1u);
    EXPECT_EQ(OleIsCurrentClipboard(data), S_FALSE);
    EXPECT_EQ(ClipboardText(frames), "frames " + std::to_string(frames));
    EXPECT_EQ(ClipboardText(CF_TEXT), "frames 1");
    // The last reference goes here, so the reads below can only be served from what the flush left
    // behind.
    data->Release();

    // Read back through a data object of the clipboard: a copy the reader owns.
    IDataObject* reader = nullptr;
    ASSERT_EQ(OleGetClipboard(&reader), S_OK);
    FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(reader->QueryGetData(&f), S_OK);
    STGMEDIUM medium{};
    ASSERT_EQ(reader->GetData(&f, &medium), S_OK);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(medium.hGlobal)), "frames 1");
    GlobalUnlock(medium.hGlobal);
    // Frees the block handed to the reader; the final read shows that the clipboard had its own.
    ReleaseStgMedium(&medium);
    reader->Release();
    EXPECT_EQ(ClipboardText(CF_TEXT), "frames 1") << "the clipboard's own block stays";
}

TEST(DelayedClipboard, AnOwnerRendersOnRequestAndEverythingWhenItIsDestroyed)
{
    std::vector<std::string> seen;
    // Needs the clipboard to be open already. SetClipboardData takes over the block, so it is not
    // freed here.
    auto put = [](UINT format, const char* text) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
        std::strcpy(static_cast<char*>(GlobalLock(block)), text);
        GlobalUnlock(block);
        SetClipboardData(format, block);
    };
    HWND owner = MakeWindow(
        [&](HWND w, UINT m, WPARAM wParam, LPARAM, bool* handled) {
            // The reader who caused this message already has the clipboard open, so the handler
            // only puts the data and must not open it itself.
            if (m == WM_RENDERFORMAT) {
                seen.push_back("render " + std::to_string(wParam));
                put(static_cast<UINT>(wParam), "on request");
                *handled = true;
            } else if (m == WM_RENDERALLFORMATS) {
                seen.push_back("render all");
                // Here nobody is reading, so the window has to open and close the clipboard around
                // its own data.
                if (OpenClipboard(w)) {
                    // Only CF_TEXT is still owed at this point, since the named format was
                    // rendered by the earlier read.
                    put(CF_TEXT, "at the end");
                    CloseClipboard();
                }
                *handled = true;
            } else if (m == WM_DESTROYCLIPBOARD) {
                seen.push_back("destroy clipboard");
            }
            return LRESULT{0};
        },
        WS_POPUP);
    const UINT named = RegisterClipboardFormatA("Kinemo Delayed Test");
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    // A null handle promises the format without its data; the owner is asked for it on the first
    // read.
    SetClipboardData(named, nullptr);
    SetClipboardData(CF_TEXT, nullptr);
    CloseClipboard();
    EXPECT_TRUE(seen.empty()) << "no render after the copy returned";
    EXPECT_EQ(ClipboardText(named), "on request");
    EXPECT_EQ(seen, (std::vector<std::string>{"render " + std::to_string(named)}));
    DestroyWindow(owner);
    PumpUntilIdle();
    // Being last in the list, it also shows that no WM_DESTROYCLIPBOARD followed: the contents
    // outlive the window.
    EXPECT_EQ(seen.back(), "render all");
    EXPECT_EQ(ClipboardText(CF_TEXT), "at the end");
    // The earlier rendering is kept, not replaced when the window goes.
    EXPECT_EQ(ClipboardText(named), "on request");
    EXPECT_EQ(GetClipboardOwner(), nullptr);
}

} // namespace
