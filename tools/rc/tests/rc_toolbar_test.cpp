// TOOLBAR resources: the image size and one word per button, 0 for a separator.
#include "rc_test_support.h"

namespace rc {
namespace {

using testing::Compile;
using testing::CompileError;
using testing::Get;

TEST(RcToolBar, ButtonsAndSeparatorsFollowTheImageSize)
{
    CompileResult result = Compile(R"(
#define ID_UNDO 57643
128 TOOLBAR 16, 15
BEGIN
    BUTTON 20081
    SEPARATOR
    BUTTON ID_UNDO
END
)");
    const std::vector<uint8_t>& data = Get(result, type::kToolBar, 128).data;
    const std::vector<uint8_t> expected = {
        1,    0,    // version
        16,   0,    // image width
        15,   0,    // image height
        3,    0,    // items
        0x71, 0x4E, // 20081
        0,    0,    // separator
        0x2B, 0xE1, // 0xE12B
    };
    EXPECT_EQ(data, expected);
}

TEST(RcToolBar, FaultsAreNamed)
{
    EXPECT_NE(CompileError("1 TOOLBAR 0, 15 BEGIN END").find("need a size"), std::string::npos);
    EXPECT_NE(CompileError("1 TOOLBAR 16, 15 BEGIN BUTTON 0 END").find("separator"),
              std::string::npos);
    EXPECT_NE(CompileError("1 TOOLBAR 16, 15 BEGIN MENUITEM 3 END").find("BUTTON or SEPARATOR"),
              std::string::npos);
}

} // namespace
} // namespace rc
