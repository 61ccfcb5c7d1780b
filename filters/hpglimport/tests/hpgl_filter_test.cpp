// The filter's entries: the preference block's life, refusals, the picture record, and the
// plug-in's exports.

#include "hpgl_dialogs.h"
#include "hpgl_filter.h"
#include "hpgl_interpreter.h"

#include <formats/graphics_filter.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gf = graphics_filter;

namespace {

// Exercises the filter at four levels: its functions called directly, its dialogs driven by a
// script, the built plug-in loaded as a module, and the import run inside its modeless dialog.
// Most tests get a preference block from FilterInfo, act on it, then read the raw block or picture
// record at fixed offsets. Tests that open a dialog first set the instance to the test module. In
// the scripted ones a depth counter tells the paper dialog, which opens first, from the pen dialog
// opened out of it.
std::string ScratchFile(const std::string& name, const std::string& text)
{
    const char* home = std::getenv("KINEMO_HOME");
    std::filesystem::path folder = home ? home : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(folder);
    std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

struct Block
{
    // Filled in by FilterInfo and owned from then on by this struct, which frees it at the end of
    // the test.
    HGLOBAL handle = nullptr;
    ~Block()
    {
        if (handle)
            GlobalFree(handle);
    }
    // Each call needs its own Unlock, also when the pointer is used only once inside an
    // expression.
    uint8_t* Lock() { return static_cast<uint8_t*>(GlobalLock(handle)); }
    void Unlock() { GlobalUnlock(handle); }
};

struct Import
{
    uint32_t code;
    uint8_t picture[gf::kPictureASize];
};

// Imports one file as a host would, with a path in a file spec and a screen DC. A metafile in the
// returned picture belongs to the caller, who has to delete it.
Import ImportFile(HGLOBAL prefs, const std::string& path)
{
    uint8_t spec[gf::kFileSpecASize] = {};
    // The spec starts zeroed and the copy stops one byte short of its end, so even a cut path
    // stays terminated.
    std::strncpy(reinterpret_cast<char*>(spec + gf::kFileSpecAPath), path.c_str(),
                 gf::kFileSpecASize - gf::kFileSpecAPath - 1);
    Import result{};
    HDC dc = GetDC(nullptr);
    // A mode other than the default MM_TEXT, so that the check after the import can tell a
    // restored mode from a reset one.
    SetMapMode(dc, MM_ISOTROPIC);
    result.code = hpgl::FilterImport(dc, spec, result.picture, prefs);
    EXPECT_EQ(GetMapMode(dc), MM_ISOTROPIC); // the mode comes back
    ReleaseDC(nullptr, dc);
    return result;
}

TEST(HpglFilter, InfoAllocatesThenReusesAndResets)
{
    Block block;
    EXPECT_EQ(hpgl::FilterInfo(3, nullptr, &block.handle, gf::kEnhancedWelcome), gf::kKindA);
    ASSERT_NE(block.handle, nullptr);
    // GlobalAlloc may round the size up, so only the lower bound is certain.
    EXPECT_GE(GlobalSize(block.handle), hpgl::block::kSize);
    HGLOBAL first = block.handle;
    uint8_t* bytes = block.Lock();
    EXPECT_EQ(gf::ReadI16(bytes, hpgl::block::kUnitsPerInch), 936);
    EXPECT_EQ(gf::ReadI32(bytes, hpgl::block::kPenCount), 8);
    // A COLORREF keeps red in its low byte, so pen 2 is red here.
    EXPECT_EQ(uint32_t(gf::ReadI32(bytes, hpgl::block::kPenColours + 4 * 2)), 0x0000FFu);
    // Sentinels in the working state and a changed pen.
    std::memset(bytes + 2400, 0x5A, 64);
    gf::WriteI32(bytes, hpgl::block::kPenColours + 4, 0x123456);
    block.Unlock();
    // The handle is no longer null, so this call must keep the same memory, yet clear the
    // sentinels and turn pen 1 back to black.
    EXPECT_EQ(hpgl::FilterInfo(2, nullptr, &block.handle, 0), gf::kKindA);
    EXPECT_EQ(block.handle, first);
    bytes = block.Lock();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bytes[2400 + i], 0) << i;
    EXPECT_EQ(gf::ReadI32(bytes, hpgl::block::kPenColours + 4), 0);
    block.Unlock();
    EXPECT_EQ(hpgl::GlobalPens()[7], 0xFFFF00u);
}

TEST(HpglFilter, ImportRefusals)
{
    uint8_t spec[gf::kFileSpecASize] = {};
    uint8_t picture[gf::kPictureASize];
    // The filler shows that a refused import still writes the record: without a write the first
    // field would not read 0.
    std::memset(picture, 0x77, sizeof picture);
    EXPECT_EQ(hpgl::FilterImport(nullptr, spec, picture, nullptr), gf::kRefused);
    EXPECT_EQ(gf::ReadI32(picture, 0), 0);

    Block block;
    ASSERT_EQ(hpgl::FilterInfo(3, nullptr, &block.handle, 0), gf::kKindA);
    std::string file = ScratchFile("refuse.plt", "IN;PU0,0;PD100,100;PU;");
    gf::WriteI32(block.Lock(), hpgl::block::kRefuseOnce, 1);
    block.Unlock();
    EXPECT_EQ(ImportFile(block.handle, file).code, gf::kRefused);
    Import again = ImportFile(block.handle, file); // the flag acts once
    EXPECT_EQ(again.code, gf::kPictureMade);
    // The record holds the handle in 32 bits; going through uint32_t keeps a high bit from being
    // sign-extended into a 64-bit pointer.
    HMETAFILE metafile =
        reinterpret_cast<HMETAFILE>(uintptr_t(uint32_t(gf::ReadI32(again.picture, 0))));
    // Succeeds only for a valid handle, so this also proves that the record held a real metafile.
    EXPECT_TRUE(DeleteMetaFile(metafile));

    // With an empty name ScratchFile creates no file and just returns the folder, to which a path
    // that does not exist is added.
    Import missing = ImportFile(block.handle, ScratchFile("", "") + "/no/such/file.plt");
    EXPECT_EQ(missing.code, gf::kCannotOpen);
    EXPECT_EQ(gf::ReadI32(missing.picture, 0), 0);
    // With nothing drawn the box is a point at 0,0, and the margin of 25 on each side gives -25 to
    // 25.
    EXPECT_EQ(gf::ReadI32(missing.picture, 4), -25);
    EXPECT_EQ(gf::ReadI32(missing.picture, 8), -25);
    EXPECT_EQ(gf::ReadI32(missing.picture, 12), 25);
    EXPECT_EQ(gf::ReadI32(missing.picture, 16), 25);
}

TEST(HpglFilter, PictureBoxIsOrderedAndWidened)
{
    Block block;
    ASSERT_EQ(hpgl::FilterInfo(3, nullptr, &block.handle, 0), gf::kKindA);
    std::string file = ScratchFile("box.plt", "IN;PU100,200;PD-300,900;PU;");
    Import result = ImportFile(block.handle, file);
    ASSERT_EQ(result.code, gf::kPictureMade);
    // The points span x from -300 to 100 and, with y turned, -900 to -200. Adding 25 on each side
    // gives -325, -925, 125 and -175.
    EXPECT_EQ(gf::ReadI32(result.picture, 4), -325);
    EXPECT_EQ(gf::ReadI32(result.picture, 8), -925);
    EXPECT_EQ(gf::ReadI32(result.picture, 12), 125);
    EXPECT_EQ(gf::ReadI32(result.picture, 16), -175);
    EXPECT_EQ(gf::ReadI16(result.picture, 20), 936);
    EXPECT_EQ(gf::ReadI32(block.Lock(), hpgl::block::kInputLength), 27); // the file's bytes
    block.Unlock();
    DeleteMetaFile(
        reinterpret_cast<HMETAFILE>(uintptr_t(uint32_t(gf::ReadI32(result.picture, 0)))));
}

TEST(HpglFilter, PluginExportsOnlyItsEntries)
{
    HMODULE module = LoadLibraryA(HPGL_IMPORT_MODULE);
    ASSERT_NE(module, nullptr);
    for (const char* name : {gf::kInfoEntry, gf::kPreferencesEntry, gf::kImportEntry,
                             gf::kImportEntrySecond, "KinemoFilterClose", "KinemoFilterReady"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    // The mangled name of hpgl::FilterInfo: C++ functions inside the module must not be visible
    // from outside.
    EXPECT_EQ(GetProcAddress(module, "_ZN4hpgl10FilterInfoEiPKcPPvj"), nullptr);
    // The pointer is good only while the module is loaded, so the call has to come before
    // FreeLibrary.
    auto ready = reinterpret_cast<uint32_t (*)(void*)>(GetProcAddress(module, "KinemoFilterReady"));
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready(nullptr), 1u);
    FreeLibrary(module);
}

// The dialogs.

TEST(HpglDialogs, EditAndScrollRules)
{
    // Values stay within 0 to 255: "300" is held at 255, while empty, non-numeric and negative
    // texts give 0.
    struct
    {
        const char* text;
        int value;
    } edits[] = {{"300", 255}, {"255", 255}, {"254", 254}, {"0", 0}, {"", 0}, {"x1", 0}, {"-4", 0}};
    for (auto& e : edits)
        EXPECT_EQ(hpgl::EditValue(e.text), e.value) << e.text;
    struct
    {
        // The thumb position counts only for SB_THUMBTRACK, where 5 moves to 77. The other moves
        // start from the position or jump to an end, and a page right from 240 stops at 255.
        int code, position, thumb, target;
    } scrolls[] = {{SB_PAGERIGHT, 240, 0, 255}, {SB_LINELEFT, 0, 0, 0},
                   {SB_LINERIGHT, 255, 0, 255}, {SB_PAGELEFT, 10, 0, 0},
                   {SB_THUMBTRACK, 5, 77, 77},  {SB_LEFT, 90, 0, 0},
                   {SB_RIGHT, 9, 0, 255}};
    for (auto& s : scrolls)
        EXPECT_EQ(hpgl::ScrollTarget(s.code, s.position, s.thumb), s.target) << s.code;
}

// BM_CLICK is sent, not posted, so the button's handler has finished when this returns, including
// a modal dialog it opened.
void Press(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

TEST(HpglDialogs, DefaultsCancelThenOkStoresTheDefaults)
{
    hpgl::SetInstance(KinemoThisModule());
    Block block;
    ASSERT_EQ(hpgl::FilterInfo(3, nullptr, &block.handle, 0), gf::kKindA);
    int depth = 0;
    bool sawPen = false, typed = false;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        if (depth++ == 0) {
            // The paper dialog: A3, then the pen dialog.
            Press(dialog, hpgl::kPaperFirstRadio + 3);
            // The script is entered again for the pen dialog inside this call; OK is pressed only
            // after that dialog has closed.
            Press(dialog, hpgl::kPenButton);
            Press(dialog, IDOK);
            return;
        }
        sawPen = true;
        SetDlgItemTextA(dialog, hpgl::kFirstEdit, "300");
        char shown[8] = {};
        // Read back at once: the dialog must have replaced 300 by 255 while the text was being
        // set.
        GetDlgItemTextA(dialog, hpgl::kFirstEdit, shown, sizeof shown);
        typed = std::string(shown) == "255";
        kinemo::testing::Snapshot pen = kinemo::testing::SnapshotWindow(dialog);
        EXPECT_GT(pen.width, 0);
        Press(dialog, hpgl::kResetButton);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(hpgl::FilterPreferences(0, 0, block.handle, 1), 0u);
    EXPECT_TRUE(sawPen);
    EXPECT_TRUE(typed);
    uint8_t* bytes = block.Lock();
    EXPECT_EQ(gf::ReadI32(bytes, hpgl::block::kPaper), 3);
    // The pen dialog was reset and then cancelled, yet after the paper dialog's OK the six pens
    // hold the dialog's defaults.
    for (int pen = 0; pen < 6; ++pen)
        EXPECT_EQ(uint32_t(gf::ReadI32(bytes, hpgl::block::kPenColours + 4 * size_t(pen))),
                  hpgl::kDialogDefaults[pen])
            << pen;
    block.Unlock();
}

TEST(HpglDialogs, CancelKeepsTheBlockAndOkStoresEdits)
{
    hpgl::SetInstance(KinemoThisModule());
    Block block;
    ASSERT_EQ(hpgl::FilterInfo(3, nullptr, &block.handle, 0), gf::kKindA);
    {
        // The inner scope removes this script before the second one is installed.
        kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
            kinemo::testing::Snapshot paper = kinemo::testing::SnapshotWindow(dialog);
            EXPECT_GT(paper.width, 0);
            EXPECT_EQ(IsDlgButtonChecked(dialog, hpgl::kPaperFirstRadio), BST_CHECKED);
            Press(dialog, hpgl::kPaperFirstRadio + 1);
            Press(dialog, IDCANCEL);
        });
        // The dialog answers 2 for Cancel and 0 for OK. The radio pressed before Cancel must not
        // reach the block, so the paper stays 0.
        EXPECT_EQ(hpgl::RunPaperDialog(nullptr), 2);
    }
    EXPECT_EQ(gf::ReadI32(block.Lock(), hpgl::block::kPaper), 0);
    block.Unlock();
    int depth = 0;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        if (depth++ == 0) {
            Press(dialog, hpgl::kPenButton);
            Press(dialog, IDOK);
            return;
        }
        // Selects pen 2, so the edit and the scroll below change that pen's colour.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(hpgl::kPenFirstRadio + 2, BN_CLICKED), 0);
        SetDlgItemTextA(dialog, hpgl::kFirstEdit + 2, "17");
        // The scroll bar's handle in lParam tells the dialog which colour part moves; the first
        // bar is red.
        SendMessageA(dialog, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, hpgl::kFirstScrollBar)));
        Press(dialog, IDOK);
    });
    // No block is passed here, yet the edits land in this one; FilterInfo is the only call in this
    // test that was given its handle.
    EXPECT_EQ(hpgl::RunPaperDialog(nullptr), 0);
    // Pen 2 was red: red 255 stays (page right stops at 255), blue typed 17.
    EXPECT_EQ(uint32_t(gf::ReadI32(block.Lock(), hpgl::block::kPenColours + 8)), RGB(255, 0, 17));
    block.Unlock();
}

