// The text entry dialog driven headless by scripts inside its modal loop, the face list and
// its sort, the preview's first line and the alignment codes.

#include <drawing/text_entry_dlg.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

using kinemo::testing::ScopedDialogScript;

// Tests a text entry dialog and its helpers: the sorted face list, the preview's first line and
// the alignment codes. Dialog tests go through RunDialog, which keeps a script installed while
// DoModal blocks; the script works the controls, sends the notifications a user's action would
// cause, and has to end the loop with OK or Cancel. What the script sees leaves it through
// variables captured by reference, and what the dialog accepted is read from its members
// afterwards. The font list tests call the list and its sort directly.
void Press(HWND dialog, int id)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

// CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand; without it the dialog
// would not learn of the new face. The search starts at -1 to cover the whole list, and when the
// face is missing the answer is false and the selection stays as it was.
bool ChooseFace(HWND dialog, const char* face)
{
    HWND combo = GetDlgItem(dialog, kTextEntryFaces);
    const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(face));
    if (index == CB_ERR)
        return false;
    SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kTextEntryFaces, CBN_SELCHANGE), LPARAM(combo));
    return true;
}

// The fields not set here stay zero. A negative height asks for the character height, a positive
// one for the cell height.
LOGFONTA Sans(int height)
{
    LOGFONTA font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    return font;
}

// Runs the dialog with the script; answers DoModal's result.
INT_PTR RunDialog(CTextEntryDlg& dialog, std::function<void(HWND)> script)
{
    // The scope has to outlive DoModal, which returns only after the script has ended the dialog.
    ScopedDialogScript scope([&](HWND window) { script(window); });
    return dialog.DoModal();
}

// Copies the pixels row by row, with the right and bottom edges excluded: left 10 and right 14
// give a width of 4. The rectangle must be in the snapshot's coordinates and lie within it.
kinemo::testing::Snapshot Part(const kinemo::testing::Snapshot& shot, const RECT& r)
{
    kinemo::testing::Snapshot part;
    part.width = r.right - r.left;
    part.height = r.bottom - r.top;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            part.pixels.push_back(shot.at(x, y));
    return part;
}

// The rectangle of a control in its dialog's snapshot (the dialog's window rectangle).
RECT InSnapshot(HWND dialog, int id)
{
    RECT window, control;
    GetWindowRect(dialog, &window);
    GetWindowRect(GetDlgItem(dialog, id), &control);
    // Both rectangles are in screen coordinates, so the window's corner is taken off: with the
    // dialog at (100,50), a control at (130,90) ends up at (30,40).
    OffsetRect(&control, -window.left, -window.top);
    return control;
}

// The caller owns the new entry; the tests hand it to a unique_ptr at once.
CFontEntry* Entry(const char* name)
{
    auto* entry = new CFontEntry;
    std::strncpy(entry->faceName, name, sizeof entry->faceName - 1);
    return entry;
}

TEST(DrawingFontList, ShellSortOrdersByFaceName)
{
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n = 0; n <= 45; ++n) {
        // The sort moves only the bare pointers in entries, while owned keeps the objects alive
        // and remembers which ones went in.
        std::vector<std::unique_ptr<CFontEntry>> owned;
        std::vector<CFontEntry*> entries;
        for (int i = 0; i < n; ++i) {
            // Names have one to six letters from a to e in either case, so equal names and names
            // differing only in case can turn up; the order check therefore accepts equal
            // neighbours.
            std::string name(1 + random() % 6, 'a');
            for (char& c : name)
                c = char((random() % 2 ? 'a' : 'A') + random() % 5);
            owned.emplace_back(Entry(name.c_str()));
            entries.push_back(owned.back().get());
        }
        SortFontEntries(entries.data(), n, &CompareFaceNames);
        for (int i = 1; i < n; ++i)
            ASSERT_LE(CompareFaceNames(entries[size_t(i - 1)], entries[size_t(i)]), 0)
                << n << " entries, at " << i;
        // Ordering both lists by address takes the names out of the comparison. It shows that no
        // entry was lost or doubled, which a check of the name order alone would miss.
        std::vector<CFontEntry*> sorted = entries;
        std::sort(sorted.begin(), sorted.end());
        std::vector<CFontEntry*> before;
        for (auto& e : owned)
            before.push_back(e.get());
        std::sort(before.begin(), before.end());
        EXPECT_EQ(sorted, before) << "the same entries";
    }
    // The passes run with gaps 13, 4 and 1 for 14 entries: the first comparison is 13 apart.
    static std::vector<std::pair<std::string, std::string>> compared;
    // The vector is static so that the comparison lambda can reach it without a capture. It
    // outlives the test, so a repeated run has to empty it first.
    compared.clear();
    std::vector<std::unique_ptr<CFontEntry>> owned;
    std::vector<CFontEntry*> entries;
    for (const char* name :
         {"n", "m", "l", "k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a"}) {
        owned.emplace_back(Entry(name));
        entries.push_back(owned.back().get());
    }
    SortFontEntries(entries.data(), 14, [](const CFontEntry* a, const CFontEntry* b) {
        compared.emplace_back(a->faceName, b->faceName);
        return CompareFaceNames(a, b);
    });
    ASSERT_FALSE(compared.empty());
    // The names go in reversed, with "n" at index 0 and "a" at index 13. The first comparison at
    // gap 13 therefore gets "a" and "n", the later entry as first argument.
    EXPECT_EQ(compared.front(), std::make_pair(std::string("a"), std::string("n")));
    EXPECT_STREQ(entries.front()->faceName, "a");
    EXPECT_STREQ(entries.back()->faceName, "n");
}

