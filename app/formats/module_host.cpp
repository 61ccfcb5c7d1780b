/*
 * Keeps the host's side of a format module job. One of the Bind wrappers records where results go,
 * numbered operations then take blocks, pictures, layers and pages from the module, and
 * TransferParamHostImage moves the outcome to the canvas, the variable or the output. m_flags
 * records what was bound, and the operations choose their path by it. Pictures taken over stay
 * with the host until a layer or a caller's variable receives them. Release frees what remains,
 * and the transfer ends with it, so pages and preview have to be taken out before that.
 */
#include <formats/module_host.h>

#include "module_block_args.h"

#include <model/adjustment_layer.h>
#include <model/canvas_services.h>
#include <model/dib_operations.h>
#include <model/frame_canvas.h>
#include <model/image_conversions.h>
#include <model/image_services.h>
#include <model/layer.h>
#include <model/layer_list.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>
#include <windows.h>

#include <formats/format_services.h>
#include <formats/profile_settings.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// A target of 1, 4 or 8 bits needs both a palette and a non-zero palette value, while 24 bits
// passes without them. Other depths, such as 16 or 32, are refused.
bool ValidDescription(const ModuleImageDescription* d)
{
    if (!d)
        return false;
    const int bits = d->size.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return false;
    if (d->size.x == 0 || d->size.y == 0)
        return false;
    return bits == 24 || (d->palette && d->paletteValue != 0);
}

// Leaves null behind, so a second call on the same variable does nothing. Release relies on this
// when it runs more than once.
void FreeHandle(MemoryHandle* handle)
{
    if (*handle)
        PLK_GlobalFree(*handle, __FILE__, __LINE__);
    *handle = nullptr;
}

} // namespace

CParamBlockHost::~CParamBlockHost()
{
    // The host may have been released by TransferParamHostImage already. The handles freed there
    // were set to null and the page list emptied, so this pass frees nothing twice.
    Release();
}

// With full set, the pictures in the caller's own variables go too, which is how a failed transfer
// leaves no partial result. Without it they stay, as they are the result.
void CParamBlockHost::Release(bool full)
{
    // m_imageVariable points at m_internalImage in this case. The handle is null afterwards, so
    // the full branch below finds nothing left to free through that pointer.
    if (m_ownsImageHandle)
        FreeHandle(&m_internalImage);
    FreeHandle(&m_mask);
    for (ModuleHostPage& page : m_pages)
        FreeHandle(&page.image);
    m_pages.clear();
    FreeHandle(&m_preview);
    // Cleared before the canvas holding this layer may be deleted, so no pointer to a deleted
    // layer stays behind.
    m_currentLayer = nullptr;
    // True only for a canvas that EnsureImageObject made. A canvas bound by the caller is left
    // alone.
    if (m_ownsImageObject) {
        delete m_imageObject;
        delete m_holder;
        m_imageObject = nullptr;
        m_holder = nullptr;
        m_ownsImageObject = false;
        m_flags &= ~uint32_t(kImageObjectBound);
    }
    if (full) {
        if (m_outputVariable)
            FreeHandle(m_outputVariable);
        if (m_imageVariable)
            FreeHandle(m_imageVariable);
    }
}

// Moves the picture out and empties the variable, so a later Release cannot free what the receiver
// now holds. With no variable bound, the target is not written.
void CParamBlockHost::HandOverImage(MemoryHandle* to)
{
    if (!m_imageVariable)
        return;
    *to = *m_imageVariable;
    *m_imageVariable = nullptr;
}

// Makes a canvas with its holder when none exists yet. The new canvas belongs to the host and does
// not set kImageObjectBound, so operations that test that flag still treat the job as one without
// a caller's canvas.
VeloqErrorCode CParamBlockHost::EnsureImageObject()
{
    if (m_imageObject)
        return VE_SUCCESS;
    auto* holder = new (std::nothrow) CCanvasFormatHolder;
    CFrameCanvas* canvas = nullptr;
    // A thrown error code becomes a null canvas, so the one check below covers a missing holder, a
    // throwing factory and a factory that returns null.
    try {
        canvas = holder ? GetLayerFactory()->NewCanvas() : nullptr;
    } catch (VeloqErrorCode) {
        canvas = nullptr;
    }
    if (!canvas) {
        delete holder;
        return VE_OUT_OF_MEMORY;
    }
    canvas->SetOwner(holder);
    m_imageObject = canvas;
    m_holder = holder;
    m_ownsImageObject = true;
    return VE_SUCCESS;
}

// For a caller's canvas the owner may be of another type, in which case the cast gives null.
// Callers have to test the result before using it.
CCanvasFormatHolder* CParamBlockHost::CanvasHolder() const
{
    if (m_holder)
        return m_holder;
    return m_imageObject ? dynamic_cast<CCanvasFormatHolder*>(m_imageObject->GetOwner()) : nullptr;
}

// On success the new layer has both handles. On each failure path they still belong to the caller,
// and ImageToFirstLayer and AddFrame depend on that when they clear or free their copies.
VeloqErrorCode CParamBlockHost::AddLayer(CFrameCanvas* canvas, MemoryHandle image,
                                         MemoryHandle mask)
{
    if (!canvas || !image)
        return VE_INVALID_PARAMETER;
    const SIZE size = GetDibSizeFromHandle(image);
    if (size.cx <= 0 || size.cy <= 0)
        return VE_INVALID_PARAMETER;
    // The mask is the module's word too: one of another size would leave a layer no composer
    // can read.
    if (mask) {
        const SIZE maskSize = GetDibSizeFromHandle(mask);
        if (maskSize.cx != size.cx || maskSize.cy != size.cy)
            return VE_INVALID_PARAMETER;
    }
    CLayer* layer = nullptr;
    try {
        layer = GetLayerFactory()->NewLayer();
    } catch (VeloqErrorCode) {
        layer = nullptr;
    }
    if (!layer)
        return VE_OUT_OF_MEMORY;
    layer->SetImage(image);
    if (mask)
        layer->SetMask(mask);
    // The layer covers its whole picture from the origin: a picture of 640 by 480 gets the
    // rectangle 0, 0, 640, 480.
    const RECT whole = {0, 0, size.cx, size.cy};
    layer->SetPosition(whole);
    layer->SetBounds(whole);
    layer->SetCanvas(canvas);
    if (!canvas->AddLayer(layer)) {
        // The caller keeps its blocks when the layer is refused.
        layer->DetachImage();
        layer->DetachMask();
        delete layer;
        return VE_OUT_OF_MEMORY;
    }
    // The new layer is the last one, so with three layers on the canvas index 2 becomes current.
    canvas->GetLayers().SetCurrent(canvas->GetLayerCount() - 1);
    return VE_SUCCESS;
}

