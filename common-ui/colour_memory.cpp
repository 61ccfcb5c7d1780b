/*
 * Keeps recent and custom colours in the registry, orders RGBQUAD palettes and builds GDI palettes
 * from DIBs. A history list turns itself into text and back, and the load and save functions move
 * that text between the list and either the application's profile or a key path under
 * HKEY_CURRENT_USER, depending on whether a key is given. Under a given key, a value that cannot
 * be read leaves the caller's list or array as it was. The two sort functions share one insertion
 * sort, and a DIB becomes a CPalette by way of a LOGPALETTE memory block.
 */
#include "common_ui/colour_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnit = "colour_memory.cpp";
constexpr const char* kSection = "ColorBox";
constexpr const char* kCustomKey = "CustomColors";
constexpr const char* kCustomValue = "ColorRefs";
// Sixteen colours of four bytes: 64 is the only stored size LoadCustomColors accepts.
constexpr DWORD kCustomBytes = 16 * 4;
// The longest history text read back; a longer stored one reads as missing.
constexpr DWORD kHistoryBytes = 256;

const char* EntryName(ColorHistoryKind kind)
{
    return kind == ColorHistoryKind::Colours ? "MRUColors" : "MRUGreyscales";
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

const char* SkipBlanks(const char* p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

// A decimal number with an optional sign (when allowSign), within 32 bits; null when none reads.
const char* ReadNumber(const char* p, bool allowSign, int64_t* value)
{
    p = SkipBlanks(p);
    bool negative = false;
    if (allowSign && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return nullptr;
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p - '0');
        // Checked after each digit, which keeps n far below the 64-bit limit: 4294967295 passes,
        // 4294967296 gives null. The bound applies before the sign.
        if (n > 0xFFFFFFFFLL)
            return nullptr;
        ++p;
    }
    *value = negative ? -n : n;
    return p;
}

// Takes one character of whatever kind after the blanks, which is how FromText steps over the
// brackets without comparing them with m_open and m_close; null at the end of the text.
const char* ReadNonBlank(const char* p)
{
    p = SkipBlanks(p);
    return *p ? p + 1 : nullptr;
}

// The key path with its subkey, created where missing, with full access; null on failure.
HKEY CreateKeyPath(HKEY root, const std::string& path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

std::string SubkeyPath(const char* key, const char* subkey)
{
    // A backslash is added only where the key lacks one, so "A\B" and "A\B\" both give "A\B\C" for
    // the subkey "C".
    std::string path(key);
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    return path + subkey;
}

} // namespace

// ---- ColorHistoryList -------------------------------------------------------------------------

ColorHistoryList::ColorHistoryList() = default;

ColorHistoryList::ColorHistoryList(const ColorHistoryList& other)
{
    *this = other;
}

ColorHistoryList& ColorHistoryList::operator=(const ColorHistoryList& other)
{
    // Self-assignment has to be skipped because RemoveAll would empty the source before it is
    // copied. RemoveAll also resets the cached position, so the direct AddTail calls need no
    // Changed.
    if (this != &other) {
        RemoveAll();
        for (POSITION p = other.m_colours.GetHeadPosition(); p != nullptr;)
            m_colours.AddTail(other.m_colours.GetNext(p));
        m_open = other.m_open;
        m_close = other.m_close;
        m_capacity = other.m_capacity;
    }
    return *this;
}

int ColorHistoryList::GetCount() const
{
    return m_colours.GetCount();
}

// Remembers the last index and its list position, so a loop from 0 upwards takes one step per call
// instead of a walk from the head each time. An index outside 0 to count - 1 throws.
COLORREF ColorHistoryList::GetAt(int index) const
{
    if (index < 0 || index >= m_colours.GetCount())
        AfxThrowInvalidArgException();
    // An empty cache holds -1, and index 0 equals -1 + 1, so the first test is what sends index 0
    // to FindIndex instead of stepping on from a null position.
    if (m_cachedIndex >= 0 && index == m_cachedIndex + 1) {
        POSITION next = m_cachedPosition;
        m_colours.GetNext(next);
        m_cachedPosition = next;
        m_cachedIndex = index;
    } else if (index != m_cachedIndex) {
        m_cachedPosition = m_colours.FindIndex(index);
        m_cachedIndex = index;
    }
    return m_colours.GetAt(m_cachedPosition);
}

bool ColorHistoryList::Contains(COLORREF colour) const
{
    return m_colours.Find(colour) != nullptr;
}

// Must follow each change to m_colours: a removal can free the node behind the cached position,
// and an insertion at the head shifts the indices.
void ColorHistoryList::Changed()
{
    m_cachedIndex = -1;
    m_cachedPosition = nullptr;
}

void ColorHistoryList::AddHead(COLORREF colour)
{
    m_colours.AddHead(colour);
    Changed();
}

void ColorHistoryList::AddTail(COLORREF colour)
{
    m_colours.AddTail(colour);
    Changed();
}

void ColorHistoryList::RemoveAt(int index)
{
    POSITION position = m_colours.FindIndex(index);
    if (position == nullptr)
        AfxThrowInvalidArgException();
    m_colours.RemoveAt(position);
    Changed();
}

void ColorHistoryList::RemoveTail()
{
    m_colours.RemoveTail();
    Changed();
}

void ColorHistoryList::RemoveAll()
{
    m_colours.RemoveAll();
    Changed();
}

// Writes the count, a space, then each colour as an unsigned decimal between m_open and m_close.
// With round brackets, red and green give "2 (255)(65280)", which FromText reads back.
CString ColorHistoryList::ToText() const
{
    CString text;
    text.Format("%d ", m_colours.GetCount());
    for (POSITION p = m_colours.GetHeadPosition(); p != nullptr;) {
        CString entry;
        entry.Format("%c%u%c", m_open, static_cast<unsigned>(m_colours.GetNext(p)), m_close);
        text += entry;
    }
    return text;
}

// Null or empty text leaves the list alone, whereas other text clears it first, so "0" or an
// unreadable count yields an empty list. Entries read before a faulty one are kept.
void ColorHistoryList::FromText(const char* text)
{
    if (text == nullptr || *text == '\0')
        return;
    RemoveAll();
    int64_t count = 0;
    const char* p = ReadNumber(text, true, &count);
    if (p == nullptr || count <= 0)
        return;
    // The stored count is outside input: never more than the list holds, and the first entry
    // that does not read ends the list.
    if (count > m_capacity)
        count = m_capacity;
    for (int64_t i = 0; i < count; ++i) {
        int64_t colour = 0;
        if ((p = ReadNonBlank(p)) == nullptr || (p = ReadNumber(p, false, &colour)) == nullptr ||
            (p = ReadNonBlank(p)) == nullptr)
            return;
        AddTail(static_cast<COLORREF>(colour));
    }
}

// ---- Registry paths -------------------------------------------------------------------------

HKEY OpenRegistryKey(HKEY root, REGSAM access, const char* path)
{
    // A null path counts as an empty one, which opens nothing and returns root itself. Callers
    // therefore compare the result with the root before closing it.
    if (path == nullptr)
        path = "";
    // Any number of components: the handles opened on the way, the root not among them.
    std::vector<HKEY> opened;
    bool failed = false;
    const char* rest = path;
    while (*rest != '\0' && !failed) {
        const char* end = std::strchr(rest, '\\');
        std::string component = end ? std::string(rest, end) : std::string(rest);
        // After a trailing backslash the rest is empty and the walk ends, so "A\B\" opens the same
        // key as "A\B".
        rest = end ? end + 1 : rest + component.size();
        HKEY parent = opened.empty() ? root : opened.back();
        HKEY next = nullptr;
        if (RegOpenKeyExA(parent, component.c_str(), 0, access, &next) == ERROR_SUCCESS)
            opened.push_back(next);
        else
            failed = true;
    }
    if (opened.empty())
        return failed ? nullptr : root;
    // Only the deepest handle can go to the caller. Its parents are closed here, since an open key
    // does not depend on the handle it was opened through.
    for (size_t i = 0; i + 1 < opened.size(); ++i)
        RegCloseKey(opened[i]);
    if (failed) {
        RegCloseKey(opened.back());
        return nullptr;
    }
    return opened.back();
}

// ---- Recent colours -------------------------------------------------------------------------

void LoadColorHistory(const char* key, ColorHistoryKind kind, ColorHistoryList* list)
{
    if (list == nullptr)
        return;
    if (key == nullptr || *key == '\0') {
        CWinApp* app = AfxGetApp();
        if (app == nullptr)
            return;
        // The default "0" makes FromText empty the list when the profile holds nothing, unlike a
        // missing value under a given key.
        CString text = app->GetProfileString(kSection, EntryName(kind), "0");
        list->FromText(text);
        return;
    }
    HKEY base = OpenRegistryKey(HKEY_CURRENT_USER, KEY_READ, key);
    if (base == nullptr)
        return;
    HKEY box = nullptr;
    char text[kHistoryBytes + 1] = {};
    bool read = false;
    if (RegOpenKeyExA(base, kSection, 0, KEY_READ, &box) == ERROR_SUCCESS) {
        // One byte less than the buffer, which leaves room for the terminator even when a value of
        // 256 bytes arrives without one.
        DWORD size = kHistoryBytes;
        read = RegQueryValueExA(box, EntryName(kind), nullptr, nullptr,
                                reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS;
        // Whatever the stored type, the text ends inside the buffer.
        text[size <= kHistoryBytes ? size : kHistoryBytes] = '\0';
        RegCloseKey(box);
    }
    if (base != HKEY_CURRENT_USER)
        RegCloseKey(base);
    if (read)
        list->FromText(text);
}

void SaveColorHistory(const char* key, ColorHistoryKind kind, const ColorHistoryList& list)
{
    CString text = list.ToText();
    if (key == nullptr || *key == '\0') {
        if (CWinApp* app = AfxGetApp())
            app->WriteProfileString(kSection, EntryName(kind), text);
        return;
    }
    HKEY box = CreateKeyPath(HKEY_CURRENT_USER, SubkeyPath(key, kSection));
    if (box == nullptr)
        return;
    // REG_SZ data includes its terminating null, hence the length plus one.
    RegSetValueExA(box, EntryName(kind), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(static_cast<LPCSTR>(text)),
                   static_cast<DWORD>(text.GetLength() + 1));
    RegCloseKey(box);
}

// ---- Custom colours -------------------------------------------------------------------------

void LoadCustomColors(const char* key, COLORREF colours[16])
{
    if (colours == nullptr)
        return;
    HKEY base = nullptr;
    if (key == nullptr || *key == '\0') {
        CWinApp* app = AfxGetApp();
        base = app ? app->GetAppRegistryKey() : nullptr;
    } else {
        base = OpenRegistryKey(HKEY_CURRENT_USER, KEY_READ, key);
    }
    if (base == nullptr)
        return;
    HKEY custom = nullptr;
    if (RegOpenKeyExA(base, kCustomKey, 0, KEY_READ, &custom) == ERROR_SUCCESS) {
        BYTE bytes[kCustomBytes];
        DWORD size = kCustomBytes;
        DWORD type = 0;
        // Another type or size is refused as a whole, so either all 16 colours are replaced or
        // none. Bytes are stored low first: hex 11 22 33 00 becomes 0x00332211, with red 0x11.
        if (RegQueryValueExA(custom, kCustomValue, nullptr, &type, bytes, &size) == ERROR_SUCCESS &&
            type == REG_BINARY && size == kCustomBytes) {
            for (int i = 0; i < 16; ++i)
                colours[i] = static_cast<COLORREF>(bytes[4 * i]) |
                             static_cast<COLORREF>(bytes[4 * i + 1]) << 8 |
                             static_cast<COLORREF>(bytes[4 * i + 2]) << 16 |
                             static_cast<COLORREF>(bytes[4 * i + 3]) << 24;
        }
        RegCloseKey(custom);
    }
    if (base != HKEY_CURRENT_USER)
        RegCloseKey(base);
}

void SaveCustomColors(const char* key, const COLORREF colours[16])
{
    if (colours == nullptr)
        return;
    HKEY custom = nullptr;
    if (key == nullptr || *key == '\0') {
        CWinApp* app = AfxGetApp();
        HKEY base = app ? app->GetAppRegistryKey() : nullptr;
        if (base == nullptr)
            return;
        custom = CreateKeyPath(base, kCustomKey);
        // The subkey's handle stays valid without its parent, so base is closed at once, whether
        // or not CreateKeyPath succeeded.
        RegCloseKey(base);
    } else {
        custom = CreateKeyPath(HKEY_CURRENT_USER, SubkeyPath(key, kCustomKey));
    }
    if (custom == nullptr)
        return;
    BYTE bytes[kCustomBytes];
    for (int i = 0; i < 16; ++i) {
        bytes[4 * i] = static_cast<BYTE>(colours[i]);
        bytes[4 * i + 1] = static_cast<BYTE>(colours[i] >> 8);
        bytes[4 * i + 2] = static_cast<BYTE>(colours[i] >> 16);
        bytes[4 * i + 3] = static_cast<BYTE>(colours[i] >> 24);
    }
    RegSetValueExA(custom, kCustomValue, 0, REG_BINARY, bytes, kCustomBytes);
    RegCloseKey(custom);
}

// ---- Palette orderings ------------------------------------------------------------------------

namespace {

// Fills indices with entry numbers, largest key first, and leaves the palette itself in place.
// Each key is worked out once and kept in a parallel array. With a null array or a count of zero
// or less, nothing is written.
template <class Key> void SortDescending(int* indices, const RGBQUAD* palette, int count, Key key)
{
    if (indices == nullptr || palette == nullptr || count <= 0)
        return;
    std::vector<int> keys(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        indices[i] = i & 0xFF;
        keys[i] = key(palette[i]);
    }
    // Insertion sort: an entry passes an earlier one only when its key is strictly larger.
    for (int i = 1; i < count; ++i) {
        // Index and key move together, so keys[j] stays the key of entry indices[j]. Keys 5, 9, 5
        // give the order 1, 0, 2: equal entries keep their palette order.
        int index = indices[i];
        int value = keys[i];
        int j = i;
        for (; j > 0 && keys[j - 1] < value; --j) {
            indices[j] = indices[j - 1];
            keys[j] = keys[j - 1];
        }
        indices[j] = index;
        keys[j] = value;
    }
}

} // namespace

// Maps hue to 0 to 246 in six sectors of 41, each interpolated by the middle channel: yellow is
// 41, green 82, cyan 123, blue 164, magenta 205 and pure red 246. Greys have no hue and give 0;
// other colours give at least 1, so the two do not mix in a sort.
int PaletteHue(const RGBQUAD& entry)
{
    const int r = entry.rgbRed, g = entry.rgbGreen, b = entry.rgbBlue;
    const int high = std::max({r, g, b});
    const int low = std::min({r, g, b});
    const int d = high - low;
    if (d == 0)
        return 0;
    // Red is tested first, so ties for the highest channel settle here. Magenta (255, 0, 255) has
    // g low and gives 205 + 0 * 41 / 255 = 205; yellow (255, 255, 0) gives 41 + 0 = 41.
    if (r == high)
        return g == low ? 205 + (high - b) * 41 / d : 41 + (g - high) * 41 / d;
    if (g == high)
        return b == low ? 41 + (high - r) * 41 / d : 123 + (b - high) * 41 / d;
    return r == low ? 123 + (high - g) * 41 / d : 205 + (r - high) * 41 / d;
}

void SortPaletteIndicesByLuminance(int* indices, const RGBQUAD* palette, int count)
{
    // The weights add up to 100 and the sum is not divided, so keys run from 0 for black to 25500
    // for white and close shades stay apart.
    SortDescending(indices, palette, count, [](const RGBQUAD& e) {
        return 30 * e.rgbRed + 59 * e.rgbGreen + 11 * e.rgbBlue;
    });
}

void SortPaletteIndices(int* indices, const RGBQUAD* palette, int count)
{
    // Highest hue first: pure red leads and greys come last, in their palette order.
    SortDescending(indices, palette, count, PaletteHue);
}

// ---- Palettes from DIBs ---------------------------------------------------------------------

MemoryHandle LogPaletteFromDIB(MemoryHandle dib)
{
    if (dib == nullptr)
        return nullptr;
    // The dib is locked only for the duration and stays the caller's. The block returned is a new
    // one, which the caller frees.
    const auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(dib, kUnit, __LINE__));
    if (bytes == nullptr)
        return nullptr;
    const unsigned long available = PLK_GlobalSize(dib, kUnit, __LINE__);
    MemoryHandle result = nullptr;
    // The fields read below reach up to byte 35, so a shorter block must be turned away before
    // they are touched.
    if (available >= 40) {
        auto read16 = [&](size_t at) {
            return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8);
        };
        auto read32 = [&](size_t at) { return read16(at) | read16(at + 2) << 16; };
        const uint32_t headerSize = read16(0);
        const uint32_t bitCount = read16(14);
        const uint32_t used = read32(32);
        uint32_t entries = 0;
        // Deeper bitmaps end with zero entries. Otherwise used counts only when it is below the
        // full table: 4 bits with used 10 gives 10 entries, with used 0 or 300 it gives 16.
        if (bitCount <= 8) {
            const uint32_t most = 1u << bitCount;
            entries = used != 0 && used < most ? used : most;
        }
        // Added in 64 bits, so the sum cannot wrap. A 40-byte header with 16 entries needs 40 + 64
        // = 104 bytes in the block.
        const uint64_t tableEnd = uint64_t{headerSize} + uint64_t{entries} * 4;
        if (headerSize >= 40 && tableEnd <= available) {
            result = PLK_GlobalAlloc(0x42, 4 * entries + 8, kUnit, __LINE__);
            auto* out =
                result ? static_cast<BYTE*>(PLK_GlobalLock(result, kUnit, __LINE__)) : nullptr;
            if (out != nullptr) {
                // The LOGPALETTE is written byte by byte: version 0x0300, then the entry count,
                // both low byte first, then four bytes per entry from offset 4.
                out[0] = 0x00;
                out[1] = 0x03;
                out[2] = static_cast<BYTE>(entries);
                out[3] = static_cast<BYTE>(entries >> 8);
                for (uint32_t i = 0; i < entries; ++i) {
                    const BYTE* in = bytes + headerSize + 4 * i;
                    // An RGBQUAD stores blue, green, red, while a PALETTEENTRY wants red, green,
                    // blue and a flags byte, so the outer two swap.
                    out[4 + 4 * i] = in[2];
                    out[5 + 4 * i] = in[1];
                    out[6 + 4 * i] = in[0];
                    out[7 + 4 * i] = 0;
                }
                PLK_GlobalUnlock(result, kUnit, __LINE__);
            } else if (result != nullptr) {
                // A block that cannot be locked would leak if dropped, so it is freed and the
                // result is null.
                PLK_GlobalFree(result, kUnit, __LINE__);
                result = nullptr;
            }
        }
    }
    PLK_GlobalUnlock(dib, kUnit, __LINE__);
    return result;
}

// The intermediate block is freed whatever happens, since CreatePalette copies the entries into
// the GDI object. The caller owns the CPalette and must delete it; null means that one of the
// steps failed.
CPalette* CreatePaletteFromDIB(MemoryHandle dib)
{
    MemoryHandle logical = LogPaletteFromDIB(dib);
    if (logical == nullptr)
        return nullptr;
    CPalette* palette = nullptr;
    if (const auto* description =
            static_cast<const LOGPALETTE*>(PLK_GlobalLock(logical, kUnit, __LINE__))) {
        palette = new CPalette;
        if (!palette->CreatePalette(description)) {
            delete palette;
            palette = nullptr;
        }
        PLK_GlobalUnlock(logical, kUnit, __LINE__);
    }
    PLK_GlobalFree(logical, kUnit, __LINE__);
    return palette;
}
