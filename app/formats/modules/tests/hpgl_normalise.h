#pragma once
// A plotter file with the styling this filter does not draw taken out, so that the same copy goes
// to hp2xx and to the filter and their drawings can be compared where the geometry is the same.

#include <cstddef>
#include <string>
#include <vector>

namespace hpgl_normalise {

// What a copy leaves out; each file is compared with the set its differences need.
enum Strip : unsigned
{
    kLabels = 1 << 0,       // LB and BL with their text, PB, CP (moves by character cells)
    kTicks = 1 << 1,        // XT, YT
    kPenWidths = 1 << 2,    // PW, PT, WU: both sides at the default width
    kLineTypes = 1 << 3,    // LT, UL: both sides solid
    kSolidFills = 1 << 4,   // FT becomes solid (FT alone), RF goes
    kFillMethod = 1 << 5,   // FP fills even-odd (hp2xx's only way)
    kWindow = 1 << 6,       // IW (clipping)
    kRotation = 1 << 7,     // RO
    kSymbols = 1 << 8,      // SM
    kCurves = 1 << 9,       // BZ becomes PD to its first control point and each end point
    kPages = 1 << 10,       // PG: the pages drawn over each other, as one
    kPaperSize = 1 << 11,   // PS: hp2xx counts the page in its range
    kPaperPoints = 1 << 12, // this filter's P1/P2 of paper A made explicit, at the start and
                            // after each IN (hp2xx's own defaults are its device's)
};

// P1 and P2 of the filter's default paper (A).
inline constexpr const char* kPaperAPoints = "IP0,0,10365,7962;";

// One instruction as read: its mnemonic and everything up to the next one (parameters,
// separators, its terminator or label text, the noise before the next).
struct Instruction
{
    std::string mnemonic; // empty for what comes before the first instruction
    std::string rest;
};

inline bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}
inline bool IsLetter(char c)
{
    return IsUpper(c) || (c >= 'a' && c <= 'z');
}

// Splits plotter text into instructions the way the filter reads them: an instruction starts at
// an upper-case letter; LB and BL run to the label terminator (set by DT), DT and SM take the next
// character whatever it is, PE and CO run to ";"; escape sequences are carried as noise.
inline std::vector<Instruction> Split(const std::string& text)
{
    std::vector<Instruction> out(1);
    char terminator = 3;
    size_t i = 0;
    auto noise = [&](size_t stop) {
        out.back().rest.append(text, i, stop - i);
        i = stop;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == 27) {
            size_t stop = std::min(text.size(), i + 3);
            if (i + 1 < text.size() && text[i + 1] == '.' && i + 2 < text.size() &&
                std::string("@HIMNP").find(text[i + 2]) != std::string::npos) {
                size_t colon = text.find(':', i);
                stop = colon == std::string::npos ? text.size() : colon + 1;
            } else if (i + 1 < text.size() && text[i + 1] == '%') {
                stop = std::min(text.size(), i + 4);
            }
            noise(stop);
            continue;
        }
        if (!IsUpper(c) || i + 1 >= text.size()) {
            noise(i + 1);
            continue;
        }
        out.push_back(Instruction{text.substr(i, 2), {}});
        const std::string& m = out.back().mnemonic;
        i += 2;
        size_t stop = i;
        if (m == "LB" || m == "BL") {
            size_t end = text.find(terminator, i);
            stop = end == std::string::npos ? text.size() : end + 1;
        } else if (m == "PE" || m == "CO") {
            size_t end = text.find(';', i);
            stop = end == std::string::npos ? text.size() : end + 1;
        } else {
            if ((m == "DT" || m == "SM") && i < text.size()) {
                if (m == "DT")
                    terminator = text[i] == ';' ? char(3) : text[i];
                stop = i + 1;
            }
            while (stop < text.size() && !IsLetter(text[stop]) && text[stop] != 27 &&
                   text[stop] != ';')
                ++stop;
            if (stop < text.size() && text[stop] == ';')
                ++stop;
        }
        noise(stop);
    }
    return out;
}

// The numbers of an instruction's parameters, in their text.
inline std::vector<std::string> Numbers(const std::string& rest)
{
    std::vector<std::string> numbers;
    std::string at;
    for (char c : rest) {
        if ((c >= '0' && c <= '9') || c == '.' || ((c == '-' || c == '+') && at.empty())) {
            at += c;
            continue;
        }
        if (!at.empty())
            numbers.push_back(at);
        at.clear();
    }
    if (!at.empty())
        numbers.push_back(at);
    return numbers;
}

inline std::string Join(const std::vector<std::string>& numbers, size_t from, size_t count)
{
    std::string s;
    for (size_t k = from; k < numbers.size() && k < from + count; ++k)
        s += (s.empty() ? "" : ",") + numbers[k];
    return s;
}

enum class Action
{
    Drop,
    Rename,
    Append,
    CurveAsLine
};

struct Rule
{
    const char* mnemonic;
    Strip strip;
    Action action;
    const char* replacement = nullptr; // for Rename: what takes its place; Append: what follows
};

inline constexpr Rule kRules[] = {
    {"LB", kLabels, Action::Drop},
    {"BL", kLabels, Action::Drop},
    {"PB", kLabels, Action::Drop},
    {"CP", kLabels, Action::Drop},
    {"XT", kTicks, Action::Drop},
    {"YT", kTicks, Action::Drop},
    {"PW", kPenWidths, Action::Drop},
    {"PT", kPenWidths, Action::Drop},
    {"WU", kPenWidths, Action::Drop},
    {"LT", kLineTypes, Action::Drop},
    {"UL", kLineTypes, Action::Drop},
    {"FT", kSolidFills, Action::Rename, "FT;"},
    {"RF", kSolidFills, Action::Drop},
    {"FP", kFillMethod, Action::Rename, "FP0;"},
    {"IW", kWindow, Action::Drop},
    {"RO", kRotation, Action::Drop},
    {"SM", kSymbols, Action::Drop},
    {"BZ", kCurves, Action::CurveAsLine},
    {"PG", kPages, Action::Drop},
    {"PS", kPaperSize, Action::Drop},
    {"IN", kPaperPoints, Action::Append, kPaperAPoints},
};

// The text with what strip names taken out; everything else stays byte for byte.
inline std::string Normalise(const std::string& text, unsigned strip)
{
    std::string out = strip & kPaperPoints ? kPaperAPoints : "";
    for (const Instruction& in : Split(text)) {
        const Rule* rule = nullptr;
        for (const Rule& r : kRules)
            if (!rule && in.mnemonic == r.mnemonic && (strip & r.strip))
                rule = &r;
        if (!rule) {
            out += in.mnemonic + in.rest;
            continue;
        }
        const std::vector<std::string> n = Numbers(in.rest);
        switch (rule->action) {
        case Action::Drop:
            break;
        case Action::Rename:
            out += rule->replacement;
            break;
        case Action::Append:
            out += in.mnemonic + in.rest + rule->replacement;
            break;
        case Action::CurveAsLine: {
            // The first control point, then each set's end point (absolute plotting).
            std::string points = Join(n, 0, 2);
            for (size_t set = 0; set + 6 <= n.size(); set += 6)
                points += "," + Join(n, set + 4, 2);
            out += n.size() >= 6 ? "PD" + points + ";" : std::string();
            break;
        }
        }
    }
    return out;
}

} // namespace hpgl_normalise