// The samples show the pens' colours once the dialog has painted: a sample painted before its
// control paints itself is covered again.
TEST(HpglDialogs, PenSamplesShowThePensColours)
{
    hpgl::SetInstance(KinemoThisModule());
    Block block;
    ASSERT_EQ(hpgl::FilterInfo(3, nullptr, &block.handle, 0), gf::kKindA);
    int depth = 0;
    std::vector<uint32_t> shown;
    kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
        if (depth++ == 0) {
            Press(dialog, hpgl::kPenButton);
            Press(dialog, IDCANCEL);
            return;
        }
        kinemo::testing::Snapshot pen = kinemo::testing::SnapshotWindow(dialog);
        RECT frame{};
        GetWindowRect(dialog, &frame);
        for (int sample = 0; sample < 6; ++sample) {
            RECT r{};
            GetWindowRect(GetDlgItem(dialog, hpgl::kPenFirstSample + sample), &r);
            // Control rectangles are in screen coordinates, while the snapshot counts from the
            // dialog's corner, so the frame's origin is taken off the centre.
            const int x = (r.left + r.right) / 2 - frame.left;
            const int y = (r.top + r.bottom) / 2 - frame.top;
            // The expected colours use 24 bits, so the all-ones value for a point outside the
            // snapshot can never match one.
            shown.push_back(x >= 0 && y >= 0 && x < pen.width && y < pen.height ? pen.at(x, y)
                                                                                : 0xFFFFFFFFu);
        }
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(hpgl::RunPaperDialog(nullptr), 2);
    // Stops the test if the pen dialog never opened, before the loop indexes an empty vector.
    ASSERT_EQ(shown.size(), 6u);
    for (int sample = 0; sample < 6; ++sample) {
        const COLORREF c = hpgl::kInitialPens[sample];
        // The snapshot has red in the high byte and COLORREF has it in the low one, so red
        // 0x0000FF is expected as 0xFF0000.
        EXPECT_EQ(shown[size_t(sample)],
                  uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c))
            << "pen " << sample;
    }
}

} // namespace

