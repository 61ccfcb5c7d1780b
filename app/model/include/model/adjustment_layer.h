#pragma once
// A colour-adjustment layer: no picture of its own, it changes the colours composed below it
// through one of nine adjustments, shaped by its layer mask. It keeps the adjustment's settings,
// turns them into lookup tables (BuildTables) and hands the adjustment pass the record of
// settings and tables while the canvas composes.

#include <model/fixed_block_pool.h>
#include <model/layer.h>

#include <vlayer/adjustment_pass.h>

#include <cstdint>

// A curve: a word that is carried along, the point count, 18 points (input, output) and the
// curve's lookup table, computed by whoever edits the points.
struct AdjustmentCurve
{
    uint32_t word;
    int32_t pointCount;
    BYTE points[18][2];
    BYTE table[256];
};
static_assert(sizeof(AdjustmentCurve) == 300);

// A hue range: the three changes and four bounds in degrees (rise, full, fall).
struct AdjustmentHueRange
{
    int32_t hue;
    int32_t saturation;
    int32_t lightness;
    int32_t bounds[4];
};

// The settings of every adjustment. Index 0 of the levels arrays is the master, 1 to 3 red,
// green and blue; the colour-balance groups are red, green, blue; the mixer groups give blue,
// green and red.
struct AdjustmentSettings
{
    int32_t type;
    AdjustmentCurve curves[4]; // master, red, green, blue
    double gammas[4];
    int32_t inputWhite[4];
    int32_t inputBlack[4];
    int32_t outputWhite[4];
    int32_t outputBlack[4];
    int32_t brightness;
    int32_t contrast;
    int32_t posterizeLevels;
    int32_t thresholdLevel;
    int32_t preserveLuminosity;
    int32_t whitePoint[3];
    int32_t midtone[3];
    int32_t blackPoint[3];
    int32_t monochrome;
    int32_t mixer[3][4];
    int32_t colorize;
    int32_t masterChange[3];   // hue, saturation, lightness
    int32_t colorizeValues[3]; // hue, saturation, lightness
    AdjustmentHueRange ranges[6];

    // The values of a new layer (type -1, identity everywhere).
    void SetDefaults();
};

// The seven owned tables: blue, green and red channel tables, the single table, and the hue
// tables (hue shift, lightness change, saturation change; kHueDegrees entries each).
struct AdjustmentTables
{
    BYTE* channel[3] = {nullptr, nullptr, nullptr};
    BYTE* single = nullptr;
    int32_t* hue[3] = {nullptr, nullptr, nullptr};
};

// Frees every table of the array and nulls the pointers.
void FreeAdjustmentTables(AdjustmentTables* tables);

class CAdjustmentLayer : public CLayer
{
    KINEMO_DECLARE_POOLED(CAdjustmentLayer)

  public:
    CAdjustmentLayer();
    // The position becomes {0, 0, width, height}.
    CAdjustmentLayer(int width, int height, int16_t canvasDepth);
    ~CAdjustmentLayer() override;

    VeloqErrorCode SetCanvasDepth(int16_t depth)
    {
        m_nCanvasDepth = depth;
        return VE_SUCCESS;
    }
    int16_t GetCanvasDepth() const { return m_nCanvasDepth; }
    bool IsEnabled() const { return m_nEnabled != 0; }
    void SetEnabled(bool enabled) { m_nEnabled = enabled ? 1 : 0; }

    AdjustmentSettings& Settings() { return m_settings; }
    const AdjustmentSettings& Settings() const { return m_settings; }
    int32_t GetType() const { return m_settings.type; }
    void SetType(int32_t type) { m_settings.type = type; }
    const AdjustmentTables& Tables() const { return m_tables; }

    // Builds the tables of the current type; VE_INVALID_PARAMETER for a type outside 0..8 (nothing
    // built), VE_OUT_OF_MEMORY when a table cannot be had, VE_INVALID_PARAMETER for a posterize
    // level count below 2.
    VeloqErrorCode BuildTables();

    // With a null table array these read the layer's own settings and replace its own tables;
    // otherwise they read the given settings and put new tables into the array's own entries,
    // deleting what those entries held. VE_OUT_OF_MEMORY when a table cannot be had (nothing
    // replaced).
    VeloqErrorCode BuildLevelsTables(const AdjustmentSettings* settings, AdjustmentTables* tables);
    VeloqErrorCode BuildCurvesTables(const AdjustmentSettings* settings, AdjustmentTables* tables);
    VeloqErrorCode BuildColourBalanceTables(const AdjustmentSettings* settings,
                                            AdjustmentTables* tables);
    VeloqErrorCode BuildHueSaturationTables(const AdjustmentSettings* settings,
                                            AdjustmentTables* tables);
    // With a null array the layer's own level and single table; else the given level.
    VeloqErrorCode BuildThresholdTable(BYTE level, AdjustmentTables* tables);
    VeloqErrorCode BuildBrightnessContrastTable();
    VeloqErrorCode BuildNegativeTable();
    VeloqErrorCode BuildPosterizeTable();

    // A new layer of the canvas format's size with the same depth, settings and copies of the
    // tables; null when anything cannot be made.
    CRasterLayer* Clone() const override;

    VeloqErrorCode ComposeTrueColour(CRasterDesc* image, CRasterDesc* mask, const RECT* rect,
                                     BYTE useLayerMask) override;
    VeloqErrorCode ComposeTrueColourReduced(int16_t scale, CRasterDesc* image, CRasterDesc* mask,
                                            const RECT* rect, BYTE useLayerMask,
                                            CRasterDesc* rowImage, CRasterDesc* rowMask) override;
    // Nothing to lay on a palette canvas.
    VeloqErrorCode ComposePalette(CRasterDesc*, CRasterDesc*, const RECT*) override
    {
        return VE_SUCCESS;
    }
    VeloqErrorCode ComposePaletteReduced(int16_t, CRasterDesc*, CRasterDesc*, const RECT*) override
    {
        return VE_SUCCESS;
    }

    const AdjustmentRecord* GetAdjustment() const override;

    // The layer mask is the only picture: cropped to what differs from the outside value, or
    // cut and extended to the canvas. The layer-mask rectangle follows the position.
    VeloqErrorCode CropToMask() override;
    VeloqErrorCode FitToCanvas() override;

    // The raster record (no pictures besides the layer mask), then enabled, the canvas depth
    // and the adjustment area of the property block.
    void SerializeLayer(CArchive& ar) override;
    // The property block: no image or mask, the layer mask always announced, kind 4 and the
    // adjustment area. The import places the layer at its layer-mask rectangle.
    void ExportProperties(BYTE* block, void* unused, BYTE clear) const override;
    void ImportProperties(BYTE* block) override;
    // The adjustment area (kLayerBlockAdjustmentBytes): the code (type + 1, untouched for a type
    // outside 0..8), then the settings of the type.
    void ExportAdjustment(BYTE* area) const;
    // Type = code - 1 and its settings, then BuildTables' answer; a code of 0 or above 9 leaves
    // the layer without a type and answers VE_INVALID_PARAMETER.
    VeloqErrorCode ImportAdjustment(const BYTE* area);

  private:
    // The canvas checks both compositions share; the pixel size on success.
    VeloqErrorCode CheckCanvas(int* pixelSize) const;

    AdjustmentSettings m_settings;
    AdjustmentTables m_tables;
    int32_t m_nEnabled = 1;
    int16_t m_nCanvasDepth = 0;
    mutable AdjustmentRecord m_record = {};
};
