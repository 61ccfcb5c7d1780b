// Conversions between the clipboard's formats and the forms other desktop programs exchange.

#include "display/clipboard_formats.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "display/display.h"
#include "gdi/gdi_seam.h"
#include "kernel/utf8.h"
#include "shellapi.h"
#include "winbase.h"
#include "wingdi.h"
#include "winuser.h"

namespace kinemo::display {

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Works as the reverse of kHigh: U+2022 stands at index 21 and gives byte 0x95. Code points 0x80
// to 0x9F aren't passed through as bytes, because those bytes mean other characters in this code
// page; they become '?', like anything else without a place.
char ansi_of(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] && kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Writes a bare LF as CR LF and leaves an existing CR LF alone. The caller keeps lastWasCr between
// calls, starting from false, because the CR arrives one call before its LF.
void put_ansi(std::string& out, char32_t c, bool& lastWasCr)
{
    if (c == '\n' && !lastWasCr)
        out += '\r';
    lastWasCr = c == '\r';
    out += ansi_of(c);
}

// Reads byte by byte, so neither the machine's byte order nor the alignment of the pointer
// matters.
uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each byte of CF_TEXT up to its NUL, with CR LF as LF.
template <class Put> void for_each_ansi_byte(const std::string& text, Put put)
{
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == 0)
            break;
        // Drops a CR when an LF follows directly; a lone CR goes through as it is.
        if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        put(b);
    }
}

} // namespace

std::string ansi_to_utf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for_each_ansi_byte(text, [&](unsigned char b) {
        char32_t c = b;
        // The code page leaves five of these bytes undefined, such as 0x81; they become the
        // replacement character instead of U+0000, which would look like an end of text.
        if (b >= 0x80 && b < 0xA0)
            c = kHigh[b - 0x80] ? kHigh[b - 0x80] : U'\uFFFD';
        kinemo::kernel::append_utf8_code_point(out, static_cast<uint32_t>(c));
    });
    return out;
}

// Latin-1 and the code page agree except in 0x80 to 0x9F, whose characters, the euro sign among
// them, have no Latin-1 byte and become '?'.
std::string ansi_to_latin1(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for_each_ansi_byte(text, [&](unsigned char b) {
        out += (b >= 0x80 && b < 0xA0) ? '?' : static_cast<char>(b);
    });
    return out;
}