TEST(DrawingFontList, InstalledFacesOncePerScriptAndSorted)
{
    CFontList list;
    HDC screen = GetDC(nullptr);
    list.FillFontList(screen);
    ReleaseDC(nullptr, screen);
    ASSERT_FALSE(list.m_entries.empty());
    EXPECT_EQ(list.GetCount(), INT_PTR(list.m_entries.size()));
    EXPECT_EQ(list.GetHead(), list.m_entries.front());
    EXPECT_EQ(list.GetTail(), list.m_entries.back());
    std::vector<std::string> sansScripts;
    for (size_t i = 0; i < list.m_entries.size(); ++i) {
        const CFontEntry* e = list.m_entries[i];
        if (i > 0) {
            EXPECT_LE(CompareFaceNames(list.m_entries[i - 1], e), 0);
        }
        // A face may appear several times with different scripts; only the pair of face and script
        // has to be unique. Each entry is checked against all later ones, not just its neighbour.
        for (size_t j = i + 1; j < list.m_entries.size(); ++j)
            EXPECT_FALSE(std::strcmp(e->faceName, list.m_entries[j]->faceName) == 0 &&
                         std::strcmp(e->script, list.m_entries[j]->script) == 0)
                << e->faceName << " / " << e->script << " twice";
        if (std::strcmp(e->faceName, "DejaVu Sans") == 0) {
            sansScripts.push_back(e->script);
            EXPECT_EQ(e->fontType, TRUETYPE_FONTTYPE) << "fontconfig faces are TrueType";
        }
    }
    // DejaVu Sans covers Western, Greek, Cyrillic and more.
    EXPECT_GE(sansScripts.size(), 3u);
    EXPECT_NE(std::find(sansScripts.begin(), sansScripts.end(), "Western"), sansScripts.end());
    ASSERT_NE(list.FindFace("DejaVu Sans"), nullptr);
    EXPECT_EQ(list.FindFace("No Such Face"), nullptr);
}

TEST(DrawingTextEntry, PreviewShowsTheFirstLine)
{
    struct Case
    {
        const char* text;
        const char* line;
    };
    // Lines that are empty or hold only spaces are skipped, and leading spaces are dropped from
    // the line chosen. A lone CR or LF ends a line too, so "One\rTwo" gives "One" and "\n x" gives
    // "x".
    for (const Case& c :
         {Case{"Hello", "Hello"}, Case{"\r\n\r\nSecond\r\nThird", "Second"},
          Case{"  \r\n \r\n", ""}, Case{"\r", ""}, Case{" ", ""}, Case{"One\rTwo", "One"},
          Case{"\n x", "x"}, Case{"", ""}, Case{"A\r", "A"}}) {
        EXPECT_STREQ(PreviewFirstLine(CString(c.text)), c.line) << '"' << c.text << '"';
    }
}

TEST(DrawingTextEntry, AlignmentCodesAndRadios)
{
    struct Case
    {
        BYTE alignment;
        int radio;
        BYTE back;
    };
    // Codes 12, 1 and 2 survive the way to a radio button and back. 0 and 7 have no button of
    // their own, so they fall to 1311 and come back as 12.
    for (const Case& c : {Case{12, 1311, 12}, Case{1, 1312, 1}, Case{2, 1313, 2}, Case{0, 1311, 12},
                          Case{7, 1311, 12}}) {
        EXPECT_EQ(RadioOfAlignment(c.alignment), c.radio) << int(c.alignment);
        EXPECT_EQ(AlignmentOfRadio(c.radio), c.back) << int(c.alignment);
        // The dialog opens with that radio button.
        LOGFONTA font = Sans(-20);
        CTextEntryDlg dialog(&font, CF_SCREENFONTS | CF_EFFECTS, nullptr, nullptr, 0);
        dialog.m_nAlignment = c.alignment;
        int checked = 0;
        RunDialog(dialog, [&](HWND window) {
            for (int id : {1311, 1312, 1313})
                if (IsDlgButtonChecked(window, id) == BST_CHECKED)
                    checked = checked == 0 ? id : -1;
            Press(window, IDCANCEL);
        });
        EXPECT_EQ(checked, c.radio) << int(c.alignment);
    }
}

