/*
 * Creates a dialog as a child control at a given pixel rectangle, working from a private copy of
 * its template. CreateAt finds the resource, RewritePlacedTemplate changes style and position in
 * the copy, and the window is built from that copy. OnInitDialog runs during that creation, so the
 * rectangle and the placed flag have to be stored before it.
 */
#include "effecthost/placed_dialog.h"

#include <palisk.h>

#include <cstring>

namespace {

constexpr DWORD kKeptStyle = 0x1E30FB7D;
constexpr DWORD kChildControl = WS_CHILD | DS_CONTROL;

DWORD ReadDword(const uint8_t* at)
{
    DWORD value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void WriteDword(uint8_t* at, DWORD value)
{
    std::memcpy(at, &value, sizeof(value));
}

void WriteShort(uint8_t* at, LONG value)
{
    int16_t narrow = static_cast<int16_t>(value);
    std::memcpy(at, &narrow, sizeof(narrow));
}

} // namespace

// Changes the template in place and answers false, with nothing written, when it is too short to
// hold x and y. A mode outside 0 to 3 leaves *visible as the caller had it.
bool RewritePlacedTemplate(uint8_t* bytes, size_t size, int mode, const RECT& rect,
                           LONG dialogBaseUnits, int* visible)
{
    // DLGTEMPLATEEX: version 1 and 0xFFFF, help id, extended style, style, item count, x, y.
    // DLGTEMPLATE: style, extended style, item count, x, y.
    bool extended =
        size >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
    size_t styleAt = extended ? 12 : 0;
    // The offsets are sums of the fields before: 12 for the extended form's style, plus 4 for it
    // and 2 for the item count, gives 18; the plain form has 4 + 4 + 2 = 10.
    size_t xAt = extended ? 18 : 10;
    if (bytes == nullptr || size < xAt + 4)
        return false;
    DWORD style = (ReadDword(bytes + styleAt) & kKeptStyle) | kChildControl;
    switch (mode) {
    case 0:
        *visible = (style & WS_VISIBLE) != 0;
        break;
    case 1:
    case 2:
        *visible = 0;
        break;
    case 3:
        style &= ~DWORD(WS_CAPTION);
        *visible = (style & WS_VISIBLE) != 0;
        break;
    default:
        break;
    }
    // Cleared after *visible was taken from it, so that the window stays hidden until OnInitDialog
    // has moved it.
    style &= ~DWORD(WS_VISIBLE);
    WriteDword(bytes + styleAt, style);
    LONG unitX = LOWORD(dialogBaseUnits), unitY = HIWORD(dialogBaseUnits);
    // Pixels become dialog units: with a base width of 8, left 101 gives 101 * 4 / 8 = 50, the
    // fraction dropped. A base unit of 0 gives position 0 instead of a division by zero.
    WriteShort(bytes + xAt, unitX != 0 ? rect.left * 4 / unitX : 0);
    WriteShort(bytes + xAt + 2, unitY != 0 ? rect.top * 8 / unitY : 0);
    return true;
}

BEGIN_MESSAGE_MAP(CPlacedDialog, CDialog)
END_MESSAGE_MAP()

CPlacedDialog::CPlacedDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd)
{
}

BOOL CPlacedDialog::CreateAt(const RECT& rect, CWnd* parent, int mode)
{
    m_rectPlaced = rect;
    m_nMode = mode;
    m_nPlaced = 1;
    bool byNumber = m_lpszTemplateName != nullptr && IS_INTRESOURCE(m_lpszTemplateName);
    if (m_nIDHelp == 0 && byNumber)
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<uintptr_t>(m_lpszTemplateName));

    // The template lives in the language library when one is set, else in the module itself.
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found =
        m_lpszTemplateName ? FindResourceA(module, m_lpszTemplateName, RT_DIALOG) : nullptr;
    if (found == nullptr && AfxGetInstanceHandle() != module) {
        module = AfxGetInstanceHandle();
        found = m_lpszTemplateName ? FindResourceA(module, m_lpszTemplateName, RT_DIALOG) : nullptr;
    }
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* resource = loaded ? LockResource(loaded) : nullptr;
    DWORD size = resource ? SizeofResource(module, found) : 0;
    if (resource == nullptr || size == 0)
        return FALSE;

    MemoryHandle block = PLK_GlobalAlloc(2, size, __FILE__, __LINE__);
    if (block == nullptr)
        return FALSE;
    auto* copy = static_cast<uint8_t*>(PLK_GlobalLock(block, __FILE__, __LINE__));
    if (copy == nullptr) {
        PLK_GlobalFree(block, __FILE__, __LINE__);
        return FALSE;
    }
    // Resource memory is mapped read-only, so the rewriting needs a block of its own.
    std::memcpy(copy, resource, size);
    BOOL created = FALSE;
    if (RewritePlacedTemplate(copy, size, mode, rect, GetDialogBaseUnits(), &m_nVisible))
        created = CreateIndirect(reinterpret_cast<LPCDLGTEMPLATE>(copy), parent);
    PLK_GlobalUnlock(block, __FILE__, __LINE__);
    PLK_GlobalFree(block, __FILE__, __LINE__);
    return created;
}

BOOL CPlacedDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (m_nPlaced) {
        // Dialog units are coarser than pixels and the template's size was not touched, so the
        // exact rectangle is set here.
        SetWindowPos(nullptr, m_rectPlaced.left, m_rectPlaced.top,
                     m_rectPlaced.right - m_rectPlaced.left, m_rectPlaced.bottom - m_rectPlaced.top,
                     SWP_NOZORDER);
        ShowWindow(SW_SHOW);
    }
    return TRUE;
}
