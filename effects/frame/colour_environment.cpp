/*
 * Holds the colours, palette, inverse colour maps and program folder that effects share, and gives
 * access to profile values. CProfileSettings is a front that looks up the running application,
 * uses it directly for profile values, and asks it for colours when it is a CColorEnvironment.
 * CColorEnvironment fixes folder and screen depth when constructed, but builds the palette object
 * and the maps on first request. It keeps both until its destructor, so callers only borrow them.
 */
#include <effect_frame/colour_environment.h>

#include <effect_frame/frame_ids.h>

#include <effect_frame/colour_tables.h>

#include <vdib/cpu_features.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr const char* kUnit = "colour_environment.cpp";
constexpr DWORD kExecutablePathLength = 513;
constexpr const char kCustomColorsValue[] = "ColorRefs";
constexpr int kCustomColors = 16;

// Runs at compile time, so the table needs no start-up code. RGBQUAD lists blue first, hence the
// reversed order of the members.
constexpr std::array<RGBQUAD, effect_frame::kStandardPaletteEntries> MakeStandardPalette()
{
    std::array<RGBQUAD, effect_frame::kStandardPaletteEntries> entries{};
    constexpr auto colours = effect_frame::StandardPaletteColours();
    for (int i = 0; i < effect_frame::kStandardPaletteEntries; ++i)
        entries[i] = RGBQUAD{colours[i].blue, colours[i].green, colours[i].red, 0};
    return entries;
}

constexpr std::array<RGBQUAD, effect_frame::kStandardPaletteEntries> kStandardPalette =
    MakeStandardPalette();

COLORREF ColorOf(const BYTE rgb[3])
{
    return RGB(rgb[0], rgb[1], rgb[2]);
}

// Keeps only the three colour bytes. The top byte of the COLORREF is dropped, and ColorOf gives it
// back as 0.
void Store(BYTE rgb[3], COLORREF color)
{
    rgb[0] = GetRValue(color);
    rgb[1] = GetGValue(color);
    rgb[2] = GetBValue(color);
}

// Each output is optional; a null pointer skips that channel.
void Hand(const BYTE rgb[3], BYTE* red, BYTE* green, BYTE* blue)
{
    if (red)
        *red = rgb[0];
    if (green)
        *green = rgb[1];
    if (blue)
        *blue = rgb[2];
}

// The folder of a path, with its last separator; empty when it has none.
CString FolderOf(const char* path)
{
    CString full(path);
    int slash = full.ReverseFind('/');
    int backslash = full.ReverseFind('\\');
    // Both separators count and the later one wins: in "C:\a/b.exe" they stand at 2 and 4, so the
    // first 5 characters, "C:\a/", are kept.
    int last = slash > backslash ? slash : backslash;
    return last < 0 ? CString() : full.Left(last + 1);
}

} // namespace

// ---- CProfileSettings ----------------------------------------------------------------------

CWinApp* CProfileSettings::App()
{
    // A found application is remembered, while a null answer is not, so a call made too early does
    // no lasting harm.
    if (m_app == nullptr)
        m_app = AfxGetApp();
    return m_app;
}

CColorEnvironment* CProfileSettings::Colours()
{
    CWinApp* app = App();
    // The run-time class test must come before the static_cast, because the running application
    // may be of another class.
    if (app == nullptr || !app->IsKindOf(RUNTIME_CLASS(CColorEnvironment)))
        return nullptr;
    return static_cast<CColorEnvironment*>(app);
}

// Joins the program folder and a file name. The buffer is written only once everything has been
// checked, so on FALSE it is unchanged.
BOOL CProfileSettings::MakeProgramPath(char* buffer, const char* fileName, int bufferSize)
{
    if (buffer == nullptr || fileName == nullptr)
        return FALSE;
    CString folder = GetProgramFolder();
    if (folder.IsEmpty())
        return FALSE;
    const size_t folderLength = static_cast<size_t>(folder.GetLength());
    const size_t nameLength = std::strlen(fileName);
    // The 1 is for the terminator: a folder of 10 characters and a name of 8 need 19 bytes. The
    // test for a positive size comes first, as a negative one would turn huge in the cast.
    if (bufferSize <= 0 || folderLength + nameLength + 1 > static_cast<size_t>(bufferSize))
        return FALSE;
    std::memcpy(buffer, static_cast<LPCSTR>(folder), folderLength);
    // Copies the name together with its terminator; the folder was copied without one.
    std::memcpy(buffer + folderLength, fileName, nameLength + 1);
    return TRUE;
}

