#pragma once
// What every effect's settings dialog shares: the dialog on its template and the host's window,
// one track painter for its numeric fields, the fields, radio groups and colour item set up the
// same way, the preview rectangle, help by the template id, and the Customize pattern around it.

#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>

#include <common_ui/color_picker_settings.h>
#include <common_ui/colour_swatch.h>
#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>
#include <effects/effect_records.h>

#include <afxwin.h>

#include <memory>

namespace effect_frame {

// The help button of most templates; the others carry the framework's ID_HELP (57670). Both
// open context 0x20000 + the template id.
inline constexpr int kHelpButton = 1164;
// The product key the colour items keep their recent colours under.
inline constexpr const char* kColourKey = "Software\\Veloq\\Kinemo 3";

class CEffectDialog : public CDialog
{
    DECLARE_DYNAMIC(CEffectDialog)

  public:
    // owner: the record's hwndParent (may be null).
    CEffectDialog(UINT templateId, HWND owner);
    ~CEffectDialog() override;

    UINT TemplateId() const { return m_nIDHelp; }

    // Takes over the placeholder item id as a numeric field with the shared painter: strip 3,
    // update delay 500, three decimals, slider and notification on; linear unless scale is 1
    // (logarithmic). popupLength -1 derives the popup from the range.
    bool AttachField(CVNumEdit& field, int id, int minimum, int maximum, int value,
                     int popupLength = 300, int scale = 0);
    bool AttachFraction(CVNumEdit& field, int id, double minimum, double maximum, double value,
                        int popupLength = 300);
    // Checks the button of choice among first .. last (first + choice); a choice outside the
    // group checks none.
    void CheckChoice(int first, int last, int choice);
    // The index of the checked button of the group, -1 when none is.
    int CheckedChoice(int first, int last) const;
    // The colour item (1090, or 1095): the record filled from the library's application object,
    // the swatch on the item with it, the colour set quietly and the product key.
    bool AttachColour(CColorSwatch& swatch, int id, ColorPickerSettings* settings, COLORREF colour);
    // The placeholder item's rectangle in client coordinates shrunk by 2 at the left and top and
    // 3 at the right and bottom; empty when the item is missing.
    CRect PreviewRect(int placeholder) const;
    // The placeholder item's rectangle in client coordinates as it stands; empty when missing.
    CRect PlaceholderRect(int placeholder) const;

    CTwoColorTrackPainter& Painter() { return m_painter; }

  protected:
    afx_msg void OnHelpButton();
    DECLARE_MESSAGE_MAP()

  private:
    CTwoColorTrackPainter m_painter{0x8000000D, 0x8000000F};
};

// The fill-colour controls of the effects that uncover pixels: radios 1002 (the canvas colour,
// opacity 0) and 1003 (a custom colour, opacity 255) and the swatch on 1090. A colour picked in
// the swatch chooses the custom colour; a cancelled pick changes nothing.
inline constexpr int kFillCanvas = 1002;
inline constexpr int kFillCustom = 1003;
inline constexpr int kFillSwatch = 1090;

class CFillColourDialog : public CEffectDialog
{
  public:
    CFillColourDialog(UINT templateId, HWND owner, BYTE opacity, COLORREF colour);

    BYTE m_fillOpacity;
    COLORREF m_fillColour;

  protected:
    // Called from the dialog's OnInitDialog: the radios from the opacity, the swatch on 1090.
    bool AttachFillColour();
    afx_msg void OnFillCanvas();
    afx_msg void OnFillCustom();
    afx_msg void OnFillSwatch();
    DECLARE_MESSAGE_MAP()

    CColorSwatch m_fillSwatch;
    ColorPickerSettings m_fillPicker;
};

// The Customize pattern: first tests, the entry ritual, the dialog made by make (given the
// host's application object, whose profile keeps the settings) and run modally; on IDOK accept
// stores and writes the values and the answer is 0, on anything else 1 with nothing changed
// (cancelAnswer for the few effects whose Cancel answers 0 all the same); a dialog without its
// template answers 1. The dialog is gone and the module state left on every way out, an
// exception included.
template <typename Make, typename Accept>
WORD RunCustomize(const HostEffectRecord* record, bool firstTestsPass, Make&& make, Accept&& accept,
                  WORD cancelAnswer = kEffectRefused)
{
    if (record == nullptr || !firstTestsPass)
        return kEffectRefused;
    return Guarded(kEffectRefused, [&]() -> WORD {
        EffectEntry entry(record->hResource);
        CWinApp* host = entry.hostApp();
        auto dialog = make(host);
        if (!dialog)
            return kEffectRefused;
        const INT_PTR answer = dialog->DoModal();
        if (answer == -1)
            return kEffectRefused; // no template: no dialog was shown
        if (answer != IDOK)
            return cancelAnswer;
        accept(*dialog, host);
        return kEffectDone;
    });
}

} // namespace effect_frame
