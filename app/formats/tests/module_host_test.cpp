// The reading host through its own table: binding and its refusals, the image and size blocks,
// the position test, the frame count and the images a module hands over.
#include "formats_test_support.h"

#include <formats/module_host.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

// The helpers reach the host through a record and its table, so a test sees the same codes and
// truth values that a caller of CallModuleEntry or AskModuleEntry gets.
class ModuleHost : public formats_test::PaliskTest
{
  protected:
    static MemoryHandle NewHandle() { return PLK_GlobalAlloc(0x42, 16, __FILE__, __LINE__); }

    // Calls an entry as a module would, through the record the host's table is in.
    static VeloqErrorCode Call(CPluginHost& host, int entry, ModuleArg a = 0, ModuleArg b = 0)
    {
        // The stream stays null here. CheckModuleRecord refuses such a record, but CallModuleEntry
        // does not need one, as the successful calls below show.
        FormatModuleRecord record{};
        record.sizeTag = kFormatModuleRecordSize;
        record.table = host.Table();
        return CallModuleEntry(&record, entry, a, b);
    }
    // A refused call and a plain "no" both come back as false, so a false answer alone does not
    // prove that the operation ran.
    static bool Ask(CPluginHost& host, int entry, ModuleArg a = 0, ModuleArg b = 0)
    {
        FormatModuleRecord record{};
        record.sizeTag = kFormatModuleRecordSize;
        record.table = host.Table();
        return AskModuleEntry(&record, entry, a, b);
    }
    template <typename T> static ModuleArg Arg(T* p) { return reinterpret_cast<ModuleArg>(p); }

    // The 40 x 30 size is fixed because the size record and position tests depend on it. The
    // palette is passed as a bare pointer, so it must outlive the description.
    static ModuleImageDescription Description(int bits, const void* palette, int value)
    {
        ModuleImageDescription d;
        d.palette = palette;
        d.paletteValue = value;
        d.size.x = 40;
        d.size.y = 30;
        d.size.bitsPerPixel = static_cast<uint16_t>(bits);
        return d;
    }
};

TEST_F(ModuleHost, BindChecksTheDescriptionAndTagsTheParamBlock)
{
    const int palette = 1;
    // Each refused row breaks one rule: 8 bits lacks the palette pointer, 4 bits has the pointer
    // but a value of 0, 16 bits is refused even with a palette, and the last row has a width of 0.
    const struct
    {
        const char* name;
        int bits;
        const void* palette;
        int value;
        int width;
        VeloqErrorCode answer;
    } cases[] = {{"24 bits without palette", 24, nullptr, 0, 40, VE_SUCCESS},
                 {"8 bits with palette", 8, &palette, 256, 40, VE_SUCCESS},
                 {"8 bits without palette", 8, nullptr, 256, 40, VE_INVALID_PARAMETER},
                 {"4 bits, palette value 0", 4, &palette, 0, 40, VE_INVALID_PARAMETER},
                 {"16 bits", 16, &palette, 1, 40, VE_INVALID_PARAMETER},
                 {"no width", 24, nullptr, 0, 0, VE_INVALID_PARAMETER}};
    for (const auto& c : cases) {
        // A fresh host for each row keeps an earlier binding from affecting the next answer.
        CParamBlockHost host;
        ModuleImageBlock block;
        block.Reset(17);
        MemoryHandle output = NewHandle(); // Bind clears the variable; the test keeps the block
        // After a successful bind the variable is null, so this copy is the only way left to free
        // the block.
        MemoryHandle keep = output;
        ModuleImageDescription d = Description(c.bits, c.palette, c.value);
        d.size.x = c.width;
        EXPECT_EQ(host.DescribeWithOutput(&block, &output, &d, nullptr), c.answer) << c.name;
        if (c.answer == VE_SUCCESS) {
            EXPECT_EQ(output, nullptr) << c.name;
            EXPECT_TRUE(host.Flags() & CParamBlockHost::kOutputBound) << c.name;
        }
        PLK_GlobalFree(keep, __FILE__, __LINE__);
    }

    CParamBlockHost host;
    MemoryHandle output = nullptr;
    ModuleImageBlock block;
    block.Reset(17);
    // An output variable without a description is refused. The image variable in the frame count
    // test, passed one position earlier, needs none.
    EXPECT_EQ(host.Bind(&block, nullptr, nullptr, &output, nullptr, false, nullptr),
              VE_INVALID_PARAMETER);

    ModuleParamBlock params;
    // The filler makes the zero checks below meaningful: width and properties[100] can read 0 only
    // if Describe cleared them.
    std::memset(static_cast<void*>(&params), 0xEE, sizeof params);
    EXPECT_EQ(host.Describe(&block, &params), VE_SUCCESS);
    // The unary plus yields a plain value, so EXPECT_EQ does not bind a reference to the record's
    // field.
    EXPECT_EQ(+params.file.sizeTag, 61u);
    EXPECT_EQ(params.image.Size(), 641u);
    EXPECT_EQ(+params.aux.sizeTag, 32u);
    EXPECT_EQ(+params.data.sizeTag, 2964u);
    EXPECT_EQ(+params.file.width, 0);
    EXPECT_EQ(params.data.properties[100], 0);
    // With only the image and param blocks bound, entry 4 answers false. It turns true in the
    // frame count test, where Bind is given an image variable.
    EXPECT_TRUE(Ask(host, 2));
    EXPECT_FALSE(Ask(host, 1));
    EXPECT_FALSE(Ask(host, 4));

    ModuleImageBlock shortBlock;
    shortBlock.Reset(17);
    // The block's size sits at offset 0, and 640 is one byte short of the 641 that Describe
    // accepts.
    shortBlock.SetU32(0, 640);
    CParamBlockHost other;
    EXPECT_EQ(other.Describe(&shortBlock, &params), VE_INVALID_PARAMETER);
    EXPECT_EQ(other.Describe(&block, nullptr), VE_INVALID_PARAMETER);
}

