/*
 * Declares the drawing interface: the constants, the binary records and the C-linkage prototypes
 * that work on device contexts. Control runs through an HDC: a caller obtains one, selects pens,
 * brushes, fonts, bitmaps or regions into it, sets modes, draws, then puts the old objects back
 * before deleting its own. Attributes and selections live in the context, so one call changes the
 * outcome of later ones. Several records end in a one-element array or are filled by a size query
 * followed by a second call, so buffers must be sized from counts and not from sizeof. The macros
 * at the end map the plain names to the ANSI entry points.
 */
#pragma once
// GDI room: device contexts, bitmaps and DIBs, pens, brushes, regions, palettes, mapping modes,
// block transfers, primitives, paths, fonts and text, metafiles. The drawing helpers that the
// window room will share (FillRect, DrawTextA, DrawEdge, GetSysColor, GetDC …) are declared
// here too, because they draw through this room.

#include "windef.h"

// ---- Object types, stock objects, errors --------------------------------------------------
#define OBJ_PEN 1
// These codes are used both as the answer of GetObjectType and as the kind asked for in
// GetCurrentObject.
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
// Same index as NULL_BRUSH. Selecting it makes closed shapes draw their outline and leave the
// interior untouched.
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
// The stock indices skip 9, so a loop over the range must cope with an index that names no object.
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19

#define GDI_ERROR 0xFFFFFFFFu
// Not null, so a caller that only tests for null takes this failure for a valid handle.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
// RGB leaves the top byte zero, so no colour built with it can equal this value.
#define CLR_INVALID 0xFFFFFFFFu

// Region types answered by region and clipping functions.
#define ERROR 0
// An empty region is a successful answer and differs from ERROR, which is 0. Testing for a nonzero
// result therefore asks whether the call worked, not whether there is any area.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR

// CombineRgn modes.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
// Copies the first source region; the second source is not used in this mode.
#define RGN_COPY 5

// ---- Colours ------------------------------------------------------------------------------
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
// The top byte marks the COLORREF as a palette index and not a colour: PALETTEINDEX(5) gives
// 0x01000005. The WORD cast keeps an oversized index from spilling into that marker.
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))

