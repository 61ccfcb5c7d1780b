#pragma once
// The layer classes: CImageObject is a positioned image with an optional 8-bit coverage mask and
// an optional colour fill; CRasterLayer adds what a layer of a canvas carries (visibility,
// opacity, blend mode, blend ranges, a layer mask of its own); CLayer is the class of the layers
// that a CLayerList holds, with the hooks of the list's proxy. New layers and holders come from
// the process-wide CLayerFactory.

#include <model/fixed_block_pool.h>
#include <model/global_handle.h>
#include <model/memory_use.h>

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>
#include <vlayer/blend_engine.h>
#include <windef.h>

#include <cstddef>
#include <cstdint>

class CArchive;
class CFrameCanvas;
class CImageFormat;
class CLayer;
class CNamedEntryTables;
class CRasterDesc;
struct AdjustmentRecord;

// The process-wide maker of canvases, layers and holders. Each operation answers a new object or
// null. Tests install factories that refuse.
class CLayerFactory
{
  public:
    virtual ~CLayerFactory() = default;
    // A free-standing canvas (general heap).
    virtual CFrameCanvas* NewCanvas();
    // A reset layer of the class that canvases hold.
    virtual CLayer* NewLayer();
    virtual CImageHandle* NewImageHolder();
    virtual CMaskHandle* NewFillHolder();
    virtual CMaskHandle* NewMaskHolder();
};

// The factory in use: the one installed, else the built-in one.
CLayerFactory* GetLayerFactory();
// Installs a factory (null restores the built-in one) and answers the previous one (null for
// the built-in one).
CLayerFactory* SetLayerFactory(CLayerFactory* factory);

// The colour fill of a layer: a solid colour laid through its own 8-bit mask at a position,
// with a strength and a blend mode. It plays no part while it is not active.
class CLayerProperties
{
  public:
    // Makes the fill-mask holder through the factory; throws VeloqErrorCode VE_OUT_OF_MEMORY
    // without one.
    CLayerProperties();
    ~CLayerProperties();
    CLayerProperties(const CLayerProperties&) = delete;
    CLayerProperties& operator=(const CLayerProperties&) = delete;

    bool IsActive() const { return m_bActive != 0; }
    void SetActive(bool active) { m_bActive = active ? 1 : 0; }
    // The colour's bytes: blue, green, red.
    void GetColour(BYTE* blue, BYTE* green, BYTE* red) const;
    COLORREF GetColourRef() const { return m_record.colour; }
    void SetColour(COLORREF colour) { m_record.colour = colour; }
    // The strength the fill mask is multiplied by: t(m x value).
    BYTE GetValue() const { return m_record.value; }
    void SetValue(BYTE value) { m_record.value = value; }
    BYTE GetBlendMode() const { return m_record.blendMode; }
    void SetBlendMode(BYTE mode) { m_record.blendMode = mode; }
    MemoryHandle GetMaskHandle() const;
    CMaskHandle* GetMaskHolder() const { return m_record.mask; }
    // Holds the mask (the old one is freed unless it is the same) placed at the position.
    void SetMask(MemoryHandle mask, const RECT& position);
    const RECT& GetPosition() const { return m_record.position; }
    void SetPosition(const RECT& position) { m_record.position = position; }
    const RECT& GetEarlierPosition() const { return m_record.earlierPosition; }
    const RECT& GetClipRect() const { return m_record.clipRect; }
    const RGBQUAD* GetPalette() const { return m_record.palette; }
    int32_t GetState() const { return m_record.state; }

    // Intersects the rectangle with the fill position in place; true when something is left.
    bool ClipToPosition(RECT* rect) const;
    // Crops the fill mask to its content and moves the position by the cut; state 2.
    VeloqErrorCode Trim();
    // Cuts or extends the fill mask (new area 0) so that it lies at the rectangle; state 1.
    VeloqErrorCode Clip(const RECT& rect);
    // Every setting and a duplicate of the other's mask; on an error nothing changes.
    VeloqErrorCode CopyFrom(const CLayerProperties& other);

  private:
    struct Record
    {
        BYTE firstByte = 0;
        COLORREF colour = 0;
        int32_t values[6] = {};
        BYTE value = 100;
        BYTE blendMode = 0;
        RGBQUAD palette[256];
        CMaskHandle* mask = nullptr;
        RECT clipRect = {};
        RECT position = {};
        RECT earlierPosition = {};
        int32_t state = 0;
    };

