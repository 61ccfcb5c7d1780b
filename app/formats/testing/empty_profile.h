#pragma once
// A profile that holds nothing, for the fuzz targets and benchmarks that need a catalogue; it
// lives with the profile interface, which the formats use as their own default too.

#include <formats/profile_settings.h>