// The PC_ values are bits for the peFlags byte of a palette entry.
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// Red comes first here, whereas RGBQUAD starts with blue. Moving colours between a logical palette
// and a DIB colour table needs a swap per entry, not a block copy.
typedef struct tagPALETTEENTRY
{
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE
{
    WORD palVersion;
    WORD palNumEntries;
    // The first of palNumEntries entries. sizeof(LOGPALETTE) is 8 and holds one, so 256 entries
    // need 8 + 255 * 4 = 1028 bytes.
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

// ---- Raster operations ---------------------------------------------------------------------
#define R2_BLACK 1
// Each R2 code is one more than a four-bit truth table in which the pen is 1100 and the
// destination 1010. R2_COPYPEN is 13, and 12 is 1100, the pen alone; R2_XORPEN is 7, and 6 is
// 0110.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Bits 16 to 23 hold the truth table of the operation, with pattern 0xF0, source 0xCC and
// destination 0xAA. SRCCOPY carries 0xCC itself, and SRCAND carries 0xCC & 0xAA = 0x88.
#define SRCCOPY 0x00CC0020u
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
// The table byte 0xF0 depends on the pattern alone, so this operation works without a source
// context, as do PATINVERT, DSTINVERT, BLACKNESS and WHITENESS.
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
// The STRETCH_ names repeat the four values above, so either spelling compares equal to what
// GetStretchBltMode returns.
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Background modes, fill modes, arc direction.
#define TRANSPARENT 1
#define OPAQUE 2
#define ALTERNATE 1
#define WINDING 2
#define AD_COUNTERCLOCKWISE 1
#define AD_CLOCKWISE 2

// ---- Mapping modes -------------------------------------------------------------------------
#define MM_TEXT 1
// From here to MM_TWIPS the unit is a fixed physical length and y grows upwards, so moving down
// the page takes negative y values. In MM_TEXT one unit is one pixel and y grows downwards.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// Only this mode and MM_ANISOTROPIC take their scale from the caller's extents. This one trims the
// viewport extent to keep both axes equal, so the window extent should be set first.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// ---- Device capabilities -------------------------------------------------------------------
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
// Pixels per logical inch, the factor for turning point sizes into font heights.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
// On a printer this covers the whole sheet, while HORZRES covers the printable part.
// PHYSICALOFFSETX gives the distance from the sheet's edge to where printable x starts.
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118

#define DT_PLOTTER 0
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_METAFILE 5

// The RC_ values are bits in the answer to GetDeviceCaps with RASTERCAPS, so test them with a mask
// and not by equality.
#define RC_BITBLT 0x0001
#define RC_BANDING 0x0002
#define RC_SCALING 0x0004
#define RC_BITMAP64 0x0008
#define RC_DI_BITMAP 0x0080
// SIZEPALETTE, NUMRESERVED and COLORRES are meaningful only on a device that reports this bit.
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

// ---- Bitmaps and DIBs ----------------------------------------------------------------------
#define DIB_RGB_COLORS 0
// With this usage the colour table holds 16-bit indices into the selected palette and not
// RGBQUADs, so each entry takes 2 bytes instead of 4.
#define DIB_PAL_COLORS 1
// Without this flag CreateDIBitmap makes the bitmap but does not fill it from the bits passed in.
#define CBM_INIT 0x04L

typedef struct tagBITMAP
{
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes per row including padding; step by this and not by width times depth. DIB rows are
    // padded to 4 bytes: 5 pixels at 24 bits are 15 bytes, stored as 16.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    // Null when the description comes from a bitmap that exposes no pixel memory, as opposed to a
    // DIB section.
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

// Starts with a BITMAP, so a GetObjectA buffer of either size reads the same leading fields. A
// returned size equal to the full record tells a DIB section from an ordinary bitmap.
typedef struct tagDIBSECTION
{
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;

// The older DIB header with unsigned 16-bit dimensions. The first DWORD of a DIB tells which
// header follows, 12 for this one and 40 for BITMAPINFOHEADER. Its colour table is made of
// three-byte RGBTRIPLEs, so the offset to the pixels differs as well.
typedef struct tagBITMAPCOREHEADER
{
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER;
static_assert(sizeof(BITMAPCOREHEADER) == 12);

// ---- Pens and brushes ----------------------------------------------------------------------
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// Isolates the line style from other bits in a pen style; the styles above run from 0 to 6 and are
// compared as numbers after masking.
#define PS_STYLE_MASK 0x0000000F

#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

typedef struct tagLOGPEN
{
    UINT lopnStyle;
    // Only x carries the pen width; y is there because the record uses a POINT. That accounts for
    // the asserted size: 4 + 8 + 4 = 16.
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;
static_assert(sizeof(LOGPEN) == 16);

typedef struct tagLOGBRUSH
{
    UINT lbStyle;
    COLORREF lbColor;
    // Its meaning depends on lbStyle: an HS_ value for a hatched brush, a bitmap handle for
    // BS_PATTERN, a pointer to a packed DIB for BS_DIBPATTERNPT. It is pointer-sized so that
    // handles and addresses fit.
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

// ---- Regions -------------------------------------------------------------------------------
#define RDH_RECTANGLES 1

// Describes the rectangles that follow: dwSize is the size of this header, nCount the number of
// rectangles, and rcBound their common bounds.
typedef struct _RGNDATAHEADER
{
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;
static_assert(sizeof(RGNDATAHEADER) == 32);

typedef struct _RGNDATA
{
    RGNDATAHEADER rdh;
    // Here nCount RECT records begin, at offset 32. Three rectangles need 32 + 3 * 16 = 80 bytes.
    // sizeof(RGNDATA) is 36 because of padding, so it is the wrong base for that sum.
    char Buffer[1];
} RGNDATA, *PRGNDATA, *LPRGNDATA;

// ---- Paths ---------------------------------------------------------------------------------
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
// Numerically equal to PT_LINETO | PT_BEZIERTO, so a bit test mistakes a move for a line. Mask off
// PT_CLOSEFIGURE and compare for equality: 0x03 is a line that also closes its figure.
#define PT_MOVETO 0x06

// ---- Fonts ---------------------------------------------------------------------------------
#define LF_FACESIZE 32
// Like LF_FACESIZE, this length includes the terminating zero, leaving 63 usable characters here
// and 31 in a face name.
#define LF_FULLFACESIZE 64

#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900

#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define HANGUL_CHARSET 129
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define GREEK_CHARSET 161
#define TURKISH_CHARSET 162
#define HEBREW_CHARSET 177
#define ARABIC_CHARSET 178
#define BALTIC_CHARSET 186
#define RUSSIAN_CHARSET 204
#define EASTEUROPE_CHARSET 238
#define OEM_CHARSET 255

#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8

#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define CLIP_LH_ANGLES 16

#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5

#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
// The family sits in the high four bits and the pitch in the low two, so both share one byte:
// FF_SWISS | VARIABLE_PITCH is 0x22.
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FF_SCRIPT 0x40
#define FF_DECORATIVE 0x50

// tmPitchAndFamily bits; TMPF_FIXED_PITCH set means the font is NOT fixed pitch.
#define TMPF_FIXED_PITCH 0x01
// These bits share the low half of tmPitchAndFamily and are not the FIXED_PITCH and VARIABLE_PITCH
// values used in a LOGFONTA. Mask with 0xF0 to compare the family.
#define TMPF_VECTOR 0x02
#define TMPF_DEVICE 0x08
#define TMPF_TRUETYPE 0x04

// Bits of the third argument handed to a FONTENUMPROCA. They tell the callback which kind of font
// it was given.
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

#define NTM_REGULAR 0x00000040
#define NTM_BOLD 0x00000020
#define NTM_ITALIC 0x00000001
#define NTM_TT_OPENTYPE 0x00040000

// Five LONGs, eight single bytes and a 32-byte name make 60 bytes without padding. Comparing two
// records byte by byte also compares whatever lies behind the name's terminator, so clear the
// record before filling it.
typedef struct tagLOGFONTA
{
    // The sign chooses the measure: positive asks for the cell height, negative for the character
    // height without internal leading, and zero for a default. A 12 point font at 96 pixels per
    // inch is -MulDiv(12, 96, 72) = -16.
    LONG lfHeight;
    LONG lfWidth;
    // Measured in tenths of a degree, so 900 makes the text line run upwards.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;
typedef LOGFONTA LOGFONT;
typedef LPLOGFONTA LPLOGFONT;
static_assert(sizeof(LOGFONTA) == 60);

// Eleven LONGs and nine bytes make 53, which alignment rounds up to the asserted 56.
typedef struct tagTEXTMETRICA
{
    // The sum of ascent and descent, with internal leading already inside it. External leading is
    // not, so the distance between lines is tmHeight + tmExternalLeading.
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA, *PTEXTMETRICA, *LPTEXTMETRICA;
typedef TEXTMETRICA TEXTMETRIC;
typedef LPTEXTMETRICA LPTEXTMETRIC;
static_assert(sizeof(TEXTMETRICA) == 56);

// Repeats the TEXTMETRICA fields in the same order, so the two agree up to tmCharSet. The added
// fields start at offset 56 after three bytes of padding, giving 56 + 16 = 72.
typedef struct tagNEWTEXTMETRICA
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
} NEWTEXTMETRICA, *PNEWTEXTMETRICA, *LPNEWTEXTMETRICA;
static_assert(sizeof(NEWTEXTMETRICA) == 72);

// Six DWORDs of coverage bits, 24 bytes, which bring NEWTEXTMETRICEXA from 72 to 96.
typedef struct tagFONTSIGNATURE
{
    DWORD fsUsb[4];
    DWORD fsCsb[2];
} FONTSIGNATURE;

typedef struct tagNEWTEXTMETRICEXA
{
    NEWTEXTMETRICA ntmTm;
    FONTSIGNATURE ntmFontSig;
} NEWTEXTMETRICEXA;
static_assert(sizeof(NEWTEXTMETRICEXA) == 96);

typedef struct tagENUMLOGFONTA
{
    // Must stay the first member. An enumeration callback receives a LOGFONTA pointer and casts it
    // to this record to reach the full name and style.
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
} ENUMLOGFONTA, *LPENUMLOGFONTA;
static_assert(sizeof(ENUMLOGFONTA) == 156);

typedef struct tagENUMLOGFONTEXA
{
    LOGFONTA elfLogFont;
    BYTE elfFullName[LF_FULLFACESIZE];
    BYTE elfStyle[LF_FACESIZE];
    BYTE elfScript[LF_FACESIZE];
} ENUMLOGFONTEXA, *LPENUMLOGFONTEXA;
static_assert(sizeof(ENUMLOGFONTEXA) == 188);

// A nonzero return continues the enumeration and zero stops it. The LPARAM is the caller's own
// value passed through, which is how a callback reaches its state.
typedef int(CALLBACK* FONTENUMPROCA)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM);
typedef FONTENUMPROCA FONTENUMPROC;

typedef struct tagPANOSE
{
    BYTE bFamilyType;
    BYTE bSerifStyle;
    BYTE bWeight;
    BYTE bProportion;
    BYTE bContrast;
    BYTE bStrokeVariation;
    BYTE bArmStyle;
    BYTE bLetterform;
    BYTE bMidline;
    BYTE bXHeight;
} PANOSE;
static_assert(sizeof(PANOSE) == 10);

// The four name members hold offsets from the start of the structure, as the platform does.
typedef struct _OUTLINETEXTMETRICA
{
    // The strings follow the fixed part, so the needed size varies by font. Ask
    // GetOutlineTextMetricsA for the size with a null buffer, allocate that many bytes, then call
    // again.
    UINT otmSize;
    TEXTMETRICA otmTextMetrics;
    // Takes offset 60, so the ten PANOSE bytes occupy 61 to 70 and otmfsSelection falls on 72.
    // Dropping it would shift the PANOSE bytes by one.
    BYTE otmFiller;
    PANOSE otmPanoseNumber;
    UINT otmfsSelection;
    UINT otmfsType;
    int otmsCharSlopeRise;
    int otmsCharSlopeRun;
    int otmItalicAngle;
    UINT otmEMSquare;
    int otmAscent;
    int otmDescent;
    UINT otmLineGap;
    UINT otmsCapEmHeight;
    UINT otmsXHeight;
    RECT otmrcFontBox;
    int otmMacAscent;
    int otmMacDescent;
    UINT otmMacLineGap;
    UINT otmusMinimumPPEM;
    POINT otmptSubscriptSize;
    POINT otmptSubscriptOffset;
    POINT otmptSuperscriptSize;
    POINT otmptSuperscriptOffset;
    UINT otmsStrikeoutSize;
    int otmsStrikeoutPosition;
    int otmsUnderscoreSize;
    int otmsUnderscorePosition;
    // Although typed as a pointer, it must be added to the record's own address before use, for
    // this and the three names after it. Copying the record without the bytes behind it leaves the
    // offsets pointing past the copy.
    LPSTR otmpFamilyName;
    LPSTR otmpFaceName;
    LPSTR otmpStyleName;
    LPSTR otmpFullName;
} OUTLINETEXTMETRICA, *POUTLINETEXTMETRICA, *LPOUTLINETEXTMETRICA;

// The advance width is A + B + C. A and C may be negative when a glyph overhangs its cell: -1, 8
// and 1 advance by 8 although the ink starts one unit early.
typedef struct _ABC
{
    int abcA;
    UINT abcB;
    int abcC;
} ABC, *LPABC;
static_assert(sizeof(ABC) == 12);

// ---- Glyph outlines ------------------------------------------------------------------------
#define GGO_METRICS 0
#define GGO_BITMAP 1
#define GGO_NATIVE 2
#define GGO_BEZIER 3
#define GGO_GRAY2_BITMAP 4
#define GGO_GRAY4_BITMAP 5
#define GGO_GRAY8_BITMAP 6
// This and GGO_UNHINTED are flags added to one of the format values above: GGO_NATIVE |
// GGO_UNHINTED is 0x0102. Strip them before comparing the format.
#define GGO_GLYPH_INDEX 0x0080
#define GGO_UNHINTED 0x0100

#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2
#define TT_PRIM_CSPLINE 3

// A signed 16.16 number equal to value + fract / 65536. The fraction always adds, so -0.5 is
// stored as value -1 and fract 0x8000.
typedef struct _FIXED
{
    WORD fract;
    SHORT value;
} FIXED;
static_assert(sizeof(FIXED) == 4);

// A two-by-two transform applied to glyph outlines. The identity has value 1 in eM11 and eM22 and
// zero elsewhere; a cleared record collapses the glyph.
typedef struct _MAT2
{
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
} MAT2, *LPMAT2;
static_assert(sizeof(MAT2) == 16);

typedef struct tagPOINTFX
{
    FIXED x;
    FIXED y;
} POINTFX, *LPPOINTFX;
static_assert(sizeof(POINTFX) == 8);

typedef struct tagTTPOLYCURVE
{
    WORD wType;
    WORD cpfx;
    // The first of cpfx points. The next curve starts 4 + cpfx * 8 bytes after this one, which is
    // 28 bytes on for three points.
    POINTFX apfx[1];
} TTPOLYCURVE, *LPTTPOLYCURVE;
static_assert(sizeof(TTPOLYCURVE) == 12);

typedef struct tagTTPOLYGONHEADER
{
    // The byte length of the whole contour, this header and its curves together. A reader walks
    // curves until cb bytes are used up, and there the next contour's header begins.
    DWORD cb;
    DWORD dwType;
    POINTFX pfxStart;
} TTPOLYGONHEADER, *LPTTPOLYGONHEADER;
static_assert(sizeof(TTPOLYGONHEADER) == 16);

// The black box is the size of the glyph's bitmap, while gmCellIncX is the step to the next
// character; spacing text by the box width would lose the side bearings.
typedef struct _GLYPHMETRICS
{
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;
    SHORT gmCellIncX;
    SHORT gmCellIncY;
} GLYPHMETRICS, *LPGLYPHMETRICS;
static_assert(sizeof(GLYPHMETRICS) == 20);

// ---- Text ----------------------------------------------------------------------------------
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the TA_RIGHT bit, as TA_BASELINE (24) contains TA_BOTTOM (8). Mask with TA_CENTER or
// TA_BASELINE first and compare for equality, or centred text is taken for right-aligned.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define TA_RTLREADING 256

#define ETO_OPAQUE 0x0002
// Both this flag and ETO_OPAQUE act on the rectangle passed to ExtTextOutA, so they have meaning
// only when one is given.
#define ETO_CLIPPED 0x0004
#define ETO_GLYPH_INDEX 0x0010

// DT_TOP and DT_LEFT are zero, the defaults when no other alignment bit is present, so they cannot
// be tested with a mask.
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Takes effect only together with DT_SINGLELINE, as does DT_BOTTOM.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures without drawing and writes the needed size back into the rectangle, so pass a copy if
// the original is still needed.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

// ---- Drawing helpers shared with the window room -------------------------------------------
#define BDR_RAISEDOUTER 0x0001
#define BDR_SUNKENOUTER 0x0002
#define BDR_RAISEDINNER 0x0004
#define BDR_SUNKENINNER 0x0008
#define BDR_OUTER (BDR_RAISEDOUTER | BDR_SUNKENOUTER)
#define BDR_INNER (BDR_RAISEDINNER | BDR_SUNKENINNER)
#define BDR_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define BDR_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
#define EDGE_RAISED (BDR_RAISEDOUTER | BDR_RAISEDINNER)
#define EDGE_SUNKEN (BDR_SUNKENOUTER | BDR_SUNKENINNER)
// Pairs a sunken outer line with a raised inner one, 0x2 | 0x4 = 0x6, which reads as a groove.
// EDGE_BUMP is the reverse pair, 0x1 | 0x8 = 0x9, and reads as a ridge.
#define EDGE_ETCHED (BDR_SUNKENOUTER | BDR_RAISEDINNER)
#define EDGE_BUMP (BDR_RAISEDOUTER | BDR_SUNKENINNER)

#define BF_LEFT 0x0001
#define BF_TOP 0x0002
#define BF_RIGHT 0x0004
#define BF_BOTTOM 0x0008
#define BF_TOPLEFT (BF_TOP | BF_LEFT)
#define BF_TOPRIGHT (BF_TOP | BF_RIGHT)
#define BF_BOTTOMLEFT (BF_BOTTOM | BF_LEFT)
#define BF_BOTTOMRIGHT (BF_BOTTOM | BF_RIGHT)
#define BF_RECT (BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM)
#define BF_MIDDLE 0x0800
#define BF_SOFT 0x1000
// Makes DrawEdge shrink the caller's rectangle to the interior left inside the border, which is
// why that function takes a writable rectangle.
#define BF_ADJUST 0x2000
#define BF_FLAT 0x4000
#define BF_MONO 0x8000

#define DFC_CAPTION 1
#define DFC_MENU 2
#define DFC_SCROLL 3
#define DFC_BUTTON 4
// The low DFCS_ values are reused by each control type, so a state means nothing without its DFC_
// type: 0x0001 is a radio image, a minimise box, a menu check mark or a down arrow.
#define DFCS_BUTTONCHECK 0x0000
#define DFCS_BUTTONRADIOIMAGE 0x0001
#define DFCS_BUTTONRADIOMASK 0x0002
#define DFCS_BUTTONRADIO 0x0004
#define DFCS_BUTTON3STATE 0x0008
#define DFCS_BUTTONPUSH 0x0010
#define DFCS_CAPTIONCLOSE 0x0000
#define DFCS_CAPTIONMIN 0x0001
#define DFCS_CAPTIONMAX 0x0002
// The caption, menu and scroll values are numbers and not bits; this one equals the minimise and
// maximise values combined. The flags from DFCS_INACTIVE upwards are true bits and can be added to
// them.
#define DFCS_CAPTIONRESTORE 0x0003
#define DFCS_CAPTIONHELP 0x0004
#define DFCS_MENUARROW 0x0000
#define DFCS_MENUCHECK 0x0001
#define DFCS_MENUBULLET 0x0002
#define DFCS_SCROLLUP 0x0000
#define DFCS_SCROLLDOWN 0x0001
#define DFCS_SCROLLLEFT 0x0002
#define DFCS_SCROLLRIGHT 0x0003
#define DFCS_SCROLLCOMBOBOX 0x0005
#define DFCS_INACTIVE 0x0100
#define DFCS_PUSHED 0x0200
#define DFCS_CHECKED 0x0400
#define DFCS_FLAT 0x4000
#define DFCS_MONO 0x8000

#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
// Index 25 is skipped, so the colour indices are not a dense range up to 28.
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
// The names from here on are aliases, so setting one of them through SetSysColors also changes the
// colour under its other name.
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT

// ---- Metafiles -----------------------------------------------------------------------------
#pragma pack(push, 2)
typedef struct tagMETAHEADER
{
    // Two-byte packing puts mtSize at offset 6 and gives 18 bytes in all. Natural alignment would
    // stretch the header to 24 and shift each field from mtSize on.
    WORD mtType;
    WORD mtHeaderSize;
    WORD mtVersion;
    // Counted in 16-bit words and not bytes, like mtHeaderSize and mtMaxRecord. The 18-byte header
    // therefore counts as 9.
    DWORD mtSize;
    WORD mtNoObjects;
    DWORD mtMaxRecord;
    WORD mtNoParameters;
} METAHEADER, *PMETAHEADER, *LPMETAHEADER;
#pragma pack(pop)
static_assert(sizeof(METAHEADER) == 18);

typedef struct tagRECTL
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECTL, *PRECTL, *LPRECTL;
typedef SIZE SIZEL;

typedef struct tagENHMETAHEADER
{
    DWORD iType;
    DWORD nSize;
    // The bounds are in device units, while rclFrame is in hundredths of a millimetre. A frame
    // width of 2540 is one inch.
    RECTL rclBounds;
    RECTL rclFrame;
    // Found at offset 40, after two DWORDs and two rectangles. Compare it with ENHMETA_SIGNATURE
    // before trusting the remaining fields of a file.
    DWORD dSignature;
    DWORD nVersion;
    DWORD nBytes;
    DWORD nRecords;
    WORD nHandles;
    WORD sReserved;
    DWORD nDescription;
    // A byte offset from the start of the header, to be used only when nDescription is not zero.
    DWORD offDescription;
    DWORD nPalEntries;
    SIZEL szlDevice;
    SIZEL szlMillimeters;
    DWORD cbPixelFormat;
    DWORD offPixelFormat;
    DWORD bOpenGL;
    SIZEL szlMicrometers;
} ENHMETAHEADER, *LPENHMETAHEADER;
static_assert(sizeof(ENHMETAHEADER) == 108);

#define ENHMETA_SIGNATURE 0x464D4520

// ---- Print jobs ------------------------------------------------------------------------------
typedef struct _DOCINFOA
{
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput; // the file a job is written to; required by the PDF printer
    LPCSTR lpszDatatype;
    DWORD fwType;
} DOCINFOA, *LPDOCINFOA;
typedef DOCINFOA DOCINFO;
typedef LPDOCINFOA LPDOCINFO;

// Called at every page boundary; FALSE ends the job.
typedef BOOL(CALLBACK* ABORTPROC)(HDC dc, int error);

// The failure codes are negative and success is positive, so callers should test for a result of
// zero or less and not merely for zero.
#define SP_ERROR (-1)
#define SP_APPABORT (-2)
#define SP_USERABORT (-3)
#define SP_OUTOFDISK (-4)
#define SP_OUTOFMEMORY (-5)

// ---- Prototypes ----------------------------------------------------------------------------
extern "C" {

// Rectangles.
BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL WINAPI SetRectEmpty(LPRECT rect);
BOOL WINAPI CopyRect(LPRECT dst, const RECT* src);
BOOL WINAPI IsRectEmpty(const RECT* rect);
BOOL WINAPI EqualRect(const RECT* a, const RECT* b);
// Rectangles exclude their right and bottom edges, so 0..10 and 10..20 do not overlap: the result
// is empty and the answer is FALSE.
BOOL WINAPI IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
// An empty source is ignored, so a union can be gathered in a loop that starts from an empty
// rectangle.
BOOL WINAPI UnionRect(LPRECT dst, const RECT* a, const RECT* b);
// The result must itself be a rectangle, so something is cut away only where b spans a completely
// in one direction. Taking 0..4 off the full height of 0..10 leaves 4..10; taking off a corner
// leaves a unchanged.
BOOL WINAPI SubtractRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL WINAPI OffsetRect(LPRECT rect, int dx, int dy);
// Moves each side, so the width changes by 2 * dx. Negative values shrink the rectangle.
BOOL WINAPI InflateRect(LPRECT rect, int dx, int dy);
// The left and top edges count as inside and the right and bottom edges do not, so adjoining
// rectangles never both claim a point.
BOOL WINAPI PtInRect(const RECT* rect, POINT point);
// The product is held in 64 bits and the quotient rounded to nearest, so large factors do not
// overflow midway. It answers -1 for a zero denominator or a result that does not fit.
int WINAPI MulDiv(int number, int numerator, int denominator);

// Objects.
HGDIOBJ WINAPI GetStockObject(int index);
// Returns the object that was selected before. Keep it and select it back before deleting your own
// object or the context. For a region the answer is a region type and not a handle.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
// The return value is the number of bytes stored; a null buffer asks for the size needed.
int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
DWORD WINAPI GetObjectType(HGDIOBJ object);
HGDIOBJ WINAPI GetCurrentObject(HDC dc, UINT type);
BOOL WINAPI UnrealizeObject(HGDIOBJ object);

// Device contexts.
HDC WINAPI CreateCompatibleDC(HDC dc);
HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
HDC WINAPI CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
// For contexts made by the Create calls; those from GetDC or GetWindowDC go back through ReleaseDC
// instead.
BOOL WINAPI DeleteDC(HDC dc);
int WINAPI SaveDC(HDC dc);
// A positive value names a level returned by SaveDC and a negative one counts back from the top,
// so -1 undoes the latest save. Levels above the restored one are discarded.
BOOL WINAPI RestoreDC(HDC dc, int saved);
int WINAPI GetDeviceCaps(HDC dc, int index);
HDC WINAPI GetDC(HWND window);
HDC WINAPI GetWindowDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
BOOL WINAPI GdiFlush(void);

// Print jobs on a printer DC. Each answers a positive value, or SP_ERROR / SP_APPABORT.
int WINAPI StartDocA(HDC dc, const DOCINFOA* info);
// Pages are bracketed: after StartDocA succeeds, each page runs from StartPage to EndPage, and
// EndDoc closes the job.
int WINAPI StartPage(HDC dc);
int WINAPI EndPage(HDC dc);
int WINAPI EndDoc(HDC dc);
int WINAPI AbortDoc(HDC dc);
int WINAPI SetAbortProc(HDC dc, ABORTPROC proc);

// Attributes.
COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
COLORREF WINAPI GetBkColor(HDC dc);
int WINAPI SetBkMode(HDC dc, int mode);
int WINAPI GetBkMode(HDC dc);
COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
COLORREF WINAPI GetTextColor(HDC dc);
UINT WINAPI SetTextAlign(HDC dc, UINT align);
UINT WINAPI GetTextAlign(HDC dc);
int WINAPI SetTextCharacterExtra(HDC dc, int extra);
int WINAPI GetTextCharacterExtra(HDC dc);
int WINAPI SetROP2(HDC dc, int rop2);
int WINAPI GetROP2(HDC dc);
int WINAPI SetPolyFillMode(HDC dc, int mode);
int WINAPI GetPolyFillMode(HDC dc);
int WINAPI SetStretchBltMode(HDC dc, int mode);
int WINAPI GetStretchBltMode(HDC dc);
int WINAPI SetArcDirection(HDC dc, int direction);
int WINAPI GetArcDirection(HDC dc);
BOOL WINAPI SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL WINAPI GetBrushOrgEx(HDC dc, LPPOINT origin);
// Colours only drawing done with the stock DC_BRUSH selected. It saves creating and deleting a
// solid brush for each colour.
COLORREF WINAPI SetDCBrushColor(HDC dc, COLORREF color);
COLORREF WINAPI GetDCBrushColor(HDC dc);
COLORREF WINAPI SetDCPenColor(HDC dc, COLORREF color);
COLORREF WINAPI GetDCPenColor(HDC dc);
BOOL WINAPI GetCurrentPositionEx(HDC dc, LPPOINT point);

// Mapping modes.
int WINAPI SetMapMode(HDC dc, int mode);
int WINAPI GetMapMode(HDC dc);
BOOL WINAPI SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL WINAPI GetWindowOrgEx(HDC dc, LPPOINT origin);
// Has an effect only in MM_ISOTROPIC and MM_ANISOTROPIC, so SetMapMode must come first.
BOOL WINAPI SetWindowExtEx(HDC dc, int x, int y, LPSIZE previous);
BOOL WINAPI GetWindowExtEx(HDC dc, LPSIZE extent);
BOOL WINAPI SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL WINAPI GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL WINAPI SetViewportExtEx(HDC dc, int x, int y, LPSIZE previous);
BOOL WINAPI GetViewportExtEx(HDC dc, LPSIZE extent);
BOOL WINAPI OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
BOOL WINAPI OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);
BOOL WINAPI ScaleWindowExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous);
BOOL WINAPI ScaleViewportExtEx(HDC dc, int xNum, int xDenom, int yNum, int yDenom, LPSIZE previous);
// Converts in place as (value - window origin) * viewport extent / window extent + viewport
// origin. With extents 1000 and 200 and a viewport origin of 10, logical 500 becomes 110.
BOOL WINAPI LPtoDP(HDC dc, LPPOINT points, int count);
BOOL WINAPI DPtoLP(HDC dc, LPPOINT points, int count);

// Pens and brushes.
HPEN WINAPI CreatePen(int style, int width, COLORREF color);
HPEN WINAPI CreatePenIndirect(const LOGPEN* pen);
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI CreateHatchBrush(int hatch, COLORREF color);
HBRUSH WINAPI CreatePatternBrush(HBITMAP bitmap);
// A packed DIB has its pixels straight after the header and colour table, so a single pointer
// describes all of it.
HBRUSH WINAPI CreateDIBPatternBrushPt(const void* packedDib, UINT usage);
HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* brush);

// Palettes.
HPALETTE WINAPI CreatePalette(const LOGPALETTE* palette);
HPALETTE WINAPI CreateHalftonePalette(HDC dc);
HPALETTE WINAPI SelectPalette(HDC dc, HPALETTE palette, BOOL forceBackground);
// Maps the palette selected by SelectPalette onto the device, so it must follow that call;
// selecting alone does not change the device colours.
UINT WINAPI RealizePalette(HDC dc);
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT first, UINT count, LPPALETTEENTRY entries);
UINT WINAPI SetPaletteEntries(HPALETTE palette, UINT first, UINT count,
                              const PALETTEENTRY* entries);
BOOL WINAPI ResizePalette(HPALETTE palette, UINT count);
UINT WINAPI GetNearestPaletteIndex(HPALETTE palette, COLORREF color);
COLORREF WINAPI GetNearestColor(HDC dc, COLORREF color);
UINT WINAPI GetSystemPaletteEntries(HDC dc, UINT first, UINT count, LPPALETTEENTRY entries);
// Works on the DIB section currently selected into the context, so one must be selected first.
UINT WINAPI GetDIBColorTable(HDC dc, UINT first, UINT count, RGBQUAD* colors);
UINT WINAPI SetDIBColorTable(HDC dc, UINT first, UINT count, const RGBQUAD* colors);

// Bitmaps and DIBs.
HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                            const void* bits);
HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* bitmap);
// Takes its format from the context. A new memory context holds a one-pixel monochrome bitmap, so
// passing it here yields a monochrome result; pass the window or screen context instead.
HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height);
// Stores the address of the pixels through bits. With no section handle that memory belongs to the
// bitmap and ends with DeleteObject. Call GdiFlush before touching pixels that were drawn through
// GDI.
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits,
                                HANDLE section, DWORD offset);
HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage);
// The bitmap must not be selected into a context during the call. With null bits it fills in the
// header, which is how a caller learns the buffer size.
int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info,
                     UINT usage);
