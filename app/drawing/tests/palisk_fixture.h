#pragma once
// A test with the memory library started and every block it makes freed again.

#include <palisk_test.h>

namespace drawing_test {

using PaliskTest = test_dibs::PaliskTest;

} // namespace drawing_test