// Moves the picture from the variable to a new layer, first building a mask from the transparent
// colour and filling in a format that is still empty. With no canvas or no picture there is
// nothing to do, and that counts as success.
VeloqErrorCode CParamBlockHost::ImageToFirstLayer()
{
    // A canvas that has layers already gets the picture on top: dropping it would lose it.
    if (!m_imageObject || !m_imageVariable || !*m_imageVariable)
        return VE_SUCCESS;
    MemoryHandle image = *m_imageVariable;
    const WORD bits = GetDibBitCount(image);
    CImageFormat* format = m_imageObject->GetImageFormat();
    const bool flagged8 = bits == 8 && format && format->GetGreyFlag();
    // A mask the module delivered wins over one made from the colour. A negative m_transparent
    // means no colour was given. Other indexed pictures are passed over because Operation15 stores
    // an index on the holder for them instead.
    if (!m_mask && m_transparent >= 0 && (bits == 24 || flagged8)) {
        MemoryHandle colour = image;
        MemoryHandle raised = nullptr;
        VeloqErrorCode code = VE_SUCCESS;
        // The colour is matched on 24 bit pixels, so a flagged 8 bit picture is raised in a
        // temporary copy. The layer still receives the 8 bit original.
        if (bits != 24) {
            code = ConvertImageToBits(image, &raised, 24);
            colour = raised;
        }
        if (code == VE_SUCCESS)
            code = MakeMaskFromColour(colour, &m_mask, static_cast<COLORREF>(m_transparent));
        // Frees the temporary copy alone. For a 24 bit picture raised is null and colour is the
        // picture itself, which must survive for the layer.
        FreeHandle(&raised);
        if (code)
            return code;
    }
    // A size set earlier by Operation14 is kept. Only a format without a width, on a canvas
    // without layers, takes size and depth from the picture.
    if (format && format->GetWidth() <= 0 && m_imageObject->GetLayerCount() == 0) {
        const SIZE size = GetDibSizeFromHandle(image);
        format->SetSize(size.cx, size.cy);
        format->SetBitDepth(bits);
    }
    // An indexed picture brings its colours.
    if (bits <= 8 && format && format->GetPaletteCount() == 0)
        ReadPaletteFromDib(m_imageObject, image);
    // If this fails, picture and mask are still in the host's variables, where Release can find
    // them.
    VeloqErrorCode code = AddLayer(m_imageObject, image, m_mask);
    if (code)
        return code;
    // The layer has both now.
    *m_imageVariable = nullptr;
    m_mask = nullptr;
    return VE_SUCCESS;
}

// A job of type 30 or 31 that reads into a variable counts as canvas bound as well, so Operation14
// records the file's format on a canvas for it.
bool CParamBlockHost::CanvasBound() const
{
    if (m_flags & kImageObjectBound)
        return true;
    const int type = m_imageBlock ? m_imageBlock->Type() : 0;
    return (m_flags & kImageVariableBound) && (type == 30 || type == 31);
}

// The blocks, variables, canvas and description are kept as pointers, not copied, so they have to
// outlive the host's use of them. The image block may be null here, since the wrappers do their
// own size checks first.
VeloqErrorCode CParamBlockHost::Bind(ModuleImageBlock* imageBlock, ModuleParamBlock* paramBlock,
                                     MemoryHandle* imageVariable, MemoryHandle* outputVariable,
                                     CFrameCanvas* imageObject, bool optionFlag,
                                     const ModuleImageDescription* description)
{
    // An output cannot be made without a valid description, and a description given alone is
    // checked too. This comes before the first member is set, so a refused call leaves the host
    // unchanged.
    if ((outputVariable || description) && !ValidDescription(description))
        return VE_INVALID_PARAMETER;
    m_description = description;
    m_imageBlock = imageBlock;
    m_paramBlock = paramBlock;
    if (outputVariable) {
        m_outputVariable = outputVariable;
        *outputVariable = nullptr;
        m_flags |= kOutputBound;
    }
    if (paramBlock) {
        // Zeroed first, because the size tags written next would otherwise be wiped. The tags are
        // what lets the receiver recognise each part.
        std::memset(static_cast<void*>(paramBlock), 0, sizeof *paramBlock);
        paramBlock->file.sizeTag = ModuleFileBlock::kSize;
        paramBlock->image.SetU32(ModuleImageBlock::kSizeOffset, ModuleImageBlock::kSize);
        paramBlock->aux.sizeTag = ModuleAuxBlock::kSize;
        paramBlock->data.sizeTag = ModuleDataBlock::kSize;
        m_flags |= kParamBlockBound;
    }
    if (optionFlag)
        m_flags |= kOptionFlag;
    if (imageVariable) {
        m_imageVariable = imageVariable;
        m_flags |= kImageVariableBound;
        m_ownsImageHandle = false;
    } else {
        // With no caller's variable the internal one stands in, so later code can work through
        // m_imageVariable either way. kImageVariableBound stays clear and tells the two cases
        // apart.
        m_imageVariable = &m_internalImage;
        m_ownsImageHandle = true;
    }
    if (imageObject) {
        m_imageObject = imageObject;
        m_flags |= kImageObjectBound;
        m_ownsImageObject = false;
    }
    return VE_SUCCESS;
}

