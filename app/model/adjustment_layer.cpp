// The adjustment layer: its settings, the lookup tables built from them, and the compositions
// that hand the adjustment pass its record.

#include <model/adjustment_layer.h>

#include <model/dib_operations.h>
#include <model/image_format.h>
#include <model/layer_library.h>
#include <model/raster_desc.h>

#include <afxgeom.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/blend_engine.h>

#include "layer_support.h"
#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

using vdibcore::DibView;

// Turns the settings of an image adjustment into lookup tables and applies them, row by row, to
// pixels already composed below the layer. BuildTables picks a builder by the type in m_settings,
// and the builder fills m_tables; GetAdjustment then gathers table pointers and mixer weights into
// m_record, which both compositions pass to the blend engine's row function. The compositions
// build no tables themselves, so BuildTables has to run after a settings change and before
// composing. Builders allocate before they release anything, so a failed build leaves the previous
// tables in place. CropToMask and FitToCanvas resize the layer mask and keep the position, bounds
// and mask rectangles in step with it.
KINEMO_IMPLEMENT_POOLED(CAdjustmentLayer, kAdjustmentLayersPerBlock, "adjustment layers")

namespace {

constexpr const char* kUnit = "adjustment_layer";

// Takes 64 bits so that callers can pass unclamped sums. A bare cast would wrap, turning 256 into
// 0 and -1 into 255.
BYTE ClampByte(int64_t value)
{
    return static_cast<BYTE>(std::clamp<int64_t>(value, 0, 255));
}

// Table allocation that answers null instead of throwing.
BYTE* NewByteTable()
{
    return new (std::nothrow) BYTE[256];
}

int32_t* NewHueTable()
{
    return new (std::nothrow) int32_t[kHueDegrees];
}

// Takes ownership of table and frees what the slot held. The slot must therefore hold null or a
// pointer from new[], never an uninitialised value; passing null as the table just empties it.
void Replace(BYTE*& slot, BYTE* table)
{
    delete[] slot;
    slot = table;
}

void Replace(int32_t*& slot, int32_t* table)
{
    delete[] slot;
    slot = table;
}

// Three fresh byte tables, all or none.
struct ChannelTriple
{
    // Owned here until StoreChannels releases them, so an early return from a builder frees
    // whatever was made.
    std::unique_ptr<BYTE[]> t[3];
    bool Make()
    {
        for (auto& table : t) {
            table.reset(NewByteTable());
            if (!table)
                return false;
        }
        return true;
    }
};

// Stores blue, green, red (in that order) into the channel entries.
void StoreChannels(AdjustmentTables* tables, ChannelTriple& triple)
{
    for (int c = 0; c < 3; ++c)
        Replace(tables->channel[c], triple.t[c].release());
}

// The midtone target of colour balance, mapped to a gamma: M = log base 1/2 of target / 255, so
// that a target of 127.5 is neutral. Targets stay inside 28 .. 228.
double MidtoneGamma(double target)
{
    // With M as the exponent, an input of one half comes out at target / 255. A target of 177.5
    // gives about 0.52, and 0.5 to that power is about 0.696, which is 177.5 / 255. Targets above
    // 127.5 give exponents below 1 and lighten; the clamp also keeps the logarithm away from zero
    // and negative arguments.
    target = std::clamp(target, 28.0, 228.0);
    return std::log(target / 255.0) / std::log(0.5);
}

// The span from a to b around the circle.
int32_t Span(int32_t a, int32_t b)
{
    // Walks upwards only, passing through 360 when b is smaller: from 345 to 15 is 360 - 330 = 30.
    // Equal angles give 0, not a full turn.
    return b >= a ? b - a : 360 - (a - b);
}

int32_t Wrap360(int64_t x)
{
    // The remainder in C++ keeps the sign of x, so -30 % 360 is -30 and needs 360 added to become
    // 330; 375 becomes 15.
    int64_t m = x % 360;
    return static_cast<int32_t>(m < 0 ? m + 360 : m);
}

// A computed level as a whole number: stored settings can make it huge, infinite or not a number.
int64_t Whole(double value)
{
    // Not-a-number must be caught first, because clamp would pass it through and converting it to
    // an integer is undefined. The limits fit an int64_t with room for the additions that callers
    // make afterwards. Fractions are cut towards zero, so 127.9 gives 127.
    if (std::isnan(value))
        return 0;
    return static_cast<int64_t>(std::clamp(value, -1e15, 1e15));
}

// A stored hue, saturation or lightness change, kept far enough inside the range that the sum
// of the master and six ranges, scaled by 255, cannot overflow.
int32_t HueChange(int32_t value)
{
    constexpr int32_t kLargestChange = 1 << 20;
    return std::clamp(value, -kLargestChange, kLargestChange);
}

// A C-heap row, freed with its scope.
struct HeapRow
{
    // A request for zero bytes asks for one, so a null data pointer means that allocation failed.
    // calloc clears the memory, and the compositions rely on that for their row of zeros.
    explicit HeapRow(size_t bytes) : data(static_cast<BYTE*>(std::calloc(bytes ? bytes : 1, 1))) {}
    ~HeapRow() { std::free(data); }
    // A copy would free the same block twice.
    HeapRow(const HeapRow&) = delete;
    HeapRow& operator=(const HeapRow&) = delete;
    BYTE* data;
};

// Row y (canvas) of a destination buffer that holds the rectangle rect, rows bottom-up.
BYTE* DestinationRow(const CRasterDesc& desc, const RECT& rect, LONG y, int pixelSize)
{
    // A stride of 0 means tightly packed rows. The rectangle's lowest canvas row is buffer row 0:
    // with top 10 and bottom 20, y = 19 gives row 0 and y = 10 gives row 9. Callers must pass the
    // rectangle the buffer was laid out for, not the clipped one, or the rows shift. Rows outside
    // the buffer give null, which callers skip.
    LONG stride = desc.m_nStride != 0 ? desc.m_nStride : desc.m_nWidth * pixelSize;
    LONG row = rect.bottom - 1 - y;
    if (desc.m_pBuffer == nullptr || row < 0 || row >= desc.m_nHeight)
        return nullptr;
    return desc.m_pBuffer + static_cast<ptrdiff_t>(row) * stride;
}

// Counterpart of DestinationRow for reduced output, where y counts output rows from the top
// instead of canvas rows. In a buffer 5 rows high, y = 0 gives row 4 and y = 4 gives row 0.
BYTE* OutputRow(const CRasterDesc& desc, LONG y, int pixelSize)
{
    LONG stride = desc.m_nStride != 0 ? desc.m_nStride : desc.m_nWidth * pixelSize;
    LONG row = desc.m_nHeight - 1 - y;
    if (desc.m_pBuffer == nullptr || row < 0 || row >= desc.m_nHeight)
        return nullptr;
    return desc.m_pBuffer + static_cast<ptrdiff_t>(row) * stride;
}

// Where a readable 8-bit layer mask placed at `at` lies on the canvas; empty otherwise.
CRect LayerMaskArea(const DibView& layerMask, const RECT& at)
{
    CRect area;
    if (layerMask && layerMask.bits() == 8) {
        CRect extent(model_detail::ExtentAt(at.left, at.top, static_cast<LONG>(layerMask.width()),
                                            static_cast<LONG>(layerMask.height())));
        // Taking the overlap keeps later reads within the bitmap when the stored rectangle is
        // larger than the mask: a rectangle 100 wide over a mask 80 wide gives an area 80 wide. An
        // absent mask, or one that is not 8-bit, leaves the area empty, so each canvas point
        // counts as outside it.
        area.IntersectRect(&at, &extent);
    }
    return area;
}

} // namespace

