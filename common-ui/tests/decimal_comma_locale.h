#pragma once
// The decimal-comma locale for the common-ui tests, with the locale folder the build compiled.

#include "kinemo_testing_locale.h"

namespace common_ui_test {

class DecimalCommaLocale : public kinemo::testing::DecimalCommaLocale
{
  public:
    DecimalCommaLocale()
#ifdef COMMON_UI_TEST_LOCALES
        : kinemo::testing::DecimalCommaLocale(LC_ALL, COMMON_UI_TEST_LOCALES)
#else
        : kinemo::testing::DecimalCommaLocale(LC_ALL)
#endif
    {
    }
};

} // namespace common_ui_test
