/*
 * Applies an adjustment to a row of 1-byte or 3-byte pixels in place, weighted by opacity, two
 * optional masks and a blend mode. SelectAdjustRow maps type, mode and pixel size to one
 * instantiation of AdjustRow and stores the channel and lookup functions in the block, so it runs
 * before the row function it returns. For each pixel AdjustRow gets the adjusted colour from
 * Adjust and then mixes it with the old one as the mode class demands. AdjustedColour uses the
 * same Adjust without any blending. The type and mode switches are shared, so selection and
 * single-colour queries agree on what is supported.
 */
#include <vlayer/adjustment_pass.h>

#include "blend_kernels.h"

#include <vdibcore/colour_model.h>

#include <algorithm>
#include <cstring>

using namespace vlayer;

namespace {

// How A(D) is made, by adjustment type.
enum class Kind
{
    ChannelTables, // 0, 1, 3
    SingleTable,   // 2, 6, 8
    Luma,          // 7
    HueSaturation, // 4
    Mixer,         // 5
};

// Which row of the blend engine the pass follows, by mode.
enum class ModeClass
{
    Normal,
    Channel,
    // Runs the same row code as Channel but exists only for 3-byte pixels.
    HueChroma,
    Luminosity,
    Dissolve,
    // Here the channel function delivers the finished pixel, and the row code does no mixing of
    // its own.
    Weighted,
};

// On an unknown type *kind is left unset, so it may be read only after a true result.
bool KindOf(int32_t type, Kind* kind)
{
    switch (type) {
    case kAdjustLevels:
    case kAdjustCurves:
    case kAdjustColourBalance:
        *kind = Kind::ChannelTables;
        return true;
    case kAdjustBrightnessContrast:
    case kAdjustNegative:
    case kAdjustPosterize:
        *kind = Kind::SingleTable;
        return true;
    case kAdjustThreshold:
        *kind = Kind::Luma;
        return true;
    case kAdjustHueSaturation:
        *kind = Kind::HueSaturation;
        return true;
    case kAdjustChannelMixer:
        *kind = Kind::Mixer;
        return true;
    default:
        return false;
    }
}

bool ModeClassOf(int32_t mode, ModeClass* modeClass)
{
    switch (mode) {
    case kBlendNormal:
        *modeClass = ModeClass::Normal;
        return true;
    case kBlendHue:
    case kBlendSaturation:
    case kBlendColour:
        *modeClass = ModeClass::HueChroma;
        return true;
    case kBlendLuminosity:
        *modeClass = ModeClass::Luminosity;
        return true;
    case kBlendDissolve:
        *modeClass = ModeClass::Dissolve;
        return true;
    case kBlendSoftLight:
    case kBlendDodge:
    case kBlendBurn:
        *modeClass = ModeClass::Weighted;
        return true;
    default:
        // The modes with a class of their own are caught by the cases above; the remaining numbers
        // between 0 and kBlendModeCount go through a channel function.
        if (mode > 0 && mode < kBlendModeCount) {
            *modeClass = ModeClass::Channel;
            return true;
        }
        return false;
    }
}

// Decides which combinations have a row. Three-byte pixels take every known type and mode;
// one-byte pixels lose those that need hue or several channels. RowOf relies on this check, since
// it would also hand out one-byte rows for kinds that touch three bytes.
bool Available(int32_t type, int32_t mode, int pixelSize)
{
    Kind kind;
    ModeClass modeClass;
    if (!KindOf(type, &kind) || !ModeClassOf(mode, &modeClass))
        return false;
    if (pixelSize == 3)
        return true;
    if (pixelSize != 1)
        return false;
    if (kind == Kind::HueSaturation || kind == Kind::Mixer)
        return false;
    if (modeClass == ModeClass::HueChroma || modeClass == ModeClass::Luminosity)
        return false;
    // All three channel-table types share a Kind, so this limit has to test the type: on one byte,
    // colour balance works only with the two modes that use no channel function.
    if (type == kAdjustColourBalance)
        return modeClass == ModeClass::Normal || modeClass == ModeClass::Dissolve;
    return true;
}

// A true modulo, whatever the sign and size of the summed shifts.
int HueIndex(int64_t degrees)
{
    // The C++ remainder takes the sign of the dividend, so -30 stays -30 and needs one full turn
    // added to become a valid table index.
    int64_t wrapped = degrees % kHueDegrees;
    return static_cast<int>(wrapped < 0 ? wrapped + kHueDegrees : wrapped);
}

// Clamping has to come before the narrowing cast; 300 cast directly would become 44 and not 255.
BYTE ClampByte(int64_t value)
{
    return static_cast<BYTE>(std::clamp<int64_t>(value, 0, 255));
}

// Moves hue and saturation in HSL, converts back and then applies the lightness change to the RGB
// bytes. Pixels are stored blue, green, red, hence the reversed indices. If one of the three
// tables is absent the pixel is copied unchanged.
void HueSaturationChange(const AdjustmentRecord& record, const BYTE* pixel, BYTE* adjusted)
{
    const int32_t* shift = record.hueTables[kHueShiftTable];
    const int32_t* lightness = record.hueTables[kLightnessChangeTable];
    const int32_t* saturation = record.hueTables[kSaturationChangeTable];
    if (shift == nullptr || lightness == nullptr || saturation == nullptr) {
        std::memcpy(adjusted, pixel, 3);
        return;
    }
    BYTE h8, s8, l8;
    RgbToHsl(pixel[2], pixel[1], pixel[0], &h8, &s8, &l8);
    // Scales the hue byte to 0..359, the index into the tables: 128 becomes 180.
    int h = h8 * 359 / 255;
    int newHue, newSaturation;
    if (record.colorize == 0) {
        // The sum is made in 64 bits because a large shift from the record could overflow an int.
        // Hue 180 shifted by 60 gives 240, which is 170 on the byte scale.
        newHue = HueIndex(int64_t{h} + shift[h]) * 255 / 359;
        newSaturation = ClampByte(int64_t{s8} + saturation[h]);
    } else {
        // Colorize ignores the pixel's own hue and saturation: the hue comes from shift[0], and
        // the saturation is set from the table instead of added to. Since h is reassigned, the
        // lightness below is also read at the new hue.
        h = HueIndex(shift[0]);
        newHue = h * 255 / 359;
        newSaturation = ClampByte(saturation[h]);
    }
    BYTE rgb[3];
    HslToRgb(newHue, newSaturation, l8, &rgb[2], &rgb[1], &rgb[0]);
    const int64_t k = lightness[h];
    for (int c = 0; c < 3; ++c) {
        int64_t x = rgb[c];
        // Negative k scales towards 0, positive k towards 255. A channel of 200 becomes 100 at -50
        // and 227 at 50.
        adjusted[c] = ClampByte(k < 0 ? x + x * k / 100 : x + (255 - x) * k / 100);
    }
}

// Each output channel is a weighted sum in percent of red, green and blue plus a constant that
// counts in hundredths of 255. For red 200, green 100, blue 50 and coefficients 50, 50, 0, 10 the
// sum is 17550, giving 175. Group g fills byte g, so group 0 makes blue; monochrome uses group 2
// for all three.
void ChannelMixer(const AdjustmentRecord& record, const BYTE* pixel, BYTE* adjusted)
{
    auto group = [&](int g) {
        const int32_t* c = record.mixerGroups[g];
        // File-supplied coefficients: 64-bit products cannot overflow.
        int64_t sum = int64_t{pixel[2]} * c[0] + int64_t{pixel[1]} * c[1] +
                      int64_t{pixel[0]} * c[2] + int64_t{c[3]} * 255;
        return ClampByte(sum / 100);
    };
    if (record.mixerMonochrome != 0) {
        adjusted[0] = adjusted[1] = adjusted[2] = group(2);
        return;
    }
    for (int g = 0; g < 3; ++g)
        adjusted[g] = group(g);
}

// Kind and pixel size are template arguments, so the choice costs nothing per pixel. The hue and
// mixer branches read and write three bytes whatever N is; callers must keep one-byte pixels away
// from them, as Available and AdjustedColour do.
template <Kind K, int N>
void Adjust(const AdjustmentRecord& record, BlendLookupFunction lookup, const BYTE* pixel,
            BYTE* adjusted)
{
    if constexpr (K == Kind::ChannelTables) {
        if constexpr (N == 3) {
            for (int c = 0; c < 3; ++c)
                adjusted[c] = lookup(record.channelTables[c], pixel[c]);
        } else {
            // A one-byte pixel uses table 2, the one that serves byte 2, red, in a 3-byte pixel.
            adjusted[0] = lookup(record.channelTables[2], pixel[0]);
        }
    } else if constexpr (K == Kind::SingleTable) {
        for (int c = 0; c < N; ++c)
            adjusted[c] = lookup(record.singleTable, pixel[c]);
    } else if constexpr (K == Kind::Luma) {
        if constexpr (N == 3) {
            BYTE value = lookup(record.singleTable, static_cast<int>(RangeLuma(pixel)));
            adjusted[0] = adjusted[1] = adjusted[2] = value;
        } else {
            adjusted[0] = lookup(record.singleTable, pixel[0]);
        }
    } else if constexpr (K == Kind::HueSaturation) {
        HueSaturationChange(record, pixel, adjusted);
    } else {
        ChannelMixer(record, pixel, adjusted);
    }
}

// Rewrites block->width pixels in place. Without a record, or without a channel function where the
// mode class needs one, the row is left as it was.
template <Kind K, ModeClass C, int N> void AdjustRow(BlendRowParams* block)
{
    const AdjustmentRecord* record = block->adjustment;
    if (record == nullptr)
        return;
    const bool needsChannel =
        C == ModeClass::Channel || C == ModeClass::HueChroma || C == ModeClass::Weighted;
    if (needsChannel && block->channelFunction == nullptr)
        return;
    const BlendLookupFunction lookup =
        block->lookupFunction ? block->lookupFunction : LookupTableEntry;
    const uint32_t op = ClampOpacity(block->opacity);
    BYTE* d = block->destination;
    uint32_t x = static_cast<uint32_t>(block->sourceX);
    const uint32_t y = static_cast<uint32_t>(block->sourceY);
    // The step is sign-extended before it becomes unsigned, so a step of -1 is 0xFFFFFFFF and
    // adding it moves x back by one through well-defined wrapping.
    const uint32_t step = static_cast<uint32_t>(static_cast<int32_t>(block->xStep));
    // The advance of d and x sits in the loop header, so pixels skipped with continue still move
    // both on and the dissolve pattern stays in place.
    for (int32_t i = 0; i < block->width; ++i, d += N, x += step) {
        // An absent mask counts as fully set.
        uint32_t ms = block->sourceMask ? block->sourceMask[i] : 255;
        uint32_t md = block->destinationMask ? block->destinationMask[i] : 255;
        uint32_t alpha = T(ms * op);
        if (alpha == 0)
            continue;
        if constexpr (C == ModeClass::Dissolve) {
            // The threshold depends on the position, so whether a pixel is kept follows from x, y
            // and alpha alone.
            if (alpha < DissolveThreshold(x, y))
                continue;
        } else if constexpr (C != ModeClass::Normal) {
            // These modes blend against what is already there, so they skip pixels whose
            // destination mask is 0; normal and dissolve still write them.
            if (md == 0)
                continue;
        }
        // The adjusted colour needs its own buffer because d must keep the old colour for the
        // mixing below.
        BYTE a[N];
        Adjust<K, N>(*record, lookup, d, a);
        uint32_t unionAlpha = md + T((255 - md) * alpha);
        if constexpr (C == ModeClass::Normal || C == ModeClass::Dissolve) {
            // Dissolve mixes like normal instead of replacing.
            uint32_t w = Share(alpha, unionAlpha);
            for (int c = 0; c < N; ++c)
                d[c] = MixShare(d[c], a[c], w);
        } else if constexpr (C == ModeClass::Luminosity) {
            LuminosityPixel(d, a, alpha, md);
        } else if constexpr (C == ModeClass::Weighted) {
            // The last term is the destination's part of the combined alpha on a 255 scale: md 128
            // in a union of 192 gives 170. The other classes pass 0 there.
            BlendTerms terms{op, 255 - op, alpha, unionAlpha, md, md * 255 / unionAlpha};
            BYTE result[N];
            block->channelFunction(result, d, a, N, terms);
            std::memcpy(d, result, N);
        } else {
            BlendTerms terms{op, 255 - op, alpha, unionAlpha, md, 0};
            BYTE blended[N];
            block->channelFunction(blended, d, a, N, terms);
            uint32_t w = Share(alpha, unionAlpha);
            for (int c = 0; c < N; ++c) {
                // Two mixes are prepared before the final one: over joins the blended and adjusted
                // colours by md, under joins the blended and old colours by ms. At md 255 the
                // adjusted colour drops out of over, and at ms 255 the old colour drops out of
                // under.
                uint32_t over = T(blended[c] * md + a[c] * (255 - md));
                uint32_t under = T(blended[c] * ms + d[c] * (255 - ms));
                d[c] = MixShare(under, over, w);
            }
        }
    }
}

// Turns the run-time mode class into a compile-time one, with K and N already fixed by the
// overload below.
template <Kind K, int N> BlendRowFunction RowOf(ModeClass modeClass)
{
    switch (modeClass) {
    case ModeClass::Normal:
        return AdjustRow<K, ModeClass::Normal, N>;
    case ModeClass::Channel:
        return AdjustRow<K, ModeClass::Channel, N>;
    // No hue on one byte: those rows are never made.
    case ModeClass::HueChroma:
        if constexpr (N == 3)
            return AdjustRow<K, ModeClass::HueChroma, N>;
        return nullptr;
    case ModeClass::Luminosity:
        if constexpr (N == 3)
            return AdjustRow<K, ModeClass::Luminosity, N>;
        return nullptr;
    case ModeClass::Dissolve:
        return AdjustRow<K, ModeClass::Dissolve, N>;
    case ModeClass::Weighted:
        return AdjustRow<K, ModeClass::Weighted, N>;
    }
    return nullptr;
}

template <int N> BlendRowFunction RowOf(Kind kind, ModeClass modeClass)
{
    switch (kind) {
    case Kind::ChannelTables:
        return RowOf<Kind::ChannelTables, N>(modeClass);
    case Kind::SingleTable:
        return RowOf<Kind::SingleTable, N>(modeClass);
    case Kind::Luma:
        return RowOf<Kind::Luma, N>(modeClass);
    case Kind::HueSaturation:
        return RowOf<Kind::HueSaturation, N>(modeClass);
    case Kind::Mixer:
        return RowOf<Kind::Mixer, N>(modeClass);
    }
    return nullptr;
}

} // namespace

