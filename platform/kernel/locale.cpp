// The user's language identifier, from the locale names of the environment.
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Language (and territory) → identifier. An entry without territory is the language's default,
// used for territories the table does not name.
struct LanguageEntry
{
    const char* language;
    const char* territory;
    LANGID id;
};

// The whole table is scanned, so a language's default entry may stand before or after its
// territories.
constexpr LanguageEntry kLanguages[] = {
    {"en", "US", 0x0409},    {"en", "GB", 0x0809},    {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009},    {"en", "NZ", 0x1409},    {"en", "IE", 0x1809},
    {"en", nullptr, 0x0409}, {"de", "DE", 0x0407},    {"de", "CH", 0x0807},
    {"de", "AT", 0x0C07},    {"de", "LU", 0x1007},    {"de", nullptr, 0x0407},
    {"fr", "FR", 0x040C},    {"fr", "BE", 0x080C},    {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C},    {"fr", "LU", 0x140C},    {"fr", nullptr, 0x040C},
    {"it", "IT", 0x0410},    {"it", "CH", 0x0810},    {"it", nullptr, 0x0410},
    {"nl", "NL", 0x0413},    {"nl", "BE", 0x0813},    {"nl", nullptr, 0x0413},
    {"ko", nullptr, 0x0412}, {"zh", "TW", 0x0404},    {"zh", "CN", 0x0804},
    {"zh", "HK", 0x0C04},    {"zh", "SG", 0x1004},    {"zh", nullptr, 0x0804},
    {"ja", nullptr, 0x0411}, {"pt", "BR", 0x0416},    {"pt", "PT", 0x0816},
    {"pt", nullptr, 0x0816}, {"es", "ES", 0x0C0A},    {"es", "MX", 0x080A},
    {"es", nullptr, 0x0C0A}, {"sv", "SE", 0x041D},    {"sv", "FI", 0x081D},
    {"sv", nullptr, 0x041D}, {"da", nullptr, 0x0406}, {"fi", nullptr, 0x040B},
    {"nb", nullptr, 0x0414}, {"no", nullptr, 0x0414}, {"nn", nullptr, 0x0814},
    {"pl", nullptr, 0x0415}, {"cs", nullptr, 0x0405}, {"hu", nullptr, 0x040E},
    {"ru", nullptr, 0x0419}, {"tr", nullptr, 0x041F}, {"el", nullptr, 0x0408},
};

// The same value as en_US. It answers for an environment without a locale and for names such as
// "C" that match no language.
constexpr LANGID kUnknownLanguage = 0x0409;

// Compares without regard to case. The casts keep bytes above 127 from reaching tolower as
// negative values, which is undefined.
bool same_text(const std::string& text, const char* other)
{
    std::string::size_type i = 0;
    for (; other[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) !=
                                    std::tolower(static_cast<unsigned char>(other[i])))
            return false;
    }
    // Refuses a longer text: "eng" against "en" leaves the loop at 2 while the size is 3.
    return i == text.size();
}

} // namespace

extern "C" LANGID WINAPI GetUserDefaultLangID(void)
{
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(name);
        // A variable that is set but empty counts as unset, and the next one is asked.
        if (value && *value)
            break;
        value = nullptr;
    }
    if (value == nullptr)
        return kUnknownLanguage;

    // language[_territory][.codeset][@modifier]
    std::string name(value);
    // "de_CH.UTF-8@euro" becomes "de_CH", then language "de" and territory "CH". Without '.' or
    // '@' the whole name is kept.
    name = name.substr(0, name.find_first_of(".@"));
    std::string::size_type underscore = name.find('_');
    std::string language = name.substr(0, underscore);
    // The npos case needs its own branch: npos + 1 wraps to 0 and would make the whole name the
    // territory.
    std::string territory = underscore == std::string::npos ? "" : name.substr(underscore + 1);

    const LanguageEntry* fallback = nullptr;
    // "de_CH" returns 0x0807 at its exact entry; "de_LI" has none, so the scan runs to the end and
    // answers the default, 0x0407.
    for (const LanguageEntry& entry : kLanguages) {
        if (!same_text(language, entry.language))
            continue;
        if (entry.territory == nullptr)
            fallback = &entry;
        else if (same_text(territory, entry.territory))
            return entry.id;
    }
    return fallback ? fallback->id : kUnknownLanguage;
}