CString CProfileSettings::GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue)
{
    CWinApp* app = App();
    // With no application the default is returned, and a null default becomes an empty string.
    return app ? app->GetProfileString(section, key, defaultValue)
               : CString(defaultValue ? defaultValue : "");
}

BOOL CProfileSettings::WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    CWinApp* app = App();
    return app ? app->WriteProfileString(section, key, value) : FALSE;
}

VeloqErrorCode CProfileSettings::GetInverseColorMap(MemoryHandle* map)
{
    CColorEnvironment* colours = Colours();
    if (colours == nullptr) {
        // Clears the caller's handle on this path too, so that a failed call leaves no old value
        // to be used by mistake.
        if (map)
            *map = nullptr;
        return VE_INVALID_PARAMETER;
    }
    return colours->GetInverseColorMap(map);
}

VeloqErrorCode CProfileSettings::GetStandardPalette(const RGBQUAD** palette)
{
    CColorEnvironment* colours = Colours();
    return colours ? colours->GetStandardPalette(palette) : VE_INVALID_PARAMETER;
}

CString CProfileSettings::GetProgramFolder()
{
    CColorEnvironment* colours = Colours();
    // When the running application is no CColorEnvironment, the answer comes from m_environment,
    // which therefore must not be null.
    return colours ? colours->GetProgramFolder() : m_environment->GetProgramFolder();
}

void CProfileSettings::GetBackgroundRgb(BYTE* red, BYTE* green, BYTE* blue)
{
    CColorEnvironment* colours = Colours();
    (colours ? colours : m_environment)->GetBackgroundRgb(red, green, blue);
}

UINT CProfileSettings::GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue)
{
    CWinApp* app = App();
    // A negative default survives the unsigned return type: -1 goes out as 0xFFFFFFFF and becomes
    // -1 again when cast to int.
    return app ? app->GetProfileInt(section, key, defaultValue) : static_cast<UINT>(defaultValue);
}

BOOL CProfileSettings::WriteProfileInt(LPCSTR section, LPCSTR key, int value)
{
    CWinApp* app = App();
    return app ? app->WriteProfileInt(section, key, value) : FALSE;
}

CString CProfileSettings::GetAppName()
{
    LPCSTR name = AfxGetAppName();
    return CString(name ? name : "");
}

// ---- CColorEnvironment ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorEnvironment, CWinApp)

CColorEnvironment::CColorEnvironment() : CWinApp(nullptr), m_profileSettings(this)
{
    // One byte longer than the size passed below and zeroed, so the path is terminated even when
    // it is cut.
    char path[kExecutablePathLength + 1] = {};
    // The null module stands for the executable of the process, so this is the host program's
    // folder and not a library's.
    DWORD length = GetModuleFileNameA(nullptr, path, kExecutablePathLength);
    // A length equal to the given size means that the path was cut. The folder then stays empty,
    // and MakeProgramPath refuses to build a path.
    if (length > 0 && length < kExecutablePathLength)
        m_strProgramFolder = FolderOf(path);
    m_strProgramFolderCopy = m_strProgramFolder;
    m_bMmx = IsMmxAvailable() ? 1 : 0;
    int depth = ReadScreenDepth();
    // Depths above 8 are all kept as 24, so 16 and 32 both become 24, while 1, 4 and 8 stay as
    // they are. A screen that could not be read gives 0.
    m_nScreenDepth = static_cast<short>(depth > 8 ? 24 : depth);
}

CColorEnvironment::~CColorEnvironment()
{
    delete m_pPalette;
    // The maps are Palisk's blocks, and Palisk outlives a library unloaded before the end.
    for (MemoryHandle& map : m_hInverseMaps) {
        // Each handle is verified before it is freed, so a block that is no longer valid is passed
        // over.
        if (map != nullptr && PLK_VerifyPLKHandle(map, kUnit, __LINE__))
            PLK_GlobalFree(map, kUnit, __LINE__);
        map = nullptr;
    }
}

