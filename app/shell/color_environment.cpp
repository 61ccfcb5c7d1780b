/*
 * Holds the application-wide colour state in the CWinApp-derived CColorEnvironment: fore and back
 * colour, custom colours in the registry, the standard palette and the inverse colour maps. The
 * maps and the CPalette are created on first request, kept by the application object and released
 * with it. CAppProfileSettings is a thin front that finds this object through AfxGetApp and
 * forwards to it, with a fallback value or an error code when the running application is of
 * another class. The constructor settles the program folder, MMX flag and screen depth, so a depth
 * probe has to be installed before the object is built.
 */
#include <shell/color_environment.h>

#include <shell/shell_ids.h>

#include <effect_frame/colour_tables.h>
#include <vdib/cpu_features.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Goes with __LINE__ into the PLK_ memory calls, so each names the place it was made from.
constexpr const char* kUnit = "color_environment.cpp";
constexpr DWORD kModulePathLength = 513;
constexpr const char kCustomColorsKey[] = "CustomColors";
constexpr const char kCustomColorsValue[] = "ColorRefs";
constexpr int kCustomColors = 16;
constexpr DWORD kColorMapBytes = effect_frame::kInverseMapBytes;

// RGBQUAD stores blue first, so the channels are reordered here. The table is built at compile
// time and is ready before any constructor runs.
constexpr std::array<RGBQUAD, effect_frame::kStandardPaletteEntries> MakeStaticPalette()
{
    std::array<RGBQUAD, effect_frame::kStandardPaletteEntries> entries{};
    constexpr auto colours = effect_frame::StandardPaletteColours();
    for (int i = 0; i < effect_frame::kStandardPaletteEntries; ++i)
        entries[i] = RGBQUAD{colours[i].blue, colours[i].green, colours[i].red, 0};
    return entries;
}

constexpr std::array<RGBQUAD, effect_frame::kStandardPaletteEntries> kStaticPalette =
    MakeStaticPalette();

// Multiplies bits per pixel by planes, as a display may split its depth: 32 bits on 1 plane give
// 32, 1 bit on 4 planes gives 4. Without a screen DC it answers 24.
int ScreenDepthOfDisplay()
{
    HDC screen = ::GetDC(nullptr);
    if (!screen)
        return 24;
    int depth = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
    ::ReleaseDC(nullptr, screen);
    return depth;
}

// When set, replaces the display query in the CColorEnvironment constructor; changing it later has
// no effect on an object already built.
CColorEnvironment::ScreenDepthProbe g_screenDepthProbe = nullptr;

COLORREF ColorOf(const BYTE rgb[3])
{
    return RGB(rgb[0], rgb[1], rgb[2]);
}

// Stored in red, green, blue order, which ColorOf and Hand rely on. The top byte of the COLORREF
// is dropped.
void Store(BYTE rgb[3], COLORREF colour)
{
    rgb[0] = GetRValue(colour);
    rgb[1] = GetGValue(colour);
    rgb[2] = GetBValue(colour);
}

// Null pointers are allowed, so a caller can ask for single channels.
void Hand(const BYTE rgb[3], BYTE* red, BYTE* green, BYTE* blue)
{
    if (red)
        *red = rgb[0];
    if (green)
        *green = rgb[1];
    if (blue)
        *blue = rgb[2];
}

} // namespace

// ---- CAppProfileSettings --------------------------------------------------------------------

CColorEnvironment* CAppProfileSettings::Environment()
{
    // The application pointer is cached once found; while AfxGetApp answers null, later calls try
    // again.
    if (!m_pApp)
        m_pApp = AfxGetApp();
    // The class check is what makes the static_cast below valid: an application not derived from
    // CColorEnvironment is treated as absent.
    if (!m_pApp || !m_pApp->IsKindOf(RUNTIME_CLASS(CColorEnvironment)))
        return nullptr;
    return static_cast<CColorEnvironment*>(m_pApp);
}

