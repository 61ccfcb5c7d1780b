#pragma once
// The language resource libraries a host hands the library by path. They hold resources only,
// so they are loaded as data and never run code; each path is loaded once and kept for the
// life of the process, however often a host names it again.

#include <windef.h>

namespace effect_frame {

// The module of a language library: a relative name is looked up in the program folder. Null
// for a null or empty path and for a file that is not a resource library.
HMODULE LanguageModule(const char* path);

} // namespace effect_frame
