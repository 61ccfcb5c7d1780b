// What the editor's palette bar asks of the colour controls: a colour put at the head of its
// recent list, the recent-colours popup without a notice to the parent, and the receiver
// stack's dispatch with the process-wide flag byte.

#include <common_ui/colour_cells.h>
#include <common_ui/colour_swatch.h>

namespace {

// The ten colours a recent list never takes, in either mode.
constexpr COLORREF kBasicColors[10] = {0x0000FF, 0x00FF00, 0xFF0000, 0x737373, 0xB8B8B8,
                                       0xFFFF00, 0xFF00FF, 0x00FFFF, 0x000000, 0xFFFFFF};

BYTE g_receiverFlag = 0;

} // namespace

void CColorSwatch::AddRecentColor(COLORREF colour)
{
    for (COLORREF basic : kBasicColors)
        if (basic == colour)
            return;
    const bool greys =
        m_settings != nullptr && (m_settings->greyscale != 0 || m_settings->paletteIsGrey != 0);
    const ColorHistoryKind kind = greys ? ColorHistoryKind::Greys : ColorHistoryKind::Colours;
    ColorHistoryList& list = greys ? m_greys : m_colors;
    // Other swatches may have changed the stored list since this one read it.
    LoadColorHistory(m_registryKey, kind, &list);
    if (list.GetCount() == 0 || list.GetAt(0) != colour) {
        for (int i = 1; i < list.GetCount(); ++i) {
            if (list.GetAt(i) == colour) {
                list.RemoveAt(i);
                break;
            }
        }
        if (list.GetCount() >= list.GetCapacity())
            list.RemoveTail();
        list.AddHead(colour);
    }
    SaveColorHistory(m_registryKey, kind, list);
}

bool CColorSwatch::ChooseColorForBar()
{
    if (m_notify && m_hWnd != nullptr)
        SetFocus();
    COLORREF chosen = m_color;
    int index = m_paletteIndex;
    if (ColorChooser(m_color, &chosen, m_paletteIndex, &index, 2, true) != 1)
        return false;
    m_color = chosen;
    m_paletteIndex = index;
    if (m_notify && m_hWnd != nullptr)
        Invalidate();
    return true;
}

void CColorSwatch::Invalidate(BOOL)
{
    if (m_hWnd != nullptr)
        CWnd::Invalidate(TRUE);
}

bool CColorReceiver::HasActive()
{
    return GetTop() != nullptr;
}

void CColorReceiver::Dispatch(COLORREF colour, DWORD second)
{
    if (CColorReceiver* top = GetTop())
        top->ReceiveColor(colour, second);
}

BYTE CColorReceiver::GetFlag()
{
    return g_receiverFlag;
}

void CColorReceiver::SetFlag(BYTE flag)
{
    g_receiverFlag = flag;
}
