/*
 * Helpers for tests that work on documents and frame sets. MakeFrames builds frames with
 * predictable pixels, and Fingerprint turns a whole frame set or selection into text, so that a
 * test can compare before and after with a single equality. TestDoc answers the property dialogs
 * from preset members, RecordingDisplay keeps progress calls in the order they came, and
 * FinishWizard clicks through a property sheet. MakeFrames starts the memory library itself,
 * before it creates any image.
 */
#include "document_test_support.h"

#include <model/adjustment_layer.h>
#include <model/layer.h>
#include <vdibcore/dib_view.h>

#include <afxdlgs.h>
#include <kinemo_testing_ui.h>
#include <palisk.h>

#include <fstream>
#include <sstream>

namespace shell_test {

// The static local is initialised on the first call only, so the library is started once however
// many tests ask for it.
void EnsureMemoryLibrary()
{
    static const bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

// Delays rise by ten: 10, 20, 30. Pixel values differ by frame and place: frame 1 at x 2, y 3 gets
// 40 + 14 + 9 = 63, and sums above 255 wrap. The left half of the mask is 255, the right half 0.
// If a frame cannot be inserted, the set is left with fewer frames, so the count tells.
void MakeFrames(CFrameSet& frames, int count, int width, int height)
{
    EnsureMemoryLibrary();
    frames.SetSize(width, height);
    frames.SetBitDepth(24);
    for (int i = 0; i < count; ++i) {
        // New frames go to the end and are painted by their real index, so frames already in the
        // set keep their pixels.
        CAnimFrame* frame = frames.InsertNewFrameAt(frames.GetFrameCount());
        if (frame == nullptr)
            return;
        frame->SetDelay(10 * (i + 1));
        CString comment;
        comment.Format("frame %d", i);
        frame->SetComment(comment);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                PaintPixel(frames, frames.GetFrameCount() - 1, 0, x, y,
                           static_cast<BYTE>(40 * i + 7 * x + 3 * y), x < width / 2 ? 255 : 0);
    }
}

// A missing frame or layer, or a place beyond the right or bottom edge, is passed over silently.
// Image and mask are checked apart, so one can be painted without the other.
void PaintPixel(CFrameSet& frames, int frame, int layer, int x, int y, BYTE value, BYTE mask)
{
    CAnimFrame* target = frames.GetFrame(frame);
    CLayer* entry = target != nullptr ? target->GetLayers().GetEntry(layer) : nullptr;
    if (entry == nullptr)
        return;
    {
        vdibcore::DibView image(entry->GetImage(), "test");
        if (image && x < image.width() && y < image.height()) {
            // Three bytes a pixel, so the image must be 24-bit. The bytes always differ from each
            // other: 63 is stored as 63, 106, 192, and swapped channels would show.
            BYTE* pixel = image.RowFromTop(y) + 3 * x;
            pixel[0] = value;
            pixel[1] = static_cast<BYTE>(value ^ 0x55);
            pixel[2] = static_cast<BYTE>(255 - value);
        }
    }
    // The mask has one byte a pixel, so x is the offset itself.
    vdibcore::DibView masks(entry->GetMask(), "test");
    if (masks && x < masks.width() && y < masks.height())
        masks.RowFromTop(y)[x] = mask;
}

namespace {

// Writes the size and then each byte as a number: the bytes 1 and 255 become "2:1,255,;". Without
// the cast the stream would print them as characters. A null handle gets its own word, so it
// differs from an empty block.
void AppendBlock(std::ostringstream& out, MemoryHandle handle)
{
    if (handle == nullptr) {
        out << "none;";
        return;
    }
    vdibcore::DibView view(handle, "test", DibCheck::ColourTable);
    out << view.size() << ':';
    for (uint64_t i = 0; i < view.size(); ++i)
        out << static_cast<int>(view.data()[i]) << ',';
    out << ';';
}

} // namespace

// Includes the current frame, so moving it counts as a change even when no pixel differs. The
// global palette enters by its byte size only, not by its colours.
std::string Fingerprint(const CFrameSet& frames)
{
    std::ostringstream out;
    out << frames.GetWidth() << 'x' << frames.GetHeight() << '/' << frames.GetBitDepth() << " bg "
        << frames.GetBackgroundColour() << " t " << static_cast<int>(frames.GetTransparentFlag())
        << " loops " << frames.GetLoopCount() << " texts " << frames.GetInfoText1() << '|'
        << frames.GetInfoText2() << '|' << frames.GetInfoText3() << " palette "
        << frames.GetPaletteMode() << '/' << frames.GetGlobalPalette()->GetByteSize() << " current "
        << frames.GetCurrentFrame() << '\n';
    for (int i = 0; i < frames.GetFrameCount(); ++i) {
        const CAnimFrame* frame = frames.GetFrame(i);
        out << "frame " << i << " delay " << frame->GetDelay() << " comment " << frame->GetComment()
            << " layers " << frame->GetLayerCount() << '\n';
        for (int k = 0; k < frame->GetLayerCount(); ++k) {
            const CLayer* layer = frame->GetLayers().GetEntry(k);
            RECT position = {};
            layer->GetPosition(&position);
            out << " layer " << layer->GetName() << ' ' << static_cast<int>(layer->GetOpacity())
                << ' ' << static_cast<int>(layer->GetBlendMode()) << ' ' << position.left << ','
                << position.top << ',' << position.right << ',' << position.bottom << ' ';
            AppendBlock(out, layer->GetImage());
            AppendBlock(out, layer->GetMask());
            // Null for other kinds of layer, whose line then ends after the mask.
            if (auto* adjustment = dynamic_cast<const CAdjustmentLayer*>(layer)) {
                const AdjustmentSettings& settings = adjustment->Settings();
                out << " adjustment " << settings.type << ' ' << settings.brightness << ' '
                    << settings.contrast << ' ' << settings.posterizeLevels << ' '
                    << adjustment->IsEnabled();
            }
            out << '\n';
        }
    }
    return out.str();
}

// With three frames and only the second selected, current and anchor, the text is "010 current 1
// anchor 1".
std::string Fingerprint(const CFrameSelection& selection)
{
    std::ostringstream out;
    for (int i = 0; i < selection.GetCount(); ++i)
        out << (selection.IsSelected(i) ? '1' : '0');
    out << " current " << selection.GetCurrent() << " anchor " << selection.GetAnchor();
    return out.str();
}

// Tells the test that the document is gone and whether the watched file was still there. This body
// runs before the base class destructors, so their clean-up is not yet seen. Both pointers may be
// null; otherwise their targets must outlive the document.
TestDoc::~TestDoc()
{
    if (destroyedFlag != nullptr)
        *destroyedFlag = true;
    if (watchedFileExisted != nullptr)
        *watchedFileExisted = std::ifstream(watchedPath).good();
}

// With dialogKeepsValues the caller's values pass through, as if nothing had been edited.
// Otherwise they are overwritten even when the answer is false, so a test can see whether a
// cancelled dialog's values are ignored.
bool TestDoc::RunAnimationPropertiesDialog(AnimationProperties& values)
{
    ++dialogRuns;
    if (!dialogKeepsValues) {
        values.loopCount = dialogValues.loopCount;
        values.limitedLoops = dialogValues.limitedLoops;
        values.background = dialogValues.background;
        values.transparent = dialogValues.transparent;
        values.title = dialogValues.title;
    }
    return dialogAnswer;
}

// Both values are replaced on each run, whatever dialogKeepsValues says.
bool TestDoc::RunFramePropertiesDialog(int& delay, CString& comment)
{
    ++dialogRuns;
    delay = frameDelay;
    comment = frameComment;
    return dialogAnswer;
}

// The leading word tells the kinds of call apart, so one list shows both what was called and in
// which order. The document's text is copied as it stands at this moment.
void RecordingDisplay::BeginDocumentProgress(CAnimationDoc* document)
{
    events.push_back("begin " + std::string(document->GetProgressText()));
}

void RecordingDisplay::SetProgressText(const char* text)
{
    events.push_back(std::string("text ") + text);
}

void RecordingDisplay::EndDocumentProgress(CAnimationDoc*)
{
    events.push_back("end");
}

// Presses Next until the page stops changing, then Finish. With three pages the third press has no
// effect, the fourth look finds the same page and the loop ends. The limit of 20 steps keeps a
// sheet that goes on changing pages from holding the test for ever.
void FinishWizard(HWND sheet)
{
    HWND page = nullptr;
    for (int step = 0; step < 20; ++step) {
        HWND current = HWND(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        if (current == page)
            break;
        page = current;
        ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
        // Lets the page change settle before the sheet is asked for its current page again.
        kinemo::testing::PumpUntilIdle();
    }
    ::SendMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
}

} // namespace shell_test
