// The font dialog: faces from the GDI room's families, the styles a face has, sizes, effects
// and scripts, and the sample drawn from the sample box's current text in the chosen font when
// the dialog paints. A caller's template may keep only some of the controls; the dialog fills
// and reads those present and keeps the rest of the caller's LOGFONT.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comdlg/comdlg_ids.h"
#include "comdlg/comdlg_private.h"

namespace kinemo::comdlg {
namespace {

// Runs a modal font dialog on a FontDialog record that lives on ChooseFontA's stack. ChooseFontA
// checks the caller's flags, picks the device context and passes the record to FontDialogProc,
// which keeps it as a window property. OnInit settles d.font before it fills the combos. After
// that the controls hold the truth: ReadChoice copies them into d.font whenever the sample paints,
// the face changes or OK is pressed. Only OnOK writes the result to the caller's CHOOSEFONTA.
// Combo rows are used as indexes into the vectors and tables here, so both must stay in the same
// order.
constexpr const char* kStateProperty = "kinemo.comdlg.font";
// Only suggestions for the drop-down list; ReadChoice also takes a typed size that is not here,
// such as 10.5.
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// One row of the style combo cmb2. The name is what the user sees; weight and italic are what goes
// into the LOGFONT.
struct Style
{
    std::string name;
    LONG weight;
    bool italic;
};

// One row of the script combo cmb5; the charset, not the name, identifies it.
struct Script
{
    std::string name;
    BYTE charset;
};

struct Colour
{
    const char* name;
    COLORREF value;
};
// The row selected in cmb4 indexes this table directly, so entries are added to the combo in
// exactly this order.
constexpr Colour kColours[] = {
    {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},    {"Green", RGB(0, 128, 0)},
    {"Olive", RGB(128, 128, 0)},   {"Navy", RGB(0, 0, 128)},      {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)},  {"Silver", RGB(192, 192, 192)},
    {"Red", RGB(255, 0, 0)},       {"Lime", RGB(0, 255, 0)},      {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)}, {"Aqua", RGB(0, 255, 255)},
    {"White", RGB(255, 255, 255)},
};

// State of one run of the dialog. It must outlive the window, because the window property and the
// sample painter both hold its address.
struct FontDialog
{
    // The caller's record, not owned; its limits and flags are read throughout the run and its
    // results are written in OnOK.
    CHOOSEFONTA* cf = nullptr;
    HookState hook;
    HWND dialog = nullptr;
    // Used to enumerate fonts and to turn points into lfHeight, so heights are in this device's
    // pixels.
    HDC dc = nullptr;
    // True only for the memory DC that ChooseFontA makes itself; a DC from the caller is never
    // deleted here.
    bool ownDc = false;
    // Without duplicates and sorted by OnInit; a row number of cmb1 is an index into it.
    std::vector<std::string> faces;
    std::vector<Style> styles;
    std::vector<Script> scripts;
    LOGFONTA font{}; // the choice so far, the caller's LOGFONT where no control says otherwise
    // Tenths of a point, the unit of iPointSize: 100 is 10 points, 105 is 10.5. It keeps the last
    // valid size while the size box holds something unreadable.
    int pointSize10 = 100;
    COLORREF colour = 0;
};

// Gives null before WM_INITDIALOG has set the property and after WM_DESTROY has removed it;
// FontDialogProc then leaves the message alone.
FontDialog* StateOf(HWND dialog)
{
    return static_cast<FontDialog*>(GetPropA(dialog, kStateProperty));
}

// An enumeration over all charsets reports a family once for each charset it supports, so names
// already collected are dropped. Returning nonzero keeps the enumeration going.
int CALLBACK CollectFamily(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data)
{
    auto* faces = reinterpret_cast<std::vector<std::string>*>(data);
    // The length is bounded by the array, so a name that fills it without a terminator is still
    // read within its limits.
    std::string face(lf->lfFaceName, strnlen(lf->lfFaceName, LF_FACESIZE));
    if (!face.empty() && std::find(faces->begin(), faces->end(), face) == faces->end())
        faces->push_back(face);
    return 1;
}

