#pragma once
// A layered picture: up to 100 layers sharing one image format (which the canvas asks of its
// owner), composed on demand into one bitmap and one 8-bit coverage mask.

#include <model/global_handle.h>
#include <model/image_type.h>
#include <model/layer_list.h>
#include <model/memory_use.h>
#include <model/named_entries.h>

#include <afxgdi.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class CGroupObject;
class CFrameCanvas;
class CImageFormat;
class CRasterDesc;
class StatusControlBlock;

// What a canvas asks of its owner: the image format and a further value layers may query.
class ICanvasOwner
{
  public:
    virtual ~ICanvasOwner() = default;
    virtual CImageFormat* GetCanvasFormat() = 0;
    virtual LONG_PTR GetOwnerValue() = 0;
};

// One of the canvas's tile records: an image holder with a rectangle and a state.
class CCanvasTile
{
  public:
    CCanvasTile() = default;
    CCanvasTile(const CCanvasTile&) = delete;
    CCanvasTile& operator=(const CCanvasTile&) = delete;

    // A duplicate of the other's picture (or, when it has none, a blank one of size), its
    // rectangle and state; on an error nothing changes.
    VeloqErrorCode CopyFrom(const CCanvasTile& other, SIZE size);
    // 0 when the record is consistent: no picture, or one as large as its rectangle.
    VeloqErrorCode Check() const;
    void Clear();

    CImageHandle m_image;
    RECT m_rect = {};
    int32_t m_nState = 0;
};

// Drives composition. The composition cache is never enabled: both levels stay off and the
// canvas composes directly.
class CCanvasComposer
{
  public:
    CCanvasComposer() = default;

    void SetSize(SIZE size);
    void SetBitDepth(int bits);
    // Nothing to set up while no level is enabled; clears changed.
    VeloqErrorCode SetupCache();
    // Composes the canvas's layers over the rectangle into the caller's rows (bottom-up).
    VeloqErrorCode Compose(CFrameCanvas* canvas, BYTE* imageBits, BYTE* maskBits, const RECT& rect,
                           bool aligned, BYTE useLayerMasks, bool trueColour, int16_t scale);

    bool IsLevel1Enabled() const { return m_bLevel1 != 0; }
    bool IsLevel2Enabled() const { return m_bLevel2 != 0; }
    bool IsChanged() const { return m_bChanged != 0; }
    SIZE GetSize() const { return {m_nWidth, m_nHeight}; }
    EImageType GetImageType() const { return m_eImageType; }
    int GetBitDepth() const { return m_nBitDepth; }
    int32_t GetCachedLayerIndex() const { return m_nCachedLayer; }

  private:
    BYTE m_bLevel1 = 0;
    BYTE m_bLevel2 = 0;
    BYTE m_bChanged = 1;
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    EImageType m_eImageType = IMAGE_UNSUPPORTED;
    int m_nBitDepth = 0;
    int32_t m_nCachedLayer = -1;
};

class CFrameCanvas
{
  public:
    static constexpr int kTileRecords = 24;
    static constexpr size_t kSettingsBlockBytes = 2964;

    // Throws VeloqErrorCode VE_OUT_OF_MEMORY when the layer slots or the entry lists cannot be had.
    CFrameCanvas();
    virtual ~CFrameCanvas();
    CFrameCanvas(const CFrameCanvas&) = delete;
    CFrameCanvas& operator=(const CFrameCanvas&) = delete;

    // The owner's format; null without an owner.
    virtual CImageFormat* GetImageFormat();
    // The owner's further value; 0 without an owner.
    virtual LONG_PTR GetOwnerValue();
    virtual CNamedEntryTables* GetNamedEntries() { return &m_namedEntries; }
    virtual void SetOwner(ICanvasOwner* owner) { m_pOwner = owner; }
    ICanvasOwner* GetOwner() const { return m_pOwner; }

    // Composes every layer into a new image and 8-bit mask of the format's size. Without
    // outMask the image is finished against the mask and the mask freed.
    VeloqErrorCode Flatten(MemoryHandle* outImage, MemoryHandle* outMask,
                           StatusControlBlock* status);
    // Flatten into a 24-bit image (raised when the format is shallower) and an 8-bit mask.
    VeloqErrorCode RenderToDib(MemoryHandle* outImage, MemoryHandle* outMask,
                               StatusControlBlock* status);
    // Composes layers first..end-1 (palette: all layers) into the descriptors; a negative scale
    // is a reduced view of every |scale|-th pixel.
    VeloqErrorCode ComposeLayers(CRasterDesc* image, CRasterDesc* mask, int32_t first, int32_t end,
                                 int16_t scale, RECT rect, BYTE useLayerMasks, bool trueColour);
    // Composes layers first..end-1 (-1 = all) of a true-colour canvas into caller buffers of
    // the rectangle's size; a stride of 0 is a packed row; clear zeroes both first.
    VeloqErrorCode ComposeRegion(BYTE* imageBits, BYTE* maskBits, const RECT& rect,
                                 LONG imageStride, LONG maskStride, BYTE useLayerMasks,
                                 int32_t first, int32_t end, bool clear);

