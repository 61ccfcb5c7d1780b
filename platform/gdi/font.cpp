// Fonts through fontconfig and FreeType: the face-substitution table, LOGFONT resolution,
// metrics from the font file's tables, and the font functions of the interface.

#include "gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

#include "gdi/gdi_private.h"
#include "gdi/metafile.h"

namespace kinemo::gdi {

namespace {

// ---- The face-substitution table ------------------------------------------------------------

// Classic face names and what stands in for them, first installed candidate wins. The
// Liberation faces share the metrics of the faces they replace; DejaVu is the fallback that
// is always installed.
struct Substitute
{
    const char* face;
    std::vector<const char*> families;
    bool symbol; // text in the Symbol encoding, mapped to Unicode
};

// The table is built on the first call and lives until the process ends, so the pointers that
// find_substitute hands out stay valid.
const std::vector<Substitute>& substitutes()
{
    static const std::vector<Substitute> table{
        {"MS Shell Dlg", {"Liberation Sans", "DejaVu Sans"}, false},
        {"MS Shell Dlg 2", {"Liberation Sans", "DejaVu Sans"}, false},
        {"MS Sans Serif", {"Liberation Sans", "DejaVu Sans"}, false},
        {"Microsoft Sans Serif", {"Liberation Sans", "DejaVu Sans"}, false},
        {"System", {"Liberation Sans", "DejaVu Sans"}, false},
        {"Arial", {"Liberation Sans", "DejaVu Sans"}, false},
        {"Helvetica", {"Liberation Sans", "DejaVu Sans"}, false},
        {"Tahoma", {"Liberation Sans", "DejaVu Sans"}, false},
        {"Verdana", {"DejaVu Sans"}, false},
        {"Times New Roman", {"Liberation Serif", "DejaVu Serif"}, false},
        {"Times", {"Liberation Serif", "DejaVu Serif"}, false},
        {"MS Serif", {"Liberation Serif", "DejaVu Serif"}, false},
        {"Courier New", {"Liberation Mono", "DejaVu Sans Mono"}, false},
        {"Courier", {"Liberation Mono", "DejaVu Sans Mono"}, false},
        {"Fixedsys", {"Liberation Mono", "DejaVu Sans Mono"}, false},
        {"Terminal", {"Liberation Mono", "DejaVu Sans Mono"}, false},
        {"Symbol", {"DejaVu Sans"}, true},
    };
    return table;
}

// A face name that is not installed falls back by its pitch and family.
std::vector<const char*> generic_families(BYTE pitchAndFamily)
{
    // The low two bits carry the pitch and the high four the family. Fixed pitch is tested first,
    // so 0x11, a fixed-pitch roman request, still gets a monospaced family.
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN)
        return {"Liberation Mono", "DejaVu Sans Mono"};
    if ((pitchAndFamily & 0xF0) == FF_ROMAN)
        return {"Liberation Serif", "DejaVu Serif"};
    // Swiss, script, decorative and unspecified families all end here, so a LOGFONT of zeros
    // resolves to a sans-serif face.
    return {"Liberation Sans", "DejaVu Sans"};
}

// Compares whole names without regard to case: "arial" is found, "Arial Black" is not. Null means
// the name has no entry, and resolve then looks for the name itself.
const Substitute* find_substitute(const std::string& face)
{
    for (const Substitute& s : substitutes())
        if (strcasecmp(s.face, face.c_str()) == 0)
            return &s;
    return nullptr;
}

// The Symbol encoding's letters are Greek.
uint32_t symbol_to_unicode(uint32_t c)
{
    // Indexed by the letter's distance from 'A'. The Greek order differs from the Latin one: 'C'
    // at index 2 is chi, 0x3A7, and 'G' at index 6 is gamma, 0x393.
    static const char16_t upper[26] = {
        0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C,
        0x39D, 0x39F, 0x3A0, 0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    static const char16_t lower[26] = {
        0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0x3D5, 0x3BA, 0x3BB, 0x3BC,
        0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6};
    if (c >= 'A' && c <= 'Z')
        return upper[c - 'A'];
    if (c >= 'a' && c <= 'z')
        return lower[c - 'a'];
    // Digits, punctuation and codes beyond the letters pass through unchanged.
    return c;
}

// ---- The engine -----------------------------------------------------------------------------

struct Engine;
// Declared ahead because the exit handler inside engine() needs it before its definition.
Engine* engine_instance();

struct Engine
{
    // Guards both maps, the library and the open faces, whose glyph slot is overwritten by each
    // glyph load. It is recursive so that a thread already holding it can call another function
    // that locks it.
    std::recursive_mutex mutex;
    // Null when FreeType failed to start. open_face then yields null for every file, and no font
    // can be made.
    FT_Library library = nullptr;
    // False when fontconfig failed to start and again once the exit handler has run. The functions
    // that query fontconfig test it first.
    bool fontconfig = false;
    // A null value records a file that could not be used. Stored faces stay open, because
    // FreeTypeFont objects keep plain pointers to them.
    std::map<std::string, FT_Face> faces; // "file#index"
    // Holds null for requests that resolved to nothing, so a failed lookup is not repeated while
    // its entry remains. font_for empties the map when it grows past its limit.
    std::map<std::string, std::shared_ptr<FontInstance>> instances;

    Engine()
    {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
        fontconfig = FcInit() == FcTrue;
    }
};

// The local static is initialised once even when threads race to the first call. The object is not
// deleted, so a font used by another static's destructor still finds its lock and its faces.
Engine& engine()
{
    static Engine* e = [] {
        auto* engine = new Engine; // fonts outlive every static user
        // fontconfig keeps its configuration until told to let go; our own calls hold the
        // engine's lock, so none runs while it does.
        std::atexit([] {
            std::lock_guard lock(engine_instance()->mutex);
            if (engine_instance()->fontconfig)
                FcFini();
            // With the flag cleared, a lookup made later during exit gives an empty answer instead
            // of calling into a library that has let its configuration go.
            engine_instance()->fontconfig = false;
        });
        return engine;
    }();
    return *e;
}

Engine* engine_instance()
{
    return &engine();
}

// Returns the face for a file and its index within that file, opening it on first use. The caller
// must hold the engine lock. The result belongs to the engine and may be null.
FT_Face open_face(Engine& e, const std::string& file, int index)
{
    std::string key = file + "#" + std::to_string(index);
    auto it = e.faces.find(key);
    if (it != e.faces.end())
        return it->second;
    FT_Face face = nullptr;
    if (!e.library || FT_New_Face(e.library, file.c_str(), index, &face) != 0)
        face = nullptr;
    // Metrics, widths and outlines are all worked out from font units, which a face holding
    // nothing but bitmaps cannot supply.
    if (face && !FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        face = nullptr;
    }
    // The result is not examined, so a face without a Unicode map is kept too.
    if (face)
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    // Null is stored as well, so a file that cannot be opened is tried once.
    e.faces[key] = face;
    return face;
}

// What match_family found. The weight and slant are those of the font file, not those requested;
// FreeTypeFont compares the two to decide whether to thicken or slant the glyphs itself.
struct Match
{
    std::string file;
    int index = 0;
    // The name as it was asked for, not the spelling in the font file.
    std::string family;
    int weight = 400; // OpenType scale
    bool italic = false;
};

// Asks fontconfig for the best scalable font of one family and fills out on success. On failure
// out is left untouched, so resolve can pass the same object to the next candidate.
bool match_family(Engine& e, const char* family, int weight, bool italic, Match& out)
{
    if (!e.fontconfig)
        return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // fontconfig has its own weight scale, on which OpenType 400 is 80 and 700 is 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // fontconfig expects both substitution steps, in this order, before a match. The null argument
    // selects the current configuration.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found)
        return false;
    // Both strings will point into the found pattern, so they must be copied into out before that
    // pattern is destroyed.
    FcChar8* file = nullptr;
    FcChar8* foundFamily = nullptr;
    int index = 0, foundWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch &&
              FcPatternGetString(found, FC_FAMILY, 0, &foundFamily) == FcResultMatch;
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &foundWeight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    // fontconfig answers some font for any name; only the family asked for counts.
    if (ok) {
        // A font can list several family names, for instance one per language, so the list is
        // walked until a name matches or the entries run out.
        ok = false;
        for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &foundFamily) == FcResultMatch; ++i)
            if (strcasecmp(reinterpret_cast<const char*>(foundFamily), family) == 0) {
                ok = true;
                break;
            }
    }
    if (ok) {
        out.file = reinterpret_cast<const char*>(file);
        out.index = index;
        out.family = family;
        // Back to the OpenType scale, so that FreeTypeFont can compare it with lfWeight: 200
        // becomes 700.
        out.weight = static_cast<int>(FcWeightToOpenType(foundWeight));
        out.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(found);
    return ok;
}

// Tries the candidate families in order and stops at the first one installed. A name in the
// substitution table is replaced by its families and is not itself looked up; any other name is
// tried first. The generic families for the pitch come last in both cases. False means not even
// those are installed.
bool resolve(Engine& e, const LOGFONTA& lf, Match& out, bool& symbol)
{
    // A name may fill the whole array without a terminator, so the length is bounded.
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    // Zero means no preference and becomes 400. Other values are forced into 1 to 1000 before they
    // reach the weight conversion.
    int weight = lf.lfWeight == 0 ? 400 : std::clamp<int>(lf.lfWeight, 1, 1000);
    bool italic = lf.lfItalic != 0;
    symbol = false;
    std::vector<const char*> candidates;
    if (const Substitute* s = find_substitute(face)) {
        candidates = s->families;
        symbol = s->symbol;
    } else if (!face.empty()) {
        // The pointer refers to the local string face, which outlives the loop below.
        candidates.push_back(face.c_str());
    }
    // For a classic name these may repeat its own families. "Arial" lists Liberation Sans twice
    // when that is missing, which costs one more failed lookup.
    for (const char* generic : generic_families(lf.lfPitchAndFamily))
        candidates.push_back(generic);
    for (const char* family : candidates)
        if (match_family(e, family, weight, italic, out))
            return true;
    return false;
}

// Integer division in C++ drops the fraction towards zero, which would round negative coordinates
// differently from positive ones. This rounds down: -7 / 2 gives -3 with a remainder, the signs
// differ, and the result is -4. b must not be zero.
int64_t floor_div(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// One face at one pixel size with its synthetic styling. The FT_Face is shared between instances
// of different sizes, so the methods that load scaled glyphs set the size again on each call and
// hold the engine lock while they use the glyph slot. The metrics are worked out once, in the
// constructor.
class FreeTypeFont : public FontInstance
{
  public:
    // Settles the em size in pixels first, then the synthetic styles, then the metrics, since each
    // step uses the one before it. It takes no lock itself; font_for holds the engine lock around
    // it.
    FreeTypeFont(FT_Face face, const LOGFONTA& lf, const Match& match, bool symbol,
                 int deviceHeight, int deviceWidth)
        : face_(face), logfont_(lf), family_(match.family), symbol_(symbol)
    {
        style_ = face->style_name ? face->style_name : "Regular";
        // The em size is a divisor in every conversion, so a zero must not get through.
        upem_ = face->units_per_EM ? face->units_per_EM : 2048;
        const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        // FreeType gives the descender as a negative number, while the Windows descent is
        // positive, hence the change of sign in the fallback.
        winAscent_ = os2 ? os2->usWinAscent : face->ascender;
        winDescent_ = os2 ? os2->usWinDescent : -face->descender;
        // The cell height is a divisor below, so an OS/2 table whose sum is zero or negative gives
        // way to the face's own values.
        if (winAscent_ + winDescent_ <= 0) {
            winAscent_ = face->ascender;
            winDescent_ = -face->descender;
        }
        // Negative heights ask for the em height, positive ones for the cell height.
        int64_t cell = winAscent_ + winDescent_;
        // Height -13 gives 13 pixels per em directly. Height 16 with 2048 units per em and a cell
        // of 2288 units gives 16 * 2048 / 2288 = 14.3, rounded to 14. Height 0 counts as a cell of
        // 16 pixels.
        if (deviceHeight < 0)
            ppem_ = -deviceHeight;
        else if (deviceHeight > 0)
            ppem_ = static_cast<int>(floor_div(2 * int64_t(deviceHeight) * upem_ + cell, 2 * cell));
        else
            ppem_ = static_cast<int>(floor_div(2 * int64_t(16) * upem_ + cell, 2 * cell));
        ppem_ = std::clamp(ppem_, 1, 16384);

        int requestedWeight = lf.lfWeight == 0 ? 400 : lf.lfWeight;
        // Weight 700 requested and 400 found thickens the glyphs. A request of 500 does not, and
        // neither does a font that is already 600 or heavier.
        emboldened_ = requestedWeight >= 600 && match.weight < 600;
        slanted_ = lf.lfItalic && !match.italic;

        TEXTMETRICA& tm = tm_;
        // Ascent and descent are rounded separately and then added, so the height equals their
        // sum. At 14 pixels per em, 1854 and 434 units of 2048 become 13 and 3, a height of 16 and
        // an internal leading of 2.
        tm.tmAscent = scale(winAscent_);
        tm.tmDescent = scale(winDescent_);
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmInternalLeading = tm.tmHeight - ppem_;
        int64_t lineGap = hhea ? hhea->Line_Gap : 0;
        int64_t hheaSpan = hhea ? int64_t(hhea->Ascender) - hhea->Descender : cell;
        // Where the cell is taller than the hhea span, the excess already serves as line spacing
        // and comes off the line gap. A gap of 300 with a cell 100 units taller leaves 200 units;
        // a negative remainder counts as zero.
        tm.tmExternalLeading = std::max<LONG>(0, scale(lineGap - (cell - hheaSpan)));
        int64_t average = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : 0;
        // Without a usable average in the OS/2 table, the unscaled advance of 'x' stands in. If
        // that is missing too, the average stays 0 and no width scaling takes place.
        if (average == 0) {
            FT_Fixed units = 0;
            FT_UInt x = FT_Get_Char_Index(face, 'x');
            if (x && FT_Get_Advance(face, x, FT_LOAD_NO_SCALE, &units) == 0)
                average = units;
        }
        // The factor that brings the average width to the requested one. An average of 904 units
        // at 16 pixels per em is about 7.06 pixels, so a request of 14 gives about 1.98. It must
        // be set before the calls to scale_x below, which apply it.
        if (deviceWidth != 0 && average > 0) {
            widthScale_ = std::abs(deviceWidth) / (double(average) * ppem_ / upem_);
            scaledWidths_ = true;
        }
        tm.tmAveCharWidth = scale_x(average);
        tm.tmMaxCharWidth =
            scale_x(hhea ? hhea->advance_Width_Max : average) + (emboldened_ ? 1 : 0);
        // A thickened font reports the weight asked for, any other the weight in its OS/2 table.
        // Without that table the requested weight is reported, or 400 when none was given.
        tm.tmWeight = emboldened_ ? requestedWeight : (os2 ? os2->usWeightClass : 400);
        if (!emboldened_ && lf.lfWeight != 0 && !os2)
            tm.tmWeight = lf.lfWeight;
        tm.tmOverhang = 0;
        tm.tmDigitizedAspectX = 96;
        tm.tmDigitizedAspectY = 96;
        tm.tmFirstChar = 0x1E;
        tm.tmLastChar = 0xFF;
        tm.tmDefaultChar = 0x1F;
        tm.tmBreakChar = 0x20;
        tm.tmItalic = lf.lfItalic ? 255 : 0;
        tm.tmUnderlined = lf.lfUnderline ? 255 : 0;
        tm.tmStruckOut = lf.lfStrikeOut ? 255 : 0;
        bool fixed = FT_IS_FIXED_WIDTH(face);
        BYTE family = lf.lfPitchAndFamily & 0xF0;
        // With no family requested, the face decides: fixed width reports modern, PANOSE serif
        // styles 2 to 10 report roman, and the rest swiss.
        if (family == FF_DONTCARE) {
            bool serif = os2 && os2->panose[1] >= 2 && os2->panose[1] <= 10;
            family = fixed ? FF_MODERN : serif ? FF_ROMAN : FF_SWISS;
        }
        // TMPF_FIXED_PITCH set means a variable pitch, as on the platform.
        tm.tmPitchAndFamily = static_cast<BYTE>(family | (fixed ? 0 : TMPF_FIXED_PITCH) |
                                                TMPF_VECTOR | TMPF_TRUETYPE);
        // DEFAULT_CHARSET is a request rather than a real character set, so it is reported as
        // ANSI. A symbol font reports SYMBOL_CHARSET whatever was asked.
        tm.tmCharSet = symbol_                           ? SYMBOL_CHARSET
                       : lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET
                                                         : lf.lfCharSet;
    }

    const TEXTMETRICA& metrics() const override { return tm_; }
    const LOGFONTA& logfont() const override { return logfont_; }
    const std::string& family() const override { return family_; }
    const std::string& style() const override { return style_; }
    int ppem() const override { return ppem_; }
    int units_per_em() const override { return static_cast<int>(upem_); }

    // Turns a character into the glyph index that the other methods take. For the Symbol face,
    // letters are mapped to Greek first, so 'a' looks up alpha. Zero means the face has no such
    // character.
    uint32_t glyph_index(uint32_t c) const override
    {
        std::lock_guard lock(engine().mutex);
        if (symbol_)
            c = symbol_to_unicode(c);
        FT_UInt g = FT_Get_Char_Index(face_, c);
        // These faces keep their glyphs in the private range from 0xF000, so 0x41 is tried again
        // as 0xF041.
        if (!g && c < 0x100)
            g = FT_Get_Char_Index(face_, 0xF000 + c); // symbol-encoded faces
        return g;
    }

    // The advance comes from unhinted font units and is rounded to whole pixels once, then
    // remembered per glyph. abc uses the same value, so both agree on the width.
    int advance(uint32_t glyph) const override
    {
        std::lock_guard lock(engine().mutex);
        auto it = advances_.find(glyph);
        if (it != advances_.end())
            return it->second;
        FT_Fixed units = 0;
        FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &units);
        // Thickening widens the glyph, so one pixel is added here, as it is to tmMaxCharWidth and
        // to the right edge in abc.
        int pixels = scale_x(units) + (emboldened_ ? 1 : 0);
        advances_[glyph] = pixels;
        return pixels;
    }

    // Splits the advance into the space before the ink, the ink, and the space after it. With an
    // advance of 9 and ink from 1 to 8, the result is 1, 7 and 1, which adds up to the advance
    // again.
    ABC abc(uint32_t glyph) const override
    {
        ABC result{0, 0, 0};
        int width = advance(glyph);
        std::lock_guard lock(engine().mutex);
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) {
            // A glyph that cannot be loaded is treated as ink over its whole advance.
            result.abcB = static_cast<UINT>(std::max(width, 0));
            return result;
        }
        FT_BBox box;
        FT_Outline_Get_CBox(&face_->glyph->outline, &box);
        // A blank glyph such as a space has no ink, so its whole advance goes into C.
        if (box.xMax <= box.xMin) {
            result.abcA = 0;
            result.abcB = 0;
            result.abcC = width;
            return result;
        }
        int left = scale_x(box.xMin), right = scale_x(box.xMax) + (emboldened_ ? 1 : 0);
        result.abcA = left;
        // Ink narrower than a pixel still counts as one. C takes whatever is left and turns
        // negative when the glyph reaches past its advance.
        result.abcB = static_cast<UINT>(std::max(1, right - left));
        result.abcC = width - left - static_cast<int>(result.abcB);
        return result;
    }

