/*
 * Checks a canvas for inner consistency and offers small operations that set its palette, its
 * settings block and a holder's placement. The free functions test their pointers first and answer
 * with an error code, leaving the canvas as it was when a test fails.
 */
#include <model/canvas_services.h>

#include <model/layer.h>
#include <model/layer_list.h>

#include <cstring>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "canvas_services.cpp";

// A null handle passes, since a layer may lack a picture or a mask; only a block that is present
// has to be readable.
bool ReadablePicture(MemoryHandle handle)
{
    if (handle == nullptr)
        return true;
    DibView dib(handle, kUnit);
    return static_cast<bool>(dib);
}

} // namespace

VeloqErrorCode CanvasIsValid(CFrameCanvas* canvas)
{
    if (canvas == nullptr)
        return VE_INVALID_PARAMETER;
    CImageFormat* format = canvas->GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    WORD bits = format->GetBitDepth();
    if (format->GetWidth() < 1 || format->GetHeight() < 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return VE_INVALID_PARAMETER;
    // An indexed canvas can address 1 << bits colours, so at 4 bits a palette of 17 entries is
    // refused. At 24 bits the count isn't looked at.
    if (bits <= 8 && format->GetPaletteCount() > (1 << bits))
        return VE_INVALID_PARAMETER;
    const CLayerList& layers = canvas->GetLayers();
    if (layers.GetCount() > CLayerList::kLimit)
        return VE_INVALID_PARAMETER;
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        // A layer must know its own place: its stored index equals its position in the list, and
        // it points back to this canvas.
        CLayer* layer = layers.GetEntry(i);
        if (layer == nullptr || layer->GetIndex() != i || layer->GetCanvas() != canvas ||
            !ReadablePicture(layer->GetImage()) || !ReadablePicture(layer->GetMask()))
            return VE_INVALID_PARAMETER;
    }
    return VE_SUCCESS;
}

VeloqErrorCode ReadPaletteFromDib(CFrameCanvas* canvas, MemoryHandle image, int value)
{
    if (canvas == nullptr)
        return VE_INVALID_PARAMETER;
    return canvas->TakePaletteFromDib(image);
}

VeloqErrorCode ReplaceCanvasSettingsBlock(CFrameCanvas* canvas, const BYTE* block, size_t bytes)
{
    // The size must match exactly, because the copy replaces the whole block.
    if (canvas == nullptr || block == nullptr || bytes != CFrameCanvas::kSettingsBlockBytes)
        return VE_INVALID_PARAMETER;
    std::memcpy(canvas->GetSettingsBlock(), block, bytes);
    return VE_SUCCESS;
}

void CCanvasFormatHolder::SetPlacementAndData(int32_t value, double x, double y, BYTE flag,
                                              const HostDataRecord& data)
{
    m_nPlacementValue = value;
    m_dPlacementX = x;
    m_dPlacementY = y;
    m_bPlacementFlag = flag;
    m_data = data;
}