// Binds the two blocks and no destination for pixels. A picture handed in during such a job lands
// in the internal variable and is freed by Release.
VeloqErrorCode CParamBlockHost::Describe(ModuleImageBlock* imageBlock, ModuleParamBlock* paramBlock)
{
    if (!imageBlock || imageBlock->Size() != ModuleImageBlock::kSize || !paramBlock)
        return VE_INVALID_PARAMETER;
    return Bind(imageBlock, paramBlock, nullptr, nullptr, nullptr, false, nullptr);
}

// The parameter block may be null here. The description is not tested in this method, as Bind
// refuses a missing or unusable one whenever an output is given.
VeloqErrorCode CParamBlockHost::DescribeWithOutput(ModuleImageBlock* imageBlock,
                                                   MemoryHandle* outputVariable,
                                                   const ModuleImageDescription* description,
                                                   ModuleParamBlock* paramBlock)
{
    if (!imageBlock || imageBlock->Size() != ModuleImageBlock::kSize || !outputVariable)
        return VE_INVALID_PARAMETER;
    return Bind(imageBlock, paramBlock, nullptr, outputVariable, nullptr, false, description);
}

VeloqErrorCode CParamBlockHost::LoadIntoCanvas(ModuleImageBlock* imageBlock,
                                               CFrameCanvas* imageObject, bool optionFlag)
{
    if (!imageBlock || imageBlock->Size() != ModuleImageBlock::kSize || !imageObject)
        return VE_INVALID_PARAMETER;
    // Both marks start clear: a set first one makes Operation41 return without finishing the
    // layer, and a value of 1 in the second makes Operation30 report the end at once.
    m_stop[0] = m_stop[1] = 0;
    return Bind(imageBlock, nullptr, nullptr, nullptr, imageObject, optionFlag, nullptr);
}

VeloqErrorCode CParamBlockHost::LoadIntoVariable(ModuleImageBlock* imageBlock,
                                                 MemoryHandle* imageVariable)
{
    if (!imageBlock || imageBlock->Size() != ModuleImageBlock::kSize || !imageVariable)
        return VE_INVALID_PARAMETER;
    VeloqErrorCode code =
        Bind(imageBlock, nullptr, imageVariable, nullptr, nullptr, false, nullptr);
    // The variable receives the picture, but size, depth, resolution and palette need a canvas to
    // be recorded on, so the host makes one of its own.
    return code ? code : EnsureImageObject();
}

// Spreads the file block over the canvas format, the holder's resolution and the caller's
// parameter block. It has to come before Operation15, which reads the depth and flag set here to
// decide what a transparent value means.
VeloqErrorCode CParamBlockHost::Operation14(ModuleArg block)
{
    const auto* file = BlockArg<ModuleFileBlock>(block);
    if (!file)
        return VE_INVALID_PARAMETER;
    if (CanvasBound() || m_ownsImageObject) {
        if (EnsureImageObject() != VE_SUCCESS)
            return VE_OUT_OF_MEMORY;
        CImageFormat* format = m_imageObject->GetImageFormat();
        if (format) {
            format->SetSize(file->width, file->height);
            format->SetBitDepth(file->bitsPerPixel);
            format->SetGreyFlag(file->flag != 0 ? 1 : 0);
        }
        CCanvasFormatHolder* holder = CanvasHolder();
        // A resolution without a unit, or one that is not positive, leaves the holder's value as
        // it was.
        if (holder && file->resolutionUnit != 0 && file->resolution > 0.0) {
            BYTE unit = holder->GetResolutionUnit();
            // The file's units 1 and 2 become the holder's 0 and 1. Another non-zero unit takes
            // the new number but keeps the unit the holder already had.
            if (file->resolutionUnit == 1)
                unit = 0;
            else if (file->resolutionUnit == 2)
                unit = 1;
            holder->SetResolution(file->resolution, unit);
        }
        m_storedFileValue = file->storedValue;
    }
    if (m_flags & kParamBlockBound) {
        if (!m_paramBlock)
            return VE_INVALID_PARAMETER;
        std::memcpy(static_cast<void*>(&m_paramBlock->file), file, ModuleFileBlock::kSize);
    }
    return VE_SUCCESS;
}