TEST_F(ModuleHost, ImageBlockKeepsTheHostsTypeAndMirrors)
{
    CParamBlockHost host;
    ModuleImageBlock block;
    block.Reset(17);
    block.SetI32(53, 4321);
    ModuleParamBlock params;
    ASSERT_EQ(host.Describe(&block, &params), VE_SUCCESS);

    ModuleImageBlock incoming;
    // Type 99 and the 7 at offset 300 are markers: the first shows whether the host's type was
    // overwritten, the second whether the contents were copied.
    incoming.Reset(99);
    incoming.SetU8(300, 7);
    incoming.SetU32(0, 640);
    EXPECT_EQ(Call(host, 41, Arg(&incoming)), VE_INVALID_PARAMETER);
    // A refused block must leave the bound one untouched, so the marker has not arrived yet.
    EXPECT_EQ(block.U8(300), 0);
    incoming.SetU32(0, 641);
    EXPECT_EQ(Call(host, 41, Arg(&incoming)), VE_SUCCESS);
    EXPECT_EQ(block.U8(300), 7);
    EXPECT_EQ(block.Type(), 17);
    // The param block holds its own copy of the image block, so the host has to update both, and
    // both keep type 17.
    EXPECT_EQ(params.image.U8(300), 7);
    EXPECT_EQ(params.image.Type(), 17);

    ModuleImageBlock copy;
    // Resetting to type 0 makes sure that the 17 and the 7 read below were written by entry 21.
    copy.Reset(0);
    EXPECT_EQ(Call(host, 21, Arg(&copy)), VE_SUCCESS);
    EXPECT_EQ(copy.Type(), 17);
    EXPECT_EQ(copy.U8(300), 7);

    int32_t type = 0;
    // Entry 43 takes the new type as the argument itself, while entry 23 takes the address to
    // write it to. Unlike entry 41, entry 43 does change the type.
    EXPECT_EQ(Call(host, 43, 36), VE_SUCCESS);
    EXPECT_EQ(Call(host, 23, Arg(&type)), VE_SUCCESS);
    EXPECT_EQ(type, 36);
    EXPECT_EQ(Call(host, 23, 0), VE_INVALID_PARAMETER);

    // Without a bound image block there is nothing to read or write, so even valid arguments are
    // refused.
    CParamBlockHost unbound;
    EXPECT_EQ(Call(unbound, 43, 36), VE_INVALID_PARAMETER);
    EXPECT_EQ(Call(unbound, 21, Arg(&copy)), VE_INVALID_PARAMETER);
    EXPECT_EQ(Call(unbound, 23, Arg(&type)), VE_INVALID_PARAMETER);
}