    BYTE m_bActive = 0;
    BYTE m_bSecond = 0;
    int32_t m_nValue = 0;
    Record m_record;
};

// A positioned image: the image DIB at the position rectangle of the canvas, an optional mask
// (0 = the whole image is opaque) and a fill. Objects come from the image-object pool.
class CImageObject
{
    KINEMO_DECLARE_POOLED(CImageObject)

  public:
    // Fit states.
    static constexpr int32_t kFitNone = 0;
    static constexpr int32_t kFitFitted = 1;
    static constexpr int32_t kFitCropped = 2;
    static constexpr int32_t kFitStored = 3;

    // Makes the image and mask holders through the factory; throws VeloqErrorCode VE_OUT_OF_MEMORY
    // when either is missing.
    CImageObject();
    virtual ~CImageObject();
    CImageObject(const CImageObject&) = delete;
    CImageObject& operator=(const CImageObject&) = delete;

    virtual void SetCanvas(CFrameCanvas* canvas) { m_pCanvas = canvas; }
    virtual CFrameCanvas* GetCanvas() const { return m_pCanvas; }
    // Writes the canvas format's palette into the image; VE_NO_IMAGE without a format.
    virtual VeloqErrorCode ApplyCanvasPalette();
    // Called when the layer stops or starts being the current one.
    virtual VeloqErrorCode Deactivate() { return VE_SUCCESS; }
    virtual VeloqErrorCode Activate() { return VE_SUCCESS; }
    // Frees image and mask, empties both rectangles, marker 0, no canvas.
    virtual void Reset();
    virtual void FreeImageAndMask();
    // Bounds = the mask's content moved to the position (the position without a mask); false
    // when the mask is empty.
    virtual bool ComputeBounds();

    virtual VeloqErrorCode TakeImage(MemoryHandle* image);
    virtual MemoryHandle DetachImage(MemoryHandle* out = nullptr);
    virtual MemoryHandle GetImage() const;
    virtual void SetImage(MemoryHandle image);
    virtual void FreeImage();
    virtual void SetPosition(const RECT& position) { m_rcPosition = position; }
    virtual void SetBounds(const RECT& bounds) { m_rcBounds = bounds; }
    virtual RECT* GetPosition(RECT* out) const;
    virtual RECT* GetBounds(RECT* out) const;
    virtual VeloqErrorCode TakeMask(MemoryHandle* mask);
    virtual MemoryHandle DetachMask(MemoryHandle* out = nullptr);
    virtual MemoryHandle GetMask() const;
    virtual void SetMask(MemoryHandle mask);
    virtual void FreeMask();
    // The canvas's format; null without a canvas.
    virtual CImageFormat* GetImageFormat() const;

    // Mask byte at the point decides; true everywhere in the position without a mask.
    virtual bool HitTest(POINT point) const;
    // A mask, or nothing at all (no image, both rectangles all zero).
    bool HasTransparency() const;
    // Moves a rectangle by minus the position's top-left, with clip also to the image's extent.
    void CanvasToLayer(RECT* rect, bool clip) const;
    // Moves a rectangle by plus the position's top-left, with clip also to the canvas format.
    void LayerToCanvas(RECT* rect, bool clip) const;
    // Duplicates image and mask into an empty destination (VE_INVALID_PARAMETER otherwise); with
    // makeMask a maskless image gets an all-255 mask there. An error resets the destination.
    VeloqErrorCode CopyTo(CImageObject* destination, bool makeMask) const;
    // Cuts or extends image and mask so that they cover the canvas; VE_OPERATION_FAILED without a
    // format.
    virtual VeloqErrorCode FitToCanvas();
    virtual VeloqErrorCode FitToRect(const RECT& rect);
    // Cuts image and mask to the mask's content; fit state 2.
    virtual VeloqErrorCode CropToMask();
    // An image of the rectangle's size in the colour and, with withMask, a mask of the value;
    // VE_INVALID_PARAMETER when a picture is present, VE_NO_IMAGE without a format.
    VeloqErrorCode CreateBlank(const RECT& rect, bool withMask, BYTE red, BYTE green, BYTE blue,
                               BYTE value);
    // Gives up image and mask without freeing them, then resets.
    virtual void ForgetPicture();
    void AddHandleSizes(uint64_t* imageBytes, uint64_t* maskBytes) const;
    virtual CMemoryUseRecord* AddMemoryUse(CMemoryUseRecord* record) const;

