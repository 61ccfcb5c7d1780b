#pragma once
// What the colour controls remember per user: the recent colours and greys of a swatch, the
// sixteen custom colours, the two orderings of palette entries and palettes made from DIBs.

#include <palisk.h>
#include <windows.h>

#include <afxtempl.h>
#include <afxwin.h>

// The recent colours of a swatch, most recent first.
class ColorHistoryList
{
  public:
    ColorHistoryList();
    ColorHistoryList(const ColorHistoryList& other);
    ColorHistoryList& operator=(const ColorHistoryList& other);

    int GetCount() const;
    // The entry at index; walking forward from the last index read costs one step.
    COLORREF GetAt(int index) const;
    bool Contains(COLORREF colour) const;
    void AddHead(COLORREF colour);
    void AddTail(COLORREF colour);
    void RemoveAt(int index);
    void RemoveTail();
    void RemoveAll();
    int GetCapacity() const { return m_capacity; }

    // "count " then "[colour]" per entry: "0 ", "2 [16777215][255]".
    CString ToText() const;
    // Replaces the list with the one the text holds; an empty text leaves it as it is. Read as
    // far as it goes, at most the capacity.
    void FromText(const char* text);

  private:
    void Changed();

    char m_close = ']';
    char m_open = '[';
    CList<COLORREF, COLORREF> m_colours{10};
    mutable int m_cachedIndex = -1;
    mutable POSITION m_cachedPosition = nullptr;
    int m_capacity = 10;
};

enum class ColorHistoryKind
{
    Colours, // "MRUColors"
    Greys,   // "MRUGreyscales"
};

// Opens path under root one component at a time (backslashes between them) with access; the
// root itself for an empty path; null, with nothing left open, when a component is missing.
HKEY OpenRegistryKey(HKEY root, REGSAM access, const char* path);

// The stores of a swatch with registry key key: HKEY_CURRENT_USER\<key>\ColorBox, or the
// application profile's "ColorBox" section when key is empty. Failures leave things as they are.
void LoadColorHistory(const char* key, ColorHistoryKind kind, ColorHistoryList* list);
void SaveColorHistory(const char* key, ColorHistoryKind kind, const ColorHistoryList& list);

// The sixteen custom colours under HKEY_CURRENT_USER\<key>\CustomColors, or under the
// application's registry key when key is empty. Loading changes colours only when exactly 64
// bytes of REG_BINARY are stored.
void LoadCustomColors(const char* key, COLORREF colours[16]);
void SaveCustomColors(const char* key, const COLORREF colours[16]);

// indices becomes 0 .. count - 1 ordered by descending luminance (30 r + 59 g + 11 b) or hue
// (0 .. 246); entries of equal keys keep their palette order.
void SortPaletteIndicesByLuminance(int* indices, const RGBQUAD* palette, int count);
void SortPaletteIndices(int* indices, const RGBQUAD* palette, int count);
inline void SortPaletteByLuminance(int* indices, const RGBQUAD* palette, int count)
{
    SortPaletteIndicesByLuminance(indices, palette, count);
}
// The hue key of SortPaletteIndices.
int PaletteHue(const RGBQUAD& entry);

// A LOGPALETTE in a new block made from the colour table of a packed DIB; null when the DIB
// cannot be read (a header below 40 bytes, a table past the block) or memory is short.
MemoryHandle LogPaletteFromDIB(MemoryHandle dib);
// The same as a palette object owned by the caller; null on failure.
CPalette* CreatePaletteFromDIB(MemoryHandle dib);