void AdjustmentSettings::SetDefaults()
{
    // Clearing the raw bytes works only while the structure is plain data; a member with a
    // constructor or owned memory would be corrupted. It has to come first, since the assignments
    // below fill in just the values whose neutral setting is not zero.
    std::memset(this, 0, sizeof(*this));
    type = -1;
    for (AdjustmentCurve& curve : curves) {
        // The first point stays at (0, 0) from the clearing, so the two points form the diagonal
        // that the table spells out.
        curve.pointCount = 2;
        curve.points[1][0] = 255;
        curve.points[1][1] = 255;
        for (int i = 0; i < 256; ++i)
            curve.table[i] = static_cast<BYTE>(i);
    }
    for (int c = 0; c < 4; ++c) {
        gammas[c] = 1.0;
        inputWhite[c] = 255;
        outputWhite[c] = 255;
    }
    preserveLuminosity = 1;
    // Group 0 gives blue, 1 green, 2 red: the identity.
    const int32_t mixerIdentity[3][4] = {{0, 0, 100, 0}, {0, 100, 0, 0}, {100, 0, 0, 0}};
    std::memcpy(mixer, mixerIdentity, sizeof(mixer));
    // The last two bounds of each range are the first two of the next, and the sixth leads back to
    // the first. One range therefore fades out exactly where its neighbour fades in: at 30 degrees
    // the first two ranges weigh one half each, so equal changes in both add up to an even change.
    const int32_t bounds[6][4] = {{315, 345, 15, 45},   {15, 45, 75, 105},    {75, 105, 135, 165},
                                  {135, 165, 195, 225}, {195, 225, 255, 285}, {255, 285, 315, 345}};
    for (int r = 0; r < 6; ++r)
        std::memcpy(ranges[r].bounds, bounds[r], sizeof(ranges[r].bounds));
}

void FreeAdjustmentTables(AdjustmentTables* tables)
{
    if (tables == nullptr)
        return;
    // Each slot is set to null as it is freed, so a second call does no harm and the structure can
    // be filled again.
    for (BYTE*& table : tables->channel)
        Replace(table, nullptr);
    Replace(tables->single, nullptr);
    for (int32_t*& table : tables->hue)
        Replace(table, nullptr);
}

CAdjustmentLayer::CAdjustmentLayer() : CLayer(-1, kKindAdjustment)
{
    m_settings.SetDefaults();
}

CAdjustmentLayer::CAdjustmentLayer(int width, int height, int16_t canvasDepth)
    : CLayer(-1, kKindAdjustment), m_nCanvasDepth(canvasDepth)
{
    // No tables are built here. The type is still -1, so the owner has to fill in the settings and
    // call BuildTables. CheckCanvas later compares canvasDepth with the image's own depth and
    // refuses to compose if they differ.
    m_settings.SetDefaults();
    m_rcPosition = {0, 0, width, height};
}

CAdjustmentLayer::~CAdjustmentLayer()
{
    FreeAdjustmentTables(&m_tables);
}

VeloqErrorCode CAdjustmentLayer::BuildTables()
{
    switch (m_settings.type) {
    case kAdjustLevels:
        return BuildLevelsTables(nullptr, nullptr);
    case kAdjustCurves:
        return BuildCurvesTables(nullptr, nullptr);
    case kAdjustBrightnessContrast:
        return BuildBrightnessContrastTable();
    case kAdjustColourBalance:
        return BuildColourBalanceTables(nullptr, nullptr);
    case kAdjustHueSaturation:
        return BuildHueSaturationTables(nullptr, nullptr);
    // The mixer needs no table: GetAdjustment copies its weights straight from the settings into
    // the record.
    case kAdjustChannelMixer:
        return VE_SUCCESS;
    case kAdjustNegative:
        return BuildNegativeTable();
    case kAdjustThreshold:
        return BuildThresholdTable(static_cast<BYTE>(m_settings.thresholdLevel & 0xFF), nullptr);
    case kAdjustPosterize:
        return BuildPosterizeTable();
    default:
        return VE_INVALID_PARAMETER;
    }
}