TEST(DrawingTextEntry, OKGivesTextOptionAlignmentAndFont)
{
    LOGFONTA font = Sans(-20);
    CTextEntryDlg dialog(&font, CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT, nullptr,
                         nullptr, 256);
    dialog.m_strText = "Draft";
    // The expectations inside the script count only if it is run, which this flag proves.
    bool ran = false;
    ASSERT_EQ(
        RunDialog(dialog,
                  [&](HWND window) {
                      ran = true;
                      HWND edit = GetDlgItem(window, kTextEntryEdit);
                      EXPECT_EQ(GetFocus(), edit) << "the text has the focus";
                      // The starting values differ from the expected 0 and 5, so a message that
                      // wrote nothing would fail the test.
                      DWORD start = 1, end = 0;
                      SendMessageA(edit, EM_GETSEL, WPARAM(&start), LPARAM(&end));
                      EXPECT_EQ(start, 0u);
                      EXPECT_EQ(end, 5u) << "all of it selected";
                      EXPECT_EQ(SendMessageA(edit, EM_GETLIMITTEXT, 0, 0), 256);
                      EXPECT_EQ(IsDlgButtonChecked(window, kTextEntryOption), UINT(BST_UNCHECKED));
                      SetDlgItemTextA(window, kTextEntryEdit, "Hello\r\nWorld");
                      Press(window, kTextEntryOption);
                      // Sets the check state outright, so the box is ticked whatever the click
                      // command did to it.
                      SendDlgItemMessageA(window, kTextEntryOption, BM_SETCHECK, BST_CHECKED, 0);
                      CheckRadioButton(window, 1311, 1313, kTextEntryRight);
                      EXPECT_TRUE(ChooseFace(window, "DejaVu Serif"));
                      Press(window, IDOK);
                  }),
        IDOK);
    EXPECT_TRUE(ran);
    EXPECT_STREQ(dialog.m_strText, "Hello\r\nWorld");
    EXPECT_EQ(dialog.m_nOption, 1);
    EXPECT_EQ(dialog.m_nAlignment, kAlignRight);
    EXPECT_STREQ(dialog.m_lf.lfFaceName, "DejaVu Serif");
    // Choosing another face leaves the height of the font that was passed in.
    EXPECT_EQ(dialog.m_lf.lfHeight, -20);

    // Cancel leaves the members as they were.
    CTextEntryDlg cancelled(&font, CF_SCREENFONTS, nullptr, nullptr, 0);
    cancelled.m_nOption = 1;
    EXPECT_EQ(RunDialog(cancelled,
                        [&](HWND window) {
                            EXPECT_EQ(IsDlgButtonChecked(window, kTextEntryOption),
                                      UINT(BST_CHECKED));
                            SetDlgItemTextA(window, kTextEntryEdit, "gone");
                            Press(window, IDCANCEL);
                        }),
              IDCANCEL);
    // No text was assigned before the run, so this is the dialog's initial text; "gone" was in the
    // edit control but Cancel did not copy it.
    EXPECT_STREQ(cancelled.m_strText, "Text");
}

TEST(DrawingTextEntry, MaxLengthZeroLeavesTheEditUnlimited)
{
    // Zero and a negative number both mean no limit, while 5 cuts the eight typed letters to
    // "abcde".
    for (int limit : {0, -3, 5}) {
        LOGFONTA font = Sans(-16);
        CTextEntryDlg dialog(&font, CF_SCREENFONTS, nullptr, nullptr, limit);
        dialog.m_strText = "";
        LRESULT answered = 0;
        std::string typed;
        RunDialog(dialog, [&](HWND window) {
            HWND edit = GetDlgItem(window, kTextEntryEdit);
            answered = SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
            // The letters are typed, not set with SetWindowText, because an edit control's limit
            // holds back user input but not text set by a program. The edit needs the focus to
            // receive them.
            SetFocus(edit);
            kinemo::testing::TypeText("abcdefgh");
            // The typed keys have to be handled before the text is read back.
            kinemo::testing::PumpUntilIdle();
            char text[64] = "";
            GetWindowTextA(edit, text, sizeof text);
            typed = text;
            Press(window, IDCANCEL);
        });
        if (limit > 0) {
            EXPECT_EQ(answered, limit);
            EXPECT_EQ(typed, "abcde");
        } else {
            EXPECT_GE(answered, 30000) << limit << ": the control's own limit";
            EXPECT_EQ(typed, "abcdefgh") << limit;
        }
    }
}