    const RECT& Position() const { return m_rcPosition; }
    const RECT& Bounds() const { return m_rcBounds; }
    int32_t GetFitState() const { return m_nFitState; }
    void SetFitState(int32_t state) { m_nFitState = state; }
    uint32_t GetMarker() const { return m_nMarker; }
    void SetMarker(uint32_t marker) { m_nMarker = marker; }
    CLayerProperties& GetFill() { return m_fill; }
    const CLayerProperties& GetFill() const { return m_fill; }
    CImageHandle* GetImageHolder() const { return m_pImage; }
    CMaskHandle* GetMaskHolder() const { return m_pMask; }

  protected:
    // Margin resize of image and mask to the rectangle; shared by the fitting operations.
    VeloqErrorCode FitPictureTo(const RECT& rect);

    uint32_t m_nMarker = 0;
    CImageHandle* m_pImage = nullptr;
    CMaskHandle* m_pMask = nullptr;
    CFrameCanvas* m_pCanvas = nullptr;
    CLayerProperties m_fill;
    int32_t m_nFitState = 0;
    RECT m_rcPosition = {};
    RECT m_rcBounds = {};
};

// The packed layer property block through which a layer's settings and picture handles leave
// and re-enter the layer.
inline constexpr size_t kLayerPropertyBlockBytes = 1599;
inline constexpr size_t kLayerBlockAdjustmentOffset = 383;
inline constexpr size_t kLayerBlockAdjustmentBytes = 1204;

// The five blend-range settings: per channel two ranges (this layer, the layers below), each low
// start, low end, high start, high end. Record 0 is the luma, 1 to 3 red, green and blue.
struct BlendRangeSetting
{
    BYTE thisLayer[4];
    BYTE below[4];
};
inline constexpr int kBlendRangeSettings = 5;

// The compiled form: its leading part is what the blend engine reads.
struct CompiledBlendRanges
{
    BlendRanges ranges;
    BYTE reserved[2576 - sizeof(BlendRanges)];
};
static_assert(sizeof(CompiledBlendRanges) == 2576);