// Folds the channel levels and the master levels (index 0) into one table per colour, so a pixel
// needs a single lookup. The passed settings count only when tables is passed too; with tables
// null, m_settings is built into m_tables. Tables passed in must already hold null or owned
// pointers, because the old ones are deleted.
VeloqErrorCode CAdjustmentLayer::BuildLevelsTables(const AdjustmentSettings* settings,
                                                   AdjustmentTables* tables)
{
    const AdjustmentSettings& s = tables == nullptr || settings == nullptr ? m_settings : *settings;
    AdjustmentTables* into = tables == nullptr ? &m_tables : tables;
    ChannelTriple triple;
    if (!triple.Make())
        return VE_OUT_OF_MEMORY;
    const int64_t d = std::abs(int64_t{s.outputWhite[0]} - s.outputBlack[0]);
    // Settings index 1..3 is red, green, blue; the tables are blue, green, red.
    for (int c = 1; c <= 3; ++c) {
        // The master input limits apply to values that have already been through the channel's own
        // gamma. Raising them to that gamma undoes it, which places them on the channel's input
        // scale: h and l are the channel inputs at which the master stage reaches white and black.
        double white = std::pow(s.inputWhite[0] / 255.0, s.gammas[c]);
        double black = std::pow(s.inputBlack[0] / 255.0, s.gammas[c]);
        int64_t span = int64_t{s.inputWhite[c]} - s.inputBlack[c];
        int64_t h = Whole(s.inputBlack[c] + span * white);
        int64_t l = Whole(s.inputBlack[c] + span * black);
        // Two powers applied in turn multiply their exponents, so one power with the product of
        // both gammas serves for the two stages.
        double g = s.gammas[0] * s.gammas[c];
        int64_t oh, ol;
        // Channel output limits are scaled into the master output range. With master output 55 to
        // 255, d is 200, and a channel white of 204 lands at 55 + 204 * 200 / 255 = 215. If the
        // master limits are reversed, the scale runs downwards from the master black, so 255 to 0
        // gives oh = 0 and ol = 255 for a full channel range.
        if (s.outputWhite[0] > s.outputBlack[0]) {
            oh = s.outputBlack[0] + s.outputWhite[c] * d / 255;
            ol = s.outputBlack[0] + s.outputBlack[c] * d / 255;
        } else {
            oh = s.outputBlack[0] - s.outputWhite[c] * d / 255;
            ol = s.outputBlack[0] - s.outputBlack[c] * d / 255;
        }
        BYTE* table = triple.t[3 - c].get();
        for (int i = 0; i < 256; ++i) {
            int64_t v;
            // The order of the tests guards the division: the power is reached only with l < i <
            // h, so h - l is positive. When h is not above l, the table becomes a hard step from 0
            // to 255 just after l.
            if (i <= l)
                v = 0;
            else if (i >= h)
                v = 255;
            else
                v = Whole(
                    std::pow(static_cast<double>(i - l) / static_cast<double>(h - l), 1.0 / g) *
                    255.0);
            v = std::clamp<int64_t>(v, 0, 255);
            int64_t range = std::abs(oh - ol);
            // Interpolates from ol towards oh in either direction. With oh = 0 and ol = 255, v =
            // 255 gives 0, which inverts the channel.
            table[i] = ClampByte(oh > ol ? ol + v * range / 255 : ol - v * range / 255);
        }
    }
    StoreChannels(into, triple);
    return VE_SUCCESS;
}

VeloqErrorCode CAdjustmentLayer::BuildCurvesTables(const AdjustmentSettings* settings,
                                                   AdjustmentTables* tables)
{
    const AdjustmentSettings& s = tables == nullptr || settings == nullptr ? m_settings : *settings;
    AdjustmentTables* into = tables == nullptr ? &m_tables : tables;
    ChannelTriple triple;
    if (!triple.Make())
        return VE_OUT_OF_MEMORY;
    const BYTE* master = s.curves[0].table;
    // The channel curve is looked up first and the master curve is applied to its result. If
    // curves[3] takes 10 to 20 and the master takes 20 to 40, blue 10 comes out as 40.
    for (int i = 0; i < 256; ++i) {
        triple.t[0][i] = master[s.curves[3].table[i]];
        triple.t[1][i] = master[s.curves[2].table[i]];
        triple.t[2][i] = master[s.curves[1].table[i]];
    }
    StoreChannels(into, triple);
    return VE_SUCCESS;
}

