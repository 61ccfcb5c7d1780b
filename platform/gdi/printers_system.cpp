// The system's printers: the CUPS destinations with their media, margins and resolution, and
// the PDF printer that is always there.

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <cups/cups.h>

#include "gdi/printing.h"

namespace kinemo::gdi {
namespace {

// Builds the list of printers from the CUPS destinations and adds a PDF printer at the end. Each
// destination becomes a printer whose media are matched by size against a table of known papers,
// so that they carry the codes a settings block uses; sizes without a match get codes of their
// own. The first paper of a printer is its default, which page selection relies on. A paper from
// the table also serves a queue that reports no media, chosen by the locale.
struct KnownPaper
{
    WORD id;
    const char* name;
    POINT tenthsOfMm;
    const char* media; // the CUPS (PWG) name
};

// The sizes with a DMPAPER_ code that CUPS media are matched against.
constexpr KnownPaper kKnownPapers[] = {
    {DMPAPER_LETTER, "Letter", {2159, 2794}, "na_letter_8.5x11in"},
    {3, "Tabloid", {2794, 4318}, "na_ledger_11x17in"},
    {DMPAPER_LEGAL, "Legal", {2159, 3556}, "na_legal_8.5x14in"},
    {6, "Statement", {1397, 2159}, "na_invoice_5.5x8.5in"},
    {7, "Executive", {1842, 2667}, "na_executive_7.25x10.5in"},
    {DMPAPER_A3, "A3", {2970, 4200}, "iso_a3_297x420mm"},
    {DMPAPER_A4, "A4", {2100, 2970}, "iso_a4_210x297mm"},
    {DMPAPER_A5, "A5", {1480, 2100}, "iso_a5_148x210mm"},
    {12, "B4 (JIS)", {2570, 3640}, "jis_b4_257x364mm"},
    {13, "B5 (JIS)", {1820, 2570}, "jis_b5_182x257mm"},
    {20, "Envelope #10", {1048, 2413}, "na_number-10_4.125x9.5in"},
    {27, "Envelope DL", {1100, 2200}, "iso_dl_110x220mm"},
    {28, "Envelope C5", {1620, 2290}, "iso_c5_162x229mm"},
    {70, "A6", {1050, 1480}, "iso_a6_105x148mm"},
};

// Codes for papers without a standard code start here.
constexpr WORD kFirstOwnPaperCode = 256;

// The table knows no margins, so they are zero and the whole sheet is printable. An id outside the
// table gives a default-constructed paper.
printers::Paper known(WORD id)
{
    for (const KnownPaper& k : kKnownPapers)
        if (k.id == id)
            return printers::Paper{k.id, k.name, k.tenthsOfMm, {0, 0, 0, 0}, k.media};
    return {};
}

// The locale's paper (LC_PAPER): Letter when it says 216 × 279 mm, else A4.
WORD locale_paper()
{
    // A locale object of its own reads the environment's setting without touching the process's
    // global locale.
    locale_t paperLocale = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(nullptr));
    if (!paperLocale)
        return DMPAPER_A4;
    auto word = [&](nl_item item) {
        // For these two items glibc returns the number itself in place of a string pointer, so the
        // pointer value is converted and never followed.
        return static_cast<unsigned>(reinterpret_cast<uintptr_t>(nl_langinfo_l(item, paperLocale)));
    };
    unsigned height = word(_NL_PAPER_HEIGHT);
    unsigned width = word(_NL_PAPER_WIDTH);
    freelocale(paperLocale);
    return width == 216 && height == 279 ? DMPAPER_LETTER : DMPAPER_A4;
}

// hundredths of a millimetre to tenths, rounded
LONG tenths(int hundredths)
{
    // Halves round away from zero: 18415 hundredths is 1841.5 tenths and becomes 1842, the width
    // listed for Executive.
    return static_cast<LONG>(std::lround(hundredths / 10.0));
}

void add_cups_destination(cups_dest_t* dest, std::vector<printers::Printer>* out)
{
    // A settings block holds 31 characters of a name; a longer one could not be found again.
    if (dest->instance || std::strlen(dest->name) >= CCHDEVICENAME)
        return;
    printers::Printer p;
    p.name = dest->name;
    p.driver = kCupsDriver;
    const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options);
    p.port = uri ? uri : dest->name;
    p.isDefault = dest->is_default != 0;
    p.bins.push_back({DMBIN_AUTO, "Automatic"});