// Carries both target lists through the single LPARAM of the enumeration.
struct FaceDetails
{
    std::vector<Style>* styles;
    std::vector<Script>* scripts;
};

// Called for the combinations of style and charset of one face, so the same style or script can
// arrive repeatedly. The first of each is kept, in the order GDI reports them.
int CALLBACK CollectFace(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data)
{
    auto* details = reinterpret_cast<FaceDetails*>(data);
    // EnumFontFamiliesExA passes an ENUMLOGFONTEXA whose first member is the LOGFONTA, which is
    // what makes this cast valid.
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    std::string style(reinterpret_cast<const char*>(elf->elfStyle),
                      strnlen(reinterpret_cast<const char*>(elf->elfStyle), LF_FACESIZE));
    // Fonts without a style name get one from weight and slant: 700 with italic becomes "Bold
    // Italic", 400 upright becomes "Regular".
    if (style.empty())
        style = lf->lfWeight >= FW_BOLD ? (lf->lfItalic ? "Bold Italic" : "Bold")
                                        : (lf->lfItalic ? "Italic" : "Regular");
    bool known = std::any_of(details->styles->begin(), details->styles->end(),
                             [&](const Style& s) { return s.name == style; });
    if (!known)
        details->styles->push_back({style, lf->lfWeight, lf->lfItalic != 0});
    std::string script(reinterpret_cast<const char*>(elf->elfScript),
                       strnlen(reinterpret_cast<const char*>(elf->elfScript), LF_FACESIZE));
    // Compared by charset because that value ends up in lfCharSet; two names for one charset would
    // be two rows with the same effect.
    bool knownScript = std::any_of(details->scripts->begin(), details->scripts->end(),
                                   [&](const Script& s) { return s.charset == lf->lfCharSet; });
    if (!knownScript)
        details->scripts->push_back({script.empty() ? "Western" : script, lf->lfCharSet});
    return 1;
}

// Null when the template in use left the control out, which is why callers test the result.
HWND Item(FontDialog& d, int id)
{
    return GetDlgItem(d.dialog, id);
}

std::string CurrentFace(FontDialog& d)
{
    std::string face = ItemText(d.dialog, cmb1);
    return face.empty() ? std::string(d.font.lfFaceName, strnlen(d.font.lfFaceName, LF_FACESIZE))
                        : face;
}