// Combines two stages per colour in one table: first a stretch between the black and white points,
// then the midtone gamma. With luminosity preserved, settings act only through their differences
// between channels, so equal shifts of all three cancel out. The settings and tables arguments
// follow the same rule as in BuildLevelsTables.
VeloqErrorCode CAdjustmentLayer::BuildColourBalanceTables(const AdjustmentSettings* settings,
                                                          AdjustmentTables* tables)
{
    const AdjustmentSettings& s = tables == nullptr || settings == nullptr ? m_settings : *settings;
    AdjustmentTables* into = tables == nullptr ? &m_tables : tables;
    ChannelTriple triple;
    if (!triple.Make())
        return VE_OUT_OF_MEMORY;
    const int32_t* w = s.whitePoint;
    const int32_t* m = s.midtone;
    const int32_t* b = s.blackPoint;
    const bool preserve = s.preserveLuminosity != 0;

    // Stage 2 gammas.
    double gamma[3];
    if (preserve) {
        // Finds the strongest and weakest midtone shifts and spreads the targets evenly around
        // neutral. Shifts of 60, 0 and -40 have a spread of 100 and give 177.5, 117.5 and 77.5.
        // Equal shifts have no spread, and the test for spread > 0 then keeps 127.5 for each and
        // avoids dividing by zero.
        int hi = 0, lo = 0;
        for (int c = 1; c < 3; ++c) {
            if (m[c] > m[hi])
                hi = c;
            if (m[c] < m[lo])
                lo = c;
        }
        double spread = std::min(200.0, static_cast<double>(m[hi]) - m[lo]);
        for (int c = 0; c < 3; ++c) {
            double target = 127.5;
            if (spread > 0) {
                if (c == hi)
                    target = 127.5 + spread / 2;
                else if (c == lo)
                    target = 127.5 - spread / 2;
                else
                    target = 127.5 + spread * ((m[c] - m[lo]) / spread - 0.5);
            }
            gamma[c] = MidtoneGamma(target);
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            // A shift of 50 gives the target 177.5, while -50 is first reduced to -40 and gives
            // 87.5. The extremes, 227.5 and 47.5, stay inside the limits of MidtoneGamma.
            double value = std::clamp(m[c], -100, 100);
            // Darker midtones move slower than lighter ones.
            gamma[c] = MidtoneGamma(127.5 + (value < 0 ? value * 0.8 : value));
        }
    }

    const int32_t maxBlack = std::max({b[0], b[1], b[2]});
    const int32_t minWhite = std::min({w[0], w[1], w[2]});
    for (int c = 0; c < 3; ++c) {
        int64_t black, white;
        double e = 1.0;
        if (preserve) {
            // A channel is raised by cutting the others. With black points 30, 0 and 0, red starts
            // at 0 while green and blue turn black up to 30. White points 20, 0 and 0 bring red's
            // white down to 235 and leave the others at 255.
            black = int64_t{maxBlack} - b[c];
            white = int64_t{minWhite} - w[c] + 255;
        } else {
            // Limits can only move inwards here: a black point of -20 cuts at 20 and a white point
            // of 20 cuts at 235. Changes of the opposite sign cannot move a limit past the end of
            // the scale, so they go into the exponent e instead.
            black = std::max<int64_t>(-int64_t{b[c]}, 0);
            white = 255 - std::max(w[c], 0);
            // A lowered white point darkens and a raised black point lightens the remaining
            // tones: 1 + 0.01 per step of a negative white point, - 0.005 per step of a positive
            // black point.
            if (w[c] >= 0 && b[c] <= 0)
                e = 1.0;
            else if (w[c] < 0 && b[c] > 0)
                e = 1.0 - (w[c] * 0.01) - b[c] * 0.005;
            else
                e = 1.0 + (w[c] < 0 ? -(w[c] * 0.01) : 0.0) - (b[c] > 0 ? b[c] * 0.005 : 0.0);
            // Keeps the exponent positive for extreme settings, since a negative one would turn
            // the curve round. A white point of -50 with a black point of 50 gives 1 + 0.5 - 0.25
            // = 1.25, well inside.
            e = std::clamp(e, 0.1, 10.0);
        }
        // Channel c is red, green, blue; the tables are blue, green, red.
        BYTE* table = triple.t[2 - c].get();
        for (int i = 0; i < 256; ++i) {
            int64_t t;
            if (i <= black)
                t = 0;
            else if (i >= white)
                t = 255;
            else {
                // Reached only when black < i < white, so the divisor is at least 2. The result
                // stretches the remaining inputs over 0 to 255: with black 30 and white 255, input
                // 75 gives 255 * 45 / 225 = 51.
                int64_t q = (255 * int64_t{i} - 255 * black) / (white - black);
                t = preserve ? q
                             : static_cast<int64_t>(
                                   255.0 * std::pow(std::clamp<int64_t>(q, 0, 255) / 255.0, e));
            }
            t = std::clamp<int64_t>(t, 0, 255);
            table[i] = ClampByte(static_cast<int64_t>(255.0 * std::pow(t / 255.0, gamma[c])));
        }
    }
    StoreChannels(into, triple);
    return VE_SUCCESS;
}

