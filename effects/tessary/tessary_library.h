#pragma once
// What Tessary takes from the effect frame: inside the library's namespace the frame's helpers go
// by their own names, and the frame's profile sections start with the library's name.

namespace effect_frame {
}

namespace tessary {

using namespace effect_frame;

// The first part of the profile section of every effect of the library ("Tessary\Blinds").
inline constexpr char kLibraryName[] = "Tessary";

} // namespace tessary