int WINAPI SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
                     const BITMAPINFO* info, UINT usage);
int WINAPI SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc,
                             int ySrc, UINT startScan, UINT lines, const void* bits,
                             const BITMAPINFO* info, UINT usage);
int WINAPI StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                         int ySrc, int srcWidth, int srcHeight, const void* bits,
                         const BITMAPINFO* info, UINT usage, DWORD rop);
LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG bytes, LPVOID bits);
LONG WINAPI SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits);
BOOL WINAPI GetBitmapDimensionEx(HBITMAP bitmap, LPSIZE size);
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);

// Block transfers.
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                   DWORD rop);
// Source and destination sizes of opposite sign mirror the image along that axis. When shrinking,
// SetStretchBltMode decides how the dropped rows and columns are treated.
BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc,
                       int srcWidth, int srcHeight, DWORD rop);
BOOL WINAPI PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// Regions.
HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom);
HRGN WINAPI CreateRectRgnIndirect(const RECT* rect);
HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN WINAPI CreateEllipticRgnIndirect(const RECT* rect);
HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
HRGN WINAPI CreatePolygonRgn(const POINT* points, int count, int fillMode);
// The points of all polygons lie end to end, and counts tells how many belong to each: counts 3
// and 4 use seven points.
HRGN WINAPI CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons,
                                 int fillMode);
