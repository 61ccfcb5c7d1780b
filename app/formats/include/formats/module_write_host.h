#pragma once
// The writing host of a format job: it holds the frame (a canvas, or an image with its mask)
// whose image a module writes, the image block of the type, and the parameter block whose file
// and aux blocks the module reads; the image goes through the save check first, and the
// converted copy, when there is one, is what the module gets.

#include <formats/module_interface.h>

#include <cstdint>

class CFrameCanvas;

// The save table's side of a save: the check that may convert the image, and its questions.
class ISaveChecks
{
  public:
    struct Request
    {
        bool mayAsk = false;
        bool layered = false;
        int32_t height = 0; // file-block offset 4
        int32_t width = 0;  // file-block offset 8
        uint16_t bits = 24;
        bool flag = false;
        ModuleImageBlock* imageBlock = nullptr;
        MemoryHandle image = nullptr;
        int32_t pageCount = 0;
        const ModuleStatusBlock* status = nullptr;
        bool hostFlag = false;
    };
    // 0 with *converted set to a new image (or left null), 100 when the user declines, or an
    // error; the image itself is never changed.
    virtual VeloqErrorCode PrepareImageForSave(const Request& request, MemoryHandle* converted) = 0;
    // Texts a, b, c of the text service joined (0 leaves one out): 0 yes, 100 no.
    virtual VeloqErrorCode Ask(int a, int b, int c) = 0;

  protected:
    ~ISaveChecks() = default;
};

class CParamBlockHostB : public CPluginHost
{
  public:
    CParamBlockHostB() = default;
    ~CParamBlockHostB() override;

    // The frame as a canvas. 101 without an image block of 641 or a canvas (or a save table in
    // this form); 102 without memory. The write mode is chosen here (questions through the
    // checks when may-ask is 1 and the flags ask for it).
    VeloqErrorCode Bind(ISaveChecks* checks, ModuleImageBlock* imageBlock, CFrameCanvas* canvas,
                        int32_t value, const ModuleStatusBlock* status, uint8_t fourthOption,
                        uint8_t mayAsk);
    // The frame as one image and its mask (both stay the caller's).
    VeloqErrorCode BindImage(ISaveChecks* checks, ModuleImageBlock* imageBlock, MemoryHandle image,
                             MemoryHandle mask);

    uint8_t WriteMode() const { return m_writeMode; }
    uint8_t SeveralLayers() const { return m_severalLayers; }
    uint8_t Flattened() const { return m_state[3]; }
    ModuleParamBlock* ParamBlock() const { return m_paramBlock; }
    // The flags the write mode reads: bit value 2 several layers wanted, 4 the bit-4 rule.
    void SetWriteFlags(uint32_t flags) { m_writeFlags = flags; }

    bool Operation9() override { return m_severalLayers == 1; }
    bool Operation10() override { return m_state[3] != 0; }
    bool Operation11() override { return m_state[0] != 0; }
    bool Operation12() override { return m_value != 0; }
    VeloqErrorCode Operation57(ModuleArg variable) override; // get type (entry 23)
    VeloqErrorCode Operation18(ModuleArg type) override;     // set type (entry 43)
    VeloqErrorCode Operation39(ModuleArg variable) override; // the image to write (entry 17)
    VeloqErrorCode Operation40(ModuleArg image, ModuleArg mask) override;   // with its mask (18)
    VeloqErrorCode Operation47(ModuleArg variable) override;                // page count (entry 14)
    VeloqErrorCode Operation49(ModuleArg value, ModuleArg record) override; // page record (25)
    VeloqErrorCode Operation50(ModuleArg record) override; // a page record back (entry 56)
    VeloqErrorCode Operation54(ModuleArg block) override;  // file block (entry 24)
    VeloqErrorCode Operation55(ModuleArg block) override;  // aux block (entry 22)
    VeloqErrorCode Operation56(ModuleArg block) override;  // image block (entry 21)
    VeloqErrorCode Operation17(ModuleArg block) override;  // image block back (entry 41)
    VeloqErrorCode Operation15(ModuleArg block) override;  // aux block back (entry 42)

  private:
    VeloqErrorCode AllocateParamBlock();
    VeloqErrorCode ChooseWriteMode();
    int CanvasMode(bool bitFourRule) const;
    VeloqErrorCode Ask(int a, int b, int c);
    VeloqErrorCode FillFileBlock();
    VeloqErrorCode ImageToWrite(MemoryHandle* image, MemoryHandle* mask);

    uint8_t m_writeMode = 1;
    uint8_t m_severalLayers = 1;
    uint8_t m_options[4] = {1, 1, 0, 1};
    uint8_t m_state[4] = {0, 0, 0, 0};
    CFrameCanvas* m_canvas = nullptr;
    int32_t m_layerIndex = -1;
    int32_t m_value = 0;
    MemoryHandle m_internalImage = nullptr; // owned: a flattened or converted image
    MemoryHandle m_internalMask = nullptr;
    MemoryHandle m_paramHandle = nullptr;
    ModuleImageBlock* m_imageBlock = nullptr;
    ModuleParamBlock* m_paramBlock = nullptr;
    ISaveChecks* m_checks = nullptr;
    MemoryHandle m_frameImage = nullptr; // the caller's
    MemoryHandle m_frameMask = nullptr;
    const ModuleStatusBlock* m_status = nullptr;
    uint32_t m_writeFlags = 0;
    bool m_prepared = false;
};

// The runners' writing host.
class CFrameParamHostB : public CParamBlockHostB
{
};