std::string utf8_to_ansi(const std::string& text)
{
    std::string out;
    // The extra sixteenth leaves room for CRs added before bare LFs; it is a guess at the size,
    // not a limit.
    out.reserve(text.size() + text.size() / 16);
    bool lastWasCr = false;
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b == 0)
            break;
        // The lead byte tells how many bytes follow; -1 marks a stray continuation byte or an
        // impossible lead. For E2 82 AC, 0xE2 >> 4 is 14, so two follow, and the bits 2, 0x02 and
        // 0x2C join to U+20AC, written as byte 0x80.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        bool good = extra >= 0;
        for (int k = 1; good && k <= extra; ++k) {
            if (i + k >= text.size()) {
                good = false;
                break;
            }
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                good = false;
            else
                c = c << 6 | (next & 0x3F);
        }
        // Over-long forms, surrogates and values past the last code point are malformed.
        static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // good is tested first because extra may be -1, which must not index kLeast. C0 80 decodes
        // to 0, below the least value 0x80 for two bytes, so a NUL can't slip into the text in
        // disguise.
        if (good && (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            good = false;
        // Skips just one byte, so a sound character after a broken lead survives: C3 41 gives
        // "?A".
        if (!good) {
            put_ansi(out, U'?', lastWasCr);
            ++i;
            continue;
        }
        put_ansi(out, c, lastWasCr);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string latin1_to_ansi(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool lastWasCr = false;
    for (char ch : text) {
        auto b = static_cast<unsigned char>(ch);
        if (b == 0)
            break;
        // Latin-1's C1 controls have no place in ANSI text.
        put_ansi(out, b >= 0x80 && b < 0xA0 ? U'?' : char32_t(b), lastWasCr);
    }
    return out;
}

// Measures the header with its colour table and the bits that follow it. The outputs are written
// on success alone. The size may exceed the sum of both, as memory blocks are often rounded up, so
// callers trim to header plus bits.
bool packed_dib_layout(const uint8_t* dib, size_t size, size_t* headerBytes, size_t* bitsBytes)
{
    size_t header = 0;
    int64_t image = 0;
    if (!dib || !gdi::dib_sizes(dib, size, &header, &image))
        return false;
    // The header is compared with the size first, since size - header would otherwise wrap round
    // to a huge number and let the image check pass.
    if (image < 0 || header > size || static_cast<uint64_t>(image) > size - header)
        return false;
    *headerBytes = header;
    *bitsBytes = static_cast<size_t>(image);
    return true;
}

// Puts a 14-byte file header before the DIB and drops bytes past its bits. A 2 by 2 image at 24
// bits has a 40-byte header and two rows of 8 bytes: the file is 70 bytes long and its bits start
// at 54. The reserved fields stay zero from the vector's initialisation.
std::vector<uint8_t> bmp_file_from_dib(const std::vector<uint8_t>& dib)
{
    size_t header = 0, bits = 0;
    if (!packed_dib_layout(dib.data(), dib.size(), &header, &bits))
        return {};
    size_t total = 14 + header + bits;
    // The file header holds its size in 32 bits, so a larger total can't be written.
    if (total > UINT32_MAX)
        return {};
    std::vector<uint8_t> file(total);
    file[0] = 'B';
    file[1] = 'M';
    put_le32(&file[2], static_cast<uint32_t>(total));
    put_le32(&file[10], static_cast<uint32_t>(14 + header));
    std::memcpy(&file[14], dib.data(), header + bits);
    return file;
}

std::vector<uint8_t> dib_from_bmp_file(const uint8_t* file, size_t size)
{
    // 14 bytes of file header plus 12, the smallest bitmap header, must be there before any field
    // is read.
    if (!file || size < 14 + 12 || file[0] != 'B' || file[1] != 'M')
        return {};
    uint32_t offBits = le32(file + 10);
    size_t header = 0, bits = 0;
    // The header and table are read from what follows the file header; the bits from where
    // the file header says, which may leave a gap after the table.
    if (!packed_dib_layout(file + 14, size - 14, &header, &bits)) {
        // A file whose bits start past the table's end is laid out again before the check.
        int64_t image = 0;
        if (!gdi::dib_sizes(file + 14, size - 14, &header, &image))
            return {};
        bits = static_cast<size_t>(std::max<int64_t>(image, 0));
    }
    // The order matters: offBits must be known not to exceed size before it is subtracted.
    // Together the first two tests also show that the header and table lie inside the file, which
    // the first copy relies on.
    if (offBits < 14 + header || offBits > size || bits > size - offBits)
        return {};
    std::vector<uint8_t> dib(header + bits);
    std::memcpy(dib.data(), file + 14, header);
    // A packed DIB has its bits directly after the table, so a gap is closed here: with a 40-byte
    // header and offBits 70, the bits from file position 70 land at position 40.
    std::memcpy(dib.data() + header, file + offBits, bits);
    return dib;
}

namespace {

// Set while the bridge itself opens the process's clipboard: filling it from another program's
// is not published back, and reading it to publish does not import first.
thread_local bool t_bridging = false;

// Copies the whole block, whose size may be rounded up beyond the data, so callers must find the
// real end themselves. An empty block or one that can't be locked gives an empty vector.
std::vector<uint8_t> global_bytes(HANDLE handle)
{
    std::vector<uint8_t> bytes;
    SIZE_T size = GlobalSize(handle);
    const void* p = size ? GlobalLock(handle) : nullptr;
    if (!p)
        return bytes;
    bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + size);
    GlobalUnlock(handle);
    return bytes;
}

// Makes a movable block, as the clipboard expects, with the given number of zero bytes after the
// data. The caller owns the result; a block that can't be locked is freed here and null returned.
HANDLE global_of(const void* data, size_t size, size_t zeros)
{
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, size + zeros);
    void* p = handle ? GlobalLock(handle) : nullptr;
    if (!p) {
        if (handle)
            GlobalFree(handle);
        return nullptr;
    }
    std::memcpy(p, data, size);
    std::memset(static_cast<uint8_t*>(p) + size, 0, zeros);
    GlobalUnlock(handle);
    return handle;
}

// A 24-bit packed DIB of a device bitmap, for programs that put only CF_BITMAP.
std::vector<uint8_t> dib_of_bitmap(HBITMAP bitmap)
{
    BITMAP b{};
    // The bounds keep zero and negative sizes out of the unsigned arithmetic below and limit the
    // memory that is asked for.
    if (!GetObjectA(bitmap, sizeof b, &b) || b.bmWidth <= 0 || b.bmHeight <= 0 ||
        b.bmWidth > 32768 || b.bmHeight > 32768)
        return {};
    // DIB rows are padded to a multiple of four bytes: a width of 5 needs 15, and (15 + 3) with
    // the low two bits cleared gives 16.
    size_t stride = (static_cast<size_t>(b.bmWidth) * 3 + 3) & ~size_t(3);
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + stride * b.bmHeight);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = b.bmWidth;
    // A positive height means that the rows are stored from the bottom up.
    header->biHeight = b.bmHeight;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    HDC dc = GetDC(nullptr);
    int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(b.bmHeight),
                         dib.data() + sizeof(BITMAPINFOHEADER),
                         reinterpret_cast<BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // Fewer rows than asked for would leave part of the image black, so the result is given up.
    if (rows != b.bmHeight)
        return {};
    return dib;
}