    VeloqErrorCode Prepare();
    int32_t UpdateSingleLayerFlag();
    VeloqErrorCode RefreshLayerStates();
    VeloqErrorCode ReactivateLayers();
    VeloqErrorCode ConformLayers(COLORREF fill);
    VeloqErrorCode ApplyPaletteToLayers();
    VeloqErrorCode TakePaletteFromDib(MemoryHandle image);
    VeloqErrorCode SetPalette(const RGBQUAD* entries, int count);
    int GetPaletteCount();
    void SetPaletteFromLockedDib(MemoryHandle image);

    VeloqErrorCode CopyFrom(const CFrameCanvas& other);
    // The frame's vector objects: a top-level record group made on first use with create
    // (null when memory is short, or without create when there is none). Dropping deletes it.
    CGroupObject* GetDrawingTree(bool create);
    const CGroupObject* GetDrawingTree() const { return m_pFirstDrawing; }
    void DropDrawingTree();
    // A new canvas from the factory with every member copied; null on failure.
    CFrameCanvas* Clone() const;
    CMemoryUseRecord* AddMemoryUse(CMemoryUseRecord* record) const;
    VeloqErrorCode CheckTiles() const;
    // The composed colour at one point (red in the low byte); 0 when nothing lies there.
    COLORREF GetColourAt(int x, int y, WORD* outIndex, WORD* outCoverage);
    int32_t GetLayerCount() const { return m_layers.GetCount(); }

    CLayerList& GetLayers() { return m_layers; }
    const CLayerList& GetLayers() const { return m_layers; }
    CCanvasComposer& GetComposer() { return m_composer; }
    // Adds a layer (the list takes it and gives it this canvas); false when the list is full.
    bool AddLayer(CLayer* layer);

    // The display palette (null when none); the canvas owns it.
    CPalette* GetDisplayPalette() const { return m_pDisplayPalette; }
    void SetDisplayPalette(CPalette* palette);
    BYTE GetProxyMode() const { return m_bProxyMode; }
    void SetProxyMode(BYTE mode) { m_bProxyMode = mode; }
    int32_t GetSingleImageFlag() const { return m_nSingleImage; }
    int32_t GetSingleLayerFlag() const { return m_nSingleLayer; }
    BYTE* GetSettingsBlock() { return m_settings; }
    const BYTE* GetSettingsBlock() const { return m_settings; }
    const RECT& GetRect() const { return m_rect; }
    void SetRect(const RECT& rect) { m_rect = rect; }
    MemoryHandle GetAuxiliaryBitmap() const { return m_hAuxiliary; }
    // Holds the bitmap (the old one freed unless it is the same).
    void SetAuxiliaryBitmap(MemoryHandle bitmap);
    int32_t GetAuxiliaryValue() const { return m_nAuxiliaryValue; }
    void SetAuxiliaryValue(int32_t value) { m_nAuxiliaryValue = value; }
    double GetScale() const { return m_dScale; }
    void SetScale(double scale) { m_dScale = scale; }
    int16_t GetWord() const { return m_nWord; }
    void SetWord(int16_t word) { m_nWord = word; }
    int32_t GetValue() const { return m_nValue; }
    void SetValue(int32_t value) { m_nValue = value; }
    int32_t GetTileCount() const { return m_nTileCount; }
    void SetTileCount(int32_t count);
    CCanvasTile& GetTile(int index) { return m_tiles[index]; }

  private:
    VeloqErrorCode CopyDisplayPalette(const CFrameCanvas& other);
    VeloqErrorCode CopyMembers(const CFrameCanvas& other);

    ICanvasOwner* m_pOwner = nullptr;
    CCanvasComposer m_composer;
    BYTE m_bFlag = 0;
    RECT m_rect = {};
    MemoryHandle m_hAuxiliary = nullptr;
    int32_t m_nAuxiliaryValue = 1;
    // The frame's vector tree (a top-level record group), copied deeply with the canvas.
    CGroupObject* m_pFirstDrawing = nullptr;
    CObject* m_pSecondDrawing = nullptr;
    double m_dScale = 72.0;
    BYTE m_bSecondFlag = 0;
    CPalette* m_pDisplayPalette = nullptr;
    int16_t m_nWord = -1;
    int32_t m_nSingleImage = 0;
    int32_t m_nSingleLayer = 1;
    int32_t m_nValue = -1;
    CLayerList m_layers;
    int32_t m_nTileCount = 0;
    CCanvasTile m_tiles[kTileRecords];
    BYTE m_bProxyMode = 0;
    BYTE m_settings[kSettingsBlockBytes] = {};
    CNamedEntryTables m_namedEntries;
};

// The application's wait cursor: called with +1 when a long pass starts and -1 when it ends.
typedef void (*ModelWaitCursor)(int delta);
// Installs it (null: none, the model shows nothing) and answers the previous one.
ModelWaitCursor SetModelWaitCursor(ModelWaitCursor cursor);

// Builds the process-wide quotient table (the imaging core's division tables) unless it is
// built; VE_OUT_OF_MEMORY when it cannot be. The program calls it at start-up.
VeloqErrorCode EnsureQuotientTable();