// Styles and scripts of the face now chosen, keeping the nearest of the previous style.
void FillFaceDetails(FontDialog& d)
{
    d.styles.clear();
    d.scripts.clear();
    LOGFONTA query{};
    // With a face name set, DEFAULT_CHARSET makes the enumeration report that face in every
    // charset rather than in one.
    query.lfCharSet = DEFAULT_CHARSET;
    std::string face = CurrentFace(d);
    // The query is zeroed and the last byte is not written, so a long typed name is cut and still
    // terminated.
    std::strncpy(query.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    FaceDetails details{&d.styles, &d.scripts};
    EnumFontFamiliesExA(d.dc, &query, CollectFace, reinterpret_cast<LPARAM>(&details), 0);
    // A half-typed or uninstalled name may enumerate nothing. One fallback row in each list keeps
    // the combos and their indexes usable.
    if (d.styles.empty())
        d.styles.push_back({"Regular", FW_NORMAL, false});
    if (d.scripts.empty())
        d.scripts.push_back({"Western", ANSI_CHARSET});
    if (HWND styles = Item(d, cmb2)) {
        SendMessageA(styles, CB_RESETCONTENT, 0, 0);
        size_t best = 0;
        long bestDistance = 1 << 30;
        for (size_t i = 0; i < d.styles.size(); ++i) {
            SendMessageA(styles, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(d.styles[i].name.c_str()));
            // A wrong slant costs 1000, more than a usual weight difference. For a wanted 700
            // italic, upright Bold scores 1000 and Italic at 400 scores 300, so Italic is chosen.
            // On a tie the earlier row stays.
            long distance = std::labs(d.styles[i].weight - d.font.lfWeight) +
                            ((d.styles[i].italic != (d.font.lfItalic != 0)) ? 1000 : 0);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        SendMessageA(styles, CB_SETCURSEL, best, 0);
    }
    if (HWND scripts = Item(d, cmb5)) {
        SendMessageA(scripts, CB_RESETCONTENT, 0, 0);
        // Row 0 is selected when the face has no script with the wanted charset; the next
        // ReadChoice then takes that row's charset into d.font.
        size_t chosen = 0;
        for (size_t i = 0; i < d.scripts.size(); ++i) {
            SendMessageA(scripts, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(d.scripts[i].name.c_str()));
            if (d.scripts[i].charset == d.font.lfCharSet)
                chosen = i;
        }
        SendMessageA(scripts, CB_SETCURSEL, chosen, 0);
    }
}

void FillSizes(FontDialog& d)
{
    HWND sizes = Item(d, cmb3);
    if (!sizes)
        return;
    SendMessageA(sizes, CB_RESETCONTENT, 0, 0);
    bool limit = (d.cf->Flags & CF_LIMITSIZE) != 0;
    for (int size : kSizes) {
        // The limits are whole points and inclusive, and thin out only the list; ReadChoice checks
        // a typed size again.
        if (limit && (size < d.cf->nSizeMin || size > d.cf->nSizeMax))
            continue;
        SendMessageA(sizes, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(std::to_string(size).c_str()));
    }
    // The current size goes into the box as text whether or not it is in the list: 105 is written
    // as "10.5" and 100 as "10".
    char text[16];
    if (d.pointSize10 % 10)
        std::snprintf(text, sizeof text, "%d.%d", d.pointSize10 / 10, d.pointSize10 % 10);
    else
        std::snprintf(text, sizeof text, "%d", d.pointSize10 / 10);
    SetWindowTextA(sizes, text);
}

// Falls back to 96 when there is no DC or it reports nothing usable, so the callers never divide
// by zero.
int LogPixelsY(FontDialog& d)
{
    int dpi = d.dc ? GetDeviceCaps(d.dc, LOGPIXELSY) : 96;
    return dpi > 0 ? dpi : 96;
}

// Reads the controls that are there into d.font; false (with a message) when the size is not
// a number or out of the allowed range.
bool ReadChoice(FontDialog& d, bool report)
{
    // Fields are taken over one after another and the size comes last, so when the size is refused
    // the face, style, script and effects are already updated while the former size and height
    // remain.
    LOGFONTA& lf = d.font;
    // Read before the name is cleared below, because CurrentFace falls back to that very field.
    std::string face = CurrentFace(d);
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::strncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    if (HWND styles = Item(d, cmb2)) {
        auto at = SendMessageA(styles, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected; weight and italic then stay as they
        // were.
        if (at >= 0 && static_cast<size_t>(at) < d.styles.size()) {
            lf.lfWeight = d.styles[static_cast<size_t>(at)].weight;
            lf.lfItalic = d.styles[static_cast<size_t>(at)].italic ? 1 : 0;
        }
    }
    if (HWND scripts = Item(d, cmb5)) {
        auto at = SendMessageA(scripts, CB_GETCURSEL, 0, 0);
        if (at >= 0 && static_cast<size_t>(at) < d.scripts.size())
            lf.lfCharSet = d.scripts[static_cast<size_t>(at)].charset;
    }
    // Without CF_EFFECTS the strikeout, underline and colour already held are left untouched.
    if (d.cf->Flags & CF_EFFECTS) {
        if (Item(d, chx1))
            lf.lfStrikeOut = IsDlgButtonChecked(d.dialog, chx1) == BST_CHECKED;
        if (Item(d, chx2))
            lf.lfUnderline = IsDlgButtonChecked(d.dialog, chx2) == BST_CHECKED;
        if (HWND colours = Item(d, cmb4)) {
            auto at = SendMessageA(colours, CB_GETCURSEL, 0, 0);
            // With no row selected, as for a colour outside the table, the caller's own colour
            // survives.
            if (at >= 0 && static_cast<size_t>(at) < std::size(kColours))
                d.colour = kColours[at].value;
        }
    }
    if (Item(d, cmb3)) {
        std::string text = ItemText(d.dialog, cmb3);
        char* end = nullptr;
        double points = std::strtod(text.c_str(), &end);
        // The whole text must be a number: "10.5" passes, while "12pt" fails because parsing stops
        // at the p. The finite test turns away "inf" and "nan", and the upper bound keeps the
        // tenths well inside an int.
        bool number = !text.empty() && end && *end == '\0' && std::isfinite(points) && points > 0 &&
                      points < 10000;
        if (!number) {
            if (report)
                Message(d.dialog, Text(IDS_SIZE_NUMBER), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // Rounded to the nearest tenth, so 10.25 points become 103.
        int size10 = static_cast<int>(std::lround(points * 10));
        // The limits are scaled to tenths: with nSizeMax 72, 720 is accepted and 721, a typed
        // 72.1, is refused.
        if ((d.cf->Flags & CF_LIMITSIZE) &&
            (size10 < d.cf->nSizeMin * 10 || size10 > d.cf->nSizeMax * 10)) {
            if (report)
                Message(d.dialog,
                        Text(IDS_SIZE_RANGE, std::to_string(d.cf->nSizeMin) + " and " +
                                                 std::to_string(d.cf->nSizeMax)),
                        MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        d.pointSize10 = size10;
        // Negative heights ask GDI for the character height without internal leading. 720 is 72
        // points per inch times ten, so 100 at 96 dpi gives 13.33, rounded to -13.
        lf.lfHeight = -MulDiv(size10, LogPixelsY(d), 720);
    }
    return true;
}

// The sample box paints its own current text in the chosen font and colour.
void PaintSample(FontDialog& d, HWND sample, HDC dc)
{
    RECT r;
    GetClientRect(sample, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // Painting must not open a message box, hence no report; while the size is unreadable the
    // sample keeps the last valid one.
    ReadChoice(d, false);
    // A copy, so that the screen height set below does not replace the height in d.font, which may
    // be in printer pixels.
    LOGFONTA lf = d.font;
    // The sample shows on the screen at the screen's resolution.
    HDC screen = GetDC(nullptr);
    lf.lfHeight = -MulDiv(d.pointSize10, GetDeviceCaps(screen, LOGPIXELSY), 720);
    ReleaseDC(nullptr, screen);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, d.colour);
    std::string text = ItemText(d.dialog, stc5);
    DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The old font goes back before the delete, since a font still selected into a DC must not be
    // deleted.
    SelectObject(dc, old);
    DeleteObject(font);
}

// Fits PaintSample to the untyped callback; the state is the FontDialog that OnInit registered.
void PaintFontSample(void* state, HWND sample, HDC dc)
{
    PaintSample(*static_cast<FontDialog*>(state), sample, dc);
}

// Only asks for a repaint. The controls are read later, when PaintSample runs, so change handlers
// need not read them first.
void InvalidateSample(FontDialog& d)
{
    if (HWND sample = Item(d, stc5))
        InvalidateRect(sample, nullptr, TRUE);
}

// Returns false only when no face was found. d.font and the size must be settled before the combos
// are filled, because FillFaceDetails and FillSizes choose their selections from them.
bool OnInit(FontDialog& d)
{
    CHOOSEFONTA& cf = *d.cf;
    EnumFontFamiliesExA(
        d.dc,
        [] {
            // An empty face name with DEFAULT_CHARSET asks for all families. The LOGFONT is static
            // because its address is used after the lambda has returned.
            static LOGFONTA all{};
            all.lfCharSet = DEFAULT_CHARSET;
            return &all;
        }(),
        CollectFamily, reinterpret_cast<LPARAM>(&d.faces), 0);
    if (d.faces.empty())
        return false;
    std::sort(d.faces.begin(), d.faces.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    if (cf.lpLogFont)
        d.font = *cf.lpLogFont;
    // The caller's LOGFONT counts only with CF_INITTOLOGFONTSTRUCT; otherwise the copy just made
    // gives way to a normal-weight default of 10 points.
    if (!(cf.Flags & CF_INITTOLOGFONTSTRUCT) || !cf.lpLogFont) {
        LOGFONTA fresh{};
        fresh.lfWeight = FW_NORMAL;
        fresh.lfCharSet = DEFAULT_CHARSET;
        d.font = fresh;
        d.pointSize10 = 100;
    } else if (d.font.lfHeight != 0) {
        // The reverse of the conversion in ReadChoice: -16 at 96 dpi gives 120, or 12 points.
        // Heights are whole pixels, so -13 comes back as 98 and shows as 9.8. A height of 0 keeps
        // the default size.
        d.pointSize10 = std::abs(MulDiv(std::abs(d.font.lfHeight), 720, LogPixelsY(d)));
    }
    if (d.font.lfFaceName[0] == '\0')
        std::strncpy(d.font.lfFaceName, d.faces.front().c_str(), LF_FACESIZE - 1);
    // The mask drops the top byte, so the comparison with the table entries below sees only red,
    // green and blue.
    d.colour = (cf.Flags & CF_EFFECTS) ? (cf.rgbColors & 0xFFFFFF) : 0;
    if (HWND faces = Item(d, cmb1)) {
        for (const std::string& face : d.faces)
            SendMessageA(faces, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face.c_str()));
        std::string initial(d.font.lfFaceName, strnlen(d.font.lfFaceName, LF_FACESIZE));
        auto at = SendMessageA(faces, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(initial.c_str()));
        // A name that is not in the list is put into the box as text, where CurrentFace will still
        // find it.
        if (at >= 0)
            SendMessageA(faces, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        else
            SetWindowTextA(faces, initial.c_str());
    }
    // Runs after cmb1 has its text, since the styles and scripts are looked up for the face named
    // there.
    FillFaceDetails(d);
    FillSizes(d);
    bool effects = (cf.Flags & CF_EFFECTS) != 0;
    for (int id : {chx1, chx2, cmb4, grp1, stc4})
        ShowItem(d.dialog, id, effects);
    CheckDlgButton(d.dialog, chx1, d.font.lfStrikeOut ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(d.dialog, chx2, d.font.lfUnderline ? BST_CHECKED : BST_UNCHECKED);
    if (HWND colours = Item(d, cmb4)) {
        for (const Colour& c : kColours)
            SendMessageA(colours, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
        // A colour that matches no entry leaves the combo without a selection, which ReadChoice
        // takes as "keep the colour".
        for (size_t i = 0; i < std::size(kColours); ++i)
            if (kColours[i].value == d.colour)
                SendMessageA(colours, CB_SETCURSEL, i, 0);
    }
    ShowItem(d.dialog, pshHelp, (cf.Flags & CF_SHOWHELP) != 0);
    PaintSampleWith(Item(d, stc5), &d, PaintFontSample);
    return true;
}

void OnOK(FontDialog& d)
{
    if (!ReadChoice(d, true))
        return;
    CHOOSEFONTA& cf = *d.cf;
    // Everything that can refuse the choice comes before the first write to the caller's record,
    // so a refused OK leaves it as it was.
    if ((cf.Flags & CF_FORCEFONTEXIST) &&
        std::find(d.faces.begin(), d.faces.end(), std::string(d.font.lfFaceName)) ==
            d.faces.end()) {
        Message(d.dialog, Text(IDS_BAD_NAME), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (cf.lpLogFont)
        *cf.lpLogFont = d.font;
    cf.iPointSize = d.pointSize10;
    if (cf.Flags & CF_EFFECTS)
        cf.rgbColors = d.colour;
    // Uses the same condition as ChooseFontA's choice of DC, so the type names the device the
    // fonts were listed for. Bold starts at 700; REGULAR_FONTTYPE is added only when neither bold
    // nor italic is set.
    WORD type = (cf.Flags & CF_PRINTERFONTS) && cf.hDC ? PRINTER_FONTTYPE : SCREEN_FONTTYPE;
    type |= d.font.lfWeight >= FW_BOLD ? BOLD_FONTTYPE : 0;
    type |= d.font.lfItalic ? ITALIC_FONTTYPE : 0;
    if (!(type & (BOLD_FONTTYPE | ITALIC_FONTTYPE)))
        type |= REGULAR_FONTTYPE;
    cf.nFontType = type;
    // lpszStyle must point to a buffer of LF_FACESIZE bytes; the name is cut one short of that.
    // Without a style combo or a selection the buffer is not written.
    if ((cf.Flags & CF_USESTYLE) && cf.lpszStyle) {
        auto at = Item(d, cmb2) ? SendDlgItemMessageA(d.dialog, cmb2, CB_GETCURSEL, 0, 0) : -1;
        if (at >= 0 && static_cast<size_t>(at) < d.styles.size())
            CopyOut(d.styles[static_cast<size_t>(at)].name.substr(0, LF_FACESIZE - 1), cf.lpszStyle,
                    LF_FACESIZE);
    }
    EndDialog(d.dialog, 1);
}

// Sets up the state on WM_INITDIALOG, then offers each later message to the caller's hook before
// handling it. A message the hook takes goes no further.
INT_PTR CALLBACK FontDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* d = reinterpret_cast<FontDialog*>(lParam);
        d->dialog = dialog;
        SetPropA(dialog, kStateProperty, d);
        if (!OnInit(*d)) {
            SetExtendedError(CFERR_NOFONTS);
            // -2 keeps this case apart from the -1 of a dialog that could not be created, so
            // ChooseFontA does not overwrite CFERR_NOFONTS.
            EndDialog(dialog, -2);
            return TRUE;
        }
        // Comes after OnInit, so the controls are already filled when the hook's turn comes.
        return HookInit(dialog, &d->hook, wParam, TRUE);
    }
    FontDialog* d = StateOf(dialog);
    if (!d)
        return FALSE;
    if (HookTakes(dialog, message, wParam, lParam))
        return TRUE;
    switch (message) {
    case WM_CHOOSEFONT_GETLOGFONT:
        ReadChoice(*d, false);
        if (lParam)
            *reinterpret_cast<LOGFONTA*>(lParam) = d->font;
        // A dialog procedure's return value only says that the message was handled; the sender
        // gets its answer from DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // Only the face combo is drawn here. An itemID of -1 means that there is no item to draw.
        if (item->CtlID != cmb1 || item->itemID == static_cast<UINT>(-1))
            return FALSE;
        bool selected = (item->itemState & ODS_SELECTED) != 0;
        FillRect(item->hDC, &item->rcItem,
                 GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        std::string text = kinemo::comdlg::ItemText(dialog, cmb1);
        // CB_GETLBTEXT is not told the buffer size. The faces collected are at most LF_FACESIZE
        // characters, so twice that holds them with the terminator.
        char face[LF_FACESIZE * 2] = "";
        SendMessageA(item->hwndItem, CB_GETLBTEXT, item->itemID, reinterpret_cast<LPARAM>(face));
        SetBkMode(item->hDC, TRANSPARENT);
        SetTextColor(item->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT r = item->rcItem;
        r.left += 2;
        DrawTextA(item->hDC, face, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        int code = HIWORD(wParam);
        switch (id) {
        case IDOK:
            OnOK(*d);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case pshHelp:
            SendHelp(d->cf->hwndOwner, dialog, reinterpret_cast<LPARAM>(d->cf));
            return TRUE;
        case cmb1:
            if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) {
                // At CBN_SELCHANGE the edit part still shows the former face. The new name is put
                // there first, because CurrentFace reads that text.
                if (code == CBN_SELCHANGE) {
                    auto at = SendDlgItemMessageA(dialog, cmb1, CB_GETCURSEL, 0, 0);
                    if (at >= 0 && static_cast<size_t>(at) < d->faces.size())
                        SetDlgItemTextA(dialog, cmb1, d->faces[static_cast<size_t>(at)].c_str());
                }
                // Must come before FillFaceDetails: it saves the selected style and charset from
                // the old lists into d.font, and the refill then looks for the nearest match to
                // them.
                ReadChoice(*d, false);
                FillFaceDetails(*d);
                InvalidateSample(*d);
            }
            return TRUE;
        case cmb2:
        case cmb3:
        case cmb4:
        case cmb5:
        case chx1:
        case chx2:
            InvalidateSample(*d);
            return TRUE;
        default:
            return FALSE;
        }
    }
    case WM_DESTROY:
        // Window properties have to be removed before the window is gone; the record itself
        // belongs to ChooseFontA.
        RemovePropA(dialog, kStateProperty);
        RemovePropA(dialog, kHookProperty);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace
} // namespace kinemo::comdlg

using namespace kinemo::comdlg;

// Returns TRUE only for OK. Cancel gives FALSE without an error code being set here, while
// failures set one for CommDlgExtendedError.
extern "C" BOOL WINAPI ChooseFontA(LPCHOOSEFONTA cf)
{
    if (!BeginRun(cf, cf ? cf->lStructSize : 0))
        return FALSE;
    if ((cf->Flags & CF_LIMITSIZE) && cf->nSizeMax < cf->nSizeMin) {
        SetExtendedError(CFERR_MAXLESSTHANMIN);
        return FALSE;
    }
    if ((cf->Flags & CF_INITTOLOGFONTSTRUCT) && !cf->lpLogFont) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    FontDialog d;
    d.cf = cf;
    // The flag checks all come before a DC or template is obtained, so their early returns have
    // nothing to release.
    if (cf->Flags & CF_ENABLEHOOK) {
        if (!cf->lpfnHook) {
            SetExtendedError(CDERR_NOHOOK);
            return FALSE;
        }
        d.hook.hook = cf->lpfnHook;
        d.hook.record = reinterpret_cast<LPARAM>(cf);
    }
    // With a printer DC from the caller, fonts and heights follow the printer; otherwise a memory
    // DC compatible with the screen serves.
    if ((cf->Flags & CF_PRINTERFONTS) && cf->hDC) {
        d.dc = cf->hDC;
    } else {
        d.dc = CreateCompatibleDC(nullptr);
        d.ownDc = true;
    }
    RunTemplate tmpl = ChooseTemplate(
        (cf->Flags & CF_ENABLETEMPLATEHANDLE) != 0, reinterpret_cast<HGLOBAL>(cf->hInstance),
        (cf->Flags & CF_ENABLETEMPLATE) != 0, cf->hInstance, cf->lpTemplateName, IDD_COMDLG_FONT);
    INT_PTR result = -1;
    if (tmpl.data)
        result = DialogBoxIndirectParamA(tmpl.instance, tmpl.data, cf->hwndOwner, FontDialogProc,
                                         reinterpret_cast<LPARAM>(&d));
    ReleaseTemplate(tmpl);
    // Deleted only after the modal dialog has ended, as every change of face enumerates through
    // it, and before the result checks, so that each exit below has already released it.
    if (d.ownDc)
        DeleteDC(d.dc);
    if (!tmpl.data)
        return FALSE;
    if (result == -2)
        return FALSE; // CFERR_NOFONTS is set
    if (result < 0) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    return result == 1;
}
