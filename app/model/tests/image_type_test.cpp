// The image type table, row strides and raster descriptors.
#include <model/image_type.h>
#include <model/raster_desc.h>

#include <gtest/gtest.h>

namespace {

struct TypeRow
{
    int bits;
    // Makes a difference only at 8 bits, where it chooses between the grey and the palette type; 1
    // and 24 bits give the same type either way.
    bool grey;
    EImageType type;
    // The depth got back from the type. It is 0 for unsupported depths, so 16 bits do not survive
    // the round trip.
    int bitsBack;
};

// The table from bits and grey flag to the type and back.
TEST(ModelImageType, TypesFromBitsAndBack)
{
    const TypeRow rows[] = {
        {1, false, IMAGE_1BIT, 1},         {1, true, IMAGE_1BIT, 1},
        {4, false, IMAGE_4BIT, 4},         {8, true, IMAGE_8BIT_GREY, 8},
        {8, false, IMAGE_8BIT_PALETTE, 8}, {24, false, IMAGE_24BIT, 24},
        {24, true, IMAGE_24BIT, 24},       {16, false, IMAGE_UNSUPPORTED, 0},
        {32, false, IMAGE_UNSUPPORTED, 0}, {0, false, IMAGE_UNSUPPORTED, 0},
        {2, true, IMAGE_UNSUPPORTED, 0},   {-8, false, IMAGE_UNSUPPORTED, 0},
    };
    for (const TypeRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.bits << " bits, grey " << row.grey);
        EXPECT_EQ(ImageTypeFromBits(row.bits, row.grey), row.type);
        EXPECT_EQ(BitsFromImageType(row.type), row.bitsBack);
    }
    // The numeric values are pinned, so moving or inserting an enumerator fails here. Values just
    // outside the table, 6 and -1, give depth 0.
    EXPECT_EQ(static_cast<int>(IMAGE_UNSUPPORTED), 0);
    EXPECT_EQ(static_cast<int>(IMAGE_1BIT), 1);
    EXPECT_EQ(static_cast<int>(IMAGE_4BIT), 2);
    EXPECT_EQ(static_cast<int>(IMAGE_8BIT_GREY), 3);
    EXPECT_EQ(static_cast<int>(IMAGE_8BIT_PALETTE), 4);
    EXPECT_EQ(static_cast<int>(IMAGE_24BIT), 5);
    EXPECT_EQ(BitsFromImageType(static_cast<EImageType>(6)), 0);
    EXPECT_EQ(BitsFromImageType(static_cast<EImageType>(-1)), 0);
}

// A row is rounded up to whole groups of 32 bits: (width x bits + 31) / 32 x 4. For 33 pixels of 1
// bit that is 64 / 32 x 4 = 8, and for 3 pixels of 24 bits 103 / 32 = 3, times 4 = 12. Widths of 0
// or less and unsupported types give 0.
TEST(ModelImageType, RowStrides)
{
    struct Row
    {
        int32_t width;
        EImageType type;
        // The widest 24-bit row needs 6442450944 bytes, so the result has to be 64 bits wide.
        int64_t stride;
    };
    const Row rows[] = {
        {1, IMAGE_1BIT, 4},
        {32, IMAGE_1BIT, 4},
        {33, IMAGE_1BIT, 8},
        {3, IMAGE_24BIT, 12},
        {5, IMAGE_4BIT, 4},
        {9, IMAGE_4BIT, 8},
        {4, IMAGE_8BIT_GREY, 4},
        {5, IMAGE_8BIT_PALETTE, 8},
        {1, IMAGE_24BIT, 4},
        {0, IMAGE_24BIT, 0},
        {5, IMAGE_UNSUPPORTED, 0},
        {-4, IMAGE_24BIT, 0},
        {INT32_MAX, IMAGE_24BIT, (int64_t{INT32_MAX} * 24 + 31) / 32 * 4},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RowStride(row.width, row.type), row.stride) << row.width << " " << row.type;
}

TEST(ModelRasterDesc, InitDescribesTheBuffer)
{
    BYTE buffer[64];
    CRasterDesc desc;
    EXPECT_EQ(desc.m_pBuffer, nullptr);
    EXPECT_EQ(desc.m_nStride, 0);
    // A stride of 0 asks Init to work it out: 5 x 24 = 120 bits round up to 128, which is 16
    // bytes.
    ASSERT_EQ(desc.Init(IMAGE_24BIT, buffer, {5, 3}, 0, 77), VE_SUCCESS);
    EXPECT_EQ(desc.m_pBuffer, buffer);
    EXPECT_EQ(desc.m_eType, IMAGE_24BIT);
    EXPECT_EQ(desc.m_nBits, 24);
    EXPECT_EQ(desc.m_nWidth, 5);
    EXPECT_EQ(desc.m_nHeight, 3);
    EXPECT_EQ(desc.m_nStride, 16);
    EXPECT_EQ(desc.m_nValue, 77);
    // A given stride is kept as it is.
    ASSERT_EQ(desc.Init(IMAGE_8BIT_GREY, buffer, {5, 3}, 20, 0), VE_SUCCESS);
    EXPECT_EQ(desc.m_nStride, 20);
    EXPECT_EQ(desc.m_nBits, 8);
    // Clear resets the fields and must not free the buffer, which here is an array on the stack.
    desc.Clear();
    EXPECT_EQ(desc.m_pBuffer, nullptr);
    EXPECT_EQ(desc.m_eType, IMAGE_UNSUPPORTED);
    EXPECT_EQ(desc.m_nBits, 0);
    EXPECT_EQ(desc.m_nWidth, 0);
    EXPECT_EQ(desc.m_nValue, 0);
}

TEST(ModelRasterDesc, InitRefusesWhatCannotBeDescribed)
{
    BYTE buffer[4];
    CRasterDesc desc;
    // The refusal leaves the descriptor empty, without a pointer to the buffer, so it cannot be
    // used by mistake after a failed call.
    EXPECT_EQ(desc.Init(IMAGE_24BIT, buffer, {-1, 3}, 0, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(desc.m_pBuffer, nullptr);
    // A row of a 24-bit image this wide does not fit a 32-bit stride.
    EXPECT_EQ(desc.Init(IMAGE_24BIT, buffer, {INT32_MAX, 1}, 0, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(desc.m_nStride, 0);
}

} // namespace