TEST_F(ModuleHost, SizeRecordAndPositionTest)
{
    CParamBlockHost host;
    ModuleImageBlock block;
    block.Reset(17);
    MemoryHandle output = nullptr;
    ModuleImageDescription d = Description(24, nullptr, 0);
    ASSERT_EQ(host.DescribeWithOutput(&block, &output, &d, nullptr), VE_SUCCESS);

    // The caller must set the tag to 14 before the call; the host then fills in the rest. A tag of
    // 13 is refused.
    ModuleSizeRecord size{14, 0, 0, 0};
    EXPECT_EQ(Call(host, 33, Arg(&size)), VE_SUCCESS);
    EXPECT_EQ(+size.x, 40);
    EXPECT_EQ(+size.y, 30);
    EXPECT_EQ(+size.bitsPerPixel, 24);
    ModuleSizeRecord wrong{13, 0, 0, 0};
    EXPECT_EQ(Call(host, 33, Arg(&wrong)), VE_INVALID_PARAMETER);

    // Without a limit, reaching the image size on one axis is enough to be outside: 40,0 is
    // outside, 39,29 is not. With the 10 x 10 limit both axes must reach it: 12,5 and 5,12 stay
    // inside, 10,10 is outside.
    ModuleSizeRecord limit{14, 10, 10, 0};
    const struct
    {
        int x, y;
        bool withLimit;
        bool outside;
    } positions[] = {{0, 0, false, false}, {39, 29, false, false}, {40, 0, false, true},
                     {0, 30, false, true}, {12, 5, true, false},   {5, 12, true, false},
                     {10, 10, true, true}};
    for (const auto& p : positions) {
        ModuleSizeRecord at{14, p.x, p.y, 0};
        EXPECT_EQ(Ask(host, 63, Arg(&at), p.withLimit ? Arg(&limit) : 0), p.outside)
            << p.x << "," << p.y;
    }
    // A truth entry cannot return an error code, so a wrong tag reads as "not outside".
    ModuleSizeRecord bad{15, 0, 0, 0};
    EXPECT_FALSE(Ask(host, 63, Arg(&bad), 0));
    ModuleSizeRecord inside{14, 0, 0, 0};
    // Position 0,0 was inside in the first row, so the true answer here comes from the stop
    // request alone.
    host.RequestStop();
    EXPECT_TRUE(Ask(host, 63, Arg(&inside), 0));

    // With no description there is no size to compare with, and the answer is false.
    CParamBlockHost noDescription;
    EXPECT_FALSE(Ask(noDescription, 63, Arg(&inside), 0));
}

TEST_F(ModuleHost, FrameCountAndHandedOverImages)
{
    CParamBlockHost host;
    ModuleImageBlock block;
    block.Reset(17);
    ModuleParamBlock params;
    ASSERT_EQ(host.Describe(&block, &params), VE_SUCCESS);
    // The argument packs two values: 0x10003 is 0x10000, which sets multiFrame to 1, plus a frame
    // count of 3.
    EXPECT_EQ(Call(host, 36, 0x10003), VE_SUCCESS);
    EXPECT_EQ(+params.file.multiFrame, 1);
    EXPECT_EQ(+params.file.frameCount, 3);
    EXPECT_EQ(host.FrameCounter(), 3);

    // The internal slot takes the first image; a second is refused and stays the caller's.
    MemoryHandle first = NewHandle(), second = NewHandle(), mask = NewHandle();
    // Entry 39 hands over an image with its mask, entry 38 an image alone. Both compete for the
    // same slot, so the later call on 38 is refused.
    EXPECT_EQ(Call(host, 39, Arg(first), Arg(mask)), VE_SUCCESS);
    EXPECT_EQ(host.MaskHandle(), mask);
    EXPECT_EQ(Call(host, 38, Arg(second)), VE_INVALID_PARAMETER);
    EXPECT_EQ(Call(host, 38, 0), VE_INVALID_PARAMETER);
    PLK_GlobalFree(second, __FILE__, __LINE__);

    // A caller's variable receives the image and keeps it after the host is gone.
    MemoryHandle variable = nullptr;
    {
        // The inner scope destroys the host before the variable is checked and freed. If the
        // destructor released the image, the free below would be a second one.
        CParamBlockHost bound;
        ASSERT_EQ(bound.Bind(&block, nullptr, &variable, nullptr, nullptr, false, nullptr),
                  VE_SUCCESS);
        EXPECT_TRUE(Ask(bound, 4));
        MemoryHandle image = NewHandle();
        EXPECT_EQ(Call(bound, 38, Arg(image)), VE_SUCCESS);
        EXPECT_EQ(variable, image);
    }
    ASSERT_NE(variable, nullptr);
    PLK_GlobalFree(variable, __FILE__, __LINE__);
}

} // namespace

namespace {

// Pixels per metre: per centimetre (canvas unit 1) x 100, per inch otherwise, rounded; a file's
// huge or negative resolution cannot overflow the header's 32-bit fields.
TEST(ModuleHostResolution, PixelsPerMetreAreRoundedAndClamped)
{
    struct Case
    {
        double resolution;
        int unit;
        int32_t ppm;
    };
    // Per inch means dividing by 0.0254: 72 / 0.0254 = 2834.6, rounded to 2835. Per centimetre,
    // 118.11 x 100 = 11811. Negative input gives 0, and 1e12 x 100 is far above INT32_MAX, so it
    // is clamped. The clamp has to come before the conversion to int32_t, because converting an
    // out-of-range double is undefined.
    const Case cases[] = {
        {72.0, 0, 2835}, {300.0, 0, 11811},    {118.11, 1, 11811},    {0.0, 0, 0},
        {-5.0, 1, 0},    {1e12, 1, INT32_MAX}, {1e300, 0, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelsPerMetre(c.resolution, c.unit), c.ppm) << c.resolution << " " << c.unit;
}

} // namespace
