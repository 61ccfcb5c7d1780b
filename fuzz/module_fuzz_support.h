#pragma once
// What the module targets share: the input written as a file of the module's type and read
// through the job runner into an image handle, as the image file services read one, and into a
// canvas through the load-into-canvas runner, with the application's catalogue in memory. Every
// input must end with a code, and no Palisk block may be left once the image is freed.

#include <empty_profile.h>
#include <format_modules/still_image_modules.h>
#include <formats/filter_catalogue.h>
#include <formats/module_image_block.h>
#include <formats/module_jobs.h>
#include <model/canvas_services.h>
#include <model/frame_canvas.h>
#include <model/layer.h>

#include "fuzz_input_file.h"

#include <palisk.h>

#include <cstdlib>
#include <string>

namespace fuzz_support {

inline CAppFilterCatalogue* ModuleCatalogue()
{
    static CAppFilterCatalogue* catalogue = [] {
        auto* made = new CAppFilterCatalogue;
        made->SetFolderSource(new CEmptyProfile);
        made->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr);
        InstallStillImageModules();
        return made;
    }();
    return catalogue;
}

inline int RunModuleInput(const std::string& path, int type, const uint8_t* data, size_t size)
{
    WriteInputFile(path, data, size);
    CAppFilterCatalogue* catalogue = ModuleCatalogue();
    const int before = LiveBlocks();
    {
        ModuleImageBlock block;
        block.Reset(type);
        ModuleParamBlock params{};
        MemoryHandle image = nullptr;
        CFormatJobs jobs(catalogue);
        const VeloqErrorCode code = jobs.LoadIntoImageHandle(path.c_str(), &block, &image, &params);
        if (code == VE_SUCCESS && image == nullptr)
            std::abort(); // a success must deliver an image
        if (code != VE_SUCCESS && image != nullptr)
            std::abort(); // a failure must leave none
        if (image)
            PLK_GlobalFree(image, __FILE__, __LINE__);
    }
    {
        CCanvasFormatHolder holder;
        CFrameCanvas* canvas = GetLayerFactory()->NewCanvas();
        canvas->SetOwner(&holder);
        ModuleImageBlock block;
        block.Reset(type);
        const VeloqErrorCode code =
            CFormatJobs(catalogue).LoadIntoCanvas(path.c_str(), &block, canvas, false, false);
        if ((code == VE_SUCCESS) != (canvas->GetLayerCount() > 0))
            std::abort(); // a success gives layers, a failure leaves the canvas as it was
        delete canvas;
    }
    if (LiveBlocks() != before)
        std::abort();
    return 0;
}

} // namespace fuzz_support
