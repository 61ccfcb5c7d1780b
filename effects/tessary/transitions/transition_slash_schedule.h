#pragma once
// How Slash Wipe's Prep turns two draws into a slash's first and last moving step: in order,
// at least two steps apart, inside 0 .. stepCount.

#include <cstdint>

namespace tessary {

void FixSlashSpan(int32_t* start, int32_t* end, int32_t stepCount);

} // namespace tessary
