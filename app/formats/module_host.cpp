#include <formats/module_host.h>

#include <cstring>

namespace {

template <typename T> T* BlockArg(ModuleArg arg)
{
    auto* block = reinterpret_cast<T*>(arg);
    return block && block->sizeTag == T::kSize ? block : nullptr;
}

ModuleImageBlock* ImageBlockArg(ModuleArg arg)
{
    auto* block = reinterpret_cast<ModuleImageBlock*>(arg);
    return block && block->Size() == ModuleImageBlock::kSize ? block : nullptr;
}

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

void FreeHandle(MemoryHandle* handle)
{
    if (*handle)
        PLK_GlobalFree(*handle, __FILE__, __LINE__);
    *handle = nullptr;
}

} // namespace

CParamBlockHost::~CParamBlockHost()
{
    Release();
}

void CParamBlockHost::Release()
{
    if (m_ownsImageHandle)
        FreeHandle(&m_internalImage);
    FreeHandle(&m_mask);
}

VeloqErrorCode CParamBlockHost::Bind(ModuleImageBlock* imageBlock, ModuleParamBlock* paramBlock,
                                     MemoryHandle* imageVariable, MemoryHandle* outputVariable,
                                     CFrameCanvas* imageObject, bool optionFlag,
                                     const ModuleImageDescription* description)
{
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

VeloqErrorCode CParamBlockHost::Describe(ModuleImageBlock* imageBlock, ModuleParamBlock* paramBlock)
{
    if (!imageBlock || imageBlock->Size() != ModuleImageBlock::kSize || !paramBlock)
        return VE_INVALID_PARAMETER;
    return Bind(imageBlock, paramBlock, nullptr, nullptr, nullptr, false, nullptr);
}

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
    m_stop[0] = m_stop[1] = 0;
    return Bind(imageBlock, nullptr, nullptr, nullptr, imageObject, optionFlag, nullptr);
}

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
    const int32_t type = m_imageBlock->Type();
    std::memcpy(m_imageBlock->bytes, source->bytes, ModuleImageBlock::kSize);
    m_imageBlock->SetType(type);
    if (m_paramBlock)
        std::memcpy(m_paramBlock->image.bytes, m_imageBlock->bytes, ModuleImageBlock::kSize);
    return VE_SUCCESS;
}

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

bool CParamBlockHost::Operation30(ModuleArg record, ModuleArg limit)
{
    const auto* position = BlockArg<ModuleSizeRecord>(record);
    if (!position || !m_description)
        return false;
    if (m_stop[1] == 1)
        return true;
    if (position->x >= m_description->size.x || position->y >= m_description->size.y)
        return true;
    const auto* bound = reinterpret_cast<const ModuleSizeRecord*>(limit);
    return bound && position->x >= bound->x && position->y >= bound->y;
}

VeloqErrorCode CParamBlockHost::Operation32(ModuleArg count)
{
    const auto frames = static_cast<uint16_t>(count);
    if (m_paramBlock) {
        m_paramBlock->file.multiFrame = 1;
        m_paramBlock->file.frameCount = frames;
    }
    m_frameCounter = frames;
    return VE_SUCCESS;
}

VeloqErrorCode CParamBlockHost::SetImage(MemoryHandle image, MemoryHandle mask)
{
    if (!m_imageVariable || *m_imageVariable || !image)
        return VE_INVALID_PARAMETER;
    *m_imageVariable = image;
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
