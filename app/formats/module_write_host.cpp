/*
 * Serves a format module that writes an image: it keeps the blocks the module reads and answers
 * the module's numbered operations. Bind starts from a layered canvas, BindImage from a finished
 * image with an optional mask; both fill a zeroed parameter block, describe the frame in its file
 * part and then choose a write mode from the image block's type. The operations work on that
 * state, so a successful binding has to come first. Pixels are prepared late, when Operation39 or
 * Operation40 asks for them, and the result is kept for later calls. The caller's image block and
 * the copy inside the parameter block are kept in step by the operations that change them.
 */
#include <formats/module_write_host.h>

#include "module_block_args.h"

#include <model/dib_operations.h>
#include <model/frame_canvas.h>
#include <model/image_format.h>
#include <model/layer.h>
#include <model/layer_list.h>
#include <windows.h>

#include <cstring>

namespace {

constexpr unsigned kAllocFlags = 0x42;
// Resource id of the string that Operation49 loads as the name of its single page.
constexpr int kStringLayerName = 21446;

// Takes the handle's address so that it can null it, which makes a second call on the same
// variable do nothing.
void FreeHandle(MemoryHandle* handle)
{
    if (*handle)
        PLK_GlobalFree(*handle, __FILE__, __LINE__);
    *handle = nullptr;
}

// Resolution of a DIB header in pixels per metre, as the file block's per-centimetre value.
double DibResolution(MemoryHandle image)
{
    // The resolution sits at byte 24 of the 40-byte header, so a smaller memory block is not read
    // and gives 0. A value of 2835 per metre comes back as 28.35; zero and negative values give
    // 0.0, which FillFileBlock takes as no resolution.
    auto* bytes = static_cast<const uint8_t*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    int32_t ppm = 0;
    if (bytes && PLK_GlobalSize(image, __FILE__, __LINE__) >= 40)
        std::memcpy(&ppm, bytes + 24, 4);
    if (bytes)
        PLK_GlobalUnlock(image, __FILE__, __LINE__);
    return ppm > 0 ? ppm / 100.0 : 0.0;
}

} // namespace

// The parameter block stays locked from AllocateParamBlock until here, hence the unlock before the
// free. Only images made by this object are released; m_frameImage and m_frameMask stay with the
// caller of BindImage.
CParamBlockHostB::~CParamBlockHostB()
{
    if (m_paramHandle) {
        PLK_GlobalUnlock(m_paramHandle, __FILE__, __LINE__);
        PLK_GlobalFree(m_paramHandle, __FILE__, __LINE__);
    }
    FreeHandle(&m_internalImage);
    FreeHandle(&m_internalMask);
}

VeloqErrorCode CParamBlockHostB::AllocateParamBlock()
{
    // A second binding reuses the block of the first.
    if (!m_paramHandle) {
        m_paramHandle = PLK_GlobalAlloc(kAllocFlags, ModuleParamBlock::kSize, __FILE__, __LINE__);
        if (!m_paramHandle)
            return VE_OUT_OF_MEMORY;
        m_paramBlock =
            static_cast<ModuleParamBlock*>(PLK_GlobalLock(m_paramHandle, __FILE__, __LINE__));
        // Dropping the handle here matters: a later call would otherwise skip the allocation and
        // clear memory through a null pointer.
        if (!m_paramBlock) {
            FreeHandle(&m_paramHandle);
            return VE_OUT_OF_MEMORY;
        }
    }
    // Clearing on every binding keeps fields of an earlier one, such as a resolution, from leaking
    // into the next. The size tags and the -1 have to be written after it.
    std::memset(static_cast<void*>(m_paramBlock), 0, ModuleParamBlock::kSize);
    m_paramBlock->file.sizeTag = ModuleFileBlock::kSize;
    m_paramBlock->image.SetU32(ModuleImageBlock::kSizeOffset, ModuleImageBlock::kSize);
    m_paramBlock->aux.sizeTag = ModuleAuxBlock::kSize;
    m_paramBlock->aux.transparent = -1;
    m_paramBlock->data.sizeTag = ModuleDataBlock::kSize;
    return VE_SUCCESS;
}