// Answers an empty string when there is no suitable application, the name is null, the program
// folder is unknown or the joined path doesn't fit the buffer.
CString CAppProfileSettings::AppendToProgramFolder(const char* name)
{
    CColorEnvironment* app = Environment();
    char buffer[kModulePathLength] = {};
    if (!app || !app->AppendToProgramFolder(buffer, name, sizeof buffer))
        return CString();
    return CString(buffer);
}

// Reports success even without an application: the text is then the default, with a null default
// turned into an empty string.
VeloqErrorCode CAppProfileSettings::GetProfileString(const char* section, const char* entry,
                                                     const char* defaultText, CString& text)
{
    CColorEnvironment* app = Environment();
    if (!app) {
        text = defaultText ? defaultText : "";
        return VE_SUCCESS;
    }
    // The qualified call goes straight to CWinApp's version, whatever a derived class declares
    // under the same name.
    text = app->CWinApp::GetProfileString(section, entry, defaultText);
    return VE_SUCCESS;
}

// A missing application and a failed write both come back as VE_FILE_WRITE, so callers can't tell
// them apart.
VeloqErrorCode CAppProfileSettings::WriteProfileString(const char* section, const char* entry,
                                                       const char* text)
{
    CColorEnvironment* app = Environment();
    if (!app || !app->CWinApp::WriteProfileString(section, entry, text))
        return VE_FILE_WRITE;
    return VE_SUCCESS;
}

// The handle stays the property of the application object; callers must not free it.
VeloqErrorCode CAppProfileSettings::GetColorMap3(MemoryHandle* map)
{
    CColorEnvironment* app = Environment();
    if (!app) {
        if (map)
            *map = nullptr;
        return VE_INVALID_PARAMETER;
    }
    return app->GetColorMap3(map);
}

VeloqErrorCode CAppProfileSettings::GetStaticPalette(const RGBQUAD** table)
{
    CColorEnvironment* app = Environment();
    return app ? app->GetStaticPalette(table) : VE_INVALID_PARAMETER;
}

CString CAppProfileSettings::GetProgramFolder()
{
    CColorEnvironment* app = Environment();
    return app ? app->GetProgramFolder() : CString();
}

// Without an application the outputs are left untouched, so callers should set them beforehand.
void CAppProfileSettings::GetBackColor(BYTE* red, BYTE* green, BYTE* blue)
{
    if (CColorEnvironment* app = Environment())
        app->GetBackColor(red, green, blue);
}

VeloqErrorCode CAppProfileSettings::GetProfileInt(const char* section, const char* entry,
                                                  int defaultValue, int& value)
{
    CColorEnvironment* app = Environment();
    value = app ? static_cast<int>(app->CWinApp::GetProfileInt(section, entry, defaultValue))
                : defaultValue;
    return VE_SUCCESS;
}

VeloqErrorCode CAppProfileSettings::WriteProfileInt(const char* section, const char* entry,
                                                    int value)
{
    CColorEnvironment* app = Environment();
    if (!app || !app->CWinApp::WriteProfileInt(section, entry, value))
        return VE_FILE_WRITE;
    return VE_SUCCESS;
}

CString CAppProfileSettings::GetAppName()
{
    return CString(AfxGetAppName());
}

// ---- CColorEnvironment ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorEnvironment, CWinApp)

CColorEnvironment::CColorEnvironment() : CWinApp(nullptr)
{
    char path[kModulePathLength + 1] = {};
    DWORD length = ::GetModuleFileNameA(nullptr, path, kModulePathLength);
    // On truncation GetModuleFileNameA returns the size it was given, so a length of 513 means a
    // cut-off path and is rejected. The buffer has one extra zeroed byte, which keeps it
    // terminated even then.
    if (length > 0 && length < kModulePathLength) {
        CString full(path);
        int cut = full.ReverseFind('/');
        if (cut >= 0)
            m_strProgramFolder = full.Left(cut + 1);
    }
    m_bMmx = IsMmxAvailable() ? 1 : 0;
    int depth = g_screenDepthProbe ? g_screenDepthProbe() : ScreenDepthOfDisplay();
    m_nScreenDepth = static_cast<short>(NormalizeScreenDepth(depth));
}