// A missing table means no change. The mask keeps the index within 256 entries, so -1 reads entry
// 255 and 256 reads entry 0.
BYTE LookupTableEntry(const BYTE* table, int value)
{
    return table ? table[value & 255] : static_cast<BYTE>(value & 255);
}

void SelectAdjustChannel(BlendRowParams* block, int32_t mode)
{
    if (block != nullptr)
        block->channelFunction = BlendChannelOf(mode);
}

// The block's channel and lookup functions are set even when nullptr is returned for an
// unsupported combination. A null block is allowed and only yields the row function.
BlendRowFunction SelectAdjustRow(BlendRowParams* block, int32_t type, int32_t mode, int pixelSize)
{
    if (block != nullptr) {
        SelectAdjustChannel(block, mode);
        block->lookupFunction = LookupTableEntry;
    }
    if (!Available(type, mode, pixelSize))
        return nullptr;
    // Available has already passed both conversions, so their results need no check here and the
    // initial values are always replaced.
    Kind kind = Kind::ChannelTables;
    ModeClass modeClass = ModeClass::Normal;
    KindOf(type, &kind);
    ModeClassOf(mode, &modeClass);
    return pixelSize == 3 ? RowOf<3>(kind, modeClass) : RowOf<1>(kind, modeClass);
}

