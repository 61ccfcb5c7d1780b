// The character sets a family is enumerated in follow the scripts its fonts cover.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gdi/font.h"
#include "windows.h"

namespace {

using Reports = std::vector<std::pair<int, std::string>>; // charset, script

// Gathers distinct (charset, script) pairs into the Reports that the LPARAM points to. A family
// can be reported once per style, so repeats are dropped; first-seen order is kept. The LOGFONTA
// is the start of an ENUMLOGFONTEXA, which is where the script name is found.
int CALLBACK Collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data)
{
    auto* reports = reinterpret_cast<Reports*>(data);
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    std::pair<int, std::string> report{lf->lfCharSet,
                                       reinterpret_cast<const char*>(elf->elfScript)};
    if (std::find(reports->begin(), reports->end(), report) == reports->end())
        reports->push_back(report);
    // Any nonzero result continues the enumeration.
    return 1;
}

// The callback runs before EnumFontFamiliesExA returns, so passing the address of a local is fine.
// The zeroed LOGFONTA keeps the copied name terminated.
Reports Enumerate(const char* face, BYTE charset)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = charset;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    Reports reports;
    EnumFontFamiliesExA(dc, &lf, Collect, reinterpret_cast<LPARAM>(&reports), 0);
    DeleteDC(dc);
    return reports;
}

TEST(FontScripts, AFamilyIsEnumeratedInEachScriptItCovers)
{
    std::vector<kinemo::gdi::FontScript> scripts = kinemo::gdi::family_scripts("DejaVu Sans");
    // Has to stop the test here, because front() needs a non-empty list.
    ASSERT_FALSE(scripts.empty()) << "fonts-dejavu-core is installed by the test set-up";
    EXPECT_EQ(scripts.front().charset, ANSI_CHARSET);
    auto covers = [&](BYTE charset) {
        return std::any_of(scripts.begin(), scripts.end(),
                           [&](const kinemo::gdi::FontScript& s) { return s.charset == charset; });
    };
    EXPECT_TRUE(covers(RUSSIAN_CHARSET));
    EXPECT_TRUE(covers(GREEK_CHARSET));
    EXPECT_FALSE(covers(SHIFTJIS_CHARSET)); // no kana in DejaVu

    // Every set: one report per script; one set asked: that set only, or nothing.
    Reports all = Enumerate("DejaVu Sans", DEFAULT_CHARSET);
    // Equal sizes rely on Collect dropping the repeats from different styles.
    EXPECT_EQ(all.size(), scripts.size());
    EXPECT_NE(std::find(all.begin(), all.end(), std::pair<int, std::string>{204, "Cyrillic"}),
              all.end());
    // 204 is the value of RUSSIAN_CHARSET, and the 0 below is ANSI_CHARSET.
    EXPECT_EQ(Enumerate("DejaVu Sans", RUSSIAN_CHARSET), (Reports{{204, "Cyrillic"}}));
    EXPECT_TRUE(Enumerate("DejaVu Sans", SHIFTJIS_CHARSET).empty());
    EXPECT_EQ(Enumerate("DejaVu Sans", ANSI_CHARSET), (Reports{{0, "Western"}}));
    EXPECT_TRUE(kinemo::gdi::family_scripts("No Such Family Here").empty());
}

} // namespace
