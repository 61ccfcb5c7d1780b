/*
 * Checks the running CRC-32 against its published check value and against zlib. Data goes in
 * through Update in any number of pieces, Final closes the value, and Reset is required before new
 * data counts again.
 */
#include "formats_test_support.h"

#include <formats/crc32.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

using formats_test::Bytes;
using formats_test::RandomBytes;

TEST(Crc32, GivesTheCheckValueOfTheNineDigits)
{
    Crc32 crc;
    crc.Update("123456789", 9);
    EXPECT_EQ(crc.Final(), 0xCBF43926u);
}

TEST(Crc32, EqualsZlibOnRandomDataInAnyPieces)
{
    // Includes the empty input and lengths that are not multiples of 37.
    for (size_t size : {0u, 1u, 7u, 256u, 4099u, 100000u}) {
        Bytes data = RandomBytes(size, static_cast<uint32_t>(size) + 1);
        const uint32_t expected = static_cast<uint32_t>(::crc32(0, data.data(), uInt(size)));
        Crc32 whole;
        whole.Update(data.data(), static_cast<uint32_t>(size));
        EXPECT_EQ(whole.Final(), expected) << size << " bytes at once";
        Crc32 pieces;
        // The last piece is cut to what remains: 256 bytes become six pieces of 37 and one of 34.
        for (size_t at = 0; at < size; at += 37)
            pieces.Update(data.data() + at, static_cast<uint32_t>(std::min<size_t>(37, size - at)));
        EXPECT_EQ(pieces.Final(), expected) << size << " bytes in pieces of 37";
    }
}

TEST(Crc32, FinalEndsTheValueUntilReset)
{
    Crc32 crc;
    crc.Update("1234", 4);
    const uint32_t value = crc.Final();
    EXPECT_FALSE(crc.IsActive());
    // Bytes after Final belong to no checksum; asking again gives the same value.
    crc.Update("56789", 5);
    // The value is that of "1234" alone, unaffected by the later digits.
    EXPECT_EQ(crc.Final(), value);
    crc.Reset();
    EXPECT_TRUE(crc.IsActive());
    crc.Update("123456789", 9);
    EXPECT_EQ(crc.Final(), 0xCBF43926u);
}

TEST(Crc32, OfNothingIsZero)
{
    Crc32 crc;
    EXPECT_EQ(crc.Final(), 0u);
}