HRGN WINAPI ExtCreateRegion(const void* transform, DWORD bytes, const RGNDATA* data);
// The destination must already be a valid region, since its contents are replaced and no handle is
// created. It may be the same as one of the sources.
int WINAPI CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL WINAPI EqualRgn(HRGN a, HRGN b);
int WINAPI OffsetRgn(HRGN region, int dx, int dy);
int WINAPI GetRgnBox(HRGN region, LPRECT box);
BOOL WINAPI SetRectRgn(HRGN region, int left, int top, int right, int bottom);
BOOL WINAPI PtInRegion(HRGN region, int x, int y);
BOOL WINAPI RectInRegion(HRGN region, const RECT* rect);
// With null data it answers the number of bytes needed, which gives the buffer size for the second
// call.
DWORD WINAPI GetRegionData(HRGN region, DWORD bytes, LPRGNDATA data);
BOOL WINAPI FillRgn(HDC dc, HRGN region, HBRUSH brush);
BOOL WINAPI FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
BOOL WINAPI InvertRgn(HDC dc, HRGN region);
BOOL WINAPI PaintRgn(HDC dc, HRGN region);

// Clipping.
int WINAPI SelectClipRgn(HDC dc, HRGN region);
int WINAPI ExtSelectClipRgn(HDC dc, HRGN region, int mode);
int WINAPI IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int WINAPI ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int WINAPI OffsetClipRgn(HDC dc, int dx, int dy);
int WINAPI GetClipBox(HDC dc, LPRECT box);
// Answers 1 when a clip region was copied, 0 when there is none and -1 on failure, so 0 is not an
// error here.
int WINAPI GetClipRgn(HDC dc, HRGN region);
BOOL WINAPI PtVisible(HDC dc, int x, int y);
BOOL WINAPI RectVisible(HDC dc, const RECT* rect);