// The object owns the saved help path, the palette and the map blocks. Pointers and handles given
// out by GetAppPalette and GetColorMap3 are dead after this.
CColorEnvironment::~CColorEnvironment()
{
    delete[] m_pszPreviousHelpPath;
    m_pszPreviousHelpPath = nullptr;
    delete m_pAppPalette;
    m_pAppPalette = nullptr;
    // Palisk's leak report at exit may have freed the blocks already.
    for (MemoryHandle& map : m_hColorMaps) {
        if (map && PLK_VerifyPLKHandle(map, kUnit, __LINE__))
            PLK_GlobalFree(map, kUnit, __LINE__);
        map = nullptr;
    }
}

// Returns the earlier probe so that a caller can put it back afterwards; null restores the real
// display query.
CColorEnvironment::ScreenDepthProbe CColorEnvironment::SetScreenDepthProbe(ScreenDepthProbe probe)
{
    ScreenDepthProbe previous = g_screenDepthProbe;
    g_screenDepthProbe = probe;
    return previous;
}

// Handles obtained earlier from GetColorMap3 become invalid; the next call loads the maps afresh.
// With the program folder emptied, AppendToProgramFolder fails. The palette and the two drawing
// colours are kept.
void CColorEnvironment::ResetEnvironment()
{
    FreeColorMaps();
    m_strProgramFolder.Empty();
    m_strWorkingFolder.Empty();
    m_nScreenDepth = 8;
}

COLORREF CColorEnvironment::SetForeColor(COLORREF colour)
{
    COLORREF previous = ColorOf(m_foreColor);
    Store(m_foreColor, colour);
    return previous;
}

COLORREF CColorEnvironment::SetBackColor(COLORREF colour)
{
    COLORREF previous = ColorOf(m_backColor);
    Store(m_backColor, colour);
    return previous;
}

COLORREF CColorEnvironment::GetForeColor() const
{
    return ColorOf(m_foreColor);
}

COLORREF CColorEnvironment::GetBackColor() const
{
    return ColorOf(m_backColor);
}

void CColorEnvironment::SetForeColor(BYTE red, BYTE green, BYTE blue)
{
    m_foreColor[0] = red;
    m_foreColor[1] = green;
    m_foreColor[2] = blue;
}

void CColorEnvironment::SetBackColor(BYTE red, BYTE green, BYTE blue)
{
    m_backColor[0] = red;
    m_backColor[1] = green;
    m_backColor[2] = blue;
}

void CColorEnvironment::GetForeColor(BYTE* red, BYTE* green, BYTE* blue) const
{
    Hand(m_foreColor, red, green, blue);
}

void CColorEnvironment::GetBackColor(BYTE* red, BYTE* green, BYTE* blue) const
{
    Hand(m_backColor, red, green, blue);
}

// Expects an array of 16 colours. A null array or a registry failure is passed over silently.
void CColorEnvironment::WriteCustomColors(const COLORREF* colours)
{
    if (!colours)
        return;
    HKEY appKey = GetAppRegistryKey();
    if (!appKey)
        return;
    HKEY key = nullptr;
    if (::RegCreateKeyExA(appKey, kCustomColorsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                          nullptr) == ERROR_SUCCESS) {
        // Each colour is written lowest byte first, so 0x00332211 is stored as 11 22 33 00 and the
        // whole value takes 64 bytes.
        BYTE bytes[4 * kCustomColors];
        for (int i = 0; i < kCustomColors; ++i)
            for (int b = 0; b < 4; ++b)
                bytes[4 * i + b] = static_cast<BYTE>(colours[i] >> (8 * b));
        ::RegSetValueExA(key, kCustomColorsValue, 0, REG_BINARY, bytes, sizeof bytes);
        ::RegCloseKey(key);
    }
    ::RegCloseKey(appKey);
}