// Computes the adjusted colour of one pixel with no opacity, mask or mode. On false, adjusted is
// not written. The buffer must hold pixelSize bytes.
bool AdjustedColour(const AdjustmentRecord& record, const BYTE* pixel, int pixelSize,
                    BYTE* adjusted)
{
    Kind kind;
    if (!KindOf(record.type, &kind) || (pixelSize != 1 && pixelSize != 3))
        return false;
    if (pixelSize == 1 && (kind == Kind::HueSaturation || kind == Kind::Mixer))
        return false;
    const bool wide = pixelSize == 3;
    switch (kind) {
    case Kind::ChannelTables:
        wide ? Adjust<Kind::ChannelTables, 3>(record, LookupTableEntry, pixel, adjusted)
             : Adjust<Kind::ChannelTables, 1>(record, LookupTableEntry, pixel, adjusted);
        break;
    case Kind::SingleTable:
        wide ? Adjust<Kind::SingleTable, 3>(record, LookupTableEntry, pixel, adjusted)
             : Adjust<Kind::SingleTable, 1>(record, LookupTableEntry, pixel, adjusted);
        break;
    case Kind::Luma:
        wide ? Adjust<Kind::Luma, 3>(record, LookupTableEntry, pixel, adjusted)
             : Adjust<Kind::Luma, 1>(record, LookupTableEntry, pixel, adjusted);
        break;
    case Kind::HueSaturation:
        Adjust<Kind::HueSaturation, 3>(record, LookupTableEntry, pixel, adjusted);
        break;
    case Kind::Mixer:
        Adjust<Kind::Mixer, 3>(record, LookupTableEntry, pixel, adjusted);
        break;
    }
    return true;
}

// Tells whether the record holds every table its type reads. The row code tolerates missing tables
// by leaving colours unadjusted, so false for a known type means no effect rather than a failure.
// The mixer keeps its coefficients in the record and needs no table.
bool AdjustmentTablesPresent(const AdjustmentRecord& record)
{
    Kind kind;
    if (!KindOf(record.type, &kind))
        return false;
    switch (kind) {
    case Kind::ChannelTables:
        return record.channelTables[0] && record.channelTables[1] && record.channelTables[2];
    case Kind::SingleTable:
    case Kind::Luma:
        return record.singleTable != nullptr;
    case Kind::HueSaturation:
        return record.hueTables[0] && record.hueTables[1] && record.hueTables[2];
    case Kind::Mixer:
        return true;
    }
    return false;
}
