// The processor runs the optimisation job as a video takes it: one palette, whole frames, every
// pixel opaque (uncovered pixels take the background colour).
#include <dialogs/color_processor.h>

#include <dialogs/export_job.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <palisk_guards.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/status_control_block.h>

namespace {

constexpr const char* kUnit = "dialogs/color_processor";

// The job throws plain ints, and this turns them into the codes that BuildPalette and MapColours
// return. A value not listed, kJobUnreadableFrame for one, ends as VE_FILE_WRITE.
VeloqErrorCode CodeOfFailure(int code)
{
    switch (code) {
    case kJobOutOfMemory:
        return VE_OUT_OF_MEMORY;
    case kJobStopped:
        return VE_CANCELLED;
    case kJobImpossible:
        return VE_INVALID_PARAMETER;
    default:
        return VE_FILE_WRITE;
    }
}

// False means the callback returned non-zero and the work must stop. Without a status block or a
// callback there is nobody to ask, so the work goes on.
bool Report(StatusControlBlock* status, int position)
{
    if (status == nullptr)
        return true;
    status->m_nTotal = 100;
    status->m_nPosition = position;
    return status->m_pfnProgress == nullptr || status->m_pfnProgress(status) == 0;
}

} // namespace

CColorProcessor::CColorProcessor() = default;

CColorProcessor::~CColorProcessor() = default;

// Only stores values, so it has to run before Prepare, which reads the background, and
// BuildPalette, which reads them all. The masks drop the top byte of a COLORREF, which carries no
// colour.
void CColorProcessor::Setup(int bits, COLORREF background, COLORREF matte, int firstOption,
                            int secondOption, bool on)
{
    m_bits = bits;
    m_background = background & 0xFFFFFF;
    m_matte = matte & 0xFFFFFF;
    m_first = firstOption;
    m_second = secondOption;
    m_on = on;
}

// The clone is built aside and handed over last, so after a failure *copy still holds what it held
// before.
VeloqErrorCode CColorProcessor::Analyse(CFrameSet* source, std::unique_ptr<CFrameSet>* copy)
{
    if (source == nullptr || copy == nullptr)
        return VE_INVALID_PARAMETER;
    auto result = std::make_unique<CFrameSet>();
    VeloqErrorCode code = result->CloneFrom(*source);
    if (code != VE_SUCCESS)
        return code;
    *copy = std::move(result);
    return VE_SUCCESS;
}

// Works in place, frame by frame, so a cancel or an error part-way leaves the earlier frames
// already flattened.
VeloqErrorCode CColorProcessor::Prepare(CFrameSet* copy, StatusControlBlock* status)
{
    if (copy == nullptr)
        return VE_INVALID_PARAMETER;
    const int count = copy->GetFrameCount();
    for (int i = 0; i < count; ++i) {
        if (!Report(status, i * 100 / std::max(count, 1)))
            return VE_CANCELLED;
        CAnimFrame* frame = copy->GetFrame(i);
        palisk::OwnedBlock image(kUnit), mask(kUnit);
        VeloqErrorCode code = frame->RenderToDib(image.address(), mask.address(), nullptr);
        if (code != VE_SUCCESS)
            return code;
        {
            // The locks live in this inner block so that they are gone before the handles are
            // released to the frame below.
            palisk::LockedBlock picture(image.get(), kUnit), coverage(mask.get(), kUnit);
            DibLayout layout, maskLayout;
            if (!picture ||
                !ReadDibLayout(picture.data(), picture.size(), DibCheck::Pixels, &layout) ||
                layout.bits != 24)
                return VE_OUT_OF_MEMORY;
            // A mask that cannot be read or has another size is ignored, and the picture then
            // counts as fully covered.
            const bool hasMask =
                coverage &&
                ReadDibLayout(coverage.data(), coverage.size(), DibCheck::Pixels, &maskLayout) &&
                maskLayout.width == layout.width && maskLayout.height == layout.height;
            // Blue, green, red: the byte order of a 24-bit DIB row.
            const BYTE under[3] = {GetBValue(m_background), GetGValue(m_background),
                                   GetRValue(m_background)};
            for (int64_t y = 0; y < layout.height; ++y) {
                BYTE* row = DibPixels(picture.data(), layout) + uint64_t(y) * layout.stride;
                BYTE* maskRow = hasMask ? DibPixels(coverage.data(), maskLayout) +
                                              uint64_t(y) * maskLayout.stride
                                        : nullptr;
                for (int64_t x = 0; x < layout.width; ++x) {
                    const int alpha = maskRow != nullptr ? maskRow[x] : 255;
                    // Adding 127 rounds the division to the nearest value. A channel of 200 over
                    // 100 at alpha 128 gives (25600 + 12700 + 127) / 255 = 150, and alpha 255
                    // returns the channel unchanged.
                    for (int c = 0; c < 3; ++c)
                        row[x * 3 + c] =
                            BYTE((row[x * 3 + c] * alpha + under[c] * (255 - alpha) + 127) / 255);
                    // The background is now part of the picture, so the mask must say opaque; a
                    // partial value left here would let it be mixed in again when the frame is
                    // next composed.
                    if (maskRow != nullptr)
                        maskRow[x] = 255;
                }
            }
        }
        // The frame becomes its composed picture alone.
        if (frame->SetLayerImageHandle(image.Release()) != VE_SUCCESS ||
            (mask && frame->SetLayerMaskHandle(mask.Release()) != VE_SUCCESS))
            return VE_OUT_OF_MEMORY;
    }
    Report(status, 100);
    return VE_SUCCESS;
}