    // Draws one glyph into a coverage image. The angle is in tenths of a degree. The outline is
    // loaded at this font's size, thickened, transformed and then rasterised; thickening comes
    // before the transform so that the added weight is rotated and slanted along with the glyph.
    bool render(uint32_t glyph, bool antialias, int angle, const double* transform, GlyphImage& out,
                const RECT* window) const override
    {
        std::lock_guard lock(engine().mutex);
        // Another instance may have left the shared face at a different size.
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(ppem_));
        FT_Matrix m = matrix(angle, transform);
        bool identity = m.xx == 0x10000 && m.yy == 0x10000 && m.xy == 0 && m.yx == 0;
        FT_Int32 flags =
            FT_LOAD_NO_BITMAP | (antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
        // Hinting fits stems to the upright pixel grid, which no longer lines up once the outline
        // is rotated, slanted or stretched.
        if (!identity)
            flags |= FT_LOAD_NO_HINTING;
        if (FT_Load_Glyph(face_, glyph, flags) != 0)
            return false;
        FT_Outline& outline = face_->glyph->outline;
        // The strength is in 64ths of a pixel: a 24th of the em, but at least one pixel. At 48
        // pixels per em it is 48 * 64 / 24 = 128, two pixels.
        if (emboldened_)
            FT_Outline_Embolden(&outline, std::max<FT_Pos>(64, ppem_ * 64 / 24));
        if (!identity)
            FT_Outline_Transform(&outline, &m);
        return rasterise(outline, antialias, out, window);
    }