namespace {

// Bytes from memory that, at one byte, find the run's dialog by its caption and post it Cancel.
class CancellingSource : public hpgl::ByteSource
{
  public:
    // cancelAt is the number of bytes already handed out when Cancel is posted.
    CancellingSource(const std::string& text, size_t cancelAt) : m_text(text), m_at(cancelAt) {}
    HWND seen = nullptr;

  protected:
    int Next() override
    {
        if (m_read == m_at) {
            seen = FindWindowA(nullptr, "Plotter file");
            // Posted, because a sent message would cancel within this read; this way it waits in
            // the queue until the run next looks there.
            if (seen)
                PostMessageA(seen, WM_COMMAND, IDCANCEL, 0);
        }
        // The cast keeps bytes from 0x80 up positive, so that 0xFF is not taken for EOF.
        return m_read < m_text.size() ? uint8_t(m_text[m_read++]) : EOF;
    }

  private:
    // A copy, since the long text below is a temporary that is gone before the run starts.
    std::string m_text;
    size_t m_at;
    size_t m_read = 0;
};

std::string Repeated(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The plain run gives the reference box, and the same text read through the dialog must end with
// code 0 and an equal box.
TEST(HpglModelessRun, DrawsWhatThePlainRunDrawsAndItsCancelStops)
{
    hpgl::SetInstance(KinemoThisModule());
    std::vector<uint8_t> prefs(hpgl::block::kSize);
    hpgl::InitialiseBlock(prefs.data());
    const std::string text = "IN;SP1;PD0,0,1000,0,1000,1000;PU;PA-200,300;PD4000,-50;PU;";
    hpgl::MemorySource plainSource(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    hpgl::RunResult plain = hpgl::RunImport(plainSource, prefs.data());
    ASSERT_EQ(plain.code, 0u);
    // A run may change the block, so it is set up again to give both runs the same start.
    hpgl::InitialiseBlock(prefs.data());
    // Two bytes in, just before the first semicolon, the import is already reading and the dialog
    // must exist.
    CancellingSource inDialog(text, 2);
    hpgl::RunResult modeless = hpgl::RunImportInDialog(inDialog, prefs.data(), nullptr);
    EXPECT_NE(inDialog.seen, nullptr) << "the dialog is up while the file is read";
    // The Cancel posted after the last look at the queue comes too late for this short file.
    ASSERT_EQ(modeless.code, 0u);
    EXPECT_NE(modeless.metafile, nullptr);
    EXPECT_TRUE(EqualRect(&plain.box, &modeless.box));
    EXPECT_EQ(FindWindowA(nullptr, "Plotter file"), nullptr) << "and gone afterwards";
    DeleteMetaFile(plain.metafile);
    DeleteMetaFile(modeless.metafile);

    // A long file: the Cancel is taken between instructions and the run stops without a picture.
    hpgl::InitialiseBlock(prefs.data());
    // Each piece is 17 bytes, so the text has 7 + 4000 * 17 = 68007 bytes. A Cancel at byte 200
    // leaves thousands of instructions in which the queue can be looked at.
    CancellingSource cancelled("IN;SP1;" + Repeated("PD10,10,20,20;PU;", 4000), 200);
    hpgl::RunResult stopped = hpgl::RunImportInDialog(cancelled, prefs.data(), nullptr);
    EXPECT_NE(cancelled.seen, nullptr);
    EXPECT_EQ(stopped.code, hpgl::kStoppedByUser);
    // A stopped run hands out no metafile, so there is nothing to delete here.
    EXPECT_EQ(stopped.metafile, nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Plotter file"), nullptr);
}

} // namespace