VeloqErrorCode CColorProcessor::BuildPalette(CFrameSet* copy, StatusControlBlock* status)
{
    if (copy == nullptr)
        return VE_INVALID_PARAMETER;
    m_job = MakeExportJob(4, copy);
    OptimizeSettings settings;
    // SetSettings replaces the whole structure, so the type given to MakeExportJob has to be
    // repeated. Type 4 rules out transparency and partial frames in the job.
    settings.outputType = 4;
    settings.bitDepth = m_bits;
    settings.depthAdjustment = 0;
    settings.paletteKind = m_first;
    settings.paletteMethod = m_second;
    // Makes the job fill with fillColour instead of the frame set's own background colour.
    settings.colourSet = 1;
    settings.fillColour = m_background;
    settings.matteColour = m_matte;
    settings.keepBackgroundEntry = m_on ? 1 : 0;
    // Keeps the frame count of the result equal to that of the copy.
    settings.dropUnchanged = 0;
    settings.compactTable = 0;
    m_job->SetSettings(settings);
    try {
        m_job->Start();
        if (!Report(status, 0))
            return VE_CANCELLED;
        m_job->RunAnalysis(nullptr);
        if (!Report(status, 50))
            return VE_CANCELLED;
        m_job->RunPalette(nullptr);
    } catch (int code) {
        return CodeOfFailure(code);
    }
    Report(status, 100);
    return VE_SUCCESS;
}

// Needs the job that BuildPalette left in m_job with its analysis and palette done. The copy is
// overwritten only after the whole chain has succeeded.
VeloqErrorCode CColorProcessor::MapColours(CFrameSet* copy, StatusControlBlock* status)
{
    if (copy == nullptr || m_job == nullptr)
        return VE_INVALID_PARAMETER;
    try {
        if (!Report(status, 0))
            return VE_CANCELLED;
        m_job->RunMapping(nullptr);
        if (!Report(status, 60))
            return VE_CANCELLED;
        // For a video this step merely passes the frames on whole, but RunResult builds from the
        // list it fills and fails on an empty one.
        m_job->RunFrameOptimisation(nullptr);
        m_job->RunResult(nullptr, "");
    } catch (int code) {
        return CodeOfFailure(code);
    }
    VeloqErrorCode code = copy->CopyFrom(*m_job->GetResult());
    if (code != VE_SUCCESS)
        return code;
    Report(status, 100);
    return VE_SUCCESS;
}

// Frees the job with its colour planes. MapColours then returns VE_INVALID_PARAMETER until
// BuildPalette has made a new job.
void CColorProcessor::Release()
{
    m_job.reset();
}
