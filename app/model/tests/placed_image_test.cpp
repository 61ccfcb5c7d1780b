// The placed image: placement modes and positions, taking and handing out the image and mask,
// resizing both together and the 24-bit conversion.
#include "model_fixture.h"

#include <model/dib_operations.h>
#include <model/placed_image.h>

namespace {

using namespace model_test;

class ModelPlacedImage : public ModelTest
{
};

// Makes a DIB the caller owns until a CPlacedImage takes it over. The tests pass 8 bits for masks;
// the pixel values play no part in them.
MemoryHandle Image(int32_t width, int32_t height, uint16_t bits = 24)
{
    return MakeDib({.width = width, .height = height, .bits = bits});
}

// A case replays its placements on a fresh object and then asks once for the position, so it can
// show what a later mode does to a point set by an earlier one.
struct PositionCase
{
    const char* name;
    // Placement calls in order: mode and point.
    std::vector<std::pair<int, POINT>> placements;
    SIZE target;
    SIZE image;
    POINT expected;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one that comes with the fixture.
class ModelPlacement : public ModelPlacedImage, public testing::WithParamInterface<PositionCase>
{
};

TEST_P(ModelPlacement, GetPositionFollowsTheMode)
{
    const PositionCase& c = GetParam();
    CPlacedImage placed;
    MemoryHandle image = Image(c.image.cx, c.image.cy);
    // The object takes the block and clears the variable, so the test has nothing to free; the
    // destructor does it.
    ASSERT_EQ(placed.SetImageHandle(&image), VE_SUCCESS);
    for (const auto& [mode, point] : c.placements)
        placed.SetPlacement(mode, point);
    POINT at = placed.GetPosition(c.target);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
}

// Mode 4 centres with (target - image) / 2 in whole numbers: (100 - 31) / 2 gives 34 and (50 - 20)
// / 2 gives 15. For the smaller target (20 - 31) / 2 is -5, where rounding down would give -6.
// Mode 9 takes the point passed, mode 0 goes back to the origin, and mode 5 ignores its point and
// keeps the stored one. A mode of 10 or -1 leaves both mode and point as they were.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelPlacement,
    testing::Values(
        PositionCase{"NewIsAtTheOrigin", {}, {100, 50}, {31, 20}, {0, 0}},
        PositionCase{"CentredOnALargerTarget", {{4, {7, 7}}}, {100, 50}, {31, 20}, {34, 15}},
        PositionCase{"CentredOnASmallerTargetTruncatesTowardZero",
                     {{4, {7, 7}}},
                     {20, 10},
                     {31, 20},
                     {-5, -5}},
        PositionCase{"AtAPoint", {{9, {12, -3}}}, {100, 50}, {31, 20}, {12, -3}},
        PositionCase{
            "OriginForgetsThePoint", {{9, {12, 3}}, {0, {8, 8}}}, {100, 50}, {31, 20}, {0, 0}},
        PositionCase{
            "OtherModesKeepThePoint", {{9, {12, 3}}, {5, {8, 8}}}, {100, 50}, {31, 20}, {12, 3}},
        PositionCase{"ModesOutsideTheRangeAreIgnored",
                     {{9, {12, 3}}, {10, {0, 0}}, {-1, {0, 0}}},
                     {100, 50},
                     {31, 20},
                     {12, 3}},
        PositionCase{"AModeOf10DoesNotCentre", {{10, {0, 0}}}, {100, 50}, {31, 20}, {0, 0}}),
    [](const testing::TestParamInfo<PositionCase>& info) { return std::string(info.param.name); });

TEST_F(ModelPlacedImage, ThePointStaysUntilTheNextGetPosition)
{
    CPlacedImage placed;
    MemoryHandle image = Image(31, 20);
    placed.SetImageHandle(&image);
    placed.SetPlacement(9, {12, 3});
    // The point passed with mode 4 is dropped, so the 12, 3 of mode 9 is still stored.
    placed.SetPlacement(4, {99, 99});
    EXPECT_EQ(placed.GetPlacementMode(), 4);
    // Mode 4 changes no coordinate by itself: a mode that keeps the position still finds the
    // point; a position computed by mode 4 is then what such a mode keeps.
    placed.SetPlacement(5, {0, 0});
    POINT kept = placed.GetPosition({100, 50});
    EXPECT_EQ(kept.x, 12);
    EXPECT_EQ(kept.y, 3);
    placed.SetPlacement(4, {0, 0});
    // Here GetPosition computes (34, 15) and stores it, so this call changes the object and its
    // order among the placements matters.
    POINT centred = placed.GetPosition({100, 50});
    placed.SetPlacement(6, {0, 0});
    // The target differs from the one before on purpose: centring again would give (-5, 0), while
    // mode 6 must return the stored (34, 15).
    POINT after = placed.GetPosition({20, 20});
    EXPECT_EQ(after.x, centred.x);
    EXPECT_EQ(after.y, centred.y);
}

TEST_F(ModelPlacedImage, GetPositionSharesALockTheCallerHolds)
{
    CPlacedImage placed;
    MemoryHandle image = Image(4, 4);
    // SetImageHandle clears the variable passed to it, so the raw handle is copied first to ask
    // the trace about it later.
    MemoryHandle block = image;
    placed.SetImageHandle(&image);
    // The lock is taken before the trace starts, so the zero counts below concern SetPlacement and
    // GetPosition alone.
    void* locked = placed.GetImage().Lock();
    LibraryTrace trace;
    placed.SetPlacement(4, {0, 0});
    placed.GetPosition({10, 10});
    EXPECT_EQ(LibraryTrace::Locks(block), 0);
    EXPECT_EQ(LibraryTrace::Unlocks(block), 0);
    EXPECT_EQ(placed.GetImage().Lock(), locked);
    // Two Unlock calls pair with the two Lock calls made through GetImage: the one before the
    // trace and the one in the comparison above.
    placed.GetImage().Unlock();
    placed.GetImage().Unlock();
}

TEST_F(ModelPlacedImage, HandlesMoveInAndOut)
{
    CPlacedImage placed;
    EXPECT_FALSE(placed.HasMask());
    MemoryHandle none = nullptr;
    EXPECT_EQ(placed.SetImageHandle(&none), VE_INVALID_PARAMETER);
    EXPECT_EQ(placed.SetMaskHandle(&none), VE_INVALID_PARAMETER);

    MemoryHandle image = Image(3, 3);
    MemoryHandle mask = Image(3, 3, 8);
    // These copies only identify the blocks after the object has taken them; they carry no
    // ownership until the handles are detached.
    MemoryHandle imageBlock = image;
    MemoryHandle maskBlock = mask;
    ASSERT_EQ(placed.SetImageHandle(&image), VE_SUCCESS);
    ASSERT_EQ(placed.SetMaskHandle(&mask), VE_SUCCESS);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(mask, nullptr);
    EXPECT_TRUE(placed.HasMask());

    // The held handle again: kept, the caller's variable cleared.
    MemoryHandle again = imageBlock;
    // Freeing the old block before storing the new one would destroy the image here, as both are
    // the same block. The verify call shows that it is still alive.
    EXPECT_EQ(placed.SetImageHandle(&again), VE_SUCCESS);
    EXPECT_EQ(again, nullptr);
    EXPECT_TRUE(PLK_VerifyPLKHandle(imageBlock, test_dibs::kTestUnit, __LINE__));

    MemoryHandle out = nullptr;
    // The handle comes back both as the result and through the pointer, and the object lets go of
    // it. From here the test owns the blocks and has to free them.
    EXPECT_EQ(placed.DetachMask(&out), maskBlock);
    EXPECT_EQ(out, maskBlock);
    EXPECT_FALSE(placed.HasMask());
    EXPECT_EQ(placed.DetachImage(), imageBlock);
    FreeBlock(imageBlock);
    FreeBlock(maskBlock);
}

TEST_F(ModelPlacedImage, ResetAndDestructionFreeBothHandles)
{
    // Declared outside the scope so that the handle values can still be checked after the object
    // is gone.
    MemoryHandle imageBlock;
    MemoryHandle maskBlock;
    {
        CPlacedImage placed;
        MemoryHandle image = Image(3, 3);
        MemoryHandle mask = Image(3, 3, 8);
        imageBlock = image;
        maskBlock = mask;
        placed.SetImageHandle(&image);
        placed.SetMaskHandle(&mask);
        placed.SetPlacement(9, {4, 5});
        // Reset clears the placement as well as the handles: the mode goes from 9 to 0 and the
        // point from (4, 5) to the origin.
        placed.Reset();
        EXPECT_EQ(placed.GetPlacementMode(), 0);
        EXPECT_FALSE(placed.HasMask());
        EXPECT_FALSE(PLK_VerifyPLKHandle(imageBlock, test_dibs::kTestUnit, __LINE__));
        EXPECT_FALSE(PLK_VerifyPLKHandle(maskBlock, test_dibs::kTestUnit, __LINE__));
        POINT at = placed.GetPosition({10, 10});
        EXPECT_EQ(at.x, 0);
        EXPECT_EQ(at.y, 0);

        // The object can be filled again after Reset. This second image is left in it so that the
        // destructor has something to free.
        image = Image(2, 2);
        imageBlock = image;
        placed.SetImageHandle(&image);
    }
    EXPECT_FALSE(PLK_VerifyPLKHandle(imageBlock, test_dibs::kTestUnit, __LINE__));
}

TEST_F(ModelPlacedImage, ResizeScalesImageAndMaskAlike)
{
    CPlacedImage placed;
    MemoryHandle image = Image(200, 100);
    MemoryHandle mask = Image(200, 100, 8);
    placed.SetImageHandle(&image);
    placed.SetMaskHandle(&mask);
    // The arguments are a box to fit into, not the final size. The smaller ratio, 50 / 200,
    // applies to both sides, so 200 x 100 becomes 50 x 25, and the mask must follow so that it
    // still covers the image.
    ASSERT_EQ(placed.Resize(50, 50), VE_SUCCESS);
    SIZE imageSize = GetDibSizeFromHandle(placed.GetImage().GetHandle());
    SIZE maskSize = GetDibSizeFromHandle(placed.GetMask().GetHandle());
    EXPECT_EQ(imageSize.cx, 50);
    EXPECT_EQ(imageSize.cy, 25);
    EXPECT_EQ(maskSize.cx, 50);
    EXPECT_EQ(maskSize.cy, 25);
}

TEST_F(ModelPlacedImage, AFailedMaskResizeLeavesBothAsTheyWere)
{
    CPlacedImage placed;
    MemoryHandle image = Image(20, 10);
    MemoryHandle imageBlock = image;
    // A mask block that is no DIB cannot be scaled.
    MemoryHandle mask = PlainBlock(24);
    MemoryHandle maskBlock = mask;
    placed.SetImageHandle(&image);
    placed.SetMaskHandle(&mask);
    // The image could be scaled by itself, but it must not be replaced until the mask has been
    // scaled too; otherwise the object would hold an image and a mask of different sizes. The same
    // handles afterwards show that neither was swapped.
    EXPECT_EQ(placed.Resize(5, 5), VE_INVALID_PARAMETER);
    EXPECT_EQ(placed.GetImage().GetHandle(), imageBlock);
    EXPECT_EQ(placed.GetMask().GetHandle(), maskBlock);
    SIZE size = GetDibSizeFromHandle(imageBlock);
    EXPECT_EQ(size.cx, 20);
}

TEST_F(ModelPlacedImage, EnsureImage24ConvertsInPlace)
{
    CPlacedImage placed;
    // With no image held there is nothing to convert, and that is reported as an error.
    EXPECT_EQ(placed.EnsureImage24(), VE_INVALID_PARAMETER);
    MemoryHandle image = MakeDib(
        {.width = 3, .height = 2, .bits = 8, .colours = Colours(256), .pixel = [](auto x, auto y) {
             return uint32_t(x + 3 * y);
         }});
    placed.SetImageHandle(&image);
    ASSERT_EQ(placed.EnsureImage24(), VE_SUCCESS);
    EXPECT_EQ(GetDibBitCount(placed.GetImage().GetHandle()), 24);
    // Already 24 bits: the same block.
    MemoryHandle kept = placed.GetImage().GetHandle();
    // An image that already has 24 bits must not be copied, so handles taken from GetImage stay
    // valid across this second call.
    ASSERT_EQ(placed.EnsureImage24(), VE_SUCCESS);
    EXPECT_EQ(placed.GetImage().GetHandle(), kept);
}

} // namespace
