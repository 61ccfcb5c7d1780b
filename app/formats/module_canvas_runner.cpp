/*
 * Loads one file into a canvas through a temporary job object, after refusing a call that brings
 * no catalogue.
 */
#include <formats/module_canvas_runner.h>

#include <formats/module_jobs.h>

#include <model/frame_canvas.h>

VeloqErrorCode LoadFileIntoCanvas(CFilterCatalogue* catalogue, const char* path,
                                  CFrameCanvas* canvas)
{
    if (!catalogue)
        return VE_INVALID_PARAMETER;
    return CFormatJobs(catalogue).LoadIntoCanvas(path, nullptr, canvas, false);
}