    // Gives the glyph's contours in 16.16 pixels with y up. Each point goes through three steps:
    // scaling to 16.16, the font's own orientation, width and slant, then the caller's matrix.
    // Returns false when the glyph cannot be loaded or its contour table is inconsistent, in which
    // case out may hold the contours read so far.
    bool outline(uint32_t glyph, bool unhinted, const MAT2* transform,
                 GlyphOutline& out) const override
    {
        std::lock_guard lock(engine().mutex);
        out.contours.clear();
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(ppem_));
        // Unhinted outlines are scaled here from font units, exactly, to 16.16 pixels.
        FT_Int32 flags = FT_LOAD_NO_BITMAP | (unhinted ? FT_LOAD_NO_SCALE : FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Glyph(face_, glyph, flags) != 0)
            return false;
        FT_Outline& o = face_->glyph->outline;
        // The strength is in 26.6 pixels, which fits the scaled outline; unhinted points are still
        // in font units here.
        if (emboldened_ && !unhinted)
            FT_Outline_Embolden(&o, std::max<FT_Pos>(64, ppem_ * 64 / 24));
        FT_Matrix own = matrix(logfont_.lfOrientation, nullptr);
        int64_t m[4] = {0x10000, 0, 0, 0x10000}; // eM11, eM12, eM21, eM22
        if (transform) {
            // FIXED is a signed whole part plus an unsigned fraction. Value 1 with fract 0x8000 is
            // 1.5, and value -1 with the same fract is -0.5.
            auto fixed = [](FIXED f) { return int64_t(f.value) * 65536 + f.fract; };
            m[0] = fixed(transform->eM11);
            m[1] = fixed(transform->eM12);
            m[2] = fixed(transform->eM21);
            m[3] = fixed(transform->eM22);
        }
        // FreeType stores the index of the last point of each contour, so a contour starts one
        // past the end of the one before.
        int start = 0;
        for (int c = 0; c < o.n_contours; ++c) {
            int end = o.contours[c];
            // The indices come from the font file. Ends that run backwards or past the last point
            // would make the loop below read outside the point array.
            if (end < start || end >= o.n_points)
                return false;
            std::vector<OutlinePoint> contour;
            for (int i = start; i <= end; ++i) {
                int64_t x, y;
                if (unhinted) {
                    // Doubling the numerator and adding the em size rounds to the nearest value in
                    // integers. With 2048 units per em and 16 pixels, x = 1024 becomes 8 pixels,
                    // which is 524288.
                    x = floor_div(2 * int64_t(o.points[i].x) * ppem_ * 65536 + upem_,
                                  2 * int64_t(upem_));
                    y = floor_div(2 * int64_t(o.points[i].y) * ppem_ * 65536 + upem_,
                                  2 * int64_t(upem_));
                } else {
                    x = int64_t(o.points[i].x) * 1024; // 26.6 → 16.16
                    y = int64_t(o.points[i].y) * 1024;
                }
                // Both factors are 16.16, so the product is shifted back by 0x10000, and 0x8000
                // adds the half that rounds it to the nearest.
                if (own.xy != 0 || own.yx != 0 || own.xx != 0x10000 || own.yy != 0x10000) {
                    int64_t rx = floor_div(x * own.xx + y * own.xy + 0x8000, 0x10000);
                    int64_t ry = floor_div(x * own.yx + y * own.yy + 0x8000, 0x10000);
                    x = rx;
                    y = ry;
                }
                // The caller's matrix multiplies a row vector, so x takes eM11 and eM21. The
                // font's own matrix above multiplies a column vector, so there x takes xx and xy.
                int64_t tx = floor_div(x * m[0] + y * m[2] + 0x8000, 0x10000);
                int64_t ty = floor_div(x * m[1] + y * m[3] + 0x8000, 0x10000);
                char tag = FT_CURVE_TAG(o.tags[i]);
                // A point that is neither on the curve nor cubic is the control point of a
                // quadratic curve, as TrueType outlines use.
                contour.push_back(
                    OutlinePoint{tx, ty, tag == FT_CURVE_TAG_ON, tag == FT_CURVE_TAG_CUBIC});
            }
            out.contours.push_back(std::move(contour));
            start = end + 1;
        }
        return true;
    }

    std::vector<uint8_t> outline_metrics() const override;

    // Positions are pixels above the baseline, so an underline is normally negative. Without the
    // tables they derive from the em: at 20 pixels the underline sits at -2 and the strike line at
    // 6. Sizes are at least 1, so a line does not vanish in small fonts.
    void decorations(int& underlinePosition, int& underlineSize, int& strikePosition,
                     int& strikeSize) const override
    {
        const auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST));
        const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
        underlinePosition = post ? scale(post->underlinePosition) : -std::max(1, ppem_ / 10);
        underlineSize = std::max(1, post ? scale(post->underlineThickness) : ppem_ / 14);
        strikePosition = os2 ? scale(os2->yStrikeoutPosition) : ppem_ / 3;
        strikeSize = std::max(1, os2 ? scale(os2->yStrikeoutSize) : ppem_ / 14);
    }

    // Font units to pixels, rounded to the nearest (halves up).
    LONG scale(int64_t units) const
    {
        // At 13 pixels per em and 2048 units, 1024 units are 6.5 pixels and give 7, while -1024
        // units give -6.
        return static_cast<LONG>(floor_div(2 * units * ppem_ + upem_, 2 * upem_));
    }
    // Horizontal counterpart of scale. Without a requested width it takes the same integer path,
    // so it gives identical results; otherwise it applies the factor in floating point with the
    // same rounding.
    LONG scale_x(int64_t units) const
    {
        if (!scaledWidths_)
            return scale(units);
        return static_cast<LONG>(std::floor(double(units) * ppem_ / upem_ * widthScale_ + 0.5));
    }

  private:
    // Builds the glyph transform from the rotation, the synthetic slant and the width factor. The
    // angle is in tenths of a degree, counter-clockwise, so 900 is a quarter turn.
    FT_Matrix matrix(int angle, const double* transform) const
    {
        double a = angle * 3.14159265358979323846 / 1800.0;
        double c = std::cos(a), s = std::sin(a);
        double sx = scaledWidths_ ? widthScale_ : 1.0;
        // A point 10 pixels above the baseline moves 2 pixels to the right.
        double shear = slanted_ ? 0.2 : 0.0;
        // Scale, shear, rotate (y up): m = R · Sh · S with R = [c −s; s c], Sh = [1 shear;
        // 0 1], S = [sx 0; 0 1]; then the caller's transform.
        double m[4] = {c * sx, c * shear - s, s * sx, s * shear + c};
        if (transform) {
            // Both arrays are stored row by row. The caller's matrix multiplies from the left, so
            // it acts on the glyph after the font's own styling.
            double t[4] = {transform[0], transform[1], transform[2], transform[3]};
            double r[4] = {t[0] * m[0] + t[1] * m[2], t[0] * m[1] + t[1] * m[3],
                           t[2] * m[0] + t[3] * m[2], t[2] * m[1] + t[3] * m[3]};
            std::copy(r, r + 4, m);
        }
        // Rounded to 16.16, 1.0 becomes exactly 0x10000, which is the value render compares with
        // to recognise an untransformed glyph.
        FT_Matrix out;
        out.xx = static_cast<FT_Fixed>(std::lround(m[0] * 65536));
        out.xy = static_cast<FT_Fixed>(std::lround(m[1] * 65536));
        out.yx = static_cast<FT_Fixed>(std::lround(m[2] * 65536));
        out.yy = static_cast<FT_Fixed>(std::lround(m[3] * 65536));
        return out;
    }

    // Turns a 26.6 outline into one coverage byte per pixel, 0 to 255, in both modes. A blank
    // glyph or one outside the window succeeds with an empty image; false means the size is
    // unacceptable or FreeType failed.
    bool rasterise(FT_Outline& outline, bool antialias, GlyphImage& out, const RECT* window) const
    {
        FT_BBox box;
        FT_Outline_Get_CBox(&outline, &box);
        out = GlyphImage();
        if (box.xMax <= box.xMin || box.yMax <= box.yMin)
            return true; // an empty glyph
        // Clearing the low six bits rounds down to a whole pixel, for negative values as well. A
        // box from -70 to 70 becomes -128 to 128, two pixels on either side.
        FT_Pos x0 = box.xMin & ~63, y0 = box.yMin & ~63;
        FT_Pos x1 = (box.xMax + 63) & ~63, y1 = (box.yMax + 63) & ~63;
        if (window) {
            // The window in 26.6 pixels with y up, as the outline is.
            x0 = std::max<FT_Pos>(x0, FT_Pos(window->left) * 64);
            x1 = std::min<FT_Pos>(x1, FT_Pos(window->right) * 64);
            y0 = std::max<FT_Pos>(y0, -FT_Pos(window->bottom) * 64);
            y1 = std::min<FT_Pos>(y1, -FT_Pos(window->top) * 64);
            if (x1 <= x0 || y1 <= y0)
                return true; // nothing of it can be seen
        }
        int width = static_cast<int>((x1 - x0) >> 6), height = static_cast<int>((y1 - y0) >> 6);
        // The limit on each side bounds the buffer allocated below, since the size follows from
        // the font, the transform and the window.
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
            return false;
        FT_Bitmap bitmap;
        FT_Bitmap_Init(&bitmap);
        bitmap.width = static_cast<unsigned>(width);
        bitmap.rows = static_cast<unsigned>(height);
        // A monochrome row takes one bit per pixel, rounded up to whole bytes, so 10 pixels need
        // 2. The positive pitch makes FreeType store the top row first.
        bitmap.pitch = antialias ? width : (width + 7) / 8;
        bitmap.pixel_mode = antialias ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
        bitmap.num_grays = 256;
        std::vector<uint8_t> buffer(static_cast<size_t>(bitmap.pitch) * height, 0);
        bitmap.buffer = buffer.data();
        // FreeType draws relative to the bitmap's lower left corner, so the outline is moved there
        // and moved back afterwards. Parts that fall outside the bitmap are clipped.
        FT_Outline_Translate(&outline, -x0, -y0);
        FT_Error error = FT_Outline_Get_Bitmap(engine().library, &outline, &bitmap);
        FT_Outline_Translate(&outline, x0, y0);
        if (error != 0)
            return false;
        out.width = width;
        out.height = height;
        // The image is placed relative to the glyph origin: left is its first column, and top is
        // its upper edge measured upwards from the baseline.
        out.left = static_cast<int>(x0 >> 6);
        out.top = static_cast<int>(y1 >> 6);
        out.pitch = width;
        out.coverage.assign(static_cast<size_t>(width) * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // In monochrome rows the leftmost pixel is the highest bit. Pixel 10 is in byte 1,
                // shifted down by 7 - 2 = 5. The bit is widened to 0 or 255 so that callers see
                // one format.
                uint8_t v = antialias ? buffer[size_t(y) * bitmap.pitch + x]
                            : ((buffer[size_t(y) * bitmap.pitch + x / 8] >> (7 - x % 8)) & 1) ? 255
                                                                                              : 0;
                out.coverage[size_t(y) * width + x] = v;
            }
        return true;
    }

    // Owned by the engine's face map and shared with other instances, so it is not released here.
    FT_Face face_;
    LOGFONTA logfont_;
    std::string family_;
    std::string style_;
    bool symbol_;
    int64_t upem_ = 2048;
    int64_t winAscent_ = 0;
    int64_t winDescent_ = 0;
    int ppem_ = 16;
    bool emboldened_ = false;
    bool slanted_ = false;
    bool scaledWidths_ = false;
    // Applied only while scaledWidths_ is set.
    double widthScale_ = 1.0;
    TEXTMETRICA tm_{};
    // Pixel advances by glyph index, filled in by the const method advance under the engine lock.
    mutable std::map<uint32_t, int> advances_;
};

