#pragma once
// The colour services every application object of the system shares: the current foreground
// and background colours, colours by index, the screen's depth, whether MMX code may run, the
// inverse colour maps, the standard palette, the user's custom colours, and profile access for
// the colour controls through CProfileSettings.

#include <afxgdi.h>
#include <afxwin.h>
#include <palisk.h>
#include <veloq_error.h>

class CColorEnvironment;

// Profile and colour access for code that has no application object at hand. It forwards to
// the application object of the module state current at its first use, and keeps that one.
class CProfileSettings
{
  public:
    explicit CProfileSettings(CColorEnvironment* environment) : m_environment(environment) {}
    virtual ~CProfileSettings() = default;
    CProfileSettings(const CProfileSettings&) = delete;
    CProfileSettings& operator=(const CProfileSettings&) = delete;

    // Writes program folder + file name when the folder is known and the buffer holds both
    // and a terminating zero; else false and the buffer is untouched.
    virtual BOOL MakeProgramPath(char* buffer, const char* fileName, int bufferSize);
    virtual CString GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue);
    virtual BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
    virtual VeloqErrorCode GetInverseColorMap(MemoryHandle* map);
    virtual VeloqErrorCode GetStandardPalette(const RGBQUAD** palette);
    virtual CString GetProgramFolder();
    virtual void GetBackgroundRgb(BYTE* red, BYTE* green, BYTE* blue);
    virtual UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
    virtual BOOL WriteProfileInt(LPCSTR section, LPCSTR key, int value);
    virtual CString GetAppName();

  private:
    CWinApp* App();
    // The colour services of the application found; null when it offers none.
    CColorEnvironment* Colours();

    CColorEnvironment* m_environment;
    CWinApp* m_app = nullptr;
};

class CColorEnvironment : public CWinApp
{
    DECLARE_DYNAMIC(CColorEnvironment)

  public:
    // The registry key, under HKEY_CURRENT_USER, of the custom colours' key "CustomColors": the
    // product's key, where the colour controls keep theirs.
    static constexpr const char* kCustomColorsKey = "Software\\Veloq\\Kinemo 3\\CustomColors";

    CColorEnvironment();
    ~CColorEnvironment() override;

    // Each answers the previous colour; the high byte of a COLORREF is not kept.
    virtual COLORREF SetForegroundColor(COLORREF color);
    virtual COLORREF SetBackgroundColor(COLORREF color);
    virtual COLORREF GetForegroundColor();
    virtual COLORREF GetBackgroundColor();
    virtual void NotifyEnvironment(DWORD first, DWORD second);
    virtual void SetForegroundRgb(BYTE red, BYTE green, BYTE blue);
    virtual void SetBackgroundRgb(BYTE red, BYTE green, BYTE blue);
    // Null out-pointers are skipped.
    virtual void GetForegroundRgb(BYTE* red, BYTE* green, BYTE* blue);
    virtual void GetBackgroundRgb(BYTE* red, BYTE* green, BYTE* blue);
    // The 16 custom colours, as a 64-byte binary value "ColorRefs". Loading leaves the array as
    // it was when the value is missing or not 64 bytes.
    virtual void SaveCustomColors(const COLORREF* colors);
    virtual void LoadCustomColors(COLORREF* colors);
    virtual void NotifyColors(DWORD first, DWORD second, DWORD third);
    // Writes nothing for an index without a colour; alpha may be null.
    virtual void GetColorByIndex(int index, BYTE* red, BYTE* green, BYTE* blue, BYTE* alpha) = 0;
    // The third inverse colour map (the standard palette's), loaded on first request from the
    // current resource module; the handle stays with this object.
    virtual VeloqErrorCode GetInverseColorMap(MemoryHandle* map);
    // The standard palette as a GDI palette, made once and owned by this object.
    virtual VeloqErrorCode GetStandardPaletteObject(CPalette** palette);
    // The 256 entries of the standard palette.
    virtual VeloqErrorCode GetStandardPalette(const RGBQUAD** palette);
    virtual BOOL IsReady() = 0;

    BOOL IsMmxEnabled() const { return m_bMmx != 0; }
    // Planes x bits per pixel of the screen when constructed, 24 for anything above 8.
    short GetScreenDepth() const { return m_nScreenDepth; }
    const CString& GetProgramFolder() const { return m_strProgramFolder; }
    CProfileSettings* GetProfileSettings() { return &m_profileSettings; }

    // The screen's planes x bits per pixel now.
    static int ReadScreenDepth();

  private:
    int32_t m_bMmx = 0;
    short m_nScreenDepth = 0;
    // The executable's folder, ending in a separator; empty when it cannot be found.
    CString m_strProgramFolder;
    CString m_strProgramFolderCopy;
    BYTE m_foreground[3] = {255, 255, 255};
    BYTE m_background[3] = {0, 0, 0};
    CPalette* m_pPalette = nullptr;
    MemoryHandle m_hInverseMaps[3] = {};
    CProfileSettings m_profileSettings;
};