// The data handle is a 32-bit token that names no block of this process, so the canvas gets no
// data through it; both fields are cleared whatever the path.
VeloqErrorCode CParamBlockHost::Operation15(ModuleArg block)
{
    auto* aux = BlockArg<ModuleAuxBlock>(block);
    if (!aux)
        return VE_INVALID_PARAMETER;
    if (m_flags & kImageObjectBound) {
        if (!m_imageObject)
            return VE_INVALID_PARAMETER;
        CImageFormat* format = m_imageObject->GetImageFormat();
        // For a 24 bit or flagged 8 bit file the transparent value is a colour, kept until
        // ImageToFirstLayer makes the mask. Otherwise it is a palette index and its low 16 bits go
        // to the holder, so 65541 would be stored as 5.
        const bool colour = format && (format->GetBitDepth() == 24 ||
                                       (format->GetBitDepth() == 8 && format->GetGreyFlag()));
        CCanvasFormatHolder* holder = CanvasHolder();
        if (colour)
            m_transparent = aux->transparent;
        else if (holder)
            holder->SetTransparentIndex(static_cast<uint16_t>(aux->transparent & 0xFFFF));
        if (holder)
            holder->SetPlacementAndData(aux->placementValue, aux->placementX, aux->placementY,
                                        aux->placementByte, HostDataRecord{});
    }
    // Cleared in the module's block before the copy below, so the parameter block cannot carry the
    // token on either.
    aux->dataLength = 0;
    aux->dataHandle = 0;
    if (m_paramBlock)
        std::memcpy(static_cast<void*>(&m_paramBlock->aux), aux, ModuleAuxBlock::kSize);
    else if (m_flags & kParamBlockBound)
        return VE_INVALID_PARAMETER;
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHost::Operation16(ModuleArg block)
{
    const auto* data = BlockArg<ModuleDataBlock>(block);
    if (!data)
        return VE_INVALID_PARAMETER;
    if (m_flags & kImageObjectBound) {
        if (!m_imageObject)
            return VE_INVALID_PARAMETER;
        VeloqErrorCode code = ReplaceCanvasSettingsBlock(
            m_imageObject, reinterpret_cast<const BYTE*>(data), ModuleDataBlock::kSize);
        if (code)
            return code;
    }
    // Reached only when the canvas, if one is bound, has accepted the settings, so a refusal
    // leaves the parameter block as it was.
    if (m_paramBlock)
        std::memcpy(static_cast<void*>(&m_paramBlock->data), data, ModuleDataBlock::kSize);
    return VE_SUCCESS;
}

// A picture may wait in the variable or already be on the canvas, since AddFrame puts frames for a
// bound canvas straight into layers.
bool CParamBlockHost::HasImage() const
{
    if (m_imageVariable && *m_imageVariable)
        return true;
    return m_imageObject && m_imageObject->GetLayerCount() > 0;
}

VeloqErrorCode CParamBlockHost::Operation61(ModuleArg body)
{
    if (!body)
        return VE_INVALID_PARAMETER;
    // Only the address is kept, so the body has to stay valid for as long as the host may use it.
    m_optionBody = reinterpret_cast<void*>(body);
    return VE_SUCCESS;
}

// Changes the type in the bound block itself. CanvasBound and Operation36 read it from there, so a
// later call can take another path.
VeloqErrorCode CParamBlockHost::Operation18(ModuleArg type)
{
    if (!m_imageBlock)
        return VE_INVALID_PARAMETER;
    m_imageBlock->SetI32(ModuleImageBlock::kTypeOffset, static_cast<int32_t>(type));
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHost::Operation57(ModuleArg variable)
{
    auto* out = reinterpret_cast<int32_t*>(variable);
    if (!m_imageBlock || !out)
        return VE_INVALID_PARAMETER;
    *out = m_imageBlock->Type();
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHost::Operation53(ModuleArg variable)
{
    auto* out = reinterpret_cast<int32_t*>(variable);
    if (!m_imageBlock || !out)
        return VE_INVALID_PARAMETER;
    *out = m_imageBlock->I32(53);
    return VE_SUCCESS;
}

// Copies the host's block out to the module, the reverse of Operation17. The target's size is
// checked first because the copy writes kSize bytes into it.
VeloqErrorCode CParamBlockHost::Operation56(ModuleArg block)
{
    ModuleImageBlock* target = ImageBlockArg(block);
    if (!target || !m_imageBlock)
        return VE_INVALID_PARAMETER;
    std::memcpy(target->bytes, m_imageBlock->bytes, ModuleImageBlock::kSize);
    return VE_SUCCESS;
}

// The module's block replaces ours, but the job's file type is the host's to keep.
VeloqErrorCode CParamBlockHost::Operation17(ModuleArg block)
{
    ModuleImageBlock* source = ImageBlockArg(block);
    if (!source || !m_imageBlock)
        return VE_INVALID_PARAMETER;
    // Saved before the copy overwrites it. The parameter block is filled after the type is put
    // back, so both copies end up the same.
    const int32_t type = m_imageBlock->Type();
    std::memcpy(m_imageBlock->bytes, source->bytes, ModuleImageBlock::kSize);
    m_imageBlock->SetType(type);
    if (m_paramBlock)
        std::memcpy(m_paramBlock->image.bytes, m_imageBlock->bytes, ModuleImageBlock::kSize);
    return VE_SUCCESS;
}

// Gives the module the wanted size and depth from the bound description. Without a description
// there is no answer, and the call fails.
VeloqErrorCode CParamBlockHost::Operation52(ModuleArg record)
{
    auto* size = BlockArg<ModuleSizeRecord>(record);
    if (!size || !m_description)
        return VE_INVALID_PARAMETER;
    size->x = m_description->size.x;
    size->y = m_description->size.y;
    size->bitsPerPixel = m_description->size.bitsPerPixel;
    return VE_SUCCESS;
}

// Answers whether the module has reached the end of its output. An unusable record or a missing
// description gives false, not an error.
bool CParamBlockHost::Operation30(ModuleArg record, ModuleArg limit)
{
    const auto* position = BlockArg<ModuleSizeRecord>(record);
    if (!position || !m_description)
        return false;
    if (m_stop[1] == 1)
        return true;
    // Positions count from zero: with a width of 100, x = 99 goes on and x = 100 ends. One
    // coordinate past the description is enough here, while the limit below needs both to be
    // reached.
    if (position->x >= m_description->size.x || position->y >= m_description->size.y)
        return true;
    const auto* bound = reinterpret_cast<const ModuleSizeRecord*>(limit);
    return bound && position->x >= bound->x && position->y >= bound->y;
}

VeloqErrorCode CParamBlockHost::Operation32(ModuleArg count)
{
    // Only the low 16 bits count, so 65538 becomes 2. AddFrame counts m_frameCounter down from
    // this value.
    const auto frames = static_cast<uint16_t>(count);
    if (m_paramBlock) {
        m_paramBlock->file.multiFrame = 1;
        m_paramBlock->file.frameCount = frames;
    }
    m_frameCounter = frames;
    return VE_SUCCESS;
}

// Takes both handles on success and neither on failure. The variable holds one picture, so a
// second is refused, and AddFrame uses that refusal to drop further frames.
VeloqErrorCode CParamBlockHost::SetImage(MemoryHandle image, MemoryHandle mask)
{
    if (!m_imageVariable || *m_imageVariable || !image)
        return VE_INVALID_PARAMETER;
    *m_imageVariable = image;
    // A mask from before is replaced only when a new one arrives. A call without a mask leaves the
    // old one in place.
    if (mask) {
        FreeHandle(&m_mask);
        m_mask = mask;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHost::Operation22(ModuleArg image)
{
    return SetImage(reinterpret_cast<MemoryHandle>(image), nullptr);
}

VeloqErrorCode CParamBlockHost::Operation23(ModuleArg image, ModuleArg mask)
{
    return SetImage(reinterpret_cast<MemoryHandle>(image), reinterpret_cast<MemoryHandle>(mask));
}

// The table is built on the first call and lives as long as the process, so descriptions may point
// at it and must not free it.
const RGBQUAD* DefaultDescriptionPalette()
{
    static const auto table = [] {
        std::array<RGBQUAD, 256> t{};
        // A cube of six levels per channel in steps of 51, with blue first as RGBQUAD orders its
        // members. Entry 100 gives blue 2 * 51 = 102, green 4 * 51 = 204 and red 4 * 51 = 204.
        // Entries 216 to 255 stay black.
        for (int i = 0; i < 216; ++i)
            t[size_t(i)] = RGBQUAD{BYTE(i / 36 * 51), BYTE(i / 6 % 6 * 51), BYTE(i % 6 * 51), 0};
        return t;
    }();
    return table.data();
}

VeloqErrorCode CProfileSettings::FillDescriptionPalette(ModuleImageDescription* description)
{
    if (!description)
        return VE_INVALID_PARAMETER;
    description->palette = DefaultDescriptionPalette();
    return VE_SUCCESS;
}

VeloqErrorCode CProfileSettings::GetDescriptionPaletteValue(int32_t* value)
{
    if (!value)
        return VE_INVALID_PARAMETER;
    *value = 256;
    return VE_SUCCESS;
}

// One shared instance for the whole process; the caller must not delete it.
CProfileSettings* DefaultFolderSource()
{
    static CEmptyProfile source;
    return &source;
}

// The swap leaves the host's list empty, so Release no longer frees these pictures and the caller
// has to.
std::vector<ModuleHostPage> CParamBlockHost::TakePages()
{
    std::vector<ModuleHostPage> pages;
    pages.swap(m_pages);
    return pages;
}

// Ownership of the preview goes to the caller. The rectangle is written even when no preview is
// held, so the returned handle is what tells whether there is one.
MemoryHandle CParamBlockHost::TakePreview(RECT* rect)
{
    if (rect)
        *rect = m_previewRect;
    MemoryHandle preview = m_preview;
    m_preview = nullptr;
    return preview;
}

VeloqErrorCode CParamBlockHost::Operation33(ModuleArg record)
{
    auto* page = BlockArg<ModulePageRecord>(record);
    if (!page)
        return VE_INVALID_PARAMETER;
    // The token is turned into a handle and cleared in the record, so the same picture cannot be
    // taken twice.
    MemoryHandle image = TakeModuleToken(page->image);
    page->image = 0;
    // Pages are kept only beside a canvas. Otherwise the picture is freed and the module still
    // hears success, so it can carry on.
    if (!m_imageObject) {
        FreeHandle(&image);
        return VE_SUCCESS;
    }
    ModuleHostPage kept;
    kept.image = image;
    kept.rect = RECT{page->left, page->top, page->right, page->bottom};
    // One byte more than is copied, and zeroed, so a name that fills its whole field still ends in
    // a terminator.
    char name[sizeof page->name] = {};
    std::memcpy(name, page->name, sizeof name - 1);
    kept.name = name;
    // An unnamed page gets a loaded text and its own number: with two pages kept already, the next
    // one ends in 3.
    if (kept.name.empty()) {
        CString text;
        LoadText(text, 6);
        kept.name = std::string(text) + std::to_string(m_pages.size() + 1);
    }
    m_pages.push_back(std::move(kept));
    return VE_SUCCESS;
}

// Owns both handles from the start whatever it returns: they go to a layer or to the variable, or
// they are freed here. A caller must not touch them afterwards.
VeloqErrorCode CParamBlockHost::AddFrame(MemoryHandle image, MemoryHandle mask)
{
    // Stops at zero, so more frames than Operation32 announced do not wrap the counter.
    if (m_frameCounter > 0)
        --m_frameCounter;
    if (m_flags & kImageObjectBound) {
        VeloqErrorCode code =
            m_imageObject && image ? AddLayer(m_imageObject, image, mask) : VE_INVALID_PARAMETER;
        // What the host was handed is its own: a refused frame goes.
        if (code) {
            FreeHandle(&image);
            FreeHandle(&mask);
        }
        return code;
    }
    // The variable takes the first frame. A later one is refused by SetImage, then freed and
    // reported as success, so a file of several frames does not fail.
    if (SetImage(image, mask) == VE_SUCCESS)
        return VE_SUCCESS;
    // A further frame for a variable that holds one: only the first is kept.
    FreeHandle(&image);
    FreeHandle(&mask);
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHost::Operation21(ModuleArg image)
{
    return AddFrame(reinterpret_cast<MemoryHandle>(image), nullptr);
}

VeloqErrorCode CParamBlockHost::Operation26(ModuleArg image, ModuleArg mask)
{
    return AddFrame(reinterpret_cast<MemoryHandle>(image), reinterpret_cast<MemoryHandle>(mask));
}

// The picture serves only to carry a palette. Its colours are read into the canvas, which is made
// here if the job reads into a variable, and the picture is freed whether or not that worked.
VeloqErrorCode CParamBlockHost::Operation25(ModuleArg record)
{
    auto* palette = BlockArg<ModuleHandleRecord>(record);
    if (!palette)
        return VE_INVALID_PARAMETER;
    MemoryHandle image = TakeModuleToken(palette->image);
    VeloqErrorCode code = VE_SUCCESS;
    if (m_flags & (kImageVariableBound | kImageObjectBound)) {
        code = EnsureImageObject() == VE_SUCCESS ? VE_SUCCESS : VE_OUT_OF_MEMORY;
        if (code == VE_SUCCESS && image)
            code = ReadPaletteFromDib(m_imageObject, image);
    }
    FreeHandle(&image);
    *palette = ModuleHandleRecord{ModuleHandleRecord::kSize, 0, 0, 0};
    return code;
}

VeloqErrorCode CParamBlockHost::Operation27(ModuleArg record)
{
    auto* output = BlockArg<ModuleHandleRecord>(record);
    if (!output)
        return VE_INVALID_PARAMETER;
    MemoryHandle image = TakeModuleToken(output->image);
    // The second picture of the record has no use here and is freed at once.
    FreeModuleToken(output->second);
    VeloqErrorCode code = VE_SUCCESS;
    // The first delivery fills the output and a second one is refused. When no picture destination
    // or output variable is bound, the delivery is dropped and the call still succeeds.
    if ((m_flags & (kImageVariableBound | kImageObjectBound)) && m_outputVariable) {
        if (*m_outputVariable) {
            code = VE_INVALID_PARAMETER;
        } else {
            *m_outputVariable = image;
            // Set to null because the caller's variable has the picture now, and the free below
            // would otherwise destroy it.
            image = nullptr;
        }
    }
    FreeHandle(&image);
    *output = ModuleHandleRecord{ModuleHandleRecord::kSize, 0, 0, 0};
    return code;
}

VeloqErrorCode CParamBlockHost::Operation34(ModuleArg record)
{
    auto* preview = BlockArg<ModulePreviewRecord>(record);
    if (!preview)
        return VE_INVALID_PARAMETER;
    MemoryHandle image = TakeModuleToken(preview->image);
    preview->image = 0;
    // A preview is kept only for a canvas the caller bound, not for one the host made. A newer
    // preview replaces the earlier one.
    if ((m_flags & kImageObjectBound) && m_imageObject) {
        FreeHandle(&m_preview);
        m_preview = image;
        m_previewRect = RECT{preview->left, preview->top, preview->right, preview->bottom};
    } else {
        FreeHandle(&image);
    }
    return VE_SUCCESS;
}

// Kinds 3 and 4 are created by Operation35 without picture or mask, so there is nothing in them to
// write rows into.
CLayer* CParamBlockHost::CurrentImageLayer() const
{
    if (!m_currentLayer || !m_imageObject)
        return nullptr;
    const int kind = m_currentLayer->GetKind();
    return kind == 3 || kind == 4 ? nullptr : m_currentLayer;
}

// Starts a layer that Operation36 then fills with rows and Operation41 closes. The layer is
// complete before it joins the canvas, so a failure on the way leaves the canvas unchanged.
VeloqErrorCode CParamBlockHost::Operation35(ModuleArg record)
{
    const auto* layerRecord = BlockArg<ModuleLayerRecord>(record);
    if (!layerRecord || !m_imageObject || layerRecord->kind < 0 || layerRecord->kind > 4)
        return VE_INVALID_PARAMETER;
    const int kind = layerRecord->kind;
    // Taken in 64 bits, as the difference of two 32 bit edges may not fit in 32: from -2147483648
    // to 2147483647 it is 4294967295.
    const int64_t width = int64_t(layerRecord->right) - layerRecord->left;
    const int64_t height = int64_t(layerRecord->bottom) - layerRecord->top;
    const bool image = kind <= 2;
    // The layer's picture is made before anything joins the canvas: its size is the file's word.
    // Each side bounded first: the product of two sides of 2^32 overflows.
    constexpr int64_t kMostPixels = int64_t(1) << 26;
    // The limit is 67108864 pixels, so 8192 by 8192 just passes and 8193 by 8192 does not. Kinds 3
    // and 4 skip the test because they get no picture.
    if (image && (width <= 0 || height <= 0 || width > kMostPixels || height > kMostPixels ||
                  width * height > kMostPixels))
        return VE_INVALID_PARAMETER;
    CLayer* layer = nullptr;
    try {
        layer = kind == 4 ? new CAdjustmentLayer : GetLayerFactory()->NewLayer();
    } catch (VeloqErrorCode) {
        layer = nullptr;
    } catch (const std::bad_alloc&) {
        layer = nullptr;
    }
    if (!layer)
        return VE_OUT_OF_MEMORY;
    // Kind 0 is stored as 1; the other kinds keep their number.
    layer->SetKind(kind == 0 ? 1 : kind);
    VeloqErrorCode code = VE_SUCCESS;
    if (image) {
        CImageHandle* pixels = layer->GetImageHolder();
        CMaskHandle* coverage = layer->GetMaskHolder();
        // Picture and mask get their full size now, because WriteRows and FillRows copy into
        // existing rows and never enlarge a picture.
        code = pixels && coverage
                   ? pixels->CreateFilled(int(width), int(height), RGB(255, 255, 255))
                   : VE_OUT_OF_MEMORY;
        if (code == VE_SUCCESS)
            code = coverage->CreateEmpty({LONG(width), LONG(height)});
    }
    if (code) {
        delete layer;
        return VE_OUT_OF_MEMORY;
    }
    const RECT rect = {layerRecord->left, layerRecord->top, layerRecord->right,
                       layerRecord->bottom};
    layer->SetPosition(rect);
    layer->SetBounds(rect);
    char name[sizeof layerRecord->name] = {};
    std::memcpy(name, layerRecord->name, sizeof name - 1);
    layer->SetName(name);
    layer->SetOpacity(layerRecord->opacity);
    layer->SetVisible(layerRecord->visible);
    layer->SetBlendMode(layerRecord->blendMode);
    layer->SetCanvas(m_imageObject);
    if (!m_imageObject->AddLayer(layer)) {
        // Picture and mask were made here for this layer, so they may go with it. AddLayer has to
        // detach first because its handles belong to its caller.
        delete layer;
        return VE_OUT_OF_MEMORY;
    }
    if (layerRecord->makeCurrent)
        m_imageObject->GetLayers().SetCurrent(m_imageObject->GetLayerCount() - 1);
    // Rows go to this layer even when makeCurrent is not set. That field only moves the canvas's
    // own selection.
    m_currentLayer = layer;
    return VE_SUCCESS;
}

namespace {

// Rows into a layer picture: every count and the block's size checked against the picture.
VeloqErrorCode WriteRows(MemoryHandle target, int bits, MemoryHandle rows, int32_t first,
                         int32_t count)
{
    vdibcore::DibView dib(target, "host");
    // The bytes are copied as they are, without conversion, so the depth has to match exactly.
    if (!dib || int(dib.bits()) != bits)
        return VE_INVALID_PARAMETER;
    // The sum is made in 64 bits, so a first row near the 32 bit maximum cannot wrap round and
    // pass as a small number.
    if (first < 0 || count <= 0 || int64_t(first) + count > dib.height())
        return VE_INVALID_PARAMETER;
    const uint64_t stride = dib.stride();
    const uint64_t size = rows ? PLK_GlobalSize(rows, __FILE__, __LINE__) : 0;
    // Rows must be padded like those of the picture: 101 pixels at 24 bits are 303 bytes, padded
    // to 304, so ten rows need 3040. A null handle counts as size 0 and is refused before the
    // lock.
    if (size < stride * uint64_t(count))
        return VE_INVALID_PARAMETER;
    const auto* bytes = static_cast<const uint8_t*>(PLK_GlobalLock(rows, __FILE__, __LINE__));
    if (!bytes)
        return VE_OUT_OF_MEMORY;
    // The block's row 0 belongs to row first of the picture. With first = 20 and count = 10 it
    // fills rows 20 to 29 from the top.
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(dib.RowFromTop(first + i), bytes + uint64_t(i) * stride, stride);
    PLK_GlobalUnlock(rows, __FILE__, __LINE__);
    return VE_SUCCESS;
}

// Keeps the same row limits as WriteRows but needs no source block. Padding bytes are filled along
// with the pixels.
VeloqErrorCode FillRows(MemoryHandle target, int32_t first, int32_t count, uint8_t value)
{
    vdibcore::DibView dib(target, "host");
    if (!dib || first < 0 || count <= 0 || int64_t(first) + count > dib.height())
        return VE_INVALID_PARAMETER;
    for (int32_t i = 0; i < count; ++i)
        std::memset(dib.RowFromTop(first + i), value, dib.stride());
    return VE_SUCCESS;
}

} // namespace

VeloqErrorCode CParamBlockHost::Operation36(ModuleArg rows)
{
    auto* delivery = BlockArg<ModuleLayerRows>(rows);
    if (!delivery)
        return VE_INVALID_PARAMETER;
    // Both tokens are taken before the layer is looked up, so the frees at the end cover a refused
    // delivery too.
    MemoryHandle pixels = TakeModuleToken(delivery->pixels);
    MemoryHandle coverage = TakeModuleToken(delivery->coverage);
    delivery->pixels = delivery->coverage = 0;
    CLayer* layer = CurrentImageLayer();
    VeloqErrorCode code = layer ? VE_SUCCESS : VE_INVALID_PARAMETER;
    // The canvas format's flag is set while the rows go in, except for type 31 at field 625 of
    // 5 and more.
    CImageFormat* format = m_imageObject ? m_imageObject->GetImageFormat() : nullptr;
    const bool flagged =
        !(m_imageBlock && m_imageBlock->Type() == 31 && m_imageBlock->U16(625) >= 5);
    const BYTE flagBefore = format ? format->GetGreyFlag() : 0;
    if (format && flagged)
        format->SetGreyFlag(1);
    if (code == VE_SUCCESS)
        code = WriteRows(layer->GetImage(), 24, pixels, delivery->firstRow, delivery->rowCount);
    // The mask is touched only after the pixels went in. A delivery without coverage makes its
    // rows fully opaque with the value 255.
    if (code == VE_SUCCESS)
        code = coverage ? WriteRows(layer->GetMask(), 8, coverage, delivery->firstRow,
                                    delivery->rowCount)
                        : FillRows(layer->GetMask(), delivery->firstRow, delivery->rowCount, 255);
    // Put back whether or not the rows were written, so a failed delivery does not leave the
    // canvas format changed.
    if (format && flagged)
        format->SetGreyFlag(flagBefore);
    FreeHandle(&pixels);
    FreeHandle(&coverage);
    return code;
}

VeloqErrorCode CParamBlockHost::Operation41()
{
    // After a stop the layer is left as it is, and the module is told success.
    if (m_stop[0])
        return VE_SUCCESS;
    CLayer* layer = CurrentImageLayer();
    if (!layer)
        return VE_INVALID_PARAMETER;
    // Bounds are worked out once the rows are in. Clearing the current layer then makes
    // Operation36 refuse rows until Operation35 starts another layer.
    layer->ComputeBounds();
    m_currentLayer = nullptr;
    return VE_SUCCESS;
}

VeloqErrorCode CFrameParamHost::Operation35(ModuleArg record)
{
    const auto* layerRecord = BlockArg<ModuleLayerRecord>(record);
    // Remembered for the message TransferParamHostImage shows once the load has succeeded.
    if (layerRecord && layerRecord->kind == 4)
        m_adjustmentLayer = 1;
    return CParamBlockHost::Operation35(record);
}

// Unit 1 counts per centimetre, other units per inch. 300 per inch gives 300 * 39.3701 + 0.5 =
// 11811.5, cut to 11811; 72 gives 2835.
int32_t PixelsPerMetre(double resolution, int unit)
{
    const double factor = unit == 1 ? 100.0 : 10000.0 / 254.0;
    const double value = resolution * factor + 0.5;
    // Written as a negated test so that NaN, which fails each comparison, also ends as 0.
    if (!(value > 0.0))
        return 0;
    // Limited before the cast, because converting a double beyond the range of int32_t is
    // undefined.
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

VeloqErrorCode CFrameParamHost::Operation14(ModuleArg block)
{
    VeloqErrorCode code = CParamBlockHost::Operation14(block);
    // The base class sets the stored value, so it can be cleared only after that call. It is kept
    // for 24 bit files alone.
    const auto* file = BlockArg<ModuleFileBlock>(block);
    if (code == VE_SUCCESS && file && file->bitsPerPixel != 24)
        ClearStoredFileValue();
    return code;
}

namespace {

// Both resolution fields of the image's header (offsets 24 and 28 of BITMAPINFOHEADER).
void WriteResolution(MemoryHandle image, int32_t ppm)
{
    const unsigned long size = PLK_GlobalSize(image, __FILE__, __LINE__);
    auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    if (!bytes)
        return;
    // 40 bytes is the size of BITMAPINFOHEADER. A smaller block is left unwritten, as the fields
    // would not lie fully inside it.
    if (size >= 40) {
        std::memcpy(bytes + 24, &ppm, 4);
        std::memcpy(bytes + 28, &ppm, 4);
    }
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
}

} // namespace

namespace {

// Holds the replaceable notice function. While it is null, the message box is used.
CFrameParamHost::NoticeSeam& Notice()
{
    static CFrameParamHost::NoticeSeam seam = nullptr;
    return seam;
}

// Every image layer of the canvas at 24 bits, the format with them.
VeloqErrorCode RaiseCanvasTo24(CFrameCanvas* canvas)
{
    CImageFormat* format = canvas->GetImageFormat();
    if (!format || format->GetBitDepth() == 24)
        return VE_SUCCESS;
    for (int i = 0; i < canvas->GetLayerCount(); ++i) {
        CLayer* layer = canvas->GetLayers().GetLayer(i);
        MemoryHandle image = layer ? layer->GetImage() : nullptr;
        // Adjustment layers, layers without a picture and those already at 24 bits need no
        // conversion.
        if (!image || layer->IsAdjustment() || GetDibBitCount(image) == 24)
            continue;
        MemoryHandle raised = nullptr;
        VeloqErrorCode code = ConvertImageToBits(image, &raised, 24);
        if (code)
            return code;
        layer->SetImage(raised);
    }
    // The format changes last, after the loop has gone through without an error, so an early
    // return does not announce a depth some layers lack.
    format->SetBitDepth(24);
    format->SetGreyFlag(0);
    return VE_SUCCESS;
}

} // namespace

// Returns the previous function so that the caller can put it back later.
CFrameParamHost::NoticeSeam CFrameParamHost::SetNoticeSeam(NoticeSeam seam)
{
    NoticeSeam previous = Notice();
    Notice() = seam;
    return previous;
}

// Finishes the job in a fixed order: picture to layer, layers flattened to the variable,
// resolution into the header, output converted, canvas raised to 24 bits. A failing step stops
// those after it, but the release below runs in either case.
VeloqErrorCode CFrameParamHost::TransferParamHostImage()
{
    MemoryHandle* variable = ImageVariable();
    VeloqErrorCode code = VE_SUCCESS;
    // Step 1 only where the canvas is what the caller wants filled: a host that reads into a
    // variable keeps the image there.
    if (Flags() & kImageObjectBound)
        code = ImageToFirstLayer();
    if (code == VE_SUCCESS && ImageObject()) {
        CFrameCanvas* canvas = ImageObject();
        if (canvas->GetLayerCount() > 0) {
            code = CanvasIsValid(canvas);
            // Flattening is for files that arrived as layers. A variable that already holds a
            // picture keeps it.
            if (code == VE_SUCCESS && (Flags() & kImageVariableBound) && variable &&
                *variable == nullptr)
                code = canvas->Flatten(variable, nullptr, nullptr);
        }
    }
    CCanvasFormatHolder* holder = CanvasHolder();
    if (code == VE_SUCCESS && variable && *variable && holder)
        WriteResolution(*variable,
                        PixelsPerMetre(holder->GetResolution(), holder->GetResolutionUnit()));
    MemoryHandle* output = OutputVariable();
    const ModuleImageDescription* description = Description();
    if (code == VE_SUCCESS && output && description &&
        (Flags() & (kImageVariableBound | kImageObjectBound))) {
        MemoryHandle source = variable ? *variable : nullptr;
        // An output the module delivered is kept when its depth matches and it is no larger than
        // asked. For a wanted 200 by 100 at 8 bits, 150 by 80 at 8 bits stays, while the same
        // picture at 24 bits is converted.
        const bool keep = *output && GetDibBitCount(*output) == description->size.bitsPerPixel &&
                          GetDibSizeFromHandle(*output).cx <= description->size.x &&
                          GetDibSizeFromHandle(*output).cy <= description->size.y;
        // The module's own output is preferred as the source. The loaded picture is used only when
        // there is none.
        MemoryHandle from = *output ? *output : source;
        if (!keep && from) {
            ImageDescription wanted;
            wanted.bits = description->size.bitsPerPixel;
            wanted.width = description->size.x;
            wanted.height = description->size.y;
            wanted.palette = static_cast<const RGBQUAD*>(description->palette);
            wanted.paletteSize = description->palette ? description->paletteValue : 0;
            MemoryHandle converted = nullptr;
            code = ConvertToDescription(from, wanted, &converted);
            // The old output is freed only after the conversion succeeded, since it may have been
            // the source.
            if (code == VE_SUCCESS) {
                if (*output)
                    PLK_GlobalFree(*output, __FILE__, __LINE__);
                *output = converted;
            }
        }
    }
    if (code == VE_SUCCESS && (Flags() & kImageObjectBound) && ConvertFlag() && ImageObject())
        code = RaiseCanvasTo24(ImageObject());
    // Comes after the steps above because they work on what is freed here. On failure the caller's
    // picture and output variables are emptied as well.
    Release(code != VE_SUCCESS);
    if (code == VE_SUCCESS && m_adjustmentLayer == 1) {
        CString text;
        LoadText(text, 23853);
        // An installed function replaces the message box, which would otherwise wait for the user.
        if (Notice())
            Notice()(text);
        else
            MessageBoxA(GetFocus(), text, DefaultFolderSource()->GetCaption(),
                        MB_OK | MB_ICONINFORMATION);
    }
    return code;
}