// A layer of a canvas. Objects come from the general heap, not from the image-object pool.
class CRasterLayer : public CImageObject
{
  public:
    // Layer-mask states.
    static constexpr int32_t kLayerMaskNone = 0;
    static constexpr int32_t kLayerMaskFitted = 1;
    static constexpr int32_t kLayerMaskCropped = 2;
    // Kinds; 4 is an adjustment layer.
    static constexpr int32_t kKindAdjustment = 4;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* object) noexcept;

    // Also makes the layer-mask holder (VE_OUT_OF_MEMORY thrown without one) and resets.
    CRasterLayer();
    ~CRasterLayer() override;

    // The raster-layer reset, also run by the constructor.
    void ResetRasterLayer();
    // The base part of the reset.
    virtual void ResetLayer() { Reset(); }

    bool HitTest(POINT point) const override;
    VeloqErrorCode FitToCanvas() override;
    VeloqErrorCode CropToMask() override;
    void ForgetPicture() override;

    // Copies the picture (CopyTo) and every setting into the destination; VE_INVALID_PARAMETER for
    // a null one; throws VeloqErrorCode VE_OUT_OF_MEMORY when the destination's layer-mask holder
    // cannot be made.
    VeloqErrorCode CopyRasterLayer(CRasterLayer* destination, bool makeMask) const;
    // A copy of the layer with all its settings, or null.
    virtual CRasterLayer* Clone() const;

    // With trim, crops the layer mask to its content (state 2).
    virtual VeloqErrorCode RefreshLayerMask(int trim);
    // Fits the layer mask to the canvas; VE_NO_IMAGE without a format.
    virtual VeloqErrorCode RefreshLayerMask2();
    // Holder with a handle, or a layer-mask state of 1 or 2.
    bool HasLayerMask() const;
    // The layer mask takes part: carried and not switched off.
    bool UsesLayerMask() const { return HasLayerMask() && m_nLayerMaskOff == 0; }
    void SetLayerMaskArea(const RECT& rect);
    void ReleasePictures();
    // Places mask, image and layer mask into new DIBs of the canvas size at the position.
    VeloqErrorCode Conform(int width, int height, int depth, bool grey, COLORREF colour);
    // Moves the non-empty rectangles.
    void Offset(int dx, int dy);

    // Composition onto a canvas's buffers.
    virtual VeloqErrorCode Compose(CRasterDesc* image, CRasterDesc* mask, const RECT* rect,
                                   BYTE useLayerMask);
    virtual VeloqErrorCode ComposeTrueColour(CRasterDesc* image, CRasterDesc* mask,
                                             const RECT* rect, BYTE useLayerMask);
    virtual VeloqErrorCode ComposePalette(CRasterDesc* image, CRasterDesc* mask, const RECT* rect);
    virtual VeloqErrorCode ComposeTrueColourReduced(int16_t scale, CRasterDesc* image,
                                                    CRasterDesc* mask, const RECT* rect,
                                                    BYTE useLayerMask, CRasterDesc* rowImage,
                                                    CRasterDesc* rowMask);
    virtual VeloqErrorCode ComposePaletteReduced(int16_t scale, CRasterDesc* image,
                                                 CRasterDesc* mask, const RECT* rect);

    CMemoryUseRecord* AddMemoryUse(CMemoryUseRecord* record) const override;

    // The archive record, stored or loaded by the archive's state. A record that does not hold
    // together (a size beyond the stream or the cap, a picture that is no readable DIB) throws
    // VeloqErrorCode VE_FILE_CORRUPTED, memory running out VE_OUT_OF_MEMORY; the layer is unchanged
    // then. The archive's own exceptions pass through.
    virtual void SerializeLayer(CArchive& ar);
    // Fills the property block (kLayerPropertyBlockBytes) from the layer; with clear the block
    // is zeroed first and its first word set to 4. The handles stay the layer's.
    virtual void ExportProperties(BYTE* block, void* unused, BYTE clear) const;
    // Sets the layer from the block and takes the handles in it (their fields become 0).
    virtual void ImportProperties(BYTE* block);

    virtual VeloqErrorCode TakeLayerMask(MemoryHandle* mask);
    virtual MemoryHandle DetachLayerMask(MemoryHandle* out = nullptr);
    virtual MemoryHandle GetLayerMask() const;
    // Holds the handle (making the holder when missing; false when it cannot be made) and
    // stores the rectangle when given.
    virtual bool SetLayerMask(MemoryHandle mask, const RECT* rect);
    // The rectangle-taking layer-mask operation: the layer mask is cut or extended to lie at
    // the rectangle (new area by show-outside).
    virtual VeloqErrorCode ApplyLayerMaskRect(const RECT& rect);
    // Frees the handle; with flag 1 also empties the rectangle and sets state 0.
    virtual void FreeLayerMask(int flag);
    virtual RECT* GetLayerMaskRect(RECT* out) const;
    virtual void SetLayerMaskRect(LONG left, LONG top, LONG right, LONG bottom);

    // The canvas copy tells every layer its new named-entry tables.
    virtual void OnNamedEntriesFirst(CNamedEntryTables* tables) {}
    virtual void OnNamedEntriesSecond(CNamedEntryTables* tables) {}

    // For adjustment layers: the record the adjustment rows read; null for other layers.
    virtual const AdjustmentRecord* GetAdjustment() const { return nullptr; }

    // Settings.
    int32_t GetIndex() const { return m_nIndex; }
    void SetIndex(int32_t index) { m_nIndex = index; }
    const CString& GetName() const { return m_strName; }
    void SetName(const CString& name) { m_strName = name; }
    BYTE GetBlendMode() const { return m_bBlendMode; }
    void SetBlendMode(BYTE mode) { m_bBlendMode = mode; }
    BYTE GetOpacity() const { return m_bOpacity; }
    void SetOpacity(BYTE opacity) { m_bOpacity = opacity; }
    bool IsVisible() const { return m_nVisible != 0; }
    int32_t GetVisible() const { return m_nVisible; }
    void SetVisible(int32_t visible) { m_nVisible = visible; }
    BYTE GetFlag() const { return m_bFlag; }
    void SetFlag(BYTE flag) { m_bFlag = flag; }
    int32_t GetValue() const { return m_nValue; }
    void SetValue(int32_t value) { m_nValue = value; }
    int32_t GetLayerMaskOff() const { return m_nLayerMaskOff; }
    void SetLayerMaskOff(int32_t off) { m_nLayerMaskOff = off; }
    int32_t GetShowOutside() const { return m_nShowOutside; }
    void SetShowOutside(int32_t show) { m_nShowOutside = show; }
    BYTE GetKeepExtent() const { return m_bKeepExtent; }
    void SetKeepExtent(BYTE keep) { m_bKeepExtent = keep; }
    int32_t GetLayerMaskState() const { return m_nLayerMaskState; }
    void SetLayerMaskState(int32_t state) { m_nLayerMaskState = state; }
    int32_t GetKind() const { return m_nKind; }
    void SetKind(int32_t kind) { m_nKind = kind; }
    bool IsAdjustment() const { return m_nKind == kKindAdjustment; }
    const RECT& LayerMaskRect() const { return m_rcLayerMask; }
    CMaskHandle* GetLayerMaskHolder() const { return m_pLayerMask; }

    uint16_t GetBlendRangeEnable() const { return m_nRangeEnable; }
    const BlendRangeSetting& GetBlendRangeSetting(int channel) const
    {
        return m_rangeSettings[channel];
    }
    // Stores the five settings and compiles them.
    void SetBlendRangeSettings(const BlendRangeSetting settings[kBlendRangeSettings]);
    // Rebuilds the compiled ranges and the enable word from the settings.
    void CompileBlendRanges();
    const CompiledBlendRanges& GetCompiledRanges() const { return m_compiledRanges; }
    const BlendRanges* GetBlendRanges() const { return &m_compiledRanges.ranges; }

  protected:
    // The four steps of the property-block export and import, shared with the adjustment layer.
    void ExportName(BYTE* block) const;
    void ExportSettings(BYTE* block) const;
    void ImportName(const BYTE* block);
    void ImportSettings(const BYTE* block);
    // The layer-mask handle and rectangle, value and layer mask off.
    void ExportLayerMask(BYTE* block) const;
    // Takes the block's layer-mask handle with its rectangle (the field becomes 0).
    void TakeBlockLayerMask(BYTE* block);

    // The checks and rectangles every composition shares.
    struct ComposeContext;
    VeloqErrorCode PrepareComposition(ComposeContext* context, const RECT* rect, BYTE useLayerMask,
                                      bool palette) const;

    CMaskHandle* m_pLayerMask = nullptr;
    BYTE m_bKeepExtent = 0;
    RECT m_rcLayerMask = {};
    int32_t m_nLayerMaskState = 0;
    int32_t m_nIndex = -1;
    CString m_strName;
    BYTE m_bBlendMode = 0;
    BYTE m_bOpacity = 255;
    int32_t m_nVisible = 1;
    BYTE m_bFlag = 0;
    int32_t m_nValue = 1;
    int32_t m_nLayerMaskOff = 0;
    int32_t m_nShowOutside = 0;
    uint16_t m_nRangeEnable = 0;
    BlendRangeSetting m_rangeSettings[kBlendRangeSettings];
    CompiledBlendRanges m_compiledRanges;
    int32_t m_nKind = 1;
};

// The class of the layers a CLayerList holds, and of the list's proxy.
class CLayer : public CRasterLayer
{
  public:
    CLayer();
    // The own index (the list position a proxy stands for) and the kind.
    CLayer(int32_t ownIndex, int32_t kind);
    ~CLayer() override;

    CRasterLayer* Clone() const override;

    // The layer that lookups of the own index answer while this layer is the list's proxy.
    virtual CLayer* GetSubstitute() { return this; }
    // The position this layer occupies as a proxy; negative when none.
    virtual int32_t GetProxyIndex() const { return m_nOwnIndex; }
    // The layer the proxy holds; the list takes it back (the proxy gives it up). Null here.
    virtual CLayer* TakeHeldLayer() { return nullptr; }

    int32_t GetOwnIndex() const { return m_nOwnIndex; }
    void SetOwnIndex(int32_t index) { m_nOwnIndex = index; }

  private:
    int32_t m_nOwnIndex = -1;
};