// Builds three tables indexed by hue degree, holding the hue, saturation and lightness change for
// a colour of that hue. Colorize gives the same values at each degree and ignores the ranges;
// otherwise the master change is the base and the six ranges add to it. The settings and tables
// arguments follow the same rule as in BuildLevelsTables.
VeloqErrorCode CAdjustmentLayer::BuildHueSaturationTables(const AdjustmentSettings* settings,
                                                          AdjustmentTables* tables)
{
    const AdjustmentSettings& s = tables == nullptr || settings == nullptr ? m_settings : *settings;
    AdjustmentTables* into = tables == nullptr ? &m_tables : tables;
    std::unique_ptr<int32_t[]> h(NewHueTable()), sat(NewHueTable()), light(NewHueTable());
    if (!h || !sat || !light)
        return VE_OUT_OF_MEMORY;
    if (s.colorize != 0) {
        std::fill_n(h.get(), kHueDegrees, HueChange(s.colorizeValues[0]));
        std::fill_n(sat.get(), kHueDegrees, HueChange(s.colorizeValues[1]));
        std::fill_n(light.get(), kHueDegrees, HueChange(s.colorizeValues[2]));
    } else {
        std::fill_n(h.get(), kHueDegrees, HueChange(s.masterChange[0]));
        std::fill_n(sat.get(), kHueDegrees, HueChange(s.masterChange[1]));
        std::fill_n(light.get(), kHueDegrees, HueChange(s.masterChange[2]));
        for (const AdjustmentHueRange& range : s.ranges) {
            if (range.hue == 0 && range.saturation == 0 && range.lightness == 0)
                continue;
            // Bounds are degrees around the circle, whatever a stored range holds.
            const int32_t bd[4] = {Wrap360(range.bounds[0]), Wrap360(range.bounds[1]),
                                   Wrap360(range.bounds[2]), Wrap360(range.bounds[3])};
            // Adds, rather than assigns, so overlapping ranges and the master change accumulate.
            // Positions are wrapped here because the loops below run on past 359 when a range
            // crosses zero. Each weighted share is cut towards zero before it is added.
            auto add = [&](int64_t x, double weight) {
                int32_t at = Wrap360(x);
                h[at] += static_cast<int32_t>(HueChange(range.hue) * weight);
                sat[at] += static_cast<int32_t>(HueChange(range.saturation) * weight);
                light[at] += static_cast<int32_t>(HueChange(range.lightness) * weight);
            };
            // The weight climbs from 0 at the first bound towards 1 at the second. For bounds 315
            // and 345, degree 330 gets 15 / 30 = 0.5. The second bound itself belongs to the full
            // stretch, so it is not counted twice, and a rise of 0 skips the loop and its
            // division.
            int32_t rise = Span(bd[0], bd[1]);
            for (int64_t x = bd[0]; x < int64_t{bd[0]} + rise; ++x)
                add(x, static_cast<double>(x - bd[0]) / rise);
            int32_t full = Span(bd[1], bd[2]);
            for (int64_t x = bd[1]; x < int64_t{bd[1]} + full; ++x)
                add(x, 1.0);
            // Equal third and fourth bounds: no fall (rather than a fall around the circle).
            int32_t fall = bd[3] == bd[2] ? 0 : Span(bd[2], bd[3]);
            // Starts at full weight on the third bound and drops towards 0 at the fourth. For 15
            // to 45, degree 15 gets 1.0, degree 30 gets 0.5 and degree 44 gets 1 / 30.
            for (int64_t x = bd[2]; x < int64_t{bd[2]} + fall; ++x)
                add(x, static_cast<double>(fall - (x - bd[2])) / fall);
        }
    }
    for (int i = 0; i < kHueDegrees; ++i) {
        // Runs after the ranges are summed, so it scales the total. Percentages become steps of
        // 255: 100 gives 255 and -50 gives -127. Multiplying before dividing keeps the precision
        // that whole-number division would lose.
        sat[i] = sat[i] * 255 / 100;
        light[i] = std::clamp(light[i], -100, 100);
    }
    Replace(into->hue[kHueShiftTable], h.release());
    Replace(into->hue[kLightnessChangeTable], light.release());
    Replace(into->hue[kSaturationChangeTable], sat.release());
    return VE_SUCCESS;
}

VeloqErrorCode CAdjustmentLayer::BuildThresholdTable(BYTE level, AdjustmentTables* tables)
{
    // The level argument counts only with tables passed in. For the layer's own table the stored
    // setting wins, reduced to its low byte, so 256 acts as 0.
    if (tables == nullptr)
        level = static_cast<BYTE>(m_settings.thresholdLevel & 0xFF);
    AdjustmentTables* into = tables == nullptr ? &m_tables : tables;
    BYTE* table = NewByteTable();
    if (table == nullptr)
        return VE_OUT_OF_MEMORY;
    for (int i = 0; i < 256; ++i)
        table[i] = i >= level ? 255 : 0;
    Replace(into->single, table);
    return VE_SUCCESS;
}

VeloqErrorCode CAdjustmentLayer::BuildBrightnessContrastTable()
{
    BYTE* table = NewByteTable();
    if (table == nullptr)
        return VE_OUT_OF_MEMORY;
    const int64_t b = m_settings.brightness;
    const int64_t c = m_settings.contrast;
    // Number of entries cut off at each end of the scale, or lost from each end of the output when
    // contrast is negative. A contrast of 50 gives 63, and 100 gives 127.
    const int64_t k = std::abs(c) * 127 / 100;
    if (c >= 0) {
        BYTE ramp[256] = {};
        // Entries 0..k stay 0; the middle entries step from 0 by repeated addition.
        double v = 0.0;
        // The cap of 127 keeps the divisor at 1 or more for contrasts above 100. With k = 63 the
        // step is 255 / 129, about 1.98, over entries 64 to 191.
        const double step = 255.0 / static_cast<double>(255 - 2 * std::min<int64_t>(k, 127));
        for (int64_t x = k + 1; x <= 254 - k; ++x) {
            ramp[x] = ClampByte(static_cast<int64_t>(v));
            v += step;
        }
        for (int64_t x = std::max<int64_t>(0, 255 - k); x <= 255; ++x)
            ramp[x] = 255;
        // Brightness shifts the input before the contrast ramp is read, and the clamp keeps the
        // index inside the ramp. In the negative branch below, brightness is added to the output
        // instead.
        for (int i = 0; i < 256; ++i)
            table[i] = ramp[ClampByte(i + b)];
    } else {
        // Lowered contrast squeezes the output around the middle. A contrast of -50 gives k = 63,
        // so values start at 64 and climb by 129 / 255 per entry to about 193.
        double v = static_cast<double>(k) + 1.0;
        const double step = static_cast<double>(255 - 2 * k) / 255.0;
        for (int i = 0; i < 256; ++i) {
            table[i] = ClampByte(static_cast<int64_t>(v) + b);
            v += step;
        }
    }
    Replace(m_tables.single, table);
    return VE_SUCCESS;
}

VeloqErrorCode CAdjustmentLayer::BuildNegativeTable()
{
    BYTE* table = NewByteTable();
    if (table == nullptr)
        return VE_OUT_OF_MEMORY;
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<BYTE>(255 - i);
    Replace(m_tables.single, table);
    return VE_SUCCESS;
}

