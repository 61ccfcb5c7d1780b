#pragma once
// Numbers of the process written with decimal commas for the length of a scope: an installed
// German locale, else the one the build compiled for these tests.

#include <clocale>
#include <cstdlib>
#include <string>

namespace common_ui_test {

class DecimalCommaLocale
{
  public:
    DecimalCommaLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        if (TrySet())
            return;
#ifdef COMMON_UI_TEST_LOCALES
        setenv("LOCPATH", COMMON_UI_TEST_LOCALES, 1);
        m_setLocales = true;
        TrySet();
#endif
    }
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_setLocales)
            unsetenv("LOCPATH");
    }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool active() const
    {
        return m_active;
    }

  private:
    bool TrySet()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',')
                return m_active = true;
        }
        return false;
    }
    std::string m_previous;
    bool m_setLocales = false;
    bool m_active = false;
};

} // namespace common_ui_test
