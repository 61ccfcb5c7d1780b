// The service library's texts and content identification. Identification reads a bounded
// header only and checks every offset against the bytes there.
#include "formats/format_services.h"
#include "formats/disk_file.h"
#include "formats/own_animation_format.h"

#include "formats_resource_ids.h"

#include <afxexcept.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <fstream>

namespace {

// Answers what kind of file something is and supplies the texts for it. CFileIdentifier::Open
// reads the start of a file into its own buffer and records how many bytes arrived;
// IdentifyFileContent works on such a header and a length, and returns a type number or 0. The
// same numbers key the filter texts that FormatTypeText looks up, while LoadText fetches other
// texts from the module's string resources. The only state shared by the free functions is a count
// of service starts, which the start and end calls move up and down.
struct TypeText
{
    int id;
    const char* text;
};

// Types 1..39 are read and written through format modules, 100..109 by the program's own
// format objects; 500 and up are fixed filters ("label|library|extensions").
constexpr TypeText kTypeTexts[] = {
    {1, "BMP bitmap|*.bmp"},
    {3, "Icon|*.ico"},
    {4, "Cursor|*.cur"},
    {5, "X bitmap|*.xbm"},
    {6, "Device-independent bitmap|*.dib;*.rle"},
    {7, "Windows metafile|*.wmf"},
    {8, "PDF document|*.pdf"},
    {9, "WebP image|*.webp"},
    {10, "GIF animation|*.gif"},
    {11, "PCX image|*.pcx"},
    {12, "Targa image|*.tga;*.vst"},
    {14, "Photo CD image|*.pcd"},
    {15, "SGI image|*.sgi;*.rgb"},
    {17, "JPEG image|*.jpg;*.jpeg;*.jpe"},
    {18, "X pixmap|*.xpm"},
    {19, "Portable anymap|*.pnm;*.ppm;*.pgm;*.pbm"},
    {20, "X window dump|*.xwd"},
    {21, "QOI image|*.qoi"},
    {22, "Fax image, Group 3|*.fax;*.g3"},
    {23, "DICOM image|*.dcm"},
    {24, "Interleaved bitmap|*.lbm;*.iff"},
    {25, "Fax image, Group 4|*.fax;*.g4"},
    {26, "Wireless bitmap|*.wbmp"},
    {27, "Radiance image|*.hdr"},
    {28, "PNG image|*.png"},
    {29, "JBIG image|*.jbg;*.jbig"},
    {30, "DirectDraw surface|*.dds"},
    {31, "JPEG 2000 image|*.jp2;*.j2k"},
    {32, "FITS image|*.fits;*.fit"},
    {33, "MIFF image|*.mif;*.miff"},
    {34, "OpenEXR image|*.exr"},
    {35, "Sun raster image|*.ras;*.sun"},
    {36, "TIFF image|*.tiff;*.tif"},
    {37, "Enhanced metafile|*.emf"},
    {38, "Farbfeld image|*.ff"},
    {39, "Portable arbitrary map|*.pam"},
    {100, "AVI video|*.avi"},
    {104, "FLC animation|*.flc"},
    {105, "FLI animation|*.fli"},
    {106, "MNG animation|*.mng"},
    {107, "MPEG-1 video|*.mpg;*.mpeg"},
    {108, "Animated cursor|*.ani"},
    {109, "Kinemo animation|*.kinemo"},
    {500, "HPGL plot|HpglImport.so|*.plt;*.hgl;*.hpgl"},
    {502, "CGM metafile|CgmImport.so|*.cgm"},
    {503, "DXF drawing|DxfImport.so|*.dxf"},
    {504, "Computer graphics page|PageImport.so|*.cgp"},
    {505, "Vector drawing|VectorImport.so|*.vdr"},
    {507, "Clip art|ClipImport.so|*.clp"},
    {508, "Converter route|Converter.so|*.*"},
    {kAllTypesTextId, "All files|*.*"},
};

std::atomic<int> g_starts{0};

// Compares raw bytes, since several signatures contain zeros that would end a string comparison
// early. The offset is checked before the subtraction so that the unsigned difference cannot wrap.
// With 10 bytes read, a 4-byte magic at offset 8 is refused because only 2 bytes remain.
bool Starts(const uint8_t* header, size_t length, size_t offset, const char* magic, size_t size)
{
    return offset <= length && size <= length - offset &&
           std::memcmp(header + offset, magic, size) == 0;
}

// Built from single bytes, so the result depends neither on the machine's byte order nor on
// alignment: bytes 12 AF give 0xAF12.
uint16_t Little16(const uint8_t* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// A Targa header has no magic; its fields only make it likely, which is why the table asks for
// one of its extensions as well.
bool LooksLikeTarga(const uint8_t* header, size_t length)
{
    // 18 bytes is the fixed Targa header, so the reads up to index 16 below are in range.
    if (length < 18)
        return false;
    uint8_t mapType = header[1], imageType = header[2], depth = header[16];
    // Types 1 to 3 are the uncompressed colour-mapped, true-colour and grey images; 9 to 11 are
    // their run-length forms.
    bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                     imageType == 10 || imageType == 11;
    bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    // The words at 12 and 14 are width and height; an image with either at zero is not accepted.
    return mapType <= 1 && knownType && knownDepth && Little16(header + 12) != 0 &&
           Little16(header + 14) != 0;
}

} // namespace

// An unknown id leaves the text empty and returns an error, so a caller's earlier text never
// survives a failed lookup.
VeloqErrorCode FormatTypeText(int id, CString& text)
{
    text.Empty();
    for (const TypeText& entry : kTypeTexts) {
        if (entry.id == id) {
            text = entry.text;
            return VE_SUCCESS;
        }
    }
    return VE_INVALID_PARAMETER;
}

// Returns the number of characters copied, not the full length of the resource. A 9-character text
// with a size of 5 yields 4 characters, a terminator and the result 4. A missing resource gives an
// empty string and 0; a null buffer or a size below 1 gives 0 with nothing written.
int LoadText(int id, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    char text[256];
    int length =
        LoadStringA(KinemoThisModule(), static_cast<UINT>(kFormatTextBase + id), text, sizeof text);
    if (length <= 0)
        return 0;
    int copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, static_cast<size_t>(copied));
    buffer[copied] = '\0';
    return copied;
}

