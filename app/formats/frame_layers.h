#pragma once
// A picture read from a file becomes a frame's new current layer, covering the picture.

#include <model/frame.h>
#include <model/layer.h>

#include <palisk.h>
#include <veloq_error.h>

#include <cstdint>

namespace formats {

// The layer takes *image and *mask (set to null) once it is made; without one they stay the
// caller's.
inline VeloqErrorCode AddWholeLayer(CAnimFrame* frame, MemoryHandle* image, MemoryHandle* mask,
                                    uint32_t width, uint32_t height)
{
    CLayer* layer = GetLayerFactory()->NewLayer();
    if (layer == nullptr)
        return VE_OUT_OF_MEMORY;
    layer->SetImage(*image);
    *image = nullptr;
    layer->SetMask(*mask);
    *mask = nullptr;
    const RECT whole = {0, 0, LONG(width), LONG(height)};
    layer->SetPosition(whole);
    layer->SetBounds(whole);
    layer->SetCanvas(frame);
    if (!frame->AddLayer(layer)) {
        delete layer;
        return VE_OUT_OF_MEMORY;
    }
    return frame->GetLayers().SetCurrent(frame->GetLayerCount() - 1);
}

} // namespace formats
