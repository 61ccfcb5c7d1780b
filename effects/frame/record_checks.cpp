// The shared record checks. Each answers false at the first failing condition, in the order the
// hosts rely on, and nothing is written before a check has passed.
#include <effect_frame/record_checks.h>

namespace effect_frame {

namespace {

constexpr const char* kUnit = "record_checks.cpp";
constexpr int64_t kLargestSide = 65535;

// Reads the record, so callers test it for null first.
bool StampPasses(const HostEffectRecord* record, StampRule stamp)
{
    return stamp == StampRule::None || record->cbSize == kHostRecordStamp;
}

} // namespace

// Finds the block behind the pointer and lets its real size bound the DIB layout, so a header that
// claims more pixels than the block holds is refused. The view is filled only on success and is
// otherwise left empty.
bool ReadFrame(const void* image, FrameView* view)
{
    *view = FrameView{};
    if (image == nullptr)
        return false;
    MemoryHandle handle = PLK_GlobalHandle(image, kUnit, __LINE__);
    if (handle == nullptr)
        return false;
    unsigned long size = PLK_GlobalSize(handle, kUnit, __LINE__);
    DibLayout layout;
    if (!ReadDibLayout(image, size, DibCheck::Pixels, &layout))
        return false;
    // A side of 65535 still passes and 65536 does not.
    if (layout.width > kLargestSide || layout.height > kLargestSide)
        return false;
    view->handle = handle;
    view->bytes = static_cast<BYTE*>(const_cast<void*>(image));
    view->layout = layout;
    return true;
}

bool OptionalImage(const void* image, uint32_t bits, FrameView* view)
{
    *view = FrameView{};
    // Absence counts as success; the empty view is what tells the caller that no image was given.
    if (image == nullptr)
        return true;
    // A readable image of the wrong depth answers false but leaves the view filled, so the view
    // may be used only after a true answer.
    return ReadFrame(image, view) && view->layout.bits == bits;
}

bool RequiredImage(const void* image, uint32_t bits, FrameView* view)
{
    return image != nullptr && OptionalImage(image, bits, view);
}

bool SameSize(const FrameView& a, const FrameView& b)
{
    return a.layout.width == b.layout.width && a.layout.height == b.layout.height;
}

bool StepInRun(const HostEffectRecord* record)
{
    // With a stepCount of 5 the valid indexes are 0 to 4; a stepCount of 0 or less admits none.
    return record->stepIndex >= 0 && record->stepIndex < record->stepCount;
}

bool CheckTwoFramePrep(const HostEffectRecord* record, StampRule stamp)
{
    if (record == nullptr || !StampPasses(record, stamp) || record->stepCount <= 0)
        return false;
    FrameView imageA, maskA, imageB, maskB;
    // Only the two frames are compared in size here. Masks are checked for depth alone, and
    // whether they come as a full set is left to CheckTwoFrameStep, which sees the output mask
    // too.
    return RequiredImage(record->imageA, 24, &imageA) && OptionalImage(record->maskA, 8, &maskA) &&
           RequiredImage(record->imageB, 24, &imageB) && OptionalImage(record->maskB, 8, &maskB) &&
           SameSize(imageA, imageB);
}

bool CheckOneImagePrep(const HostEffectRecord* record, StampRule stamp)
{
    if (record == nullptr || !StampPasses(record, stamp) || record->stepCount <= 0)
        return false;
    FrameView imageA, maskA;
    // A second image is refused, not ignored; a second mask is not looked at.
    return RequiredImage(record->imageA, 24, &imageA) && OptionalImage(record->maskA, 8, &maskA) &&
           record->imageB == nullptr;
}

bool CheckTwoFrameStep(const HostEffectRecord* record, StampRule stamp, ContextRule context,
                       StepFrames* frames)
{
    *frames = StepFrames{};
    if (record == nullptr || !StampPasses(record, stamp) || record->stepCount <= 0)
        return false;
    if (record->outputImage == nullptr)
        return false;
    if (context == ContextRule::Required && record->stepContext == 0)
        return false;
    if (!StepInRun(record))
        return false;
    // Results are gathered in a local and copied out at the end, so a failed check leaves the
    // caller's frames empty.
    StepFrames f;
    if (!RequiredImage(record->imageA, 24, &f.imageA) ||
        !OptionalImage(record->maskA, 8, &f.maskA) ||
        !RequiredImage(record->imageB, 24, &f.imageB) ||
        !OptionalImage(record->maskB, 8, &f.maskB) ||
        !RequiredImage(record->outputImage, 24, &f.output) ||
        !OptionalImage(record->outputMask, 8, &f.outputMask))
        return false;
    // Masks come all together or not at all: maskA and outputMask without maskB add up to 2 and
    // the record is refused.
    const int masks = f.maskA.present() + f.maskB.present() + f.outputMask.present();
    if (masks != 0 && masks != 3)
        return false;
    f.masks = masks == 3;
    // Every image the Step reads or writes has the first frame's size, the second frame and the
    // masks included, so that no per-pixel loop can leave any of them.
    if (!SameSize(f.output, f.imageA) || !SameSize(f.imageB, f.imageA))
        return false;
    if (f.masks && (!SameSize(f.maskA, f.imageA) || !SameSize(f.maskB, f.imageA) ||
                    !SameSize(f.outputMask, f.imageA)))
        return false;
    *frames = f;
    return true;
}

bool CheckOneImageStep(const HostEffectRecord* record, StampRule stamp, ContextRule context,
                       StepFrames* frames)
{
    *frames = StepFrames{};
    if (record == nullptr || !StampPasses(record, stamp) || record->stepCount <= 0)
        return false;
    if (context == ContextRule::Required && record->stepContext == 0)
        return false;
    if (!StepInRun(record))
        return false;
    StepFrames f;
    if (!RequiredImage(record->imageA, 24, &f.imageA) ||
        !OptionalImage(record->maskA, 8, &f.maskA) || record->imageB != nullptr ||
        !RequiredImage(record->outputImage, 24, &f.output) ||
        !OptionalImage(record->outputMask, 8, &f.outputMask))
        return false;
    // With no second image, the source mask and the output mask must both be present or both be
    // absent.
    if (f.maskA.present() != f.outputMask.present())
        return false;
    f.masks = f.maskA.present();
    if (!SameSize(f.output, f.imageA))
        return false;
    if (f.masks && (!SameSize(f.maskA, f.imageA) || !SameSize(f.outputMask, f.imageA)))
        return false;
    *frames = f;
    return true;
}

} // namespace effect_frame
