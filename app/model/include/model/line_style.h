#pragma once
// The line attributes of a vector object, as the stroke outline builder reads them: caps at the
// line's and the dashes' ends, the join, the miter limit, cap size overrides and the dash
// pattern in pixels (on, off, on ...).

#include <cstdint>
#include <vector>

// Cap types 0 (none) .. 13.
inline constexpr int32_t kCapNone = 0;
inline constexpr int32_t kCapRound = 1;
inline constexpr int32_t kCapTriangle = 3;
inline constexpr int32_t kLastCapType = 13;

enum ELineJoin : int32_t
{
    kJoinMiter = 0,
    kJoinRound = 1,
    kJoinBevel = 2,
};

// Which end a cap override applies to.
enum ECapEnd : int32_t
{
    kLineStart = 0,
    kLineEnd = 1,
    kDashStart = 2,
    kDashEnd = 3,
};

struct CapOverride
{
    uint8_t enabled = 0;
    double length = 1.0;
    double width = 1.0;

    bool operator==(const CapOverride&) const = default;
};

struct CLineStyle
{
    int32_t startCap = kCapNone;
    int32_t endCap = kCapNone;
    int32_t dashStartCap = kCapNone;
    int32_t dashEndCap = kCapNone;
    uint8_t capsOnDashEnds = 0;
    uint8_t reducedCaps = 0;
    int32_t joinType = kJoinMiter;
    double miterLimit = 10.0;
    CapOverride overrides[4];
    std::vector<int32_t> dashes;

    bool operator==(const CLineStyle&) const = default;
};