// The caller's 16 entries change only after a complete read, so defaults put there beforehand
// survive a missing key or value.
void CColorEnvironment::ReadCustomColors(COLORREF* colours)
{
    if (!colours)
        return;
    HKEY appKey = GetAppRegistryKey();
    if (!appKey)
        return;
    HKEY key = nullptr;
    // The opened subkey is a handle of its own, so the parent key can be closed before the result
    // is even checked.
    LSTATUS opened = ::RegOpenKeyExA(appKey, kCustomColorsKey, 0, KEY_ALL_ACCESS, &key);
    ::RegCloseKey(appKey);
    if (opened != ERROR_SUCCESS)
        return;
    BYTE bytes[4 * kCustomColors];
    DWORD type = 0;
    DWORD size = sizeof bytes;
    LSTATUS status = ::RegQueryValueExA(key, kCustomColorsValue, nullptr, &type, bytes, &size);
    ::RegCloseKey(key);
    // A value of any length but 64 bytes is refused, since the loop below would otherwise use
    // bytes that were never read.
    if (status != ERROR_SUCCESS || size != sizeof bytes)
        return;
    for (int i = 0; i < kCustomColors; ++i)
        colours[i] = static_cast<COLORREF>(bytes[4 * i]) | bytes[4 * i + 1] << 8 |
                     bytes[4 * i + 2] << 16 | static_cast<COLORREF>(bytes[4 * i + 3]) << 24;
}

// Loads the maps on first use and afterwards answers the stored handle. On failure a non-null
// output is set to null.
VeloqErrorCode CColorEnvironment::GetColorMap3(MemoryHandle* map)
{
    if (!map)
        return VE_INVALID_PARAMETER;
    if (!m_hColorMaps[2]) {
        VeloqErrorCode code = LoadColorMaps();
        // LoadColorMaps can succeed although a single copy failed, so the slot itself is checked
        // too; an empty one is reported as VE_OUT_OF_MEMORY.
        if (code != VE_SUCCESS || !m_hColorMaps[2]) {
            *map = nullptr;
            return code != VE_SUCCESS ? code : VE_OUT_OF_MEMORY;
        }
    }
    *map = m_hColorMaps[2];
    return VE_SUCCESS;
}