// Primitives.
COLORREF WINAPI SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL WINAPI SetPixelV(HDC dc, int x, int y, COLORREF color);
COLORREF WINAPI GetPixel(HDC dc, int x, int y);
BOOL WINAPI MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws up to but not including the end point, then moves the current position there. Joined
// segments therefore do not paint the shared pixel twice.
BOOL WINAPI LineTo(HDC dc, int x, int y);
BOOL WINAPI Polyline(HDC dc, const POINT* points, int count);
BOOL WINAPI PolylineTo(HDC dc, const POINT* points, DWORD count);
BOOL WINAPI PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD polylines);
// Needs a start point and three more for each curve, so two curves take 7 points. PolyBezierTo
// starts at the current position and takes 6.
BOOL WINAPI PolyBezier(HDC dc, const POINT* points, DWORD count);
BOOL WINAPI PolyBezierTo(HDC dc, const POINT* points, DWORD count);
BOOL WINAPI Polygon(HDC dc, const POINT* points, int count);
BOOL WINAPI PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
// The right and bottom edges are excluded, so 0 to 10 paints 10 pixels across with a one-pixel
// pen. The current pen outlines and the current brush fills.
BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL WINAPI RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL WINAPI Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                int yEnd);
BOOL WINAPI ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart,
                  int xEnd, int yEnd);
