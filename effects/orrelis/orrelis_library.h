#pragma once
// What Orrelis takes from the effect frame: inside the library's namespace the frame's helpers go
// by their own names, and the frame's profile sections start with the library's name.

namespace effect_frame {
}

namespace orrelis {

using namespace effect_frame;

// The first part of the profile section of every effect of the library ("Orrelis\Morph").
inline constexpr char kLibraryName[] = "Orrelis";

} // namespace orrelis
