#pragma once
// For tests: numbers of the process written with decimal commas for the length of a scope, from
// an installed German locale, else from a folder of locales the build compiled for the tests.

#include <clocale>
#include <cstdlib>
#include <string>

namespace kinemo::testing {

class DecimalCommaLocale
{
  public:
    // category: LC_ALL or LC_NUMERIC; compiledLocales: a LOCPATH folder, or null for none.
    explicit DecimalCommaLocale(int category, const char* compiledLocales = nullptr)
        : m_category(category), m_previous(std::setlocale(LC_ALL, nullptr))
    {
        if (TrySet() || !compiledLocales)
            return;
        setenv("LOCPATH", compiledLocales, 1);
        m_setLocales = true;
        TrySet();
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_setLocales)
            unsetenv("LOCPATH");
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool active() const { return m_active; }

  private:
    bool TrySet()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(m_category, name) && *std::localeconv()->decimal_point == ',')
                return m_active = true;
        }
        return false;
    }
    int m_category;
    std::string m_previous;
    bool m_setLocales = false;
    bool m_active = false;
};

} // namespace kinemo::testing