// The buffer must already reach at + size; nothing is grown or checked here.
void put(std::vector<uint8_t>& out, size_t at, const void* data, size_t size)
{
    std::memcpy(out.data() + at, data, size);
}

// Builds one block holding the OUTLINETEXTMETRICA structure and, right behind it, four terminated
// strings. Sizes are in device pixels; GetOutlineTextMetricsA converts the text metrics part
// afterwards.
std::vector<uint8_t> FreeTypeFont::outline_metrics() const
{
    std::lock_guard lock(engine().mutex);
    const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
    const auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HEAD));
    const auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST));
    // Fields whose table is absent from the font stay zero.
    OUTLINETEXTMETRICA otm{};
    otm.otmTextMetrics = tm_;
    if (os2) {
        std::memcpy(&otm.otmPanoseNumber, os2->panose, sizeof(PANOSE));
        otm.otmfsSelection = os2->fsSelection;
        otm.otmfsType = os2->fsType;
        otm.otmAscent = scale(os2->sTypoAscender);
        otm.otmDescent = scale(os2->sTypoDescender);
        // The field is unsigned, so a negative gap would turn into a huge number without the lower
        // limit.
        otm.otmLineGap = static_cast<UINT>(std::max<LONG>(0, scale(os2->sTypoLineGap)));
        otm.otmsCapEmHeight = static_cast<UINT>(std::max<LONG>(0, scale(os2->sCapHeight)));
        otm.otmsXHeight = static_cast<UINT>(std::max<LONG>(0, scale(os2->sxHeight)));
        otm.otmptSubscriptSize = POINT{scale(os2->ySubscriptXSize), scale(os2->ySubscriptYSize)};
        otm.otmptSubscriptOffset =
            POINT{scale(os2->ySubscriptXOffset), scale(os2->ySubscriptYOffset)};
        otm.otmptSuperscriptSize =
            POINT{scale(os2->ySuperscriptXSize), scale(os2->ySuperscriptYSize)};
        otm.otmptSuperscriptOffset =
            POINT{scale(os2->ySuperscriptXOffset), scale(os2->ySuperscriptYOffset)};
        otm.otmsStrikeoutSize = static_cast<UINT>(std::max<LONG>(1, scale(os2->yStrikeoutSize)));
        otm.otmsStrikeoutPosition = scale(os2->yStrikeoutPosition);
    }
    if (hhea) {
        otm.otmsCharSlopeRise = hhea->caret_Slope_Rise;
        otm.otmsCharSlopeRun = hhea->caret_Slope_Run;
        otm.otmMacAscent = scale(hhea->Ascender);
        otm.otmMacDescent = scale(hhea->Descender);
        otm.otmMacLineGap = static_cast<UINT>(std::max<LONG>(0, scale(hhea->Line_Gap)));
    }
    if (head) {
        // The y axis points up, so yMax is the top and yMin the bottom.
        otm.otmrcFontBox =
            RECT{scale(head->xMin), scale(head->yMax), scale(head->xMax), scale(head->yMin)};
        otm.otmusMinimumPPEM = head->Lowest_Rec_PPEM;
    }
    if (post) {
        // The table holds degrees in 16.16 and the result is in tenths of a degree: -12 degrees,
        // stored as -786432, becomes -120.
        otm.otmItalicAngle = static_cast<int>(std::lround(post->italicAngle / 65536.0 * 10));
        otm.otmsUnderscoreSize = std::max<LONG>(1, scale(post->underlineThickness));
        otm.otmsUnderscorePosition = scale(post->underlinePosition);
    }
    otm.otmEMSquare = static_cast<UINT>(upem_);
    // "Liberation Sans" with the style "Bold" gives "Liberation Sans Bold"; a regular or book
    // style leaves the family name alone.
    std::string full = family_ + (style_ == "Regular" || style_ == "Book" ? "" : " " + style_);
    std::vector<std::string> names{family_, full, style_, full};
    size_t size = sizeof(OUTLINETEXTMETRICA);
    std::vector<size_t> offsets;
    // Lays the strings out one after another, with one byte more for each terminator. The order of
    // names must match the four pointer fields below.
    for (const std::string& n : names) {
        offsets.push_back(size);
        size += n.size() + 1;
    }
    otm.otmSize = static_cast<UINT>(size);
    // These fields hold byte offsets from the start of the structure rather than addresses, as the
    // Windows interface defines them, so the block can be copied elsewhere.
    otm.otmpFamilyName = reinterpret_cast<LPSTR>(offsets[0]);
    otm.otmpFaceName = reinterpret_cast<LPSTR>(offsets[1]);
    otm.otmpStyleName = reinterpret_cast<LPSTR>(offsets[2]);
    otm.otmpFullName = reinterpret_cast<LPSTR>(offsets[3]);
    std::vector<uint8_t> out(size, 0);
    put(out, 0, &otm, sizeof(otm));
    for (size_t i = 0; i < names.size(); ++i)
        put(out, offsets[i], names[i].c_str(), names[i].size() + 1);
    return out;
}