// Fills just the slots that are still empty, so a repeated call neither leaks nor replaces blocks
// already handed out.
VeloqErrorCode CColorEnvironment::LoadColorMaps()
{
    HMODULE resources = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(resources, MAKEINTRESOURCEA(IDR_INVERSE_COLOUR_MAPS), "KTR");
    HGLOBAL loaded = found ? ::LoadResource(resources, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(::LockResource(loaded)) : nullptr;
    // A short table (a replaced language library's) would be read past its end.
    if (!data || ::SizeofResource(resources, found) != effect_frame::kInverseMapsBytes)
        return VE_COLOR_MAP_MISSING;
    for (DWORD table = 0; table < effect_frame::kInverseMapCount; ++table) {
        if (m_hColorMaps[table])
            continue;
        // The maps lie back to back in the resource, so table 2 starts two map sizes in. A failed
        // copy leaves its slot null, and a later load tries it again.
        CopyColorMap(&m_hColorMaps[table], data, table * kColorMapBytes);
    }
    return VE_SUCCESS;
}

// The output receives the handle only once the block is filled; on an error it is null and nothing
// stays allocated. On success the caller owns the block.
VeloqErrorCode CColorEnvironment::CopyColorMap(MemoryHandle* map, const BYTE* resource,
                                               DWORD offset)
{
    if (!map)
        return VE_INVALID_PARAMETER;
    *map = nullptr;
    MemoryHandle block = PLK_GlobalAlloc(2, kColorMapBytes, kUnit, __LINE__);
    if (!block)
        return VE_OUT_OF_MEMORY;
    void* bytes = PLK_GlobalLock(block, kUnit, __LINE__);
    if (!bytes) {
        PLK_GlobalFree(block, kUnit, __LINE__);
        return VE_FILE_READ;
    }
    std::memcpy(bytes, resource + offset, kColorMapBytes);
    PLK_GlobalUnlock(block, kUnit, __LINE__);
    *map = block;
    return VE_SUCCESS;
}

void CColorEnvironment::FreeColorMaps()
{
    for (MemoryHandle& map : m_hColorMaps) {
        if (map)
            PLK_GlobalFree(map, kUnit, __LINE__);
        // The null marks the slot for reloading and keeps the destructor from freeing the block a
        // second time.
        map = nullptr;
    }
}

// Joins folder and name without adding a separator, so the stored folder must end in one. A false
// result leaves the buffer untouched.
bool CColorEnvironment::AppendToProgramFolder(char* buffer, const char* name, int size) const
{
    if (!buffer || !name || m_strProgramFolder.IsEmpty() || size <= 0)
        return false;
    size_t folderLength = static_cast<size_t>(m_strProgramFolder.GetLength());
    size_t nameLength = std::strlen(name);
    // The extra 1 is for the terminator: a folder of 10 characters and a name of 8 need 19 bytes,
    // so a size of 18 is refused.
    if (folderLength + nameLength + 1 > static_cast<size_t>(size))
        return false;
    std::memcpy(buffer, static_cast<LPCSTR>(m_strProgramFolder), folderLength);
    std::memcpy(buffer + folderLength, name, nameLength + 1);
    return true;
}

// Writes into a bottom-up 24-bit picture, where row y lies lastRow - y strides from the start.
// With x 2, y 0, lastRow 9 and stride 32 the pixel is at byte 6 + 288 = 294. Coordinates aren't
// checked, so the caller must keep them inside the picture.
void CColorEnvironment::SetPixel24(int x, int y, COLORREF colour, BYTE* bits, int stride,
                                   int lastRow)
{
    if (!bits)
        return;
    BYTE* pixel = bits + 3 * static_cast<ptrdiff_t>(x) +
                  static_cast<ptrdiff_t>(lastRow - y) * static_cast<ptrdiff_t>(stride);
    // 24-bit DIB pixels are stored blue, green, red, the reverse of a COLORREF's byte order.
    pixel[0] = GetBValue(colour);
    pixel[1] = GetGValue(colour);
    pixel[2] = GetRValue(colour);
}

// Creates the palette once and hands out the same object from then on. It belongs to the
// application object, so callers must not delete it.
VeloqErrorCode CColorEnvironment::GetAppPalette(CPalette** palette)
{
    if (!palette)
        return VE_INVALID_PARAMETER;
    *palette = nullptr;
    if (m_pAppPalette) {
        *palette = m_pAppPalette;
        return VE_SUCCESS;
    }
    const RGBQUAD* entries = nullptr;
    VeloqErrorCode code = GetStaticPalette(&entries);
    if (code != VE_SUCCESS)
        return code;
    auto* object = new (std::nothrow) CPalette;
    if (!object)
        return VE_OUT_OF_MEMORY;
    constexpr int count = effect_frame::kStandardPaletteEntries;
    // LOGPALETTE already contains one PALETTEENTRY, hence count - 1 further entries.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + (count - 1) * sizeof(PALETTEENTRY));
    auto* description = reinterpret_cast<LOGPALETTE*>(storage.data());
    description->palVersion = 0x300;
    description->palNumEntries = count;
    auto* out = reinterpret_cast<PALETTEENTRY*>(storage.data() + offsetof(LOGPALETTE, palPalEntry));
    for (int i = 0; i < count; ++i)
        out[i] = PALETTEENTRY{entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue, 0};
    // On failure the member stays null, so a later call starts over instead of handing out an
    // object without a GDI palette.
    if (!object->CreatePalette(description)) {
        delete object;
        return VE_PALETTE_NOT_CREATED;
    }
    m_pAppPalette = object;
    *palette = object;
    return VE_SUCCESS;
}

VeloqErrorCode CColorEnvironment::GetStaticPalette(const RGBQUAD** table)
{
    if (!table)
        return VE_INVALID_PARAMETER;
    *table = kStaticPalette.data();
    return VE_SUCCESS;
}

bool CColorEnvironment::CheckLibraryVersions()
{
    return true;
}
