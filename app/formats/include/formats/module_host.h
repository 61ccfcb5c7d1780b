#pragma once
// The reading and describing host of a format job: it holds the job's image block, the image
// description a caller asks for, where a decoded image goes and the mirror of the blocks a
// module reports, and answers the module's calls through its callback table.

#include <formats/module_interface.h>
#include <windef.h>

#include <cstdint>
#include <string>
#include <vector>

class CCanvasFormatHolder;
class CProfileSettings;
class CFrameCanvas;
class CLayer;

// A page a module handed over, kept by the host for its caller.
struct ModuleHostPage
{
    MemoryHandle image = nullptr;
    RECT rect{0, 0, 0, 0};
    std::string name;
};

// The requested output format: palette, palette value and a size record (width, height, bits).
struct ModuleImageDescription
{
    const void* palette = nullptr;
    int32_t paletteValue = 0;
    ModuleSizeRecord size{ModuleSizeRecord::kSize, 0, 0, 0};
};

class CParamBlockHost : public CPluginHost
{
  public:
    enum : uint32_t
    {
        kParamBlockBound = 1,
        kOutputBound = 2,
        kImageVariableBound = 4,
        kImageObjectBound = 8,
        kOptionFlag = 16,
    };

    CParamBlockHost() = default;
    ~CParamBlockHost() override;

    // Every argument may be null. 101 when an output variable or description is given without a
    // valid description (bits 1, 4, 8 or 24, a size, and a palette below 24 bits).
    VeloqErrorCode Bind(ModuleImageBlock* imageBlock, ModuleParamBlock* paramBlock,
                        MemoryHandle* imageVariable, MemoryHandle* outputVariable,
                        CFrameCanvas* imageObject, bool optionFlag,
                        const ModuleImageDescription* description);

    // The public forms: 101 unless the image block carries 641 and the second argument is given.
    VeloqErrorCode Describe(ModuleImageBlock* imageBlock, ModuleParamBlock* paramBlock);
    VeloqErrorCode DescribeWithOutput(ModuleImageBlock* imageBlock, MemoryHandle* outputVariable,
                                      const ModuleImageDescription* description,
                                      ModuleParamBlock* paramBlock);
    VeloqErrorCode LoadIntoCanvas(ModuleImageBlock* imageBlock, CFrameCanvas* imageObject,
                                  bool optionFlag);
    // The decoded image goes to the caller's variable; the host makes its own canvas for the
    // file facts.
    VeloqErrorCode LoadIntoVariable(ModuleImageBlock* imageBlock, MemoryHandle* imageVariable);

    // The canvas the file facts go to: the caller's, or one the host makes and owns (102 when
    // it cannot be had).
    VeloqErrorCode EnsureImageObject();
    CFrameCanvas* ImageObject() const { return m_imageObject; }
    MemoryHandle* ImageVariable() const { return m_imageVariable; }
    // The owner of a canvas the host made: format, resolution, placement and data.
    CCanvasFormatHolder* FormatHolder() const { return m_holder; }
    int32_t StoredFileValue() const { return m_storedFileValue; }
    int32_t TransparentColour() const { return m_transparent; }
    void SetConvertFlag(bool convert) { m_convert = convert; }
    // Whether a job delivered anything: an image in the variable or a layer on the canvas.
    bool HasImage() const;
    // After a failed job: everything the host holds, the caller's variables' images too.
    void ReleaseAll() { Release(true); }
    // The job's option record body, where a module's warnings are collected.
    void* OptionBody() const { return m_optionBody; }
    bool ConvertFlag() const { return m_convert; }

    uint32_t Flags() const { return m_flags; }
    uint16_t FrameCounter() const { return m_frameCounter; }
    MemoryHandle MaskHandle() const { return m_mask; }
    // Asks a running module to stop: the position test then answers true.
    void RequestStop() { m_stop[1] = 1; }
    // The format holder of the canvas the file facts go to: the host's own, or the caller's
    // canvas's owner when that is one.
    CCanvasFormatHolder* CanvasHolder() const;
    // An image (and its mask, may be null) as a new image layer of the canvas at the origin;
    // the layer owns both from then on. 101 without a canvas or image, 102 without memory.
    static VeloqErrorCode AddLayer(CFrameCanvas* canvas, MemoryHandle image, MemoryHandle mask);

    // Truth queries.
    bool Operation3() override { return (m_flags & kImageObjectBound) != 0; }
    bool Operation4() override
    {
        return (m_flags & (kImageVariableBound | kImageObjectBound)) != 0;
    }
    bool Operation2() override { return (m_flags & kParamBlockBound) != 0; }
    bool Operation5() override { return (m_flags & kOptionFlag) != 0; }
    bool Operation12() override { return m_imageVariable != nullptr; }
    bool Operation13() override { return m_outputVariable != nullptr; }
    bool Operation11() override { return m_imageBlock && m_imageBlock->U8(43) != 0; }
    bool Operation10() override { return m_imageBlock && m_imageBlock->U8(44) != 0; }
    bool Operation9() override { return Operation1(); }