// The key takes the raw bytes of the fields before the name, then the name up to its terminator,
// so leftover bytes behind the name do not split the cache. The device size is added because one
// LOGFONT gives different sizes under different mappings.
std::string instance_key(const LOGFONTA& lf, int height, int width)
{
    std::string key(reinterpret_cast<const char*>(&lf), offsetof(LOGFONTA, lfFaceName));
    key.append(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    key += "|" + std::to_string(height) + "x" + std::to_string(width);
    return key;
}

} // namespace

// Finds or builds the font for a request at a device size. A negative height means the em and a
// positive one the cell. The lock is held from lookup to insertion, so two threads cannot build
// the same entry. Returns null when no family resolves or the file cannot be opened.
std::shared_ptr<FontInstance> font_for(const LOGFONTA& lf, int deviceHeight, int deviceWidth)
{
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    std::string key = instance_key(lf, deviceHeight, deviceWidth);
    auto it = e.instances.find(key);
    if (it != e.instances.end())
        return it->second;
    Match match;
    bool symbol = false;
    std::shared_ptr<FontInstance> instance;
    if (resolve(e, lf, match, symbol)) {
        if (FT_Face face = open_face(e, match.file, match.index))
            instance =
                std::make_shared<FreeTypeFont>(face, lf, match, symbol, deviceHeight, deviceWidth);
    }
    // The whole cache is dropped rather than single entries. Fonts still in use survive through
    // their callers' shared pointers, and the faces they point to stay open in the engine.
    if (e.instances.size() > 512)
        e.instances.clear();
    e.instances[key] = instance;
    return instance;
}