VeloqErrorCode CAdjustmentLayer::BuildPosterizeTable()
{
    const int64_t levels = m_settings.posterizeLevels;
    // With fewer than 2 levels, n - 1 below would be zero or negative. The test comes before the
    // allocation, so the existing table stays.
    if (levels < 2)
        return VE_INVALID_PARAMETER;
    BYTE* table = NewByteTable();
    if (table == nullptr)
        return VE_OUT_OF_MEMORY;
    // In integers, as the imaging core's posterize builds it.
    const int64_t n = std::min<int64_t>(levels, 256);
    for (int64_t i = 0; i < 256; ++i) {
        // Splits the inputs into n equal bands and spreads the outputs over the full scale. With 4
        // levels, input 64 falls in band 1 and gives 85, and 200 falls in band 3 and gives 255.
        // From 256 levels up, each input maps to itself.
        int64_t band = i * n / 256;
        table[i] = ClampByte(band * 255 / (n - 1));
    }
    Replace(m_tables.single, table);
    return VE_SUCCESS;
}

// Makes an independent layer with its own copies of the tables that exist, or returns null with
// nothing left allocated. The copy starts enabled whatever the state of this layer.
CRasterLayer* CAdjustmentLayer::Clone() const
{
    CImageFormat* format = GetImageFormat();
    int width = format != nullptr ? format->GetWidth() : 0;
    int height = format != nullptr ? format->GetHeight() : 0;
    CAdjustmentLayer* copy = nullptr;
    try {
        copy = new CAdjustmentLayer(width, height, m_nCanvasDepth);
    } catch (VeloqErrorCode) {
        return nullptr;
    }
    if (copy == nullptr)
        return nullptr;
    copy->m_settings = m_settings;
    copy->m_nEnabled = 1;
    // The copy's pointers stay null until each of its own tables exists, so a failure never
    // leaves it holding this layer's tables.
    bool ok = true;
    for (int c = 0; c < 3 && ok; ++c) {
        if (m_tables.channel[c] != nullptr) {
            copy->m_tables.channel[c] = NewByteTable();
            ok = copy->m_tables.channel[c] != nullptr;
            if (ok)
                std::memcpy(copy->m_tables.channel[c], m_tables.channel[c], 256);
        }
    }
    if (ok && m_tables.single != nullptr) {
        copy->m_tables.single = NewByteTable();
        ok = copy->m_tables.single != nullptr;
        if (ok)
            std::memcpy(copy->m_tables.single, m_tables.single, 256);
    }
    for (int t = 0; t < 3 && ok; ++t) {
        if (m_tables.hue[t] != nullptr) {
            copy->m_tables.hue[t] = NewHueTable();
            ok = copy->m_tables.hue[t] != nullptr;
            if (ok)
                std::memcpy(copy->m_tables.hue[t], m_tables.hue[t], sizeof(int32_t) * kHueDegrees);
        }
    }
    try {
        if (ok)
            ok = CopyRasterLayer(copy, false) == VE_SUCCESS;
    } catch (VeloqErrorCode) {
        ok = false;
    }
    if (!ok) {
        // The destructor frees the tables copied so far, which works because the slots not reached
        // are still null.
        delete copy;
        return nullptr;
    }
    copy->SetOwnIndex(GetOwnIndex());
    copy->m_rcBounds = m_rcBounds;
    return copy;
}

// Refreshes and returns one record held by the layer, so a later call overwrites what an earlier
// caller got. The tables are borrowed, not copied: their pointers go stale once a builder replaces
// them, so fetch the record again after a rebuild.
const AdjustmentRecord* CAdjustmentLayer::GetAdjustment() const
{
    m_record.type = m_settings.type;
    m_record.mixerMonochrome = m_settings.monochrome;
    std::memcpy(m_record.mixerGroups, m_settings.mixer, sizeof(m_record.mixerGroups));
    m_record.colorize = m_settings.colorize;
    for (int c = 0; c < 3; ++c) {
        m_record.channelTables[c] = m_tables.channel[c];
        m_record.hueTables[c] = m_tables.hue[c];
    }
    m_record.singleTable = m_tables.single;
    return &m_record;
}

VeloqErrorCode CAdjustmentLayer::CheckCanvas(int* pixelSize) const
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    const int bits = format->GetBitDepth();
    const bool grey = format->GetGreyFlag() != 0;
    // Accepts 24-bit colour or 8-bit grey, which gives a pixel size of 3 or 1. The output is
    // written only on success.
    if (!(bits == 24 || (bits == 8 && grey)))
        return VE_INVALID_PARAMETER;
    // The pixel size comes from the depth, so the depth must be the canvas's own.
    if (m_nCanvasDepth != bits)
        return VE_INVALID_PARAMETER;
    *pixelSize = bits / 8;
    return VE_SUCCESS;
}

namespace {

// Coverage of one canvas point: inside the layer-mask area the layer-mask byte where something
// lies below; elsewhere everything below with show-outside, else nothing.
inline BYTE PointCoverage(bool insideArea, BYTE layerMaskByte, BYTE below, bool showOutside)
{
    // A mask byte of 100 gives 100 over existing content and 0 over an empty point, so the
    // adjustment cannot reach places where nothing has been composed.
    if (insideArea)
        return below == 0 ? 0 : layerMaskByte;
    return showOutside && below != 0 ? 255 : 0;
}

} // namespace

