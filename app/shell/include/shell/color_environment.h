#pragma once
// The editor's application base: the program and working folders, the two drawing colours,
// the screen depth and MMX flag, the application palette over the static palette table, the
// inverse colour maps ("KTR" 253), the custom colours of the colour dialogs and the profile
// interface the file formats and settings reach the application through.

#include <formats/profile_settings.h>

#include <afxgdi.h>
#include <afxwin.h>
#include <palisk.h>
#include <veloq_error.h>

class CColorEnvironment;

// The application's profile and folders as the rooms below take them, with the colour slots
// of the effect libraries' profile interface. Forwards to the current application, cached at
// first use.
class CAppProfileSettings : public CProfileSettings
{
  public:
    CAppProfileSettings() = default;

    CString AppendToProgramFolder(const char* name) override;
    VeloqErrorCode GetProfileString(const char* section, const char* entry, const char* defaultText,
                                    CString& text) override;
    VeloqErrorCode WriteProfileString(const char* section, const char* entry,
                                      const char* text) override;
    virtual VeloqErrorCode GetColorMap3(MemoryHandle* map);
    virtual VeloqErrorCode GetStaticPalette(const RGBQUAD** table);
    CString GetProgramFolder() override;
    virtual void GetBackColor(BYTE* red, BYTE* green, BYTE* blue);
    VeloqErrorCode GetProfileInt(const char* section, const char* entry, int defaultValue,
                                 int& value) override;
    VeloqErrorCode WriteProfileInt(const char* section, const char* entry, int value) override;
    virtual CString GetAppName();

  private:
    CColorEnvironment* Environment();
    CWinApp* m_pApp = nullptr;
};

class CColorEnvironment : public CWinApp
{
    DECLARE_DYNAMIC(CColorEnvironment)
  public:
    CColorEnvironment();
    ~CColorEnvironment() override;

    // Frees the colour maps, empties both folders and sets the screen depth to 8.
    void ResetEnvironment();

    virtual COLORREF SetForeColor(COLORREF colour);
    virtual COLORREF SetBackColor(COLORREF colour);
    virtual COLORREF GetForeColor() const;
    virtual COLORREF GetBackColor() const;
    virtual void SetForeColor(BYTE red, BYTE green, BYTE blue);
    virtual void SetBackColor(BYTE red, BYTE green, BYTE blue);
    virtual void GetForeColor(BYTE* red, BYTE* green, BYTE* blue) const;
    virtual void GetBackColor(BYTE* red, BYTE* green, BYTE* blue) const;
    // The sixteen custom colours under the application key's "CustomColors"; a missing value
    // leaves the caller's colours.
    virtual void WriteCustomColors(const COLORREF* colours);
    virtual void ReadCustomColors(COLORREF* colours);
    // The third inverse colour map, the three loaded at the first request.
    virtual VeloqErrorCode GetColorMap3(MemoryHandle* map);
    // The palette of the static table, made once and kept.
    virtual VeloqErrorCode GetAppPalette(CPalette** palette);
    virtual VeloqErrorCode GetStaticPalette(const RGBQUAD** table);
    // The colours by index: 0 white, 1 black, 2 red, 3 green, 4 blue, 5 black with alpha 0;
    // another index writes nothing, a null pointer is skipped.
    virtual void GetColorByIndex(int index, BYTE* red, BYTE* green, BYTE* blue, BYTE* alpha) const;
    // Whether the libraries the program stands on are the versions it was made with.
    virtual bool CheckLibraryVersions();

    // "KTR" 253 of the current resource module into the three maps: 800 when it is missing,
    // cannot be locked or is not three whole tables.
    VeloqErrorCode LoadColorMaps();
    static VeloqErrorCode CopyColorMap(MemoryHandle* map, const BYTE* resource, DWORD offset);
    void FreeColorMaps();
    // Program folder + name into buffer when both and a terminator fit; else false, the buffer
    // untouched.
    bool AppendToProgramFolder(char* buffer, const char* name, int size) const;
    // One pixel of a bottom-up 24-bit image.
    static void SetPixel24(int x, int y, COLORREF colour, BYTE* bits, int stride, int lastRow);

    const CString& GetProgramFolder() const { return m_strProgramFolder; }
    const CString& GetWorkingFolder() const { return m_strWorkingFolder; }
    int GetScreenDepth() const { return m_nScreenDepth; }
    int GetMmxFlag() const { return m_bMmx; }
    int GetLanguageIndex() const { return m_nLanguage; }
    CAppProfileSettings& ProfileSettings() { return m_profileSettings; }
    MemoryHandle ColorMap(int index) const { return m_hColorMaps[index]; }

    // The screen's bits per pixel times planes, asked at construction; tests install their own
    // (null restores the screen's). Answers the previous one.
    using ScreenDepthProbe = int (*)();
    static ScreenDepthProbe SetScreenDepthProbe(ScreenDepthProbe probe);
    // Depth above 8 is kept as 24.
    static int NormalizeScreenDepth(int depth) { return depth > 8 ? 24 : depth; }

  protected:
    int m_nLanguage = 0;
    int m_bMmx = 0;
    short m_nScreenDepth = 8;
    CString m_strProgramFolder;
    CString m_strWorkingFolder;
    BYTE m_foreColor[3] = {255, 255, 255};
    BYTE m_backColor[3] = {0, 0, 0};
    char* m_pszPreviousHelpPath = nullptr;
    DWORD m_reserved[30] = {};
    CPalette* m_pAppPalette = nullptr;
    MemoryHandle m_hColorMaps[3] = {};
    DWORD m_reserved2 = 0;
    CAppProfileSettings m_profileSettings;
};
