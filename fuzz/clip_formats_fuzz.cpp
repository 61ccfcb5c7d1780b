// The clipboard readers on any bytes, read as Paste reads them (every frame, into a set of the
// document's settings): the first byte chooses the format (document, frame list, the two canvas
// formats, image with mask, CF_DIB), the rest is the block the clipboard would hold. A failed
// read leaves the target as it was, the block stays its giver's, and once the frames are deleted
// no Palisk block may be left behind.
#include <clipboard/clip_formats.h>

#include <model/frame_canvas.h>
#include <model/frame_set.h>

#include "fuzz_input_file.h"

#include <palisk.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// Links: kinemo_clipboard

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PLK_Initialize(0, 1, 0);
    EnsureQuotientTable();
    for (int which = 0; which < kPrivateClipFormatCount; ++which)
        SetPrivateClipFormat(which, 0xC000u + UINT(which));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    static const UINT formats[] = {0xC000u, 0xC001u, 0xC002u, 0xC003u, 0xC004u, CF_DIB};
    const UINT format = formats[data[0] % 6];
    const int before = fuzz_support::LiveBlocks();
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, size - 1);
    std::memcpy(GlobalLock(global), data + 1, size - 1);
    GlobalUnlock(global);
    {
        CFrameSet target;
        target.SetSize(16, 12);
        std::unique_ptr<CClipFormat> leaf(CreateClipFormat(format));
        int readFlag = 0, frameCount = 0, extra = 0;
        VeloqErrorCode code = leaf->SetData(global);
        if (code == VE_SUCCESS)
            code = leaf->Read(&target, &readFlag, &frameCount, &extra, CLIP_READ_ALL);
        if (code != VE_SUCCESS && (target.GetFrameCount() != 0 || readFlag != 0))
            std::abort();
        if (target.GetFrameCount() > CFrameSet::kFrameLimit)
            std::abort();
        leaf.reset();
        if (GlobalSize(global) != size - 1 || std::memcmp(GlobalLock(global), data + 1, size - 1))
            std::abort();
        GlobalUnlock(global);
        target.DeleteAllFrames();
    }
    GlobalFree(global);
    if (fuzz_support::LiveBlocks() != before)
        std::abort();
    return 0;
}
