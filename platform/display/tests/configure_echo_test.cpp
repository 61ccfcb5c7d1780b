// Configure events that echo the display's own requests are told from moves made outside.

#include <gtest/gtest.h>

#include "display/configure_echo.h"

namespace {

using kinemo::display::ConfigureEchoes;
using kinemo::display::Geometry;

TEST(ConfigureEchoes, AnOlderRequestsEchoDoesNotCountAsAMoveFromOutside)
{
    ConfigureEchoes echoes;
    echoes.requested({10, 10, 44, 60});
    echoes.requested({10, 10, 98, 120});
    // The first echo arrives after the second request: ignored, the second still awaited.
    EXPECT_TRUE(echoes.is_echo({10, 10, 44, 60}, false));
    EXPECT_EQ(echoes.pending(), 1u);
    EXPECT_TRUE(echoes.is_echo({10, 10, 98, 120}, false));
    EXPECT_EQ(echoes.pending(), 0u);
    // Nothing pending: every event is from outside.
    EXPECT_FALSE(echoes.is_echo({10, 10, 98, 120}, false));
}

TEST(ConfigureEchoes, WhatNoRequestAskedComesFromOutsideAndEndsThePending)
{
    struct Case
    {
        Geometry seen;
        bool synthetic;
        bool echo;
    };
    // Requested: (5, 5, 30, 40) then (50, 60, 30, 40).
    const Case cases[] = {
        {{0, 0, 30, 40}, false, true},   // a real event's position is read late: size decides
        {{5, 5, 30, 40}, true, true},    // a synthetic one carries where it was put
        {{50, 60, 30, 40}, true, true},  // the newer request's echo ends both
        {{7, 7, 30, 40}, true, false},   // moved elsewhere by the window manager
        {{5, 5, 31, 40}, false, false},  // another size
        {{50, 60, 30, 41}, true, false}, // another size at a requested place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.seen.x << "," << c.seen.y << " " << c.seen.width << "x" << c.seen.height);
        ConfigureEchoes echoes;
        echoes.requested({5, 5, 30, 40});
        echoes.requested({50, 60, 30, 40});
        EXPECT_EQ(echoes.is_echo(c.seen, c.synthetic), c.echo);
        if (!c.echo) {
            EXPECT_EQ(echoes.pending(), 0u);
        }
    }
}

TEST(ConfigureEchoes, UnansweredRequestsAgeOut)
{
    ConfigureEchoes echoes;
    for (int i = 0; i < 20; ++i)
        echoes.requested({0, 0, 100 + i, 100});
    EXPECT_EQ(echoes.pending(), ConfigureEchoes::kMaxPending);
    EXPECT_FALSE(echoes.is_echo({0, 0, 100, 100}, false)); // the oldest was dropped
}

} // namespace