// The names of a drop block, each checked against the block's size.
std::vector<std::string> names_of_drop(HANDLE drop)
{
    std::vector<std::string> names;
    // The index 0xFFFFFFFF asks for the number of names; a null buffer asks for a name's length
    // without its NUL, hence the length + 1 below.
    const UINT count = DragQueryFileA(static_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileA(static_cast<HDROP>(drop), i, nullptr, 0);
        if (length == 0 || length > 65535)
            continue;
        std::string name(length + 1, '\0');
        if (DragQueryFileA(static_cast<HDROP>(drop), i, name.data(), length + 1) != length)
            continue;
        name.resize(length);
        // Keeps absolute paths alone; a relative name would mean something else in a program with
        // another current folder.
        if (name[0] == '/')
            names.push_back(std::move(name));
    }
    return names;
}

// The process's clipboard opened by the bridge itself: no import first, no publish after.
class BridgeOpening
{
  public:
    // The flag is set before the clipboard is opened, so an import_clipboard reached from the
    // opening returns at its first test. The former value is kept so that a nested opening doesn't
    // clear the flag for the outer one.
    BridgeOpening() : m_outer(t_bridging)
    {
        t_bridging = true;
        m_open = OpenClipboard(nullptr);
    }
    // Closes before restoring the flag, so a publish_clipboard reached from the closing still sees
    // it set. A failed opening is not closed, since the clipboard may then be another's.
    ~BridgeOpening()
    {
        if (m_open)
            CloseClipboard();
        t_bridging = m_outer;
    }
    bool open() const { return m_open; }

  private:
    bool m_outer;
    bool m_open = false;
};

} // namespace

// Tells the desktop which forms the process's clipboard can supply. Returns false during the
// bridge's own openings, without a shared clipboard or when the clipboard can't be opened.
bool publish_clipboard()
{
    // Without a desktop clipboard nothing is read, so delayed formats stay unrendered. Only
    // the forms are offered; each is rendered when another program asks for it.
    if (t_bridging || !current().shares_clipboard())
        return false;
    ClipboardOffer offer;
    {
        BridgeOpening opening;
        if (!opening.open())
            return false;
        // Zero starts the enumeration and also ends it. CF_BITMAP counts as a DIB because
        // render_clipboard can convert it.
        for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
            offer.text = offer.text || format == CF_TEXT;
            offer.dib = offer.dib || format == CF_DIB || format == CF_BITMAP;
            offer.files = offer.files || format == CF_HDROP;
        }
        // Records the thread of the owner window; a clipboard with no owner window falls back to
        // the calling thread.
        HWND owner = GetClipboardOwner();
        offer.thread = owner ? GetWindowThreadProcessId(owner, nullptr) : GetCurrentThreadId();
    }
    // The inner block has ended, so the clipboard is closed again by the time the offer is made.
    return current().offer_clipboard(offer);
}

