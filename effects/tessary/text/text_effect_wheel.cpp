// Wheel lays the text out character by character round a circle centred on the frame and turns
// the ring by one revolution over the run. Every character is drawn again at four times the
// size, turned, and reduced with a smoothing filter.
#include <common_ui/grey_dib_section.h>
#include <effect_frame/messages.h>
#include <tessary_ids.h>
#include <tessary_library.h>
#include <text/text_effect_settings.h>
#include <text/text_effect_support.h>
#include <text/text_effects.h>

#include <palisk_guards.h>
#include <vdib/rotate.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tessary {

namespace {

// WheelStep first measures the characters at normal size, because their total length fixes both
// the ring's radius and the share of the circle each one takes. It then draws them in turn on one
// shared grey surface; each is copied, rotated and passed through ShrinkGreyDib to become a
// coverage mask, which PlaceCharacter clips to the frame, weights by the fill's mask and merges
// into the output. WheelPrep loads the settings and builds the division tables, without which a
// step refuses to run. Small owner classes hold the surfaces and fonts, so early returns release
// them.
constexpr const char* kUnit = "text_effect_wheel.cpp";
constexpr double kFullTurn = 6.283185307179586;
constexpr double kDegreesPerRadian = 57.29577951308232;
// Turns a circumference into a diameter; the fit test in WheelStep compares the result with the
// frame's diagonal.
constexpr double kOneOverPi = 0.3183098861837907;
// 2 / (3 pi): the ring's radius per unit of text length.
constexpr double kRadiusPerLength = 0.2122065907891938;
// The surface size, the large font and the reduction all use this one factor and have to agree.
// ShrinkGreyDib accepts 2 to 4, so a larger value would make the step refuse.
constexpr int kScale = 4;
constexpr int kGreyLevels = 256;

// The library's ANSI code page is single-byte (Windows-1252): no byte leads a double-byte
// character.
bool IsLeadByte(unsigned char)
{
    return false;
}

std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> characters;
    for (size_t at = 0; at < text.size();) {
        // IsLeadByte answers false for every byte, so each byte becomes a character of its own.
        // The check on at + 1 would keep a lead byte at the very end from claiming a partner that
        // is not there.
        const size_t length =
            IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

// A grey drawing surface with its section selected, released on every way out.
class GreySurface
{
  public:
    GreySurface(int width, int height)
    {
        // A null m_dc is the sign of failure: callers test dc() before drawing, and the destructor
        // then releases nothing.
        m_dc =
            CreateGreyDibSectionDC(&m_section, &m_previousPalette, &m_greyPalette, width, height);
        if (m_dc != nullptr)
            m_previousBitmap = SelectObject(m_dc, m_section);
    }
    ~GreySurface()
    {
        if (m_dc == nullptr)
            return;
        if (m_previousFont != nullptr)
            SelectObject(m_dc, m_previousFont);
        // The bitmap and palette the context came with go back in before it is deleted, so the
        // section and the grey palette are no longer selected when DeleteObject reaches them. GDI
        // does not delete a bitmap that is still selected into a context.
        SelectObject(m_dc, m_previousBitmap);
        SelectPalette(m_dc, m_previousPalette, FALSE);
        DeleteDC(m_dc);
        DeleteObject(m_section);
        DeleteObject(m_greyPalette);
    }
    GreySurface(const GreySurface&) = delete;
    GreySurface& operator=(const GreySurface&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP section() const { return m_section; }
    void UseFont(HFONT font)
    {
        // Only the font the context started with is remembered. A second call gets back a font
        // that an earlier call selected, and that must not replace the one the destructor
        // restores.
        HGDIOBJ previous = SelectObject(m_dc, font);
        if (m_previousFont == nullptr)
            m_previousFont = previous;
    }

  private:
    HDC m_dc = nullptr;
    HBITMAP m_section = nullptr;
    HPALETTE m_previousPalette = nullptr;
    HPALETTE m_greyPalette = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
    HGDIOBJ m_previousFont = nullptr;
};

// Owns one GDI font. Creation can fail, so get() has to be tested for null before use; copying is
// barred because two owners would delete the same handle.
class Font
{
  public:
    explicit Font(const LOGFONTA& description) : m_font(CreateFontIndirectA(&description)) {}
    ~Font()
    {
        if (m_font != nullptr)
            DeleteObject(m_font);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    HFONT get() const { return m_font; }

  private:
    HFONT m_font;
};

LONG Scaled(LONG value)
{
    // The product is formed in 64 bits and clamped, so an extreme font size cannot overflow. The
    // sign survives, which matters because a negative lfHeight asks for character height rather
    // than cell height: -24 becomes -96, and 0, the default size, stays 0.
    return static_cast<LONG>(std::clamp<int64_t>(int64_t{value} * kScale, INT_MIN, INT_MAX));
}

// The user hears that the text does not fit.
void TellTextDoesNotFit(HWND parent)
{
    ShowMessageById(OwnerOnThisThread(parent), IDS_TEXT_DOES_NOT_FIT, MB_ICONERROR,
                    IDS_EFFECT_CAPTION);
}

// One character's coverage placed on the ring and merged with the fill.
WORD PlaceCharacter(const TextFrames& text, MemoryHandle coverage, double angle, double length)
{
    // The size comes from the coverage itself, not from the character's extent. The view lives
    // only in this block, so it is gone before the handle is passed to SubDib or MergeDib.
    int64_t m = 0, l = 0;
    {
        LockedDib view(coverage, kUnit);
        if (!view.ok())
            return kEffectRefused;
        m = view.view().width();
        l = view.view().height();
    }
    const int64_t w = text.width, h = text.height;
    // The radius is 2 / (3 pi) of the text length, which makes the ring's circumference 4/3 of
    // that length and leaves gaps between characters. For a length of 300, a 640 x 480 frame and a
    // 20 x 20 coverage at angle 0, left is 320 - 10 + 0 = 310 and top is 240 - 10 + 63 = 293.
    const int64_t left =
        w / 2 - m / 2 + static_cast<int64_t>(std::sin(angle) * length * kRadiusPerLength);
    const int64_t top =
        h / 2 - l / 2 + static_cast<int64_t>(std::cos(angle) * length * kRadiusPerLength);
    // A character outside the frame counts as done, not refused, so that the loop in WheelStep
    // goes on to the next one.
    if (left >= w || top >= h || left + m < 0 || top + l < 0)
        return kEffectDone;
    const int64_t x0 = std::max<int64_t>(left, 0), y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min(left + m, w), y1 = std::min(top + l, h);
    const int64_t width = x1 - x0, height = y1 - y0;
    // Also catches a character that merely touches the edge, where the overlap is empty, and drops
    // slivers one pixel wide or high.
    if (width <= 1 || height <= 1)
        return kEffectDone;
    palisk::OwnedBlock clipped(kUnit), fill(kUnit), fillMask(kUnit);
    MemoryHandle visible = coverage;
    // Cut only when the frame's edge crosses the character. With left = -5 and m = 20, x0 is 0 and
    // x1 is 15, so 15 columns are taken starting at column 5 of the coverage.
    if (width != m || height != l) {
        if (SubDib(coverage, clipped.place(), static_cast<LONG>(x0 - left),
                   static_cast<LONG>(y0 - top), static_cast<LONG>(width), static_cast<LONG>(height),
                   static_cast<LONG>(width), static_cast<LONG>(height)) != VE_SUCCESS)
            return kEffectRefused;
        visible = clipped.get();
    }
    const auto x = static_cast<LONG>(x0), y = static_cast<LONG>(y0);
    const auto cw = static_cast<LONG>(width), ch = static_cast<LONG>(height);
    // The fill and its mask are cut from the same frame rectangle as the visible coverage, so
    // equal row and column numbers mean the same frame pixel in all three.
    if (SubDib(text.frames.imageB.handle, fill.place(), x, y, cw, ch, cw, ch) != VE_SUCCESS)
        return kEffectRefused;
    if (text.frames.maskB.present() &&
        SubDib(text.frames.maskB.handle, fillMask.place(), x, y, cw, ch, cw, ch) != VE_SUCCESS)
        return kEffectRefused;
    {
        // The weighting is done in place. When nothing was clipped, visible is the caller's own
        // coverage block, which therefore changes here; WheelStep does not use it again
        // afterwards.
        LockedDib bytes(visible, kUnit);
        LockedDib maskBytes(fillMask.get(), kUnit);
        if (!bytes.ok())
            return kEffectRefused;
        for (int32_t row = 0; row < ch; ++row) {
            BYTE* v = bytes.view().row(row);
            const BYTE* mask = maskBytes.ok() ? maskBytes.view().row(row) : nullptr;
            for (int32_t column = 0; column < cw; ++column) {
                const unsigned factor = mask != nullptr ? mask[column] : 255u;
                // Adding 255 before the shift makes a factor of 255 leave the value exactly as it
                // was: 100 * 255 + 255 = 25755, and 25755 >> 8 = 100. A factor of 0 gives 0, and
                // 128 turns 100 into 50.
                v[column] = static_cast<BYTE>((v[column] * factor + 255) >> 8);
            }
        }
    }
    fillMask.Reset();
    const StepFrames& f = text.frames;
    return MergeDib(f.output.handle, f.masks ? f.outputMask.handle : nullptr, fill.get(), visible,
                    255, 0, x, y, x + cw, y + ch) == VE_SUCCESS
               ? kEffectDone
               : kEffectRefused;
}

} // namespace

// Whole source bytes go through a table, four pixels per half byte, and the remaining count % 8
// pixels are taken bit by bit. For 13 pixels, one byte gives eight and the top five bits of the
// next give the rest. Exactly count bytes are written, and a count of zero or less writes none.
void ExpandMonoRow(BYTE* destination, const BYTE* source, int count)
{
    // Built once, on the first call. Half byte 1010 maps to 255, 0, 255, 0.
    static const auto kNibbles = [] {
        struct Table
        {
            BYTE pixels[16][4];
        } table{};
        for (int nibble = 0; nibble < 16; ++nibble)
            for (int bit = 0; bit < 4; ++bit)
                table.pixels[nibble][bit] = (nibble >> (3 - bit)) & 1 ? 255 : 0;
        return table;
    }();
    if (count <= 0)
        return;
    const int whole = count / 8;
    for (int i = 0; i < whole; ++i) {
        std::memcpy(destination + 8 * i, kNibbles.pixels[source[i] >> 4], 4);
        std::memcpy(destination + 8 * i + 4, kNibbles.pixels[source[i] & 0x0F], 4);
    }
    // When count is a multiple of 8 the loop body never runs, so the byte after the row's last one
    // is not read.
    for (int bit = 0; bit < count % 8; ++bit)
        destination[8 * whole + bit] = (source[whole] >> (7 - bit)) & 1 ? 255 : 0;
}

// Each output pixel is the weighted mean of a factor x factor block of source pixels. The result
// is stored only on success, and the caller then owns the block; on failure it is left untouched.
VeloqErrorCode ShrinkGreyDib(MemoryHandle source, MemoryHandle* result, int factor)
{
    if (factor < 2 || factor > 4 || source == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    LockedDib in(source, kUnit);
    if (!in.ok())
        return VE_INVALID_PARAMETER;
    const FrameView& from = in.view();
    const uint32_t bits = from.layout.bits;
    // Pixel values are used directly as grey levels and the source's colour table is not
    // consulted, so an 8-bit source needs a plain grey ramp for the result to look right.
    if (bits != 8 && bits != 1)
        return VE_INVALID_PARAMETER;
    // Columns and rows left over by the division are dropped: a width of 103 at factor 4 gives 25
    // pixels and ignores the last three columns.
    const int64_t width = from.width() / factor, height = from.height() / factor;
    if (width <= 0 || height <= 0)
        return VE_INVALID_PARAMETER;
    const uint64_t stride = DibStride(static_cast<uint64_t>(width), 8);
    const uint64_t bytes = kDibHeaderBytes + 4 * kGreyLevels + stride * height;
    MemoryHandle block = PLK_GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                         static_cast<unsigned long>(bytes), kUnit, __LINE__);
    if (block == nullptr)
        return VE_OUT_OF_MEMORY;
    auto* out = static_cast<BYTE*>(PLK_GlobalLock(block, kUnit, __LINE__));
    if (out == nullptr) {
        PLK_GlobalFree(block, kUnit, __LINE__);
        return VE_OUT_OF_MEMORY;
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * height);
    header.biClrUsed = kGreyLevels;
    header.biClrImportant = kGreyLevels;
    std::memcpy(out, &header, sizeof header);
    RGBQUAD* ramp = DibColours(out);
    for (int k = 0; k < kGreyLevels; ++k)
        ramp[k] = RGBQUAD{BYTE(k), BYTE(k), BYTE(k), 0};

    // The weights add up to 16 here and to 24 in the table for factor 4, matching the shift by 4
    // and the division by 24 below. A block that is wholly 255 therefore stays 255; changing a
    // weight means changing its divisor too.
    static const int kWeights3[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    static const int kWeights4[4][4] = {{2, 1, 1, 2}, {1, 2, 2, 1}, {1, 2, 2, 1}, {2, 1, 1, 2}};
    // 1-bit rows are expanded into f rows of f x width bytes first.
    const uint64_t workStride = DibStride(static_cast<uint64_t>(width) * factor, 8);
    std::vector<BYTE> work;
    if (bits == 1)
        work.resize(workStride * factor);
    const BYTE* rows[4] = {};
    for (int64_t y = 0; y < height; ++y) {
        for (int r = 0; r < factor; ++r) {
            const BYTE* row = from.row(static_cast<int32_t>(y * factor + r));
            if (bits == 1) {
                ExpandMonoRow(work.data() + r * workStride, row, static_cast<int>(width * factor));
                row = work.data() + r * workStride;
            }
            rows[r] = row;
        }
        BYTE* target = out + kDibHeaderBytes + 4 * kGreyLevels + y * stride;
        for (int64_t x = 0; x < width; ++x) {
            const int64_t c = x * factor;
            int sum = 0;
            for (int r = 0; r < factor; ++r)
                for (int k = 0; k < factor; ++k) {
                    const int v = rows[r][c + k];
                    sum += factor == 2   ? v
                           : factor == 3 ? v * kWeights3[r][k]
                                         : v * kWeights4[r][k];
                }
            // Fractions are cut off. At factor 4, a single white corner pixel gives 510 / 24 = 21.
            target[x] = static_cast<BYTE>(factor == 2   ? sum >> 2
                                          : factor == 3 ? sum >> 4
                                                        : sum / 24);
        }
    }
    PLK_GlobalUnlock(block, kUnit, __LINE__);
    *result = block;
    return VE_SUCCESS;
}

WORD WheelPrep(const TextEffectRecord* record, CWinApp* host)
{
    if (!CheckTextPrep(record, TextStamp::Required))
        return kEffectRefused;
    // The tables come before the settings, so a failure here leaves the settings in use as they
    // were.
    if (InitDivisionTables(0) != VE_SUCCESS)
        return kEffectRefused;
    LoadWheel(host);
    return kEffectDone;
}

WORD WheelStep(const TextEffectRecord* record)
{
    TextFrames text;
    if (!CheckTextStep(record, TextStamp::Required, &text) || DivisionTables.quotients == nullptr)
        return kEffectRefused;
    // The characters are merged over this copy, so it has to come first. It is also what remains
    // when the text is empty or falls outside the frame.
    BaseCopy(text);
    const std::vector<std::string> characters = Characters(RecordText(*record));
    Font font(record->logFont);
    if (font.get() == nullptr)
        return kEffectRefused;
    int64_t total = 0, widest = 0, tallest = 0;
    {
        // Used for measuring alone, so its size has no bearing on the extents.
        GreySurface measure(100, 100);
        if (measure.dc() == nullptr)
            return kEffectRefused;
        measure.UseFont(font.get());
        for (const std::string& character : characters) {
            SIZE extent{};
            GetTextExtentPoint32A(measure.dc(), character.data(),
                                  static_cast<int>(character.size()), &extent);
            total += extent.cx;
            widest = std::max<int64_t>(widest, extent.cx);
            tallest = std::max<int64_t>(tallest, extent.cy);
        }
    }
    const double diagonal = std::sqrt(static_cast<double>(text.width) * text.width +
                                      static_cast<double>(text.height) * text.height);
    // A 640 x 480 frame has a diagonal of 800, so a total of 2513 passes (799.9) and 2514 (800.2)
    // stops the effect with a message.
    if (diagonal < total * kOneOverPi) {
        TellTextDoesNotFit(record->host.hwndParent);
        return kEffectStopped;
    }
    // Empty text ends here as a success, which also keeps the division by total below away from
    // zero.
    if (total <= 0 || widest <= 0 || tallest <= 0)
        return kEffectDone;
    const int64_t surfaceWidth = kScale * widest, surfaceHeight = kScale * tallest;
    if (surfaceWidth > 0xFFFF || surfaceHeight > 0xFFFF)
        return kEffectRefused;
    GreySurface surface(static_cast<int>(surfaceWidth), static_cast<int>(surfaceHeight));
    if (surface.dc() == nullptr)
        return kEffectRefused;
    LOGFONTA large = record->logFont;
    large.lfWidth = Scaled(large.lfWidth);
    large.lfHeight = Scaled(large.lfHeight);
    Font largeFont(large);
    if (largeFont.get() == nullptr)
        return kEffectRefused;
    surface.UseFont(largeFont.get());
    // White on black makes the pixel values themselves the coverage: 255 is full ink, 0 is none.
    SetTextColor(surface.dc(), RGB(255, 255, 255));
    SetBkMode(surface.dc(), TRANSPARENT);

    const double turn = static_cast<double>(record->host.stepIndex) / record->host.stepCount;
    const RECT all{0, 0, static_cast<LONG>(surfaceWidth), static_cast<LONG>(surfaceHeight)};
    int64_t before = 0;
    for (const std::string& character : characters) {
        // The surface is shared, so the previous character has to be wiped before the next is
        // drawn.
        FillRect(surface.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        SIZE extent{};
        const int length = static_cast<int>(character.size());
        GetTextExtentPoint32A(surface.dc(), character.data(), length, &extent);
        TextOutA(surface.dc(), static_cast<int>((surfaceWidth - extent.cx) / 2), 0,
                 character.data(), length);
        // GDI may batch drawing calls; the flush makes sure the text is in the section's memory
        // before its bits are copied.
        GdiFlush();
        const int64_t cw = extent.cx / kScale;
        // Brought back to normal size so it can be set against total. With 50 units before it, a
        // width of 20 and a total of 200, the character's middle lies at 60 / 200 = 0.3 of the
        // ring.
        const double along = (static_cast<double>(before) + cw / 2.0) / static_cast<double>(total);
        // The direction setting changes the sign of turn alone; the order of the characters round
        // the ring stays the same. For along 0.3 and turn 0.25 the angle is -198 degrees clockwise
        // and -18 otherwise, which the steps below bring to 342 and 162.
        const double angle =
            g_wheel.clockwise != 0 ? kFullTurn * (-along - turn) : kFullTurn * (turn - along);
        double degrees = angle * kDegreesPerRadian + 180;
        while (degrees >= 360)
            degrees -= 360;
        while (degrees < 0)
            degrees += 360;

        palisk::OwnedBlock image(kUnit), turned(kUnit), coverage(kUnit);
        if (DibFromDibSection(surface.section(), image.place()) != 0)
            return kEffectRefused;
        // A turn of practically nothing is a plain copy, so both paths leave a block in turned for
        // the reduction.
        const VeloqErrorCode code =
            degrees > 0.01 ? RotateDib(nullptr, image.get(), turned.place(), degrees, 0, 0, 0, 0, 1)
                           : CopyDib(image.get(), turned.place());
        if (code != VE_SUCCESS)
            return kEffectRefused;
        if (ShrinkGreyDib(turned.get(), coverage.place(), kScale) != VE_SUCCESS)
            return kEffectRefused;
        turned.Reset();
        if (PlaceCharacter(text, coverage.get(), angle, static_cast<double>(total)) != kEffectDone)
            return kEffectRefused;
        before += cw;
    }
    return kEffectDone;
}

} // namespace tessary