    // If the queue gives no details, the printer is still listed, with the locale's paper and the
    // default resolution.
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (info) {
        cups_size_t fallback{};
        bool haveDefault = cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info,
                                                   CUPS_MEDIA_FLAGS_DEFAULT, &fallback) != 0;
        int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
        WORD own = kFirstOwnPaperCode;
        for (int i = 0; i < count && i < 512; ++i) {
            cups_size_t size{};
            if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT,
                                         &size))
                continue;
            // CUPS gives sizes in hundredths of a millimetre, so the bound is ten metres, the same
            // as the limit in choose_page.
            if (size.width <= 0 || size.length <= 0 || size.width > 1000000 ||
                size.length > 1000000)
                continue;
            printers::Paper paper;
            paper.tenthsOfMm = {tenths(size.width), tenths(size.length)};
            paper.id = paper_code_for_size(paper.tenthsOfMm);
            // Codes must be unique within a printer, as a settings block names a paper by its code
            // alone. If a queue lists two media of A4 size, the first gets DMPAPER_A4 and the
            // second 256. Codes from 256 up thus depend on the order in which CUPS lists the
            // media.
            if (!paper.id ||
                std::any_of(p.papers.begin(), p.papers.end(),
                            [&](const printers::Paper& q) { return q.id == paper.id; }))
                paper.id = own++;
            const char* label = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info,
                                                      CUPS_MEDIA_FLAGS_DEFAULT, &size);
            paper.name = label && *label ? label : size.media;
            // Negative margins are raised to zero, so the printable area never reaches beyond the
            // sheet.
            paper.margins = {std::max(size.left, 0), std::max(size.top, 0), std::max(size.right, 0),
                             std::max(size.bottom, 0)};
            paper.media = size.media;
            bool isDefault = haveDefault && std::strcmp(size.media, fallback.media) == 0;
            // The default goes to the front because choose_page falls back to the first paper.
            if (isDefault)
                p.papers.insert(p.papers.begin(), std::move(paper));
            else
                p.papers.push_back(std::move(paper));
        }
        // The attribute belongs to info, so it is read before info is freed. Only the horizontal
        // resolution is used.
        if (ipp_attribute_t* resolution =
                cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
            ipp_res_t units = IPP_RES_PER_INCH;
            int y = 0;
            int x = ippGetResolution(resolution, 0, &y, &units);
            // Converts dots per centimetre to dots per inch: 118 becomes 299.7, so 300.
            if (units == IPP_RES_PER_CM)
                x = static_cast<int>(std::lround(x * 2.54));
            if (x > 0)
                p.dpi = std::min(x, kMaxDpi);
        }
        cupsFreeDestInfo(info);
    }
    if (p.papers.empty()) // a queue that states no media still prints on the locale's paper
        p.papers.push_back(known(locale_paper()));
    out->push_back(std::move(p));
}

} // namespace

// Each side may differ by up to 10 tenths, and the first match in the table wins. 2160 by 2790 is
// Letter, being 1 and 4 tenths off. Width is compared with width only, so a sheet given sideways
// does not match.
WORD paper_code_for_size(POINT size)
{
    for (const KnownPaper& k : kKnownPapers)
        if (std::abs(k.tenthsOfMm.x - size.x) <= 10 && std::abs(k.tenthsOfMm.y - size.y) <= 10)
            return k.id;
    return 0;
}

printers::Printer pdf_printer()
{
    printers::Printer p;
    p.name = kPdfPrinterName;
    p.driver = kPdfDriver;
    p.port = "FILE:";
    p.dpi = kDefaultDpi;
    WORD first = locale_paper();
    p.papers.push_back(known(first));
    // The locale's paper is already in front and is skipped here, so no code appears twice.
    for (WORD id : {DMPAPER_A4, DMPAPER_A3, DMPAPER_A5, DMPAPER_LETTER, DMPAPER_LEGAL})
        if (id != first)
            p.papers.push_back(known(id));
    p.bins.push_back({DMBIN_AUTO, "Automatic"});
    p.maxCopies = 1; // a file holds one copy
    p.collate = false;
    return p;
}

std::vector<printers::Printer> system_printers()
{
    std::vector<printers::Printer> list;
    cups_dest_t* dests = nullptr;
    // Without a reachable server there are no destinations, and the list holds the PDF printer
    // alone.
    int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i)
        add_cups_destination(&dests[i], &list);
    cupsFreeDests(count, dests);
    printers::Printer pdf = pdf_printer();
    // Looks at the printers actually listed: if the CUPS default was skipped, for instance for its
    // long name, the PDF printer becomes the default.
    pdf.isDefault = std::none_of(list.begin(), list.end(),
                                 [](const printers::Printer& p) { return p.isDefault; });
    list.push_back(std::move(pdf));
    return list;
}

} // namespace kinemo::gdi
