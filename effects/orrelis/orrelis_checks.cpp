/*
 * Judges whether a host record carries the images an export needs before anything renders.
 * CheckCustomize and the transition checks add this library's depth, mask and size demands; the
 * image checks pass straight to the frame's own.
 */
#include <orrelis_checks.h>

namespace orrelis {

using namespace effect_frame;

bool CheckCustomize(const HostEffectRecord* record, StampRule stamp, bool twoFrames)
{
    // The null test must stay first, since the stamp test reads the record.
    if (record == nullptr || (stamp == StampRule::HostRecord && record->cbSize != kHostRecordStamp))
        return false;
    FrameView a, b;
    if (!RequiredImage(record->imageA, 24, &a))
        return false;
    return !twoFrames || (RequiredImage(record->imageB, 24, &b) && SameSize(a, b));
}

bool CheckTransitionPrep(const HostEffectRecord* record)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return false;
    FrameView a, maskA, maskB;
    return RequiredImage(record->imageA, 24, &a) && RequiredImage(record->maskA, 8, &maskA) &&
           RequiredImage(record->maskB, 8, &maskB) && SameSize(a, maskA) && SameSize(a, maskB);
}

bool CheckTransitionStep(const HostEffectRecord* record, StepFrames* frames)
{
    if (!CheckTwoFrameStep(record, StampRule::HostRecord, ContextRule::NotNeeded, frames))
        return false;
    // The two-frame check can pass without masks, which a transition needs. The views are emptied
    // so a refused caller holds none.
    if (!frames->masks) {
        *frames = StepFrames{};
        return false;
    }
    return true;
}

bool CheckImagePrep(const HostEffectRecord* record, StampRule stamp)
{
    return CheckOneImagePrep(record, stamp);
}

bool CheckImageStep(const HostEffectRecord* record, StepFrames* frames)
{
    return CheckOneImageStep(record, StampRule::HostRecord, ContextRule::NotNeeded, frames);
}

} // namespace orrelis