int CColorEnvironment::ReadScreenDepth()
{
    HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return 0;
    // The depth is spread over the planes: 1 plane of 32 bits gives 32, and 4 planes of 1 bit give
    // 4.
    int depth = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return depth;
}

// Returns the colour it replaces, so that a caller can put it back later.
COLORREF CColorEnvironment::SetForegroundColor(COLORREF color)
{
    COLORREF previous = ColorOf(m_foreground);
    Store(m_foreground, color);
    return previous;
}

COLORREF CColorEnvironment::SetBackgroundColor(COLORREF color)
{
    COLORREF previous = ColorOf(m_background);
    Store(m_background, color);
    return previous;
}

COLORREF CColorEnvironment::GetForegroundColor()
{
    return ColorOf(m_foreground);
}

COLORREF CColorEnvironment::GetBackgroundColor()
{
    return ColorOf(m_background);
}

void CColorEnvironment::NotifyEnvironment(DWORD, DWORD) {}

void CColorEnvironment::SetForegroundRgb(BYTE red, BYTE green, BYTE blue)
{
    m_foreground[0] = red;
    m_foreground[1] = green;
    m_foreground[2] = blue;
}

void CColorEnvironment::SetBackgroundRgb(BYTE red, BYTE green, BYTE blue)
{
    m_background[0] = red;
    m_background[1] = green;
    m_background[2] = blue;
}

void CColorEnvironment::GetForegroundRgb(BYTE* red, BYTE* green, BYTE* blue)
{
    Hand(m_foreground, red, green, blue);
}

void CColorEnvironment::GetBackgroundRgb(BYTE* red, BYTE* green, BYTE* blue)
{
    Hand(m_background, red, green, blue);
}

// Expects 16 colours at the pointer. Nothing is reported when the key cannot be opened; the
// colours are then simply not kept.
void CColorEnvironment::SaveCustomColors(const COLORREF* colors)
{
    if (colors == nullptr)
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kCustomColorsKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    BYTE bytes[4 * kCustomColors];
    for (int i = 0; i < kCustomColors; ++i) {
        // Stores the lowest byte first, the order LoadCustomColors reads: 0x00FF8000 becomes 00 80
        // FF 00.
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<BYTE>(colors[i] >> (8 * b));
    }
    RegSetValueExA(key, kCustomColorsValue, 0, REG_BINARY, bytes, sizeof bytes);
    RegCloseKey(key);
}

// Fills all 16 colours or none, so the caller should set its defaults beforehand.
void CColorEnvironment::LoadCustomColors(COLORREF* colors)
{
    if (colors == nullptr)
        return;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kCustomColorsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    BYTE bytes[4 * kCustomColors];
    DWORD type = 0;
    // Goes in as the room in the buffer and comes back as the size of the value. A larger value
    // makes the query fail, and a shorter one is caught by the size test below.
    DWORD size = sizeof bytes;
    LSTATUS status = RegQueryValueExA(key, kCustomColorsValue, nullptr, &type, bytes, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_BINARY || size != sizeof bytes)
        return;
    for (int i = 0; i < kCustomColors; ++i) {
        // The top byte is widened to an unsigned type before its shift, because a shift by 24 as
        // int could reach the sign bit.
        colors[i] = static_cast<COLORREF>(bytes[4 * i]) | bytes[4 * i + 1] << 8 |
                    bytes[4 * i + 2] << 16 | static_cast<COLORREF>(bytes[4 * i + 3]) << 24;
    }
}

void CColorEnvironment::NotifyColors(DWORD, DWORD, DWORD) {}

