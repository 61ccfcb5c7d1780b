#pragma once
// The library's one application object, made as the library loads: the colour environment with
// the library's colours by index and its help file beside the library.

#include <effect_frame/colour_environment.h>

struct ColorPickerSettings;

class CEffectLibApp : public CColorEnvironment
{
    DECLARE_DYNAMIC(CEffectLibApp)

  public:
    CEffectLibApp() = default;
    ~CEffectLibApp() override = default;

    // The help path: the library's folder, the help file's name and its window ">second".
    BOOL InitInstance() override;

    // 0 white, 1 black, 2 red, 3 green, 4 blue, all opaque; 5 transparent black.
    void GetColorByIndex(int index, BYTE* red, BYTE* green, BYTE* blue, BYTE* alpha) override;
    BOOL IsReady() override { return TRUE; }

    // Fills a dialog's record from the library's own application object and profile; answers 1.
    int FillColorPickerSettings(ColorPickerSettings* settings);

    // The help path InitInstance set; empty before.
    const CString& GetHelpPath() const { return m_strHelpPath; }

  protected:
    DECLARE_MESSAGE_MAP()

  private:
    CString m_strHelpPath;
};

// The library's application object: the current module state's, when it is one.
CEffectLibApp* LibraryApp();