std::shared_ptr<FontInstance> font_for(const Dc& dc)
{
    // With no font selected the structure stays zero, which leads to a regular sans-serif face at
    // the default height.
    LOGFONTA lf{};
    if (dc.state.font)
        lf = dc.state.font->logfont;
    // The sign of lfHeight selects em or cell height in FreeTypeFont, so it is applied again after
    // the conversion to device units.
    int height = length_to_device_y(dc.state, lf.lfHeight) * (lf.lfHeight < 0 ? -1 : 1);
    int width = length_to_device_x(dc.state, lf.lfWidth);
    return font_for(lf, height, width);
}

// Reads text as UTF-8 and falls back to Windows-1252 one byte at a time where the bytes are not
// valid UTF-8, so both kinds of string work and may be mixed. Each code point carries the offset
// of its first byte in the input.
std::vector<CodePoint> decode_text(const char* text, size_t length)
{
    // Covers bytes 0x80 to 0x9F, where Windows-1252 departs from Latin-1. The five unassigned
    // codes map to themselves.
    static const char16_t cp1252[32] = {
        0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6,  0x2030, 0x160,
        0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
    std::vector<CodePoint> out;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t i = 0;
    while (i < length) {
        uint8_t b = p[i];
        // The lead byte's high bits give the sequence length. Zero marks a byte that cannot start
        // one: a stray continuation byte or 0xF8 and above.
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        uint32_t value = 0;
        // A sequence cut off by the end of the text is invalid, which also keeps the loop below
        // inside the buffer.
        bool valid = n > 0 && i + n <= length;
        if (valid) {
            // For the bytes C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is 0xE9.
            value = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
            for (size_t k = 1; k < n && valid; ++k) {
                if ((p[i + k] & 0xC0) != 0x80)
                    valid = false;
                value = (value << 6) | (p[i + k] & 0x3F);
            }
            // The smallest value that needs each length. C0 80 decodes to 0, below 0x80, and is
            // rejected as overlong; surrogates and values above 0x10FFFF are rejected with it.
            static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (valid &&
                (value < minimum[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
                valid = false;
        }
        // One byte is consumed and decoding resumes at the next, so the rest of a broken sequence
        // is not lost. E2 82 41 yields 0xE2, then 0x201A from the table, then 'A'.
        if (!valid) {
            out.push_back(CodePoint{b >= 0x80 && b < 0xA0 ? uint32_t(cp1252[b - 0x80]) : b, i});
            ++i;
            continue;
        }
        out.push_back(CodePoint{value, i});
        i += n;
    }
    return out;
}

// Lists the scalable families, sorted and without duplicates, by the first name of each font. The
// list is empty when fontconfig is unavailable.
std::vector<std::string> installed_families()
{
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    std::vector<std::string> families;
    if (!e.fontconfig)
        return families;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The null ends the variable argument list.
    FcObjectSet* set = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, set);
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                families.emplace_back(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(set);
    FcPatternDestroy(pattern);
    // Several faces share a family name. unique removes neighbours only, so the sort has to come
    // first.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

namespace {

// A script counts as covered when the fonts hold every one of its probe characters.
struct ScriptProbe
{
    BYTE charset;
    const char* name;
    // A sample of Unicode characters that stand for the script.
    FcChar32 probes[3];
};
// The order here is the order in which family_scripts lists the scripts and the enumeration
// reports them.
constexpr ScriptProbe kScriptProbes[] = {
    {ANSI_CHARSET, "Western", {0x0041, 0x00E9, 0x00DF}},
    {EASTEUROPE_CHARSET, "Central European", {0x0141, 0x0151, 0x010D}},
    {RUSSIAN_CHARSET, "Cyrillic", {0x0416, 0x044F, 0x0410}},
    {GREEK_CHARSET, "Greek", {0x03A9, 0x03B1, 0x0394}},
    {TURKISH_CHARSET, "Turkish", {0x011F, 0x0130, 0x015F}},
    {BALTIC_CHARSET, "Baltic", {0x0116, 0x012E, 0x0173}},
    {HEBREW_CHARSET, "Hebrew", {0x05D0, 0x05E9, 0x05EA}},
    {ARABIC_CHARSET, "Arabic", {0x0627, 0x0644, 0x0645}},
    {SHIFTJIS_CHARSET, "Japanese", {0x3042, 0x30A2, 0x65E5}},
    {HANGUL_CHARSET, "Hangul", {0xAC00, 0xD55C, 0xAE00}},
    {GB2312_CHARSET, "CHINESE_GB2312", {0x4E2D, 0x6C49, 0x56FD}},
    {CHINESEBIG5_CHARSET, "CHINESE_BIG5", {0x4E2D, 0x7E41, 0x570B}},
};

} // namespace

// Works out which scripts a family supports from the characters its fonts contain. Answers are
// kept for the life of the process, so fonts added later to a family already asked about are not
// noticed.
std::vector<FontScript> family_scripts(const std::string& family)
{
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    static std::map<std::string, std::vector<FontScript>> cache;
    if (auto found = cache.find(family); found != cache.end())
        return found->second;
    std::vector<FontScript> scripts;
    if (e.fontconfig) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcObjectSet* set = FcObjectSetBuild(FC_CHARSET, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, set);
        // Collects the characters of all faces of the family, so a script counts even when its
        // probe characters are spread over several faces.
        FcCharSet* coverage = FcCharSetCreate();
        if (fonts) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcCharSet* charset = nullptr;
                if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &charset) ==
                        FcResultMatch &&
                    charset)
                    FcCharSetMerge(coverage, charset, nullptr);
            }
            FcFontSetDestroy(fonts);
        }
        for (const ScriptProbe& probe : kScriptProbes) {
            bool covered = std::all_of(std::begin(probe.probes), std::end(probe.probes),
                                       [&](FcChar32 c) { return FcCharSetHasChar(coverage, c); });
            if (covered)
                scripts.push_back({probe.charset, probe.name});
        }
        FcCharSetDestroy(coverage);
        FcObjectSetDestroy(set);
        FcPatternDestroy(pattern);
    }
    // An empty answer is remembered too.
    cache.emplace(family, scripts);
    return scripts;
}

