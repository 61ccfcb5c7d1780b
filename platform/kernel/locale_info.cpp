// Locale entries as the platform's text answers, from the C library's locale categories.
#include <windows.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>

namespace {

// "1" where the measurement system is the US one, else "0". The C library knows it for an
// installed locale; for one that is not installed, the territory of its name decides.
const char* MeasureSystem()
{
    if (locale_t locale = newlocale(LC_MEASUREMENT_MASK, "", nullptr)) {
        const char* value = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
        char system = value ? value[0] : 1;
        freelocale(locale);
        return system == 2 ? "1" : "0";
    }
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
        name = std::getenv(variable);
        if (name && *name)
            break;
        name = nullptr;
    }
    if (!name)
        return "0";
    std::string text(name);
    text = text.substr(0, text.find_first_of(".@"));
    size_t underscore = text.find('_');
    std::string territory = underscore == std::string::npos ? "" : text.substr(underscore + 1);
    return territory == "US" || territory == "LR" || territory == "MM" ? "1" : "0";
}

// The C library's numeric entries of the user's locale; the C locale's (no separator, no
// groups) when the named one is not installed.
std::string NumericEntry(LCTYPE type)
{
    locale_t locale = newlocale(LC_NUMERIC_MASK, "", nullptr);
    if (!locale)
        locale = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    if (!locale)
        return type == LOCALE_SGROUPING ? "0" : "";
    std::string answer;
    if (type == LOCALE_STHOUSAND) {
        const char* value = nl_langinfo_l(THOUSEP, locale);
        answer = value ? value : "";
    } else {
        // Each byte is a group size; CHAR_MAX ends the grouping, the end repeats the last one.
        const char* value = nl_langinfo_l(GROUPING, locale);
        bool repeats = false;
        for (const char* at = value ? value : ""; *at; ++at) {
            if (*at == CHAR_MAX || *at <= 0)
                break;
            answer += std::to_string(static_cast<int>(*at)) + ";";
            repeats = at[1] == '\0';
        }
        if (answer.empty())
            answer = "0";
        else if (repeats)
            answer += "0";
        else
            answer.pop_back();
    }
    freelocale(locale);
    return answer;
}

} // namespace

extern "C" int WINAPI GetLocaleInfoA(LCID, LCTYPE type, LPSTR data, int count)
{
    const char* value = nullptr;
    std::string numeric;
    switch (type & 0xFFFF) {
    case LOCALE_IMEASURE:
        value = MeasureSystem();
        break;
    case LOCALE_STHOUSAND:
    case LOCALE_SGROUPING:
        numeric = NumericEntry(type & 0xFFFF);
        value = numeric.c_str();
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int needed = static_cast<int>(std::strlen(value)) + 1;
    if (count == 0)
        return needed;
    if (!data || count < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(data, value, static_cast<size_t>(needed));
    return needed;
}