BOOL WINAPI Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                int yEnd);
BOOL WINAPI Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart,
                  int xEnd, int yEnd);

// Paths.
BOOL WINAPI BeginPath(HDC dc);
// Closes the bracket opened by BeginPath. Filling, stroking, clipping and conversion to a region
// work only on a path closed this way, and they use it up.
BOOL WINAPI EndPath(HDC dc);
BOOL WINAPI AbortPath(HDC dc);
BOOL WINAPI CloseFigure(HDC dc);
BOOL WINAPI FillPath(HDC dc);
BOOL WINAPI StrokePath(HDC dc);
BOOL WINAPI StrokeAndFillPath(HDC dc);
BOOL WINAPI FlattenPath(HDC dc);
BOOL WINAPI WidenPath(HDC dc);
// A count of zero answers the number of points, so the two arrays can be sized before the real
// call. Each type byte belongs to the point at the same index.
int WINAPI GetPath(HDC dc, LPPOINT points, LPBYTE types, int count);
HRGN WINAPI PathToRegion(HDC dc);
BOOL WINAPI SelectClipPath(HDC dc, int mode);

// Fonts and text.
HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight,
                         DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                         DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                         DWORD pitchAndFamily, LPCSTR faceName);
BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL WINAPI ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text,
                        UINT length, const INT* dx);
BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
BOOL WINAPI GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size);
// Reports in fit how many characters stay within maxExtent. The dx entries are running totals and
// not single widths, so dx needs room for length values.
BOOL WINAPI GetTextExtentExPointA(HDC dc, LPCSTR text, int length, int maxExtent, LPINT fit,
                                  LPINT dx, LPSIZE size);
BOOL WINAPI GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics);
UINT WINAPI GetOutlineTextMetricsA(HDC dc, UINT bytes, LPOUTLINETEXTMETRICA metrics);
int WINAPI GetTextFaceA(HDC dc, int count, LPSTR faceName);
// Both ends are included, so the widths array needs last - first + 1 entries: 95 for characters 32
// to 126.
BOOL WINAPI GetCharWidth32A(HDC dc, UINT first, UINT last, LPINT widths);
BOOL WINAPI GetCharWidthA(HDC dc, UINT first, UINT last, LPINT widths);
BOOL WINAPI GetCharABCWidthsA(HDC dc, UINT first, UINT last, LPABC widths);
// Call it once with no buffer for the size and again for the data. Failure is GDI_ERROR, which
// must be checked before the answer is used as an allocation size.
DWORD WINAPI GetGlyphOutlineA(HDC dc, UINT character, UINT format, LPGLYPHMETRICS metrics,
                              DWORD bytes, LPVOID buffer, const MAT2* transform);
