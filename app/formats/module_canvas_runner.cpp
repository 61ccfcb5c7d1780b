#include <formats/module_canvas_runner.h>

#include <formats/module_host.h>
#include <formats/module_jobs.h>

#include <model/dib_operations.h>
#include <model/frame_canvas.h>
#include <model/image_format.h>
#include <model/layer.h>
#include <vdibcore/packed_dib.h>

namespace {

constexpr const char kUnit[] = "module_canvas_runner.cpp";

// The reading host with the hand-over of the picture a module delivered.
class CCanvasReadHost : public CFrameParamHost
{
  public:
    MemoryHandle TakePicture()
    {
        MemoryHandle image = nullptr;
        HandOverImage(&image);
        return image;
    }
};

void Free(MemoryHandle handle)
{
    if (handle)
        PLK_GlobalFree(handle, kUnit, __LINE__);
}

// The picture (and a copy of its mask) as the canvas's one layer at the origin.
VeloqErrorCode AddPictureLayer(CFrameCanvas* canvas, MemoryHandle image, MemoryHandle mask)
{
    const SIZE size = GetDibSizeFromHandle(image);
    if (size.cx < 1 || size.cy < 1)
        return VE_INVALID_PARAMETER;
    MemoryHandle maskCopy = nullptr;
    if (mask) {
        if (GetDibSizeFromHandle(mask).cx != size.cx || GetDibSizeFromHandle(mask).cy != size.cy)
            return VE_INVALID_PARAMETER;
        VeloqErrorCode code = CopyDib(mask, &maskCopy);
        if (code)
            return code;
    }
    CLayer* layer = nullptr;
    try {
        layer = GetLayerFactory()->NewLayer();
    } catch (VeloqErrorCode) {
        layer = nullptr;
    }
    if (!layer || !canvas->AddLayer(layer)) {
        delete layer;
        Free(maskCopy);
        return VE_OUT_OF_MEMORY;
    }
    layer->SetImage(image);
    if (maskCopy)
        layer->SetMask(maskCopy);
    layer->SetPosition(RECT{0, 0, size.cx, size.cy});
    layer->ComputeBounds();
    // A module that told no size leaves the format at the picture's.
    if (CImageFormat* format = canvas->GetImageFormat()) {
        if (format->GetWidth() <= 0 || format->GetHeight() <= 0)
            format->SetSize(size.cx, size.cy);
        if (format->GetBitDepth() == 0)
            format->SetBitDepth(GetDibBitCount(image));
    }
    return VE_SUCCESS;
}

} // namespace

VeloqErrorCode LoadFileIntoCanvas(CFilterCatalogue* catalogue, const char* path,
                                  CFrameCanvas* canvas)
{
    if (!catalogue || !path || !*path || !canvas || !canvas->GetImageFormat())
        return VE_INVALID_PARAMETER;
    const int32_t before = canvas->GetLayerCount();
    ModuleImageBlock block;
    block.Reset(0);
    CCanvasReadHost host;
    VeloqErrorCode code = host.LoadIntoCanvas(&block, canvas, false);
    if (code)
        return code;
    host.SetConvertFlag(true);
    FormatModuleRecord record;
    code = InitFormatModuleRecord(&record, host.Table(), nullptr);
    int32_t type = 0;
    if (code == VE_SUCCESS)
        code = FillFormatModuleRecord(&record, path, &type, 0, 0, "", nullptr, "");
    if (code == VE_SUCCESS)
        code = CFormatJobs(catalogue).FinishFormatJob(&record);
    MemoryHandle picture = host.TakePicture();
    if (code == VE_SUCCESS && canvas->GetLayerCount() == before) {
        if (!picture) {
            code = VE_UNKNOWN_FILE_TYPE;
        } else {
            code = AddPictureLayer(canvas, picture, host.MaskHandle());
            if (code == VE_SUCCESS)
                picture = nullptr;
        }
    }
    Free(picture);
    if (code != VE_SUCCESS && canvas->GetLayerCount() > before)
        canvas->GetLayers().RemoveRange(before, canvas->GetLayerCount() - before);
    return code;
}