// The other overload ends its buffer with a zero even when the resource is missing, so the
// assignment then simply empties the text.
int LoadText(CString& text, int id)
{
    char buffer[256];
    int length = LoadText(id, buffer, sizeof buffer);
    text = buffer;
    return length;
}

// The first match wins, so the order matters: long signatures mostly come early, while tests on
// two bytes or on plausible field values come near the end. A new format with a weak signature
// belongs after the stronger ones.
int IdentifyFileContent(const uint8_t* header, size_t length)
{
    if (!header)
        return 0;
    if (IsOwnAnimationData(header, length))
        return kOwnAnimationFileType;
    if (Starts(header, length, 0, "\x89PNG\r\n\x1a\n", 8))
        return 28;
    if (Starts(header, length, 0, "\x8aMNG\r\n\x1a\n", 8))
        return 106;
    if (Starts(header, length, 0, "GIF87a", 6) || Starts(header, length, 0, "GIF89a", 6))
        return 10;
    if (Starts(header, length, 0, "\xff\xd8\xff", 3))
        return 17;
    // RIFF is a shared container, and the four characters at offset 8 tell its kinds apart. An
    // unlisted kind returns 0 at once, so the weaker tests further down cannot claim it.
    if (Starts(header, length, 0, "RIFF", 4)) {
        if (Starts(header, length, 8, "WEBP", 4))
            return 9;
        if (Starts(header, length, 8, "AVI ", 4))
            return 100;
        if (Starts(header, length, 8, "ACON", 4))
            return 108;
        return 0;
    }
    if (Starts(header, length, 0, "II*\0", 4) || Starts(header, length, 0, "MM\0*", 4))
        return 36;
    if (Starts(header, length, 0, "BM", 2) && length >= 14)
        return 1;
    if (Starts(header, length, 0, "\xd7\xcd\xc6\x9a", 4))
        return 7;
    // The leading bytes are only a record type of 1, too common to decide alone, hence the second
    // signature at offset 40.
    if (Starts(header, length, 0, "\x01\0\0\0", 4) && Starts(header, length, 40, " EMF", 4))
        return 37;
    if (Starts(header, length, 0, "%PDF-", 5))
        return 8;
    if (Starts(header, length, 0, "\x59\xa6\x6a\x95", 4))
        return 35;
    if (Starts(header, length, 0, "\x01\xda", 2))
        return 15;
    if (Starts(header, length, 0, "/* XPM */", 9))
        return 18;
    if (Starts(header, length, 128, "DICM", 4))
        return 23;
    if (Starts(header, length, 0, "\0\0\0\x0cjP  \r\n\x87\n", 12))
        return 31;
    if (Starts(header, length, 0, "\x76\x2f\x31\x01", 4))
        return 34;
    if (Starts(header, length, 0, "farbfeld", 8))
        return 38;
    if (Starts(header, length, 0, "qoif", 4))
        return 21;
    if (Starts(header, length, 0, "DDS ", 4))
        return 30;
    if (Starts(header, length, 0, "#?RADIANCE", 10) || Starts(header, length, 0, "#?RGBE", 6))
        return 27;
    if (Starts(header, length, 0, "SIMPLE  =", 9))
        return 32;
    // Other FORM containers fall through to the remaining tests, unlike an unlisted RIFF kind.
    if (Starts(header, length, 0, "FORM", 4) &&
        (Starts(header, length, 8, "ILBM", 4) || Starts(header, length, 8, "PBM ", 4)))
        return 24;
    if (Starts(header, length, 0, "\0\0\x01\xba", 4) ||
        Starts(header, length, 0, "\0\0\x01\xb3", 4))
        return 107;
    if (length >= 6 && Little16(header + 4) == 0xAF11)
        return 105;
    if (length >= 6 && Little16(header + 4) == 0xAF12)
        return 104;
    // The whitespace after the digit keeps ordinary text such as "P2P" from matching. P1 to P6
    // give type 19 and P7 gives 39.
    if (length >= 3 && header[0] == 'P' && header[1] >= '1' && header[1] <= '7' &&
        (header[2] == '\n' || header[2] == '\r' || header[2] == ' ' || header[2] == '\t'))
        return header[1] == '7' ? 39 : 19;
    if (length >= 128 && header[0] == 0x0a && header[1] <= 5 && header[2] == 1)
        return 11;
    if (Starts(header, length, 0, "\0\0\x01\0", 4))
        return 3;
    if (Starts(header, length, 0, "\0\0\x02\0", 4))
        return 4;
    if (LooksLikeTarga(header, length))
        return 12;
    return 0;
}

bool CFileIdentifier::Open(const char* name)
{
    m_nLength = 0;
    m_bReadable = false;
    if (!name || !*name)
        return false;
    // Through the disk file, which refuses FIFOs, devices and folders: a FIFO would hold an
    // ordinary open until someone writes to it.
    CDiskFile file;
    try {
        file.Open(name, DiskFileAccess::Read);
        m_nLength = file.Read(m_header, sizeof m_header);
        file.Abort();
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and must be released with Delete.
        e->Delete();
        file.Abort();
        m_nLength = 0;
        return false;
    }
    // A file that opens but holds no bytes still counts as readable, with a length of 0.
    m_bReadable = true;
    return m_bReadable;
}

// The header stays in memory, so nothing is read again; the result only repeats whether the last
// Open succeeded.
bool CFileIdentifier::Rewind()
{
    return m_bReadable;
}

void FormatServicesStart()
{
    ++g_starts;
}

// An end without a matching start leaves the count at 0.
void FormatServicesEnd()
{
    if (g_starts > 0)
        --g_starts;
}

int FormatServicesStarts()
{
    return g_starts;
}