// Applies the adjustment at full size to the part of rect inside the canvas. The buffers describe
// the whole requested rectangle, so rows and columns are located from it even after clipping. A
// disabled layer, a rectangle off the canvas or a type without a row function counts as success
// and leaves the pixels alone.
VeloqErrorCode CAdjustmentLayer::ComposeTrueColour(CRasterDesc* image, CRasterDesc* mask,
                                                   const RECT* rect, BYTE)
{
    if (m_nEnabled == 0)
        return VE_SUCCESS;
    int p = 0;
    VeloqErrorCode code = CheckCanvas(&p);
    if (code != VE_SUCCESS)
        return code;
    if (rect == nullptr || image == nullptr || mask == nullptr || image->m_pBuffer == nullptr ||
        mask->m_pBuffer == nullptr)
        return VE_INVALID_PARAMETER;
    CRect requested(*rect);
    if (requested.IsRectEmpty())
        return VE_INVALID_PARAMETER;
    if (image->m_nWidth < requested.Width() || image->m_nHeight < requested.Height() ||
        mask->m_nWidth < requested.Width() || mask->m_nHeight < requested.Height())
        return VE_INVALID_PARAMETER;
    CRect r = requested;
    if (!GetImageFormat()->ClipRect(&r))
        return VE_SUCCESS;
    BlendRowParams block;
    BlendRowFunction row = SelectAdjustRow(&block, m_settings.type, m_bBlendMode, p);
    // A type without a row at this pixel size changes nothing.
    if (row == nullptr)
        return VE_SUCCESS;
    // Has to outlive the loop, since lm points into its rows.
    DibView layerMask(GetLayerMask(), kUnit);
    const CRect area = LayerMaskArea(layerMask, m_rcLayerMask);
    const size_t width = static_cast<size_t>(r.Width());
    HeapRow zero(width * p), cover(width);
    if (zero.data == nullptr || cover.data == nullptr)
        return VE_OUT_OF_MEMORY;
    const AdjustmentRecord* record = GetAdjustment();
    const bool showOutside = m_nShowOutside != 0;
    for (LONG y = r.top; y < r.bottom; ++y) {
        BYTE* destination = DestinationRow(*image, requested, y, p);
        BYTE* destinationMask = DestinationRow(*mask, requested, y, 1);
        if (destination == nullptr || destinationMask == nullptr)
            continue;
        // Clipping can move the left edge: a request starting at -10 on a canvas starting at 0
        // skips 10 pixels in the image and 10 bytes in the mask.
        destination += static_cast<ptrdiff_t>(r.left - requested.left) * p;
        destinationMask += r.left - requested.left;
        const bool rowInside = y >= area.top && y < area.bottom;
        const BYTE* lm = rowInside ? layerMask.RowFromTop(y - m_rcLayerMask.top) : nullptr;
        for (LONG x = r.left; x < r.right; ++x) {
            bool inside = rowInside && x >= area.left && x < area.right;
            // The coverage is worked out from the destination mask as it stood before this row was
            // blended, so it must be filled before row runs. The inside test keeps lm from being
            // read where it is null or too short.
            cover.data[x - r.left] = PointCoverage(inside, inside ? lm[x - m_rcLayerMask.left] : 0,
                                                   destinationMask[x - r.left], showOutside);
        }
        FillBlendBlock(&block, destination, destinationMask, zero.data, cover.data,
                       static_cast<int32_t>(width), m_bOpacity, GetBlendRanges(), r.left, y, 1,
                       m_bBlendMode, record, 1);
        row(&block);
    }
    return VE_SUCCESS;
}

// Reduced counterpart of ComposeTrueColour: it adjusts an image that is already scaled down, and
// samples the layer mask at one canvas point per output pixel without averaging. A scale of -4
// means one output pixel for four canvas pixels each way; values above -2 are refused.
VeloqErrorCode CAdjustmentLayer::ComposeTrueColourReduced(int16_t scale, CRasterDesc* image,
                                                          CRasterDesc* mask, const RECT* rect, BYTE,
                                                          CRasterDesc* rowImage,
                                                          CRasterDesc* rowMask)
{
    if (m_nEnabled == 0)
        return VE_SUCCESS;
    int p = 0;
    VeloqErrorCode code = CheckCanvas(&p);
    if (code != VE_SUCCESS)
        return code;
    if (rect == nullptr || image == nullptr || mask == nullptr || image->m_pBuffer == nullptr ||
        mask->m_pBuffer == nullptr || rowImage == nullptr || rowMask == nullptr ||
        rowImage->m_pBuffer == nullptr || rowMask->m_pBuffer == nullptr || scale > -2)
        return VE_INVALID_PARAMETER;
    CRect requested(*rect);
    if (requested.IsRectEmpty())
        return VE_INVALID_PARAMETER;
    CRect clipped = requested;
    if (!GetImageFormat()->ClipRect(&clipped))
        return VE_SUCCESS;
    BlendRowParams block;
    BlendRowFunction row = SelectAdjustRow(&block, m_settings.type, m_bBlendMode, p);
    if (row == nullptr)
        return VE_SUCCESS;
    const LONG n = -static_cast<LONG>(scale);
    DibView layerMask(GetLayerMask(), kUnit);
    const CRect area = LayerMaskArea(layerMask, m_rcLayerMask);
    // The narrower of the two buffers sets the width, so neither is overrun. Height is handled per
    // row, where OutputRow gives null beyond a buffer.
    const LONG outWidth = std::min(image->m_nWidth, mask->m_nWidth);
    if (outWidth <= 0)
        return VE_SUCCESS;
    HeapRow zero(static_cast<size_t>(outWidth) * p), cover(static_cast<size_t>(outWidth));
    if (zero.data == nullptr || cover.data == nullptr)
        return VE_OUT_OF_MEMORY;
    const AdjustmentRecord* record = GetAdjustment();
    const bool showOutside = m_nShowOutside != 0;
    for (LONG y = 0; y < image->m_nHeight; ++y) {
        // Output rows step through the canvas from the requested top: with top 10 and n = 4 they
        // read 10, 14 and 18. Rows beyond the request end the loop, while rows merely off the
        // canvas are skipped, because later ones may still lie on it.
        LONG cy = requested.top + n * y;
        if (cy >= requested.bottom)
            break;
        if (cy < clipped.top || cy >= clipped.bottom)
            continue;
        BYTE* destination = OutputRow(*image, y, p);
        BYTE* destinationMask = OutputRow(*mask, y, 1);
        if (destination == nullptr || destinationMask == nullptr)
            continue;
        const bool rowInside = cy >= area.top && cy < area.bottom;
        const BYTE* lm = rowInside ? layerMask.RowFromTop(cy - m_rcLayerMask.top) : nullptr;
        for (LONG x = 0; x < outWidth; ++x) {
            LONG cx = requested.left + n * x;
            if (cx < clipped.left || cx >= clipped.right) {
                // The coverage buffer is reused from row to row, so a point off the canvas must be
                // written as 0 or it would keep an older value.
                cover.data[x] = 0;
                continue;
            }
            bool inside = rowInside && cx >= area.left && cx < area.right;
            cover.data[x] = PointCoverage(inside, inside ? lm[cx - m_rcLayerMask.left] : 0,
                                          destinationMask[x], showOutside);
        }
        FillBlendBlock(&block, destination, destinationMask, zero.data, cover.data, outWidth,
                       m_bOpacity, GetBlendRanges(), requested.left, cy, 1, m_bBlendMode, record,
                       1);
        row(&block);
    }
    return VE_SUCCESS;
}