// Lists the faces of a family from light to heavy, upright before italic at equal weight.
// enumerate_family relies on this order when it falls back to the first entry.
std::vector<InstalledStyle> installed_styles(const std::string& family)
{
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    std::vector<InstalledStyle> styles;
    if (!e.fontconfig)
        return styles;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcObjectSet* set = FcObjectSetBuild(FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, set);
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* style = nullptr;
            // These defaults stand where a font's pattern lacks the property.
            int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, spacing = FC_PROPORTIONAL;
            FcPatternGetString(fonts->fonts[i], FC_STYLE, 0, &style);
            FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &slant);
            FcPatternGetInteger(fonts->fonts[i], FC_SPACING, 0, &spacing);
            styles.push_back(InstalledStyle{style ? reinterpret_cast<const char*>(style) : "",
                                            static_cast<int>(FcWeightToOpenType(weight)),
                                            slant != FC_SLANT_ROMAN, spacing == FC_MONO});
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(set);
    FcPatternDestroy(pattern);
    std::sort(styles.begin(), styles.end(), [](const InstalledStyle& a, const InstalledStyle& b) {
        return a.weight != b.weight ? a.weight < b.weight : a.italic < b.italic;
    });
    return styles;
}

// Tells which family a face name would resolve to, without opening the font. The weight is left at
// zero, so a regular upright face is looked for. An empty string means nothing suitable is
// installed.
std::string substitute_family(const std::string& face, BYTE pitchAndFamily)
{
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    LOGFONTA lf{};
    // Longer names are cut. The last byte stays zero from the initialisation, so the name is
    // terminated.
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    lf.lfPitchAndFamily = pitchAndFamily;
    Match match;
    bool symbol;
    return resolve(e, lf, match, symbol) ? match.family : std::string();
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

namespace {

// Device pixels to logical units along y or x (absolute lengths).
LONG logical_y(const DcState& s, LONG device)
{
    // Extents of equal size need no scaling, even when one axis runs the other way.
    if (s.viewportExtent.cy == s.windowExtent.cy || s.viewportExtent.cy == -s.windowExtent.cy)
        return device;
    // A window extent of 1440 over a viewport extent of 96 turns 16 pixels into 240 units. Taking
    // absolute extents keeps the sign of the length itself, which matters for negative A and C
    // widths.
    return static_cast<LONG>(
        std::lround(double(device) * std::abs(s.windowExtent.cy) / std::abs(s.viewportExtent.cy)));
}

LONG logical_x(const DcState& s, LONG device)
{
    if (s.viewportExtent.cx == s.windowExtent.cx || s.viewportExtent.cx == -s.windowExtent.cx)
        return device;
    return static_cast<LONG>(
        std::lround(double(device) * std::abs(s.windowExtent.cx) / std::abs(s.viewportExtent.cx)));
}

// Converts the sizes; weight, characters and flags are copied as they are. Each value is rounded
// on its own, so the parts need not add up: at half scale, ascent 13 and descent 3 become 7 and 2,
// while height 16 becomes 8.
TEXTMETRICA logical_metrics(const DcState& s, const TEXTMETRICA& d)
{
    TEXTMETRICA tm = d;
    tm.tmHeight = logical_y(s, d.tmHeight);
    tm.tmAscent = logical_y(s, d.tmAscent);
    tm.tmDescent = logical_y(s, d.tmDescent);
    tm.tmInternalLeading = logical_y(s, d.tmInternalLeading);
    tm.tmExternalLeading = logical_y(s, d.tmExternalLeading);
    tm.tmAveCharWidth = logical_x(s, d.tmAveCharWidth);
    tm.tmMaxCharWidth = logical_x(s, d.tmMaxCharWidth);
    return tm;
}

} // namespace

extern "C" {

// Stores a copy of the request. No font is looked up here; that happens in font_for when a device
// context needs it, so an unknown face name does not fail at this point.
HFONT WINAPI CreateFontIndirectA(const LOGFONTA* logical)
{
    if (!logical)
        return nullptr;
    auto font = std::make_shared<FontObject>();
    font->logfont = *logical;
    // The caller's array may be full, and the stored name must be terminated.
    font->logfont.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(register_object(font));
}

// Packs the arguments into a LOGFONT and goes on to CreateFontIndirectA. The three style flags are
// reduced to 0 or 1 before narrowing, so a value such as 0x100 is not lost.
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR faceName)
{
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic != 0);
    lf.lfUnderline = static_cast<BYTE>(underline != 0);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // Without a name the field stays empty, and the font is chosen by pitch and family alone.
    if (faceName)
        std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

BOOL WINAPI GetTextMetricsA(HDC handle, LPTEXTMETRICA metrics)
{
    auto dc = lookup_dc(handle);
    if (!dc || !metrics)
        return FALSE;
    auto font = font_for(*dc);
    if (!font)
        return FALSE;
    *metrics = logical_metrics(dc->state, font->metrics());
    return TRUE;
}

// Meant to be called twice: with a null buffer it returns the size needed, then it fills a buffer
// of that size. The size varies with the lengths of the font's names.
UINT WINAPI GetOutlineTextMetricsA(HDC handle, UINT bytes, LPOUTLINETEXTMETRICA metrics)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return 0;
    auto font = font_for(*dc);
    if (!font)
        return 0;
    std::vector<uint8_t> data = font->outline_metrics();
    if (!metrics)
        return static_cast<UINT>(data.size());
    // The buffer must at least hold otmSize, the first field, which may be rewritten below.
    if (bytes < sizeof(UINT))
        return 0;
    // The text metrics part answers in logical units like GetTextMetrics.
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(data.data());
    otm->otmTextMetrics = logical_metrics(dc->state, otm->otmTextMetrics);
    // A short buffer receives the beginning of the block, and otmSize is corrected to the number
    // of bytes copied.
    size_t n = std::min<size_t>(bytes, data.size());
    std::memcpy(metrics, data.data(), n);
    if (bytes < data.size())
        metrics->otmSize = static_cast<UINT>(n);
    return static_cast<UINT>(n);
}

// Reports the family that was resolved rather than the one requested, so "Arial" may answer
// "Liberation Sans". A null buffer returns the length including the terminator, a real one the
// characters copied without it: a count of 5 stores "Libe" and returns 4.
int WINAPI GetTextFaceA(HDC handle, int count, LPSTR faceName)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return 0;
    auto font = font_for(*dc);
    std::string face = font ? font->family() : std::string();
    if (!faceName)
        return static_cast<int>(face.size() + 1);
    if (count <= 0)
        return 0;
    size_t n = std::min<size_t>(face.size(), size_t(count) - 1);
    std::memcpy(faceName, face.data(), n);
    faceName[n] = '\0';
    return static_cast<int>(n);
}

// Writes last - first + 1 widths in logical units, so the caller's array must be that long. A
// reversed range, or one spanning more than 0x10000, is refused before anything is written.
BOOL WINAPI GetCharWidth32A(HDC handle, UINT first, UINT last, LPINT widths)
{
    auto dc = lookup_dc(handle);
    if (!dc || !widths || first > last || last - first > 0x10000)
        return FALSE;
    auto font = font_for(*dc);
    if (!font)
        return FALSE;
    for (UINT c = first; c <= last; ++c)
        widths[c - first] = logical_x(dc->state, font->advance(font->glyph_index(c)));
    return TRUE;
}

BOOL WINAPI GetCharWidthA(HDC dc, UINT first, UINT last, LPINT widths)
{
    return GetCharWidth32A(dc, first, last, widths);
}