// Hands out the map in slot 2, copying the tables out of the resource on first use. The handle
// remains this object's property and is freed in the destructor, so callers must not free it.
VeloqErrorCode CColorEnvironment::GetInverseColorMap(MemoryHandle* map)
{
    if (map == nullptr)
        return VE_INVALID_PARAMETER;
    *map = nullptr;
    // Once slot 2 is filled, later calls are answered here without touching the resource.
    if (m_hInverseMaps[2] != nullptr) {
        *map = m_hInverseMaps[2];
        return VE_SUCCESS;
    }
    HMODULE resources = AfxGetResourceHandle();
    HRSRC found = FindResourceA(resources, MAKEINTRESOURCEA(IDR_INVERSE_COLOUR_MAPS), "KTR");
    HGLOBAL loaded = found ? LoadResource(resources, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    // The resource must hold every table before the first is copied, since the loop below reads at
    // fixed offsets without further checks.
    if (data == nullptr || SizeofResource(resources, found) < effect_frame::kInverseMapsBytes)
        return VE_COLOR_MAP_MISSING;
    VeloqErrorCode result = VE_SUCCESS;
    for (uint32_t table = 0; table < effect_frame::kInverseMapCount; ++table) {
        // A table kept from an earlier, partly failed load is not made again.
        if (m_hInverseMaps[table] != nullptr)
            continue;
        MemoryHandle block = PLK_GlobalAlloc(2, effect_frame::kInverseMapBytes, kUnit, __LINE__);
        if (block == nullptr) {
            // The first failure is the one reported, yet the loop goes on, so tables that can be
            // loaded are kept for the next call.
            if (result == VE_SUCCESS)
                result = VE_OUT_OF_MEMORY;
            continue;
        }
        void* bytes = PLK_GlobalLock(block, kUnit, __LINE__);
        if (bytes == nullptr) {
            // The block is not in a slot yet, so the destructor would not find it; it has to be
            // freed here.
            PLK_GlobalFree(block, kUnit, __LINE__);
            if (result == VE_SUCCESS)
                result = VE_FILE_READ;
            continue;
        }
        std::memcpy(bytes, data + table * effect_frame::kInverseMapBytes,
                    effect_frame::kInverseMapBytes);
        PLK_GlobalUnlock(block, kUnit, __LINE__);
        // Stored only after the copy is complete, so a filled slot always holds a whole table.
        m_hInverseMaps[table] = block;
    }
    if (result != VE_SUCCESS)
        return result;
    *map = m_hInverseMaps[2];
    return VE_SUCCESS;
}

// Creates the palette object once and lends it out; the destructor deletes it, not the caller.
VeloqErrorCode CColorEnvironment::GetStandardPaletteObject(CPalette** palette)
{
    if (palette == nullptr)
        return VE_INVALID_PARAMETER;
    *palette = nullptr;
    if (m_pPalette != nullptr) {
        *palette = m_pPalette;
        return VE_SUCCESS;
    }
    const RGBQUAD* entries = nullptr;
    GetStandardPalette(&entries);
    auto* object = new (std::nothrow) CPalette;
    if (object == nullptr)
        return VE_OUT_OF_MEMORY;
    // LOGPALETTE already contains one entry, so room is added for one fewer than the palette has.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) +
                              (effect_frame::kStandardPaletteEntries - 1) * sizeof(PALETTEENTRY));
    auto* description = reinterpret_cast<LOGPALETTE*>(storage.data());
    description->palVersion = 0x300;
    description->palNumEntries = effect_frame::kStandardPaletteEntries;
    auto* out = reinterpret_cast<PALETTEENTRY*>(storage.data() + offsetof(LOGPALETTE, palPalEntry));
    // The two structures order their channels differently, blue first against red first, so the
    // entries are converted one by one instead of being copied as a block.
    for (int i = 0; i < effect_frame::kStandardPaletteEntries; ++i)
        out[i] = PALETTEENTRY{entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue, 0};
    // m_pPalette is still null at this point, so after a failure the next call tries again.
    if (!object->CreatePalette(description)) {
        delete object;
        return VE_PALETTE_NOT_CREATED;
    }
    m_pPalette = object;
    *palette = object;
    return VE_SUCCESS;
}

// Gives a pointer to the constant table of this module. It must be neither changed nor freed, and
// it needs no palette object.
VeloqErrorCode CColorEnvironment::GetStandardPalette(const RGBQUAD** palette)
{
    if (palette == nullptr)
        return VE_INVALID_PARAMETER;
    *palette = kStandardPalette.data();
    return VE_SUCCESS;
}