// Fetches one form of the process's clipboard, the counterpart to publish_clipboard's bare offer.
// GetClipboardData may have the owner produce a delayed format at this point. The result is true
// when the asked form was found and could be read; out is cleared first, so nothing old remains on
// failure.
bool render_clipboard(ClipboardKind kind, ClipboardContents* out)
{
    *out = ClipboardContents{};
    BridgeOpening opening;
    if (!opening.open())
        return false;
    switch (kind) {
    case ClipboardKind::text:
        if (HANDLE text = GetClipboardData(CF_TEXT)) {
            std::vector<uint8_t> bytes = global_bytes(text);
            size_t length = 0;
            // The text ends at its first NUL, or at the end of the block if it has none. An empty
            // text still counts as text.
            while (length < bytes.size() && bytes[length])
                ++length;
            out->text.assign(reinterpret_cast<const char*>(bytes.data()), length);
            out->hasText = true;
        }
        break;
    case ClipboardKind::dib:
        // CF_DIB is taken as it is when present; the bitmap is converted only when there is no
        // CF_DIB, not when the CF_DIB proves malformed.
        if (IsClipboardFormatAvailable(CF_DIB)) {
            if (HANDLE dib = GetClipboardData(CF_DIB)) {
                std::vector<uint8_t> bytes = global_bytes(dib);
                size_t header = 0, bits = 0;
                if (packed_dib_layout(bytes.data(), bytes.size(), &header, &bits)) {
                    // Trims the rounding of the memory block, so the receiver gets the header,
                    // table and bits alone.
                    bytes.resize(header + bits);
                    out->dib = std::move(bytes);
                    out->hasDib = true;
                }
            }
        } else if (HANDLE bitmap = GetClipboardData(CF_BITMAP)) {
            out->dib = dib_of_bitmap(static_cast<HBITMAP>(bitmap));
            out->hasDib = !out->dib.empty();
        }
        break;
    case ClipboardKind::files:
        if (HANDLE drop = GetClipboardData(CF_HDROP)) {
            out->files = names_of_drop(drop);
            out->hasFiles = !out->files.empty();
        }
        break;
    }
    return out->hasText || out->hasDib || out->hasFiles;
}

namespace {

// The owner generation whose offer the process's clipboard holds now.
std::atomic<uint64_t> g_importedGeneration{0};

} // namespace

// Takes over another program's offer as empty formats and returns whether it has any form known
// here. fetch_foreign_clipboard later supplies the data.
bool import_clipboard()
{
    if (t_bridging || !current().shares_clipboard())
        return false;
    ClipboardOffer offer;
    uint64_t generation = 0;
    if (!current().foreign_offer(&offer, &generation))
        return false;
    // Emptying the clipboard again for the same generation would throw away data already fetched
    // from it, so a repeat just reports what the offer holds.
    if (generation == g_importedGeneration.load())
        return offer.text || offer.dib || offer.files; // taken in already
    // The forms are set as formats with no data yet: GetClipboardData fetches each when asked.
    BridgeOpening opening;
    if (!opening.open())
        return false;
    // Old formats must go first, or they would stand beside the new offer as if they came from the
    // same copy.
    EmptyClipboard();
    if (offer.text)
        SetClipboardData(CF_TEXT, nullptr);
    if (offer.dib)
        SetClipboardData(CF_DIB, nullptr);
    if (offer.files)
        SetClipboardData(CF_HDROP, nullptr);
    // Set after the formats are in place, so an import that couldn't open the clipboard is tried
    // again at the next call.
    g_importedGeneration = generation;
    return offer.text || offer.dib || offer.files;
}

// Turns one form of the foreign clipboard into a new memory block. Null stands for a format
// outside the three, data that can't be had, or a block that can't be made.
HANDLE fetch_foreign_clipboard(unsigned int format)
{
    ClipboardKind kind;
    if (format == CF_TEXT)
        kind = ClipboardKind::text;
    else if (format == CF_DIB)
        kind = ClipboardKind::dib;
    else if (format == CF_HDROP)
        kind = ClipboardKind::files;
    else
        return nullptr;
    ClipboardContents contents;
    if (!current().foreign_data(kind, &contents))
        return nullptr;
    switch (kind) {
    case ClipboardKind::text:
        // The one extra zero byte is the NUL that CF_TEXT needs; a DIB carries its own sizes and
        // gets none.
        return contents.hasText ? global_of(contents.text.data(), contents.text.size(), 1)
                                : nullptr;
    case ClipboardKind::dib:
        return contents.hasDib ? global_of(contents.dib.data(), contents.dib.size(), 0) : nullptr;
    case ClipboardKind::files: {
        if (!contents.hasFiles)
            return nullptr;
        // These pointers reach into contents.files, which must stay unchanged until the drop block
        // has been built.
        std::vector<const char*> names;
        for (const std::string& name : contents.files)
            names.push_back(name.c_str());
        return KinemoMakeDropFiles(names.data(), static_cast<UINT>(names.size()), POINT{0, 0},
                                   FALSE);
    }
    }
    return nullptr;
}

} // namespace kinemo::display