// Stores the pointers without taking ownership, so canvas, image block, checks and status must
// outlive their use here. ChooseWriteMode reads m_writeFlags during this call, so the flags have
// to be in place before it. Unlike BindImage, it refuses a null checks pointer.
VeloqErrorCode CParamBlockHostB::Bind(ISaveChecks* checks, ModuleImageBlock* imageBlock,
                                      CFrameCanvas* canvas, int32_t value,
                                      const ModuleStatusBlock* status, uint8_t fourthOption,
                                      uint8_t mayAsk)
{
    if (!checks || !imageBlock || imageBlock->Size() != ModuleImageBlock::kSize || !canvas)
        return VE_INVALID_PARAMETER;
    VeloqErrorCode code = AllocateParamBlock();
    if (code)
        return code;
    m_checks = checks;
    m_imageBlock = imageBlock;
    m_canvas = canvas;
    m_value = value;
    m_status = status;
    m_options[3] = fourthOption;
    m_options[0] = mayAsk;
    std::memcpy(m_paramBlock->image.bytes, imageBlock->bytes, ModuleImageBlock::kSize);
    std::memcpy(m_paramBlock->data.properties, canvas->GetSettingsBlock(),
                sizeof m_paramBlock->data.properties);
    // Runs after the members are stored, because it looks at m_canvas to decide where the frame's
    // facts come from.
    code = FillFileBlock();
    return code ? code : ChooseWriteMode();
}

// The mask may be null, and so may checks, in which case nothing is asked or converted. The image
// is needed because there is no canvas to flatten in its place.
VeloqErrorCode CParamBlockHostB::BindImage(ISaveChecks* checks, ModuleImageBlock* imageBlock,
                                           MemoryHandle image, MemoryHandle mask)
{
    if (!imageBlock || imageBlock->Size() != ModuleImageBlock::kSize || !image)
        return VE_INVALID_PARAMETER;
    VeloqErrorCode code = AllocateParamBlock();
    if (code)
        return code;
    m_checks = checks;
    m_imageBlock = imageBlock;
    m_frameImage = image;
    m_frameMask = mask;
    // A caller that hands checks wants them to ask.
    m_options[0] = checks ? 1 : 0;
    std::memcpy(m_paramBlock->image.bytes, imageBlock->bytes, ModuleImageBlock::kSize);
    code = FillFileBlock();
    return code ? code : ChooseWriteMode();
}

// A canvas takes precedence over the frame image. Without one, size and depth are read from the
// DIB itself, and the grey flag stays at the zero left by AllocateParamBlock.
VeloqErrorCode CParamBlockHostB::FillFileBlock()
{
    ModuleFileBlock& file = m_paramBlock->file;
    if (m_canvas) {
        CImageFormat* format = m_canvas->GetImageFormat();
        if (!format)
            return VE_INVALID_PARAMETER;
        file.width = format->GetWidth();
        file.height = format->GetHeight();
        file.bitsPerPixel = file.bitsPerPixelAgain = format->GetBitDepth();
        file.flag = format->GetGreyFlag();
    } else {
        const SIZE size = GetDibSizeFromHandle(m_frameImage);
        file.width = size.cx;
        file.height = size.cy;
        file.bitsPerPixel = file.bitsPerPixelAgain = GetDibBitCount(m_frameImage);
        const double resolution = DibResolution(m_frameImage);
        // Value and unit are set together or not at all, so a unit of 0 goes with an unknown
        // resolution.
        if (resolution > 0.0) {
            file.resolution = resolution;
            file.resolutionUnit = 2;
        }
    }
    file.secondValue = file.secondValueAgain = 1;
    file.frameCount = 1;
    return VE_SUCCESS;
}

// With no checks there is nobody to ask, and the write goes on as if the answer had been yes.
VeloqErrorCode CParamBlockHostB::Ask(int a, int b, int c)
{
    return m_checks ? m_checks->Ask(a, b, c) : VE_SUCCESS;
}

