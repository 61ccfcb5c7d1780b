// The printer catalogue the print dialogs read: a source of printers (the system's, which tests
// replace), and the platform's queries over it.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "gdi/printing.h"
#include "windows.h"
#include "winspool.h"

namespace kinemo::printers {
namespace {

// Answers the winspool queries about printers from one list. Each query takes its own copy through
// Printers(), which returns the test list while one is set and otherwise asks the current source,
// so two successive calls may see different printers. The mutex guards the source and the test
// list, but is not held while a source runs. Queries that fill a caller's buffer also report the
// size or count it needs, so callers can ask first and fetch second.
std::mutex g_mutex;
PrinterSource g_source = kinemo::gdi::system_printers;
std::vector<Printer> g_testing;
// Kept apart from the list, so that an empty test list still counts as set and stands for a system
// without printers.
bool g_useTesting = false;

// The result points into the given vector, which must outlive it. Names must match exactly, case
// included, and the first of equal names wins.
const Printer* Find(const std::vector<Printer>& printers, const char* device)
{
    if (!device)
        return nullptr;
    for (const Printer& p : printers)
        if (p.name == device)
            return &p;
    return nullptr;
}

} // namespace

std::vector<Printer> Printers()
{
    // The source is copied under the lock and called after it is released. A slow source then
    // holds up nobody, and a source that itself calls into this catalogue does not deadlock on the
    // mutex.
    PrinterSource source;
    {
        std::lock_guard lock(g_mutex);
        if (g_useTesting)
            return g_testing;
        source = g_source;
    }
    return source ? source() : std::vector<Printer>{};
}

// Hands back the previous source so that the caller can restore it. The new one has no effect on
// queries while a test list is set.
PrinterSource SetPrinterSource(PrinterSource source)
{
    std::lock_guard lock(g_mutex);
    PrinterSource previous = g_source;
    g_source = source;
    return previous;
}

void SetPrintersForTesting(std::vector<Printer> printers)
{
    std::lock_guard lock(g_mutex);
    g_testing = std::move(printers);
    g_useTesting = true;
}

void ClearPrintersForTesting()
{
    std::lock_guard lock(g_mutex);
    g_testing.clear();
    g_useTesting = false;
}

} // namespace kinemo::printers

using namespace kinemo::printers;

extern "C" {

BOOL WINAPI EnumPrintersA(DWORD, LPSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                          LPDWORD returned)
{
    if ((level != 1 && level != 4) || !needed || !returned) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<Printer> printers = Printers();
    size_t record = level == 1 ? sizeof(PRINTER_INFO_1A) : sizeof(PRINTER_INFO_4A);
    // The buffer holds all fixed-size records first and the strings behind them. For one printer
    // named "AB", level 1 adds 3 + 3 + 1 bytes (name, description, empty comment) to the record,
    // level 4 adds 3.
    size_t total = record * printers.size();
    for (const Printer& p : printers)
        total += (p.name.size() + 1) * (level == 1 ? 2 : 1) + (level == 1 ? 1 : 0);
    *needed = static_cast<DWORD>(total);
    *returned = 0;
    if (!buffer || size < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    char* strings = reinterpret_cast<char*>(buffer) + record * printers.size();
    // Appends a string with its terminator and returns its address, so the records point into the
    // caller's own buffer. What it places must add up to the total computed above.
    auto place = [&](const std::string& text) {
        char* at = strings;
        std::memcpy(at, text.c_str(), text.size() + 1);
        strings += text.size() + 1;
        return at;
    };
    for (size_t i = 0; i < printers.size(); ++i) {
        const Printer& p = printers[i];
        if (level == 1) {
            PRINTER_INFO_1A info{};
            info.Flags = 0;
            info.pName = place(p.name);
            info.pDescription = place(p.name);
            info.pComment = place("");
            std::memcpy(buffer + i * record, &info, sizeof info);
        } else {
            PRINTER_INFO_4A info{};
            info.pPrinterName = place(p.name);
            info.pServerName = nullptr;
            info.Attributes =
                PRINTER_ATTRIBUTE_LOCAL | (p.isDefault ? PRINTER_ATTRIBUTE_DEFAULT : 0);
            std::memcpy(buffer + i * record, &info, sizeof info);
        }
    }
    *returned = static_cast<DWORD>(printers.size());
    return TRUE;
}

BOOL WINAPI GetDefaultPrinterA(LPSTR buffer, LPDWORD size)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<Printer> printers = Printers();
    auto found = std::find_if(printers.begin(), printers.end(),
                              [](const Printer& p) { return p.isDefault; });
    // With no printer marked as default, the first in the list stands in.
    if (found == printers.end() && !printers.empty())
        found = printers.begin();
    if (found == printers.end()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Counts the terminator: a name of 10 characters needs 11 bytes.
    DWORD need = static_cast<DWORD>(found->name.size() + 1);
    if (!buffer || *size < need) {
        *size = need;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, found->name.c_str(), need);
    *size = need;
    return TRUE;
}

// A null output asks for the count alone. No buffer size is passed, so the caller must have room
// for that many entries.
int WINAPI DeviceCapabilitiesA(LPCSTR device, LPCSTR, WORD capability, LPSTR output,
                               const DEVMODEA*)
{
    std::vector<Printer> printers = Printers();
    const Printer* p = Find(printers, device);
    if (!p)
        return -1;
    // Writes fixed-width entries. The entry is zeroed first and at most width - 1 characters are
    // copied, so a 30-character name in a 24-byte entry keeps 23 characters and a terminator.
    auto names = [&](auto list, size_t width) {
        if (output) {
            for (size_t i = 0; i < list.size(); ++i) {
                char* at = output + i * width;
                std::memset(at, 0, width);
                std::memcpy(at, list[i].name.c_str(), std::min(list[i].name.size(), width - 1));
            }
        }
        return static_cast<int>(list.size());
    };
    switch (capability) {
    case DC_PAPERS:
        if (output)
            for (size_t i = 0; i < p->papers.size(); ++i)
                std::memcpy(output + i * sizeof(WORD), &p->papers[i].id, sizeof(WORD));
        return static_cast<int>(p->papers.size());
    case DC_PAPERNAMES:
        return names(p->papers, 64);
    case DC_PAPERSIZE:
        if (output)
            for (size_t i = 0; i < p->papers.size(); ++i)
                std::memcpy(output + i * sizeof(POINT), &p->papers[i].tenthsOfMm, sizeof(POINT));
        return static_cast<int>(p->papers.size());
    case DC_BINS:
        if (output)
            for (size_t i = 0; i < p->bins.size(); ++i)
                std::memcpy(output + i * sizeof(WORD), &p->bins[i].id, sizeof(WORD));
        return static_cast<int>(p->bins.size());
    case DC_BINNAMES:
        return names(p->bins, 24);
    case DC_COPIES:
        return p->maxCopies;
    case DC_COLLATE:
        return p->collate ? 1 : 0;
    case DC_ORIENTATION:
        // Degrees from portrait to landscape, counterclockwise, in step with the quarter turn to
        // the left in choose_page.
        return 90;
    default:
        return -1;
    }
}

} // extern "C"
