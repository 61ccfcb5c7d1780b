// The path object frees only the buffers it owns (the sanitizers' leak check sees the rest).
#include "shell/path_object.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PathObject, OwnedBuffersGoWithItTheCallersStay)
{
    // The array outlives the inner block, so the path's destructor has already run when the last
    // check reads mine[1].
    char mine[3][8] = {"a", "b", "c"};
    {
        CPathObject path;
        EXPECT_EQ(nullptr, path.Buffer(0));
        EXPECT_FALSE(path.AllocateBuffers(0));
        ASSERT_TRUE(path.AllocateBuffers(260));
        EXPECT_TRUE(path.OwnsBuffers());
        EXPECT_STREQ("", path.Buffer(2)) << "new buffers are empty";
        std::strcpy(path.Buffer(1), "/frames/");
        ASSERT_TRUE(path.AllocateBuffers(16)) << "the earlier ones are freed";
        EXPECT_EQ(16u, path.BufferSize());
        // The 16-byte set has to be freed by this call: from here on the path owns nothing, so its
        // destructor would leave them to leak.
        path.SetBuffers(mine[0], mine[1], mine[2], sizeof mine[0]);
        EXPECT_FALSE(path.OwnsBuffers());
        EXPECT_EQ(mine[1], path.Buffer(1));
        EXPECT_EQ(nullptr, path.Buffer(3));
    }
    EXPECT_STREQ("b", mine[1]) << "the caller's buffers are left alone";
}