// Gives 1 for a single layer or no canvas. With several layers, anything but 24 bits or 8-bit grey
// gives 3. For three layers at 24 bits, flags 2 give 2 and flags 0 give 1; flags 6 give 3 under
// bitFourRule, since bit 4 is tested first, and 2 without it.
int CParamBlockHostB::CanvasMode(bool bitFourRule) const
{
    const int layers = m_canvas ? m_canvas->GetLayerCount() : 1;
    if (layers == 1)
        return 1;
    const CImageFormat* format = m_canvas ? m_canvas->GetImageFormat() : nullptr;
    const bool colour = format && (format->GetBitDepth() == 24 ||
                                   (format->GetBitDepth() == 8 && format->GetGreyFlag()));
    if (!colour)
        return 3;
    if (bitFourRule && (m_writeFlags & 4))
        return 3;
    return (m_writeFlags & 2) ? 2 : 1;
}

// Sets m_writeMode and m_severalLayers from the image block's type and returns the answer to any
// question asked. Both members are set even when that answer is an error code, so the caller has
// to look at the return value.
VeloqErrorCode CParamBlockHostB::ChooseWriteMode()
{
    if (!m_imageBlock)
        return VE_INVALID_PARAMETER;
    m_state[3] = 0;
    // Only the value 1 permits questions; another non-zero mayAsk handed to Bind keeps them off.
    const bool asking = m_options[0] == 1 && m_checks;
    const int type = m_imageBlock->Type();
    const int layers = m_canvas ? m_canvas->GetLayerCount() : 1;
    VeloqErrorCode answer = VE_SUCCESS;
    if (type == 7 || type == 37) {
        m_writeMode = 0;
        m_severalLayers = 1;
        bool otherKind = false;
        for (int i = 0; m_canvas && i < layers; ++i) {
            CLayer* layer = m_canvas->GetLayers().GetLayer(i);
            otherKind = otherKind || (layer && layer->GetKind() != 2);
        }
        // otherKind can only be true with a canvas bound, which is why Clone needs no null test.
        // It also means that at least one layer is left to flatten once those of kind 2 are gone.
        if (m_imageBlock->U8(44) == 1 && (m_writeFlags & 2) && !m_internalImage && otherKind) {
            CFrameCanvas* copy = m_canvas->Clone();
            if (copy) {
                // Counts down because a removal shifts the layers above it: taking out layer 1 of
                // 0, 1, 2 moves layer 2 into a place already visited.
                for (int i = copy->GetLayerCount() - 1; i >= 0; --i) {
                    CLayer* layer = copy->GetLayers().GetLayer(i);
                    if (layer && layer->GetKind() == 2)
                        copy->GetLayers().RemoveRange(i, 1);
                }
                // Flattening a copy leaves the bound canvas with all its layers. ImageToWrite
                // later finds m_internalImage filled and does not flatten again. If this fails,
                // mode 0 stands and the binding still succeeds.
                if (copy->Flatten(&m_internalImage, &m_internalMask, nullptr) == VE_SUCCESS) {
                    m_writeMode = 1;
                    m_state[3] = 1;
                }
                delete copy;
            }
        }
        return VE_SUCCESS;
    }
    if (type == 30) {
        m_writeMode = static_cast<uint8_t>(CanvasMode(false));
        // Mode 3 can come up without flag 2, and then passes without a question; mode 2 already
        // implies the flag.
        if (asking && (m_writeFlags & 2) && m_writeMode == 2)
            answer = Ask(60, 42, 0);
        else if (asking && (m_writeFlags & 2) && m_writeMode == 3)
            answer = Ask(19, 42, 0);
        m_severalLayers = 1;
        return answer;
    }
    if (type == 31) {
        const int field = m_imageBlock->U16(625);
        if (field == 3) {
            m_writeMode = static_cast<uint8_t>(CanvasMode(true));
            if (asking && m_writeMode == 2)
                answer = Ask(59, 42, 0);
            else if (asking && m_writeMode == 3)
                answer = Ask(19, 42, 0);
            m_severalLayers = 0;
            return answer;
        }
        // Fields other than 3 all end in mode 1; field 4 differs only in asking first.
        if (field == 4 && asking && (m_writeFlags & 2))
            answer = Ask(60, 42, 0);
        m_writeMode = 1;
        m_severalLayers = layers != 1 ? 1 : 0;
        return answer;
    }
    m_writeMode = 0;
    m_severalLayers = 1;
    return VE_SUCCESS;
}

