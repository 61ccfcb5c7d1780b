// Shows one of the room's wizards or the export progress on the display the platform picks
// (an X server when DISPLAY is set), on a small animation, for a look at it by hand:
//   dialogs_wizard_show optimize|export|progress|animation|properties|frame|options|thinout
#include <dialogs/export_wizard.h>
#include <dialogs/new_animation_wizard.h>
#include <dialogs/optimize_wizard.h>
#include <dialogs/option_dialogs.h>
#include <dialogs/progress_dialog.h>
#include <dialogs/property_sheets.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <palisk_guards.h>
#include <test_dibs.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <cstring>
#include <memory>

namespace {

// A gradient with a square that moves across it.
std::unique_ptr<CFrameSet> Animation()
{
    // Eight frames of 160 x 120. If a frame cannot be inserted, the set is returned with those
    // made so far.
    auto set = std::make_unique<CFrameSet>();
    set->SetSize(160, 120);
    set->SetTransparentFlag(0);
    for (int f = 0; f < 8; ++f) {
        CAnimFrame* frame = set->InsertFrames();
        if (frame == nullptr)
            return set;
        MemoryHandle image = nullptr;
        NewDib(&image, 160, 120, 24, FALSE, 0, 0, 0, nullptr);
        // The pixels can be written only while the block is locked. If the lock or the layout
        // check fails, the frame still gets its image, just without the drawing.
        palisk::LockedBlock block(image, "show");
        DibLayout layout;
        if (block && ReadDibLayout(block.data(), block.size(), DibCheck::Pixels, &layout)) {
            for (int y = 0; y < 120; ++y) {
                // Rows are stored bottom-up: the top row, y = 0, is the last one in memory, at
                // index 119.
                BYTE* row = DibPixels(block.data(), layout) + uint64_t(119 - y) * layout.stride;
                for (int x = 0; x < 160; ++x) {
                    // A 30 x 30 square that moves 16 pixels a frame: columns 10 to 39 in frame 0
                    // and 122 to 151 in frame 7, still inside the 160.
                    const bool square = x >= 10 + f * 16 && x < 40 + f * 16 && y >= 40 && y < 70;
                    // Bytes go blue, green, red, so the square is a red tone. The gradient stays
                    // within a byte: blue runs from 200 down to 81, green from 60 up to 219.
                    row[x * 3] = BYTE(square ? 30 : 200 - y);
                    row[x * 3 + 1] = BYTE(square ? 40 : x + 60);
                    row[x * 3 + 2] = BYTE(square ? 230 : 90);
                }
            }
        }
        // Unlocked by hand because the handle is passed on before the block goes out of scope.
        block.Unlock();
        frame->SetLayerImageHandle(image);
    }
    return set;
}

} // namespace

// The exit code is the dialog's result, or 1 for OK and 0 for Cancel with the two property sheets.
int main(int argc, char** argv)
{
    test_dibs::EnsurePalisk();
    const char* which = argc > 1 ? argv[1] : "optimize";
    // Owned here and lent to the dialogs as a plain pointer, so it must outlive them.
    auto animation = Animation();
    if (std::strcmp(which, "export") == 0) {
        CExportWizard wizard(nullptr, animation.get(), "/tmp/kinemo-show.avi");
        return int(wizard.DoModal());
    }
    if (std::strcmp(which, "progress") == 0) {
        CProgressDlg dialog("show.gif", animation.get());
        return int(dialog.DoModal());
    }
    if (std::strcmp(which, "animation") == 0) {
        CAnimationWizard wizard;
        return int(wizard.DoModal());
    }
    if (std::strcmp(which, "properties") == 0) {
        AnimationPropertyValues values;
        values.title = "A walk";
        values.background = RGB(40, 90, 160);
        return RunAnimationPropertiesSheet(&values) ? 1 : 0;
    }
    if (std::strcmp(which, "frame") == 0) {
        int delay = 12;
        CString comment = "the first step";
        return RunFramePropertiesSheet(&delay, &comment) ? 1 : 0;
    }
    if (std::strcmp(which, "options") == 0) {
        COptionPagesSheet sheet;
        return int(sheet.DoModal());
    }
    if (std::strcmp(which, "thinout") == 0) {
        CFrameNumberDialog dialog(nullptr, 10, 3);
        return int(dialog.DoModal());
    }
    // Reached with no argument, with "optimize" and with any name not matched above.
    COptimizeWizard wizard(animation.get(), nullptr, 0);
    return int(wizard.DoModal());
}
