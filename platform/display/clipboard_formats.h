#pragma once
// The clipboard's exchange forms with other programs of the desktop: CF_TEXT (ANSI bytes, CR LF
// lines) against UTF-8 text with LF lines, and a packed DIB against a BMP file. Readers check
// every size and offset against the bytes given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kinemo::display {

// The forms the clipboard exchanges with other programs: CF_TEXT as text, CF_DIB (or
// CF_BITMAP) as image/bmp, CF_HDROP as text/uri-list.
enum class ClipboardKind
{
    text,
    dib,
    files,
};

// Which forms one side offers. For the process, thread is the one that renders them on
// request: the clipboard owner's, or the one that closed the clipboard.
struct ClipboardOffer
{
    bool text = false;
    bool dib = false;
    bool files = false;
    uint32_t thread = 0;
    bool has(ClipboardKind kind) const
    {
        return kind == ClipboardKind::text ? text : kind == ClipboardKind::dib ? dib : files;
    }
};

// The data of one or more forms, rendered for, or taken from, other programs.
struct ClipboardContents
{
    bool hasText = false;
    std::string text; // CF_TEXT bytes without the closing NUL
    bool hasDib = false;
    std::vector<uint8_t> dib; // a packed DIB: header, masks, colour table, bits
    bool hasFiles = false;
    std::vector<std::string> files; // absolute local names
};

// CF_TEXT (Windows-1252) to UTF-8; CR LF becomes LF. Stops at a NUL.
std::string ansi_to_utf8(const std::string& text);
// UTF-8 to CF_TEXT: LF becomes CR LF, characters outside Windows-1252 become '?', malformed
// sequences too. Stops at a NUL.
std::string utf8_to_ansi(const std::string& text);
// Latin-1 (the STRING target) to CF_TEXT: LF becomes CR LF.
std::string latin1_to_ansi(const std::string& text);
// CF_TEXT to Latin-1: CR LF becomes LF, the code page's characters of 0x80..0x9F become '?'.
// Stops at a NUL.
std::string ansi_to_latin1(const std::string& text);

// The length of a packed DIB's header, masks and colour table, and of its bits; false when
// the header is not one this layer can read or the bytes are too few.
bool packed_dib_layout(const uint8_t* dib, size_t size, size_t* headerBytes, size_t* bitsBytes);
// A BMP file of a packed DIB; empty when the DIB is malformed.
std::vector<uint8_t> bmp_file_from_dib(const std::vector<uint8_t>& dib);
// The packed DIB inside a BMP file; empty when the file is malformed.
std::vector<uint8_t> dib_from_bmp_file(const uint8_t* file, size_t size);

} // namespace kinemo::display