// Trims the layer mask to the part that differs from the outside value and moves the layer's
// rectangles to match. The outside value is 255 with show-outside and 0 without, so the trimmed
// border keeps the same coverage once it lies outside the mask. Without a mask only the states
// change.
VeloqErrorCode CAdjustmentLayer::CropToMask()
{
    MemoryHandle layerMask = GetLayerMask();
    if (layerMask != nullptr) {
        RECT content = {};
        VeloqErrorCode code = FindContentRect(layerMask, m_nShowOutside != 0 ? 255 : 0, &content);
        if (code != VE_SUCCESS)
            return code;
        SIZE size = GetDibSizeFromHandle(layerMask);
        CRect cut(content);
        // A mask that is all outside value is kept as it is.
        if (!cut.IsRectEmpty() && cut != CRect(0, 0, size.cx, size.cy)) {
            MemoryHandle cropped = nullptr;
            code = ExtractSubDibRect(layerMask, &cropped, cut);
            if (code != VE_SUCCESS)
                return code;
            if (!SetLayerMask(cropped, nullptr)) {
                // A refused mask still belongs to this method and must be freed here. The
                // rectangles have not been touched yet, so they still match the old mask.
                PLK_GlobalFree(cropped, kUnit, __LINE__);
                return VE_OUT_OF_MEMORY;
            }
            // The content rectangle is measured from the mask's corner and needs the layer's
            // position added to become a canvas rectangle. With the layer at left 10, content from
            // 5 to 25 becomes 15 to 35.
            cut.OffsetRect(m_rcPosition.left, m_rcPosition.top);
            m_rcPosition = cut;
            m_rcBounds = cut;
            m_rcLayerMask = cut;
        }
    }
    m_nFitState = kFitCropped;
    m_nLayerMaskState = kLayerMaskCropped;
    return VE_SUCCESS;
}

// Extends or trims the layer mask so the layer covers the canvas, creating a mask if there is
// none. Parts of the bounds lying beyond a canvas edge are kept when the position reaches past
// that edge too. The rectangles and states change only once the new mask is in place.
VeloqErrorCode CAdjustmentLayer::FitToCanvas()
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_OPERATION_FAILED;
    const LONG w = format->GetWidth(), h = format->GetHeight();
    const CRect p(m_rcPosition), b(m_rcBounds);
    auto done = [this]() {
        m_nFitState = kFitFitted;
        m_nLayerMaskState = kLayerMaskFitted;
        return VE_SUCCESS;
    };
    if (p == CRect(0, 0, w, h))
        return done();
    // Each edge moves to the canvas edge, or to the bounds where both lie beyond it.
    const LONG left = p.left > 0 || b.left > 0 ? p.left : p.left - b.left;
    const LONG top = p.top > 0 || b.top > 0 ? p.top : p.top - b.top;
    const LONG right = p.right > w && b.right > w ? b.right - p.right : w - p.right;
    const LONG bottom = p.bottom > h && b.bottom > h ? b.bottom - p.bottom : h - p.bottom;
    if (left == 0 && top == 0 && right == 0 && bottom == 0)
        return done();
    // New mask area gets the coverage that PointCoverage gives outside a mask, so enlarging the
    // mask, or creating one where there was none, does not change the composed result.
    const BYTE fill = m_nShowOutside != 0 ? 255 : 0;
    MemoryHandle fitted = nullptr;
    VeloqErrorCode code;
    if (GetLayerMask() != nullptr) {
        code = ResizeDibMargins(GetLayerMask(), &fitted, left, top, right, bottom, fill);
    } else {
        // The new mask covers the new position: its width is the old one plus both margins.
        int64_t width = int64_t{p.Width()} + left + right;
        int64_t height = int64_t{p.Height()} + top + bottom;
        // Checked in 64 bits before the sizes are narrowed to WORD below, where a larger value
        // would silently wrap.
        if (width <= 0 || height <= 0 || width > kLargestLayerSide || height > kLargestLayerSide)
            return VE_INVALID_PARAMETER;
        code = NewDib(&fitted, static_cast<WORD>(width), static_cast<WORD>(height), 8, TRUE, fill,
                      fill, fill, nullptr);
    }
    if (code != VE_SUCCESS)
        return code;
    if (!SetLayerMask(fitted, nullptr)) {
        PLK_GlobalFree(fitted, kUnit, __LINE__);
        return VE_OUT_OF_MEMORY;
    }
    // Growing moves left and top down but right and bottom up, hence the opposite signs. The other
    // two rectangles copy this one, so it has to be set first.
    m_rcPosition = {p.left - left, p.top - top, p.right + right, p.bottom + bottom};
    m_rcLayerMask = m_rcPosition;
    m_rcBounds = m_rcPosition;
    return done();
}
