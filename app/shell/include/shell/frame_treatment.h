#pragma once
// The transparency treatment of frames: transparent pixels filled with a colour, or pixels of a
// key colour made transparent or repainted. TreatFramePixels is the pixel pass,
// CFrameTreatmentDlg its dialog, the strip's TreatFrames the command over both.

#include <afxwin.h>
#include <veloq_error.h>

#include <vector>

class CFrameSet;
struct ProgressRecord;

// The six stored values, in their stored order.
struct FrameTreatmentSettings
{
    int fill = 1;
    COLORREF fillColour = 0xC0C0C0;
    int transparent = 1;
    COLORREF keyColour = 0xC0C0C0;
    // Each channel of a matching pixel lies within this of the key colour's.
    int tolerance = 20;
    // Stored and handed on; the match of channels within the tolerance does not use it.
    int second = 0;

    void Load();
    void Save() const;
};

// Whether a pixel matches the key colour: every channel within the tolerance.
bool TreatmentColourMatches(COLORREF key, BYTE red, BYTE green, BYTE blue, int tolerance,
                            int second);

// Treats the current layer of each listed frame (24-bit picture, 8-bit mask, same size):
// fill set: mask 0 becomes the fill colour, opaque; else transparent set: key-coloured pixels
// become transparent; else key-coloured pixels become the fill colour. A frame that is not of
// that form refuses the whole list with VE_INVALID_PARAMETER before any change. After each frame
// the progress advances; its answer 1 stops the run (*cancelled set, what was done stays).
VeloqErrorCode TreatFramePixels(CFrameSet& frames, const std::vector<int>& list,
                                const FrameTreatmentSettings& settings, ProgressRecord* progress,
                                bool* changed, bool* cancelled);

class CFrameTreatmentDlg : public CDialog
{
  public:
    CFrameTreatmentDlg(const FrameTreatmentSettings& settings, int frameCount, int selectedCount,
                       CWnd* parent = nullptr);

    const FrameTreatmentSettings& GetSettings() const { return m_settings; }
    // Every frame (true) or the selected ones.
    bool TreatsAllFrames() const { return m_bAll; }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnModeChanged();
    DECLARE_MESSAGE_MAP()

  private:
    void EnableControls();

    FrameTreatmentSettings m_settings;
    int m_nFrames;
    int m_nSelected;
    bool m_bAll = true;
};

// "RRGGBB" of a colour, and back; false for a text that is not six hexadecimal digits.
CString ColourToHexText(COLORREF colour);
bool HexTextToColour(const char* text, COLORREF* colour);