    VeloqErrorCode Operation18(ModuleArg type) override;          // set type (entry 43)
    VeloqErrorCode Operation57(ModuleArg variable) override;      // get type (entry 23)
    VeloqErrorCode Operation53(ModuleArg variable) override;      // image-block value at 53
    VeloqErrorCode Operation56(ModuleArg block) override;         // get image block (entry 21)
    VeloqErrorCode Operation17(ModuleArg block) override;         // set image block (entry 41)
    VeloqErrorCode Operation52(ModuleArg record) override;        // size record
    bool Operation30(ModuleArg record, ModuleArg limit) override; // position test (entry 63)
    VeloqErrorCode Operation32(ModuleArg count) override;         // frame count (entry 36)
    VeloqErrorCode Operation22(ModuleArg image) override;         // set the image (entry 38)
    VeloqErrorCode Operation23(ModuleArg image, ModuleArg mask) override; // with its mask
    VeloqErrorCode Operation14(ModuleArg block) override;                 // file block (entry 44)
    VeloqErrorCode Operation15(ModuleArg block) override;                 // aux block (entry 42)
    VeloqErrorCode Operation16(ModuleArg block) override;                 // data block (entry 40)
    VeloqErrorCode Operation61(ModuleArg body) override;                  // option record (66)
    VeloqErrorCode Operation33(ModuleArg record) override; // a page record (entry 45)
    VeloqErrorCode Operation21(ModuleArg image) override;  // add a frame (entry 46)
    VeloqErrorCode Operation26(ModuleArg image, ModuleArg mask) override; // with its mask (48)
    VeloqErrorCode Operation25(ModuleArg record) override; // set the palette (entry 47)
    VeloqErrorCode Operation27(ModuleArg record) override; // set the output image (entry 49)
    VeloqErrorCode Operation34(ModuleArg record) override; // preview image (entry 50)
    VeloqErrorCode Operation35(ModuleArg record) override; // begin a layer (entry 51)
    VeloqErrorCode Operation36(ModuleArg rows) override;   // rows of the current layer (52)
    VeloqErrorCode Operation41() override;                 // finish the current layer (61)

    // The pages and the preview a module handed over (with a canvas); the caller takes them.
    const std::vector<ModuleHostPage>& Pages() const { return m_pages; }
    std::vector<ModuleHostPage> TakePages();
    MemoryHandle TakePreview(RECT* rect);

  protected:
    // Frees what the host owns; the full release also the images of both variables.
    void Release(bool full = false);
    // Completion step: an image that arrived for the canvas becomes its first layer (on top of
    // the layers a caller's canvas has), with a mask made from the transparent colour when it
    // has none.
    VeloqErrorCode ImageToFirstLayer();
    MemoryHandle* OutputVariable() const { return m_outputVariable; }
    const ModuleImageDescription* Description() const { return m_description; }
    ModuleImageBlock* ImageBlock() const { return m_imageBlock; }
    void ClearStoredFileValue() { m_storedFileValue = 0; }
    // Forgets the image in the internal slot without freeing it: its new owner has it.
    void HandOverImage(MemoryHandle* to);

  private:
    VeloqErrorCode SetImage(MemoryHandle image, MemoryHandle mask);
    VeloqErrorCode AddFrame(MemoryHandle image, MemoryHandle mask);
    bool CanvasBound() const;
    CLayer* CurrentImageLayer() const;

    uint16_t m_frameCounter = 0;
    uint32_t m_flags = 0;
    bool m_ownsImageHandle = true;
    bool m_ownsImageObject = false;
    uint8_t m_stop[2] = {0, 0};
    CFrameCanvas* m_imageObject = nullptr;
    MemoryHandle m_internalImage = nullptr;
    int32_t m_storedFileValue = 0;
    MemoryHandle* m_outputVariable = nullptr;
    MemoryHandle* m_imageVariable = nullptr;
    MemoryHandle m_mask = nullptr;
    int32_t m_transparent = -1;
    const ModuleImageDescription* m_description = nullptr;
    ModuleImageBlock* m_imageBlock = nullptr;
    ModuleParamBlock* m_paramBlock = nullptr;
    bool m_convert = true;
    CCanvasFormatHolder* m_holder = nullptr;
    void* m_optionBody = nullptr;
    std::vector<ModuleHostPage> m_pages;
    MemoryHandle m_preview = nullptr;
    RECT m_previewRect{0, 0, 0, 0};
    CLayer* m_currentLayer = nullptr; // the layer being delivered, on the canvas
};

// The host the catalogue's runners build: the reading host with the hand-over of its result.
class CFrameParamHost : public CParamBlockHost
{
  public:
    VeloqErrorCode Operation14(ModuleArg block) override;

    // After a successful job: an image that arrived for a canvas becomes its first layer, the
    // image in the variable gets the canvas's resolution as pixels per metre, an output variable
    // gets the image in the requested description, a canvas below 24 bits is raised to 24 when
    // the convert flag is set, and what the host owns is released. A file whose colour-adjustment
    // layers were merged shows message 23853 (through the notice seam).
    VeloqErrorCode TransferParamHostImage();
    // Begin layer: a colour-adjustment layer (kind 4) is noted for the notice.
    VeloqErrorCode Operation35(ModuleArg record) override;
    bool SawAdjustmentLayer() const { return m_adjustmentLayer != 0; }

    // Shows a one-button notice (message 23853); the default is a message box.
    using NoticeSeam = void (*)(const char* text);
    static NoticeSeam SetNoticeSeam(NoticeSeam seam);

  private:
    uint8_t m_adjustmentLayer = 0;
    int32_t m_frameRecord[3] = {0, 0, 0};
};

// The folder source's palette operations for a caller without a folder source: the default
// palette and its 256 entries, nothing else.
CProfileSettings* DefaultFolderSource();
// The imaging core's 8-bit table: 216 cube colours (36 x blue + 6 x green + red), 40 black.
const RGBQUAD* DefaultDescriptionPalette();

// Pixels per metre of a resolution in the canvas's unit (1 per centimetre, others per inch),
// rounded, kept within 0..INT32_MAX.
int32_t PixelsPerMetre(double resolution, int unit);