// Follows the same range rules as GetCharWidth32A. The three parts are converted and rounded
// separately, so under a scaled mapping their sum can differ slightly from the width reported
// there.
BOOL WINAPI GetCharABCWidthsA(HDC handle, UINT first, UINT last, LPABC widths)
{
    auto dc = lookup_dc(handle);
    if (!dc || !widths || first > last || last - first > 0x10000)
        return FALSE;
    auto font = font_for(*dc);
    if (!font)
        return FALSE;
    for (UINT c = first; c <= last; ++c) {
        ABC abc = font->abc(font->glyph_index(c));
        widths[c - first] = ABC{logical_x(dc->state, abc.abcA),
                                static_cast<UINT>(logical_x(dc->state, LONG(abc.abcB))),
                                logical_x(dc->state, abc.abcC)};
    }
    return TRUE;
}

} // extern "C"

namespace {

// One callback per face of a family: the family's LOGFONT, metrics at its em size, the type.
int enumerate_family(const std::string& reported, const std::string& family, bool styles,
                     const char* script, BYTE charset, FONTENUMPROCA proc, LPARAM data,
                     bool extended)
{
    std::vector<InstalledStyle> list = installed_styles(family);
    // A family with no faces is passed over; 1 tells the caller to carry on.
    if (list.empty())
        return 1;
    if (!styles) {
        // One face stands for the family: the first upright one near weight 400, or the lightest
        // when there is none.
        auto regular = std::find_if(list.begin(), list.end(), [](const InstalledStyle& s) {
            return !s.italic && s.weight >= 350 && s.weight <= 450;
        });
        list = {regular != list.end() ? *regular : list.front()};
    }
    int result = 1;
    for (const InstalledStyle& style : list) {
        ENUMLOGFONTEXA elf{};
        LOGFONTA& lf = elf.elfLogFont;
        std::strncpy(lf.lfFaceName, reported.c_str(), LF_FACESIZE - 1);
        lf.lfWeight = style.weight;
        lf.lfItalic = style.italic ? 1 : 0;
        lf.lfCharSet = charset;
        lf.lfOutPrecision = OUT_STROKE_PRECIS;
        lf.lfClipPrecision = CLIP_STROKE_PRECIS;
        lf.lfQuality = DRAFT_QUALITY;
        // An em of 2048 pixels makes rounding errors negligible, and for a font with 2048 units
        // per em the pixel values equal its font units.
        auto font = font_for(lf, -2048, 0);
        if (!font)
            continue;
        const TEXTMETRICA& m = font->metrics();
        // Filled in after the lookup, because the metrics supply these values.
        lf.lfHeight = m.tmHeight;
        lf.lfWidth = m.tmAveCharWidth;
        // In the text metrics the TMPF_FIXED_PITCH bit set means variable pitch, so it is
        // translated to the plain pitch values of a LOGFONT.
        lf.lfPitchAndFamily = static_cast<BYTE>(
            (m.tmPitchAndFamily & 0xF0) |
            ((m.tmPitchAndFamily & TMPF_FIXED_PITCH) ? VARIABLE_PITCH : FIXED_PITCH));
        std::string full =
            reported + (style.style == "Regular" || style.style == "Book" ? "" : " " + style.style);
        std::strncpy(reinterpret_cast<char*>(elf.elfFullName), full.c_str(), LF_FULLFACESIZE - 1);
        std::strncpy(reinterpret_cast<char*>(elf.elfStyle), style.style.c_str(), LF_FACESIZE - 1);
        std::strncpy(reinterpret_cast<char*>(elf.elfScript), script, LF_FACESIZE - 1);
        NEWTEXTMETRICEXA ntm{};
        // The extended structure begins with the same fields as TEXTMETRICA, so a plain copy fills
        // that part.
        std::memcpy(&ntm.ntmTm, &m, sizeof(TEXTMETRICA));
        ntm.ntmTm.tmCharSet = charset;
        // Bold and italic can be set together; regular is set only when neither applies, so an
        // upright face of weight 500 is regular.
        ntm.ntmTm.ntmFlags = (style.italic ? NTM_ITALIC : 0) |
                             (style.weight >= 600 ? NTM_BOLD : 0) |
                             (!style.italic && style.weight < 600 ? NTM_REGULAR : 0);
        ntm.ntmTm.ntmSizeEM = static_cast<UINT>(font->units_per_em());
        ntm.ntmTm.ntmCellHeight = static_cast<UINT>(m.tmHeight);
        ntm.ntmTm.ntmAvgWidth = static_cast<UINT>(m.tmAveCharWidth);
        ntm.ntmFontSig.fsCsb[0] = 1; // Latin 1
        result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&ntm),
                      TRUETYPE_FONTTYPE, data);
        // Zero from the callback ends the whole enumeration; the callers check for it and stop
        // their own loops.
        if (result == 0)
            return 0;
        (void)extended;
    }
    return result;
}

// The character sets a family is reported in: the plain enumeration and SYMBOL_CHARSET give
// one Western report; the extended one gives every script the family covers for
// DEFAULT_CHARSET, else the asked set when the family covers it.
std::vector<FontScript> reported_scripts(const std::string& family, BYTE charset, bool extended)
{
    if (!extended || charset == SYMBOL_CHARSET || charset == ANSI_CHARSET)
        return {{charset == SYMBOL_CHARSET ? BYTE(SYMBOL_CHARSET) : BYTE(ANSI_CHARSET), "Western"}};
    std::vector<FontScript> scripts = family_scripts(family);
    if (charset == DEFAULT_CHARSET) {
        // A family that passes no probe still gets one report, so it does not disappear from the
        // list.
        if (scripts.empty())
            scripts.push_back({ANSI_CHARSET, "Western"});
        return scripts;
    }
    std::vector<FontScript> asked;
    for (const FontScript& script : scripts)
        if (script.charset == charset)
            asked.push_back(script);
    // May be empty, in which case the family is not reported for this character set.
    return asked;
}

// Without a face name, each installed family is reported with one representative face per script.
// With a name, all styles of that one family are reported. Returns the callback's last value, or 1
// if it was not called, and 0 without a callback.
int enumerate(const char* face, BYTE charset, FONTENUMPROCA proc, LPARAM data, bool extended)
{
    if (!proc)
        return 0;
    int result = 1;
    if (!face || !*face) {
        for (const std::string& family : installed_families()) {
            for (const FontScript& script : reported_scripts(family, charset, extended)) {
                result = enumerate_family(family, family, false, script.name, script.charset, proc,
                                          data, extended);
                if (result == 0)
                    return 0;
            }
        }
        return result;
    }
    // A classic name that stands for an installed family enumerates under its own name.
    std::string name(face, strnlen(face, LF_FACESIZE));
    std::string family;
    // An installed family takes precedence over the substitution table.
    for (const std::string& f : installed_families())
        if (strcasecmp(f.c_str(), name.c_str()) == 0)
            family = f;
    if (family.empty() && find_substitute(name))
        family = substitute_family(name, 0);
    // An unknown name produces no callbacks and still counts as a completed enumeration.
    if (family.empty())
        return 1;
    for (const FontScript& script : reported_scripts(family, charset, extended)) {
        result =
            enumerate_family(name, family, true, script.name, script.charset, proc, data, extended);
        if (result == 0)
            return 0;
    }
    return result;
}

} // namespace

extern "C" {

// The plain form reports a family once per face, as Western, whatever scripts it covers.
int WINAPI EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data)
{
    if (!lookup_dc(dc))
        return 0;
    return enumerate(family, DEFAULT_CHARSET, proc, data, false);
}

// Only the face name and the character set of the LOGFONT take part in the selection.
// DEFAULT_CHARSET asks for every script a family covers, which means several callbacks for the
// same face.
int WINAPI EnumFontFamiliesExA(HDC dc, LPLOGFONTA font, FONTENUMPROCA proc, LPARAM data,
                               DWORD flags)
{
    if (!lookup_dc(dc) || !font)
        return 0;
    return enumerate(font->lfFaceName, font->lfCharSet, proc, data, true);
}

} // extern "C"