TEST(DrawingTextEntry, ThePreviewPaintsTheFirstLineAndKeepsItsText)
{
    // Runs a fresh dialog with the same font for each text, so differences between the returned
    // pictures come from the text. The snapshot is taken inside the script, while the window still
    // exists.
    auto previewOf = [](const char* text, std::string* sampleText) {
        LOGFONTA font = Sans(-24);
        CTextEntryDlg dialog(&font, CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT, nullptr, nullptr, 0);
        dialog.m_strText = text;
        kinemo::testing::Snapshot part;
        RunDialog(dialog, [&](HWND window) {
            const kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(window);
            part = Part(shot, InSnapshot(window, kTextEntryPreview));
            char kept[64] = "";
            GetDlgItemTextA(window, kTextEntryPreview, kept, sizeof kept);
            *sampleText = kept;
            Press(window, IDCANCEL);
        });
        return part;
    };
    std::string kept;
    const auto plain = previewOf("AB", &kept);
    EXPECT_EQ(kept, "AaBbYyZz") << "the sample's own text is put back";
    const auto blank = previewOf("\r\n  AB\r\nCD", &kept);
    const auto other = previewOf("XY", &kept);
    const auto empty = previewOf("", &kept);
    // Two empty pictures would compare equal, so the preview must have an area before the pixels
    // mean anything.
    ASSERT_GT(plain.width, 0);
    EXPECT_EQ(plain.pixels, blank.pixels) << "leading blank lines dropped, cut at the CR";
    EXPECT_NE(plain.pixels, other.pixels);
    EXPECT_NE(plain.pixels, empty.pixels) << "an empty text shows the sample text";
}

// A snapshot shows the dialog drawn, the TrueType picture beside the chosen face.
TEST(DrawingTextEntry, SnapshotShowsTheTrueTypePictureBesideTheFace)
{
    LOGFONTA font = Sans(-20);
    CTextEntryDlg dialog(&font, CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT, nullptr,
                         nullptr, 0);
    dialog.m_strText = "Kinemo\r\nsecond line";
    RunDialog(dialog, [&](HWND window) {
        const kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(window);
        ASSERT_GT(shot.width, 300);
        ASSERT_GT(shot.height, 250);
        int dark = 0;
        // Counts pixels whose three channels add up to less than 200 of 765: 0x404040 gives 192
        // and counts, 0x464646 gives 210 and does not.
        for (uint32_t pixel : shot.pixels)
            dark += ((pixel >> 16 & 255) + (pixel >> 8 & 255) + (pixel & 255)) < 200;
        EXPECT_GT(dark, 300) << "text and frames drawn";
        // Dropped down, every face is drawn by the dialog: the picture's blue letter lies
        // within the first 18 pixels of each item.
        HWND faces = GetDlgItem(window, kTextEntryFaces);
        SendMessageA(faces, CB_SHOWDROPDOWN, TRUE, 0);
        kinemo::testing::PumpUntilIdle();
        RECT list;
        SendMessageA(faces, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&list));
        // The dropped list is a window of its own that can reach beyond the dialog, so the whole
        // screen is captured.
        const kinemo::testing::Snapshot screen = kinemo::testing::SnapshotScreen();
        int blue = 0;
        // The list may run past the screen's edges, so the rows are clamped to the picture before
        // pixels are read.
        for (int y = std::max<LONG>(list.top, 0); y < std::min<LONG>(list.bottom, screen.height);
             ++y)
            for (int x = std::max<LONG>(list.left, 0); x < list.left + 18; ++x)
                blue += screen.at(x, y) == 0x0040C0;
        EXPECT_GT(blue, 10) << "bitmap 322 beside the TrueType faces";
        SendMessageA(faces, CB_SHOWDROPDOWN, FALSE, 0);
        // The picture is written only when this variable names a folder; otherwise the test leaves
        // no file behind.
        if (const char* folder = std::getenv("KINEMO_SNAPSHOT_FOLDER")) {
            EXPECT_TRUE(kinemo::testing::WriteBmp(
                shot, (std::filesystem::path(folder) / "text-entry.bmp").string()));
        }
        Press(window, IDCANCEL);
    });
    // The face list is a member of the dialog object, so it can still be searched after the window
    // has closed.
    ASSERT_NE(dialog.m_fonts.FindFace("DejaVu Sans"), nullptr);
}

} // namespace