int WINAPI EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA proc, LPARAM data);
int WINAPI EnumFontFamiliesExA(HDC dc, LPLOGFONTA font, FONTENUMPROCA proc, LPARAM data,
                               DWORD flags);
int WINAPI DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);

// Drawing helpers shared with the window room.
int WINAPI FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int WINAPI FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverting the same rectangle a second time restores the original pixels, as a second
// DrawFocusRect does.
BOOL WINAPI InvertRect(HDC dc, const RECT* rect);
BOOL WINAPI DrawFocusRect(HDC dc, const RECT* rect);
BOOL WINAPI DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags);
BOOL WINAPI DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state);
DWORD WINAPI GetSysColor(int index);
// The brush belongs to the system, so the caller must not delete it.
HBRUSH WINAPI GetSysColorBrush(int index);
// The two arrays run in parallel: colors[i] is applied to the element named by indices[i], and
// both need count entries.
BOOL WINAPI SetSysColors(int count, const INT* indices, const COLORREF* colors);

// Metafiles.
HDC WINAPI CreateMetaFileA(LPCSTR fileName);
// Ends the recording and uses up the context, handing back a metafile that the caller releases
// with DeleteMetaFile.
HMETAFILE WINAPI CloseMetaFile(HDC dc);
BOOL WINAPI PlayMetaFile(HDC dc, HMETAFILE metafile);
BOOL WINAPI DeleteMetaFile(HMETAFILE metafile);
HMETAFILE WINAPI GetMetaFileA(LPCSTR fileName);
HMETAFILE WINAPI CopyMetaFileA(HMETAFILE metafile, LPCSTR fileName);
UINT WINAPI GetMetaFileBitsEx(HMETAFILE metafile, UINT bytes, LPVOID data);
HMETAFILE WINAPI SetMetaFileBitsEx(UINT bytes, const BYTE* data);
HDC WINAPI CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT* frame,
                              LPCSTR description);
// The enhanced counterpart of CloseMetaFile; its handle goes to DeleteEnhMetaFile, since the two
// kinds of metafile are not interchangeable.
HENHMETAFILE WINAPI CloseEnhMetaFile(HDC dc);
BOOL WINAPI PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);
BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE metafile);
HENHMETAFILE WINAPI GetEnhMetaFileA(LPCSTR fileName);
HENHMETAFILE WINAPI CopyEnhMetaFileA(HENHMETAFILE metafile, LPCSTR fileName);
UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE metafile, UINT bytes, LPBYTE data);
// Builds a new metafile from bytes such as GetEnhMetaFileBits delivers, so the result needs its
// own DeleteEnhMetaFile.
HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT bytes, const BYTE* data);
UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT bytes, LPENHMETAHEADER header);

// The layer's own: the headless screen's size and depth (tests force 8 or 4 bits this way;
// KINEMO_SCREEN=WIDTHxHEIGHTxBITS in the environment does the same at first use).
void WINAPI KinemoSetScreenFormat(int width, int height, int bitsPerPixel);
}

// These are plain text macros and ignore scope: a class method called GetObject is renamed too.
// Code that declares and code that calls such a method must both see this header, or the names
// will not match when linking.
#define GetObject GetObjectA
#define CreateFontIndirect CreateFontIndirectA
#define CreateFont CreateFontA
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentPoint GetTextExtentPointA
#define GetTextMetrics GetTextMetricsA
#define GetOutlineTextMetrics GetOutlineTextMetricsA
#define GetTextFace GetTextFaceA
#define GetCharWidth32 GetCharWidth32A
#define GetCharWidth GetCharWidthA
#define GetCharABCWidths GetCharABCWidthsA
#define GetGlyphOutline GetGlyphOutlineA
#define EnumFontFamilies EnumFontFamiliesA
#define EnumFontFamiliesEx EnumFontFamiliesExA
#define DrawText DrawTextA
#define CreateDC CreateDCA
#define CreateIC CreateICA
#define StartDoc StartDocA
#define CreateMetaFile CreateMetaFileA
#define GetMetaFile GetMetaFileA
#define CopyMetaFile CopyMetaFileA
#define CreateEnhMetaFile CreateEnhMetaFileA
#define GetEnhMetaFile GetEnhMetaFileA
#define CopyEnhMetaFile CopyEnhMetaFileA
#define LoadBitmap LoadBitmapA
#define ENUMLOGFONT ENUMLOGFONTA
#define ENUMLOGFONTEX ENUMLOGFONTEXA
#define NEWTEXTMETRIC NEWTEXTMETRICA
#define NEWTEXTMETRICEX NEWTEXTMETRICEXA
#define OUTLINETEXTMETRIC OUTLINETEXTMETRICA