// The frame's image, through the save check once: a converted copy replaces it.
VeloqErrorCode CParamBlockHostB::ImageToWrite(MemoryHandle* image, MemoryHandle* mask)
{
    // m_prepared is set only after every step has worked, so a failed or refused call is tried
    // again from the start next time.
    if (!m_prepared) {
        // Skipped when ChooseWriteMode has already flattened a reduced copy, which must not be
        // replaced by the full canvas.
        if (!m_internalImage && m_canvas) {
            VeloqErrorCode code = m_canvas->Flatten(&m_internalImage, &m_internalMask, nullptr);
            if (code)
                return code;
        }
        MemoryHandle source = m_internalImage ? m_internalImage : m_frameImage;
        if (!source)
            return VE_INVALID_PARAMETER;
        if (m_checks) {
            ISaveChecks::Request request;
            request.mayAsk = m_options[0] == 1;
            request.layered = m_canvas && m_canvas->GetLayerCount() > 1;
            request.height = m_paramBlock->file.height;
            request.width = m_paramBlock->file.width;
            request.bits = GetDibBitCount(source);
            request.flag = m_paramBlock->file.flag != 0;
            request.imageBlock = m_imageBlock;
            request.image = source;
            request.pageCount = 0;
            request.status = m_status;
            request.hostFlag = m_options[3] != 0;
            MemoryHandle converted = nullptr;
            VeloqErrorCode code = m_checks->PrepareImageForSave(request, &converted);
            if (code) {
                // The check may have stored a handle before it failed, so it is released here and
                // not left behind.
                FreeHandle(&converted);
                return code;
            }
            // Only an image of our own is freed before the replacement; a frame image from the
            // caller is merely no longer used. The mask stays as it was.
            if (converted) {
                FreeHandle(&m_internalImage);
                m_internalImage = converted;
            }
        }
        m_prepared = true;
    }
    *image = m_internalImage ? m_internalImage : m_frameImage;
    // Handles given out remain the host's or the binding caller's; the destructor frees the
    // internal ones, so the receiver must not. The mask can come back null.
    if (mask)
        *mask = m_internalMask ? m_internalMask : m_frameMask;
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHostB::Operation57(ModuleArg variable)
{
    auto* out = reinterpret_cast<int32_t*>(variable);
    if (!m_imageBlock || !out)
        return VE_INVALID_PARAMETER;
    *out = m_imageBlock->Type();
    return VE_SUCCESS;
}

// Writes the type to both copies of the image block. The write mode is not chosen again.
VeloqErrorCode CParamBlockHostB::Operation18(ModuleArg type)
{
    if (!m_imageBlock)
        return VE_INVALID_PARAMETER;
    m_imageBlock->SetType(static_cast<int32_t>(type));
    m_paramBlock->image.SetType(static_cast<int32_t>(type));
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHostB::Operation39(ModuleArg variable)
{
    auto* out = reinterpret_cast<MemoryHandle*>(variable);
    if (!out)
        return VE_INVALID_PARAMETER;
    return ImageToWrite(out, nullptr);
}

// Both addresses are required, though the mask stored may be null; Operation39 serves a module
// that wants the image alone.
VeloqErrorCode CParamBlockHostB::Operation40(ModuleArg image, ModuleArg mask)
{
    auto* outImage = reinterpret_cast<MemoryHandle*>(image);
    auto* outMask = reinterpret_cast<MemoryHandle*>(mask);
    if (!outImage || !outMask)
        return VE_INVALID_PARAMETER;
    return ImageToWrite(outImage, outMask);
}

VeloqErrorCode CParamBlockHostB::Operation47(ModuleArg variable)
{
    auto* out = reinterpret_cast<int32_t*>(variable);
    if (!out)
        return VE_INVALID_PARAMETER;
    *out = m_writeMode == 3 ? 1 : 0;
    return VE_SUCCESS;
}

// One record for the whole image in mode 3, named by its string; the other modes have no
// pages to walk in a flattened write.
VeloqErrorCode CParamBlockHostB::Operation49(ModuleArg, ModuleArg record)
{
    auto* page = BlockArg<ModulePageRecord>(record);
    if (!page)
        return VE_INVALID_PARAMETER;
    // Counts before testing, so index 0 matches only if the counter stood at -1. The next call
    // sees 1 and gets the error code that ends the walk.
    ++m_layerIndex;
    std::memset(page->name, 0, sizeof page->name);
    page->image = 0;
    if (m_writeMode == 3 && m_layerIndex == 0) {
        char name[256] = {};
        LoadStringA(nullptr, kStringLayerName, name, sizeof name);
        // One byte less than the field is copied, so the zero from the memset above still ends a
        // long name. If the string can't be loaded, the name is empty.
        std::memcpy(page->name, name, sizeof page->name - 1);
        page->left = page->top = 0;
        page->right = m_paramBlock->file.width;
        page->bottom = m_paramBlock->file.height;
        return VE_SUCCESS;
    }
    return VE_INVALID_PARAMETER;
}

// Checks the record and nothing more: Operation49 sets its image to 0, so there is nothing to
// release.
VeloqErrorCode CParamBlockHostB::Operation50(ModuleArg record)
{
    return BlockArg<ModulePageRecord>(record) ? VE_SUCCESS : VE_INVALID_PARAMETER;
}

VeloqErrorCode CParamBlockHostB::Operation54(ModuleArg block)
{
    auto* file = BlockArg<ModuleFileBlock>(block);
    if (!file || !m_paramBlock)
        return VE_INVALID_PARAMETER;
    if (m_writeMode == 3) {
        m_paramBlock->file.frameCount = 1;
        m_paramBlock->file.storedValue = 0;
    }
    // Refreshed at each request, so the module sees the flags as they are now and not as they were
    // at binding.
    m_paramBlock->file.writerFlags = static_cast<int32_t>(m_writeFlags);
    std::memcpy(static_cast<void*>(file), &m_paramBlock->file, ModuleFileBlock::kSize);
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHostB::Operation55(ModuleArg block)
{
    auto* aux = BlockArg<ModuleAuxBlock>(block);
    if (!aux || !m_paramBlock)
        return VE_INVALID_PARAMETER;
    std::memcpy(static_cast<void*>(aux), &m_paramBlock->aux, ModuleAuxBlock::kSize);
    return VE_SUCCESS;
}

// Counterpart of Operation55: the module's block replaces the stored one whole, and later reads
// return it.
VeloqErrorCode CParamBlockHostB::Operation15(ModuleArg block)
{
    auto* aux = BlockArg<ModuleAuxBlock>(block);
    if (!aux || !m_paramBlock)
        return VE_INVALID_PARAMETER;
    std::memcpy(static_cast<void*>(&m_paramBlock->aux), aux, ModuleAuxBlock::kSize);
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHostB::Operation56(ModuleArg block)
{
    ModuleImageBlock* target = ImageBlockArg(block);
    if (!target || !m_imageBlock)
        return VE_INVALID_PARAMETER;
    std::memcpy(target->bytes, m_imageBlock->bytes, ModuleImageBlock::kSize);
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHostB::Operation17(ModuleArg block)
{
    ModuleImageBlock* source = ImageBlockArg(block);
    if (!source || !m_imageBlock)
        return VE_INVALID_PARAMETER;
    // The type is saved around the copy because only Operation18 may change it. If type 31 is
    // bound and the module sends a block of type 7, both copies take the new contents but still
    // say 31.
    const int32_t type = m_imageBlock->Type();
    std::memcpy(m_imageBlock->bytes, source->bytes, ModuleImageBlock::kSize);
    m_imageBlock->SetType(type);
    std::memcpy(m_paramBlock->image.bytes, m_imageBlock->bytes, ModuleImageBlock::kSize);
    return VE_SUCCESS;
}
