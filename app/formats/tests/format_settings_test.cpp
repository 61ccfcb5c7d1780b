// The per-type settings table, the names and storage forms in the profile, type 7 under type
// 37's names, and the number text of the file-information display.
#include "catalogue_test_support.h"

#include <formats/format_settings.h>
#include <formats/module_image_block.h>
#include <kinemo_testing_locale.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#ifndef FORMATS_TEST_LOCALES
// A build can define this macro to name the locales that the decimal-comma test hands to
// DecimalCommaLocale; without that the test passes a null list.
#define FORMATS_TEST_LOCALES nullptr
#endif

using formats_test::MemoryProfile;

namespace {

struct Field
{
    // Byte position in the block. Fields are packed without alignment: the 32-bit ones at 45, 49
    // and 53 start on odd offsets.
    uint16_t offset;
    int width; // 8, 16, 32, or 0 for a float
    double value;
};

// What FillSettingDefaults must produce for one pair of type and kind. Kind 0 goes with the
// profile's "Reading Options" section and kind 1 with "Writing Options".
struct Row
{
    int type;
    int kind;
    // Numbers of the settings whose mask entry must be 1; the rest must be 0. Their order is free,
    // because the test turns them into a set.
    std::vector<int> settings;
    std::vector<Field> defaults;
    // The type the call leaves in its in/out argument. It differs from the input just for type 7
    // with kind 0, which becomes 37.
    int typeAfter;
};

// Widens the field to double so that one comparison fits all widths. The 32-bit case reads signed:
// type 23's default at 53 is -1, and an unsigned read would give 4294967295 and fail to match.
double Read(const ModuleImageBlock& block, const Field& field)
{
    switch (field.width) {
    case 8:
        return block.U8(field.offset);
    case 16:
        return block.U16(field.offset);
    case 32:
        return block.I32(field.offset);
    default:
        return block.F32(field.offset);
    }
}

const std::vector<Row>& Rows()
{
    // Defaults need not pair up with settings. Type 17 lists three settings but five default
    // fields, so a row's two lists are checked independently.
    static const std::vector<Row> rows = {
        {1, 1, {4, 20}, {{12, 32, 1}, {8, 32, 11}}, 1},
        {6, 1, {4, 20}, {{12, 32, 1}, {8, 32, 11}}, 6},
        {7, 0, {15, 18, 19, 29}, {{43, 8, 1}, {44, 8, 1}, {49, 32, 100}, {45, 32, 100}}, 37},
        {37, 0, {15, 18, 19, 29}, {{43, 8, 1}, {44, 8, 1}, {49, 32, 100}, {45, 32, 100}}, 37},
        {7, 1, {30}, {{44, 8, 1}}, 7},
        {37, 1, {30}, {{44, 8, 1}}, 37},
        {8,
         0,
         {15, 20, 22, 23, 24, 25, 26, 27, 28},
         {{43, 8, 1},
          {58, 0, 0.0},
          {62, 0, 8.5},
          {66, 0, 0.0},
          {70, 0, 11.0},
          {74, 32, 72},
          {78, 32, 1},
          {82, 32, 1},
          {8, 32, 152}},
         8},
        {8, 1, {11, 14}, {{31, 8, 1}, {32, 8, 1}}, 8},
        {9, 1, {2, 4}, {{20, 16, 15}, {12, 32, 2}}, 9},
        {10, 1, {7, 20}, {{33, 8, 0}, {8, 32, 41}}, 10},
        {11, 1, {4}, {{12, 32, 2}}, 11},
        {19, 1, {4}, {{12, 32, 2}}, 19},
        {39, 1, {4}, {{12, 32, 2}}, 39},
        {17, 1, {2, 3, 20}, {{16, 32, 0}, {22, 8, 1}, {23, 32, 0}, {20, 16, 15}, {8, 32, 70}}, 17},
        {20, 1, {5}, {{37, 8, 0}}, 20},
        {22, 1, {20}, {{8, 32, 90}}, 22},
        {25, 1, {20}, {{8, 32, 90}}, 25},
        {29, 1, {20}, {{8, 32, 90}}, 29},
        {23, 0, {10, 15}, {{43, 8, 1}, {53, 32, -1}}, 23},
        {24, 1, {20}, {{8, 32, 82}}, 24},
        {28, 1, {7, 12}, {{33, 8, 0}, {57, 8, 1}}, 28},
        {31, 1, {4, 21}, {{12, 32, 8}, {625, 16, 5}}, 31},
        {33, 1, {20}, {{8, 32, 100}}, 33},
        {34, 1, {13}, {{27, 32, 2}}, 34},
        {35, 1, {0, 4}, {{42, 8, 24}, {12, 32, 2}}, 35},
        {36, 1, {4, 13}, {{27, 32, 1}, {12, 32, 9}}, 36},
        {38, 1, {20}, {{8, 32, 130}}, 38},
        {103,
         1,
         {1, 6, 8, 9, 13},
         {{35, 8, 1}, {38, 32, 0}, {36, 8, 1}, {34, 8, 0}, {27, 32, 4}},
         103},
        {103,
         0,
         {1, 6, 8, 9, 13, 18, 19},
         {{35, 8, 1},
          {38, 32, 0},
          {36, 8, 1},
          {34, 8, 0},
          {27, 32, 4},
          {49, 32, 100},
          {45, 32, 100}},
         103},
        // The other kind of a listed type, and unlisted types, have no settings.
        {1, 0, {}, {}, 1},
        {9, 0, {}, {}, 9},
        {2, 1, {}, {}, 2},
        {108, 1, {}, {}, 108},
    };
    return rows;
}

TEST(FormatSettings, EveryTypeAndKindFillsItsMaskAndDefaults)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE("type " + std::to_string(row.type) + " kind " + std::to_string(row.kind));
        // A local copy, since the call may rewrite the type and the rows are const.
        int type = row.type;
        FormatSettingMask mask;
        // Junk in the mask shows that the call writes the unused entries too: one it skipped would
        // keep its 0xEE bytes and match neither 0 nor 1.
        std::memset(mask, 0xEE, sizeof mask);
        ModuleImageBlock block;
        // The same idea for the block. A default of 0, such as type 10's byte at 33, has to be
        // written over the 0x5A and cannot pass by luck.
        std::memset(block.bytes, 0x5A, sizeof block.bytes);
        ASSERT_EQ(FillSettingDefaults(row.kind, &type, mask, &block), VE_SUCCESS);
        EXPECT_EQ(type, row.typeAfter);
        std::set<int> expected(row.settings.begin(), row.settings.end());
        for (int number = 0; number < kFormatSettingCount; ++number)
            EXPECT_EQ(mask[number], expected.count(number) ? 1 : 0) << "setting " << number;
        // Checks just the listed fields; what the call does to the other bytes of the block is not
        // tested here.
        for (const Field& field : row.defaults)
            EXPECT_EQ(Read(block, field), field.value) << "field " << field.offset;
        // A mask names at most one of the two settings on field 44.
        EXPECT_FALSE(mask[29] && mask[30]);
        // Without a block only the mask is filled.
        type = row.type;
        // Left uninitialised on purpose of the comparison below: the two masks can be relied on to
        // match only if the call fills the whole array.
        FormatSettingMask second;
        ASSERT_EQ(FillSettingDefaults(row.kind, &type, second, nullptr), VE_SUCCESS);
        EXPECT_EQ(std::memcmp(mask, second, sizeof mask), 0);
    }
}

// Compares raw bits, independently of F32. 8.5 is 1.0625 * 2^3, so the exponent is 127 + 3 = 130
// and the fraction 0x080000, giving 0x41080000; 11.0 is 1.375 * 2^3, giving 0x41300000.
TEST(FormatSettings, TheRealDefaultsAreThePageSizeFloats)
{
    int type = 8;
    FormatSettingMask mask;
    ModuleImageBlock block;
    ASSERT_EQ(FillSettingDefaults(0, &type, mask, &block), VE_SUCCESS);
    // 8.5 and 11.0 as 32-bit floats, little-endian.
    EXPECT_EQ(block.U32(62), 0x41080000u);
    EXPECT_EQ(block.U32(70), 0x41300000u);
    // Field 53 still reads 0 after the fill for type 8, so the all-ones bits checked below come
    // from type 23's default of -1 in the same block.
    EXPECT_EQ(block.U32(53), 0u);
    type = 23;
    ASSERT_EQ(FillSettingDefaults(0, &type, mask, &block), VE_SUCCESS);
    EXPECT_EQ(block.U32(53), 0xFFFFFFFFu);
}

TEST(FormatSettings, RefusalsAnswer101)
{
    int type = 1;
    FormatSettingMask mask;
    // The type and the mask are required; the last argument, the block, may be null, as the table
    // test relies on.
    EXPECT_EQ(FillSettingDefaults(1, nullptr, mask, nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(FillSettingDefaults(1, &type, nullptr, nullptr), VE_INVALID_PARAMETER);

    CFormatSettings settings;
    EXPECT_EQ(settings.Init(2, nullptr, 1), VE_INVALID_PARAMETER);
    ASSERT_EQ(settings.Init(1, nullptr, 1), VE_SUCCESS);
    // Starts with text so that the check below proves a refused call empties the name and does not
    // leave the old one.
    CString name = "stale";
    EXPECT_EQ(settings.FormatSettingName(31, name), VE_INVALID_PARAMETER);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(settings.FormatSettingName(-1, name), VE_INVALID_PARAMETER);
    // A type without a default extension cannot name, so cannot store, a setting.
    ASSERT_EQ(settings.Init(1, nullptr, 2), VE_SUCCESS);
    EXPECT_EQ(settings.FormatSettingName(4, name), VE_INVALID_PARAMETER);
    MemoryProfile profile;
    EXPECT_EQ(settings.SetIntSetting(&profile, 4, 1), VE_INVALID_PARAMETER);
    // The refusal must come before the profile is touched, so no write may be counted.
    EXPECT_EQ(profile.writes, 0);

    ModuleImageBlock block;
    EXPECT_EQ(LoadFormatOptions(&profile, 1, 1, nullptr, nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(SaveFormatOptions(&profile, 1, 1, nullptr, nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(settings.LoadFormatSettings(&profile, nullptr, &block, &block), VE_INVALID_PARAMETER);
    EXPECT_EQ(settings.SaveFormatSettings(nullptr, mask, &block), VE_INVALID_PARAMETER);
}

TEST(FormatSettings, DefaultExtensions)
{
    struct Case
    {
        int type;
        const char* extension;
    };
    const Case cases[] = {{1, "bmp"},   {9, "webp"}, {10, "gif"},  {17, "jpg"}, {28, "png"},
                          {36, "tiff"}, {37, "emf"}, {103, "clp"}, {2, ""},     {100, ""},
                          {0, ""},      {104, ""},   {-5, ""}};
    for (const Case& c : cases) {
        CString extension = "stale";
        VeloqErrorCode answer = DefaultExtensionForType(c.type, extension);
        // An empty expected extension doubles as the expected refusal, and the "stale" text must
        // then have been cleared.
        EXPECT_EQ(answer, *c.extension ? VE_SUCCESS : VE_INVALID_PARAMETER) << c.type;
        EXPECT_STREQ(extension, c.extension) << c.type;
    }
    CString fax22, fax25;
    DefaultExtensionForType(22, fax22);
    DefaultExtensionForType(25, fax25);
    EXPECT_EQ(fax22, fax25);
    // Sweeps the types for extensions longer than three letters. Types 9 ("webp") and 36 ("tiff")
    // are exempt because theirs have four.
    for (int type = 1; type <= 103; ++type) {
        CString extension;
        if (DefaultExtensionForType(type, extension) == VE_SUCCESS && type != 36 && type != 9) {
            EXPECT_LE(extension.GetLength(), 3) << type;
        }
    }
}

// Each storage form round-trips through the profile; an empty profile gives the defaults.
TEST(FormatSettings, OptionsRoundTripThroughTheProfile)
{
    const int types[] = {1, 8, 9, 17, 28, 31, 35, 36, 103};
    for (int type : types) {
        // Both kinds run even where one has no settings, such as type 9 with kind 0. The mask is
        // then empty, both loops below do nothing, and load and save must still succeed.
        for (int kind : {0, 1}) {
            SCOPED_TRACE("type " + std::to_string(type) + " kind " + std::to_string(kind));
            MemoryProfile profile;
            ModuleImageBlock loaded;
            ASSERT_EQ(LoadFormatOptions(&profile, kind, type, &loaded, nullptr), VE_SUCCESS);
            EXPECT_EQ(loaded.Size(), 641u);
            EXPECT_EQ(loaded.Type(), type);
            // A separate variable, because FillSettingDefaults takes the type by pointer and may
            // change it.
            int defaultsType = type;
            FormatSettingMask mask;
            ModuleImageBlock defaults;
            defaults.Reset(type);
            FillSettingDefaults(kind, &defaultsType, mask, &defaults);
            // An empty profile gives the defaults of the masked settings (only those: type
            // 17's +22 and +23 are defaults of no setting).
            for (int number = 0; number < kFormatSettingCount; ++number) {
                const FormatSettingField* field = FormatSettingFieldOf(number);
                if (mask[number]) {
                    // U32 reads four bytes, so for a narrower field the neighbours are masked off:
                    // width 8 keeps 0xFF, width 16 keeps 0xFFFF. Width 32 is handled apart because
                    // shifting a 32-bit value by 32 is undefined.
                    EXPECT_EQ(loaded.U32(field->offset) &
                                  (field->width == 32 ? ~0u : (1u << field->width) - 1),
                              defaults.U32(field->offset) &
                                  (field->width == 32 ? ~0u : (1u << field->width) - 1))
                        << "setting " << number;
                }
            }

            // Change every masked field, save, and load again.
            ModuleImageBlock changed = loaded;
            // The new values differ by setting number, so two settings stored under one name would
            // show. They must also survive loading: setting 2 becomes 42, inside its 1 to 99
            // clamp, while -70000 and below need a sign and more than 16 bits.
            for (int number = 0; number < kFormatSettingCount; ++number) {
                if (!mask[number])
                    continue;
                const FormatSettingField* field = FormatSettingFieldOf(number);
                // Storage is tested before width. A Bool also occupies one byte, and in the 8-bit
                // branch setting 7 would get 207, which loads back as 1 and breaks the round trip;
                // hence the flip between 0 and 1.
                if (field->storage == SettingStorage::Real)
                    changed.SetF32(field->offset, 3.25f + number);
                else if (field->storage == SettingStorage::Bool)
                    changed.SetU8(field->offset, changed.U8(field->offset) ? 0 : 1);
                else if (field->width == 8)
                    changed.SetU8(field->offset, static_cast<uint8_t>(200 + number));
                else if (field->width == 16)
                    changed.SetU16(field->offset, static_cast<uint16_t>(40 + number));
                else
                    changed.SetI32(field->offset, -70000 - number);
            }
            // Type 0 has no default extension and so cannot name a setting; the save has to take
            // the type from the block itself.
            ASSERT_EQ(SaveFormatOptions(&profile, kind, 0, &changed, nullptr), VE_SUCCESS);
            ModuleImageBlock again;
            ASSERT_EQ(LoadFormatOptions(&profile, kind, type, &again, nullptr), VE_SUCCESS);
            // Compares everything from offset 8, the lowest setting field, to the end at 641.
            // Bytes outside the mask must match too, since changed began as a copy of a loaded
            // block.
            EXPECT_EQ(std::memcmp(again.bytes + 8, changed.bytes + 8, 641 - 8), 0);
        }
    }
}

TEST(FormatSettings, BoolsReadAsNotZeroAndQualityIsClamped)
{
    MemoryProfile profile;
    CFormatSettings settings;
    ASSERT_EQ(settings.Init(1, nullptr, 9), VE_SUCCESS);
    CString quality;
    ASSERT_EQ(settings.FormatSettingName(2, quality), VE_SUCCESS);
    // Puts the text straight into the profile under the name the settings object forms, bypassing
    // the setters, so that the loading side alone has to bring 150 down to 99 and, below, 0 up to
    // 1.
    profile.values[MemoryProfile::Key("Writing Options", quality)] = "150";
    ModuleImageBlock block;
    ASSERT_EQ(LoadFormatOptions(&profile, 1, 9, &block, nullptr), VE_SUCCESS);
    EXPECT_EQ(block.U16(20), 99);
    profile.values[MemoryProfile::Key("Writing Options", quality)] = "0";
    ASSERT_EQ(LoadFormatOptions(&profile, 1, 9, &block, nullptr), VE_SUCCESS);
    EXPECT_EQ(block.U16(20), 1);

    ASSERT_EQ(settings.Init(1, nullptr, 28), VE_SUCCESS);
    CString interlace;
    ASSERT_EQ(settings.FormatSettingName(7, interlace), VE_SUCCESS);
    profile.values[MemoryProfile::Key("Writing Options", interlace)] = "7";
    ASSERT_EQ(LoadFormatOptions(&profile, 1, 28, &block, nullptr), VE_SUCCESS);
    EXPECT_EQ(block.U8(33), 1);

    // A section of the caller's own.
    ASSERT_EQ(LoadFormatOptions(&profile, 1, 28, &block, "Elsewhere"), VE_SUCCESS);
    EXPECT_EQ(block.U8(33), 0);

    // The profile's error passes through.
    profile.failWith = VE_FILE_READ;
    EXPECT_EQ(LoadFormatOptions(&profile, 1, 28, &block, nullptr), VE_FILE_READ);
    EXPECT_EQ(SaveFormatOptions(&profile, 1, 28, &block, nullptr), VE_FILE_READ);
}

TEST(FormatSettings, ReadingOptionsOfType7AreThoseOfType37)
{
    MemoryProfile profile;
    ModuleImageBlock block;
    block.Reset(37);
    FormatSettingMask mask;
    int type = 37;
    FillSettingDefaults(0, &type, mask, &block);
    // 55 differs from the default of 100, so reading it back as type 7 proves that the stored
    // value was found.
    block.SetI32(49, 55);
    ASSERT_EQ(SaveFormatOptions(&profile, 0, 37, &block, nullptr), VE_SUCCESS);
    ModuleImageBlock read;
    ASSERT_EQ(LoadFormatOptions(&profile, 0, 7, &read, nullptr), VE_SUCCESS);
    EXPECT_EQ(read.I32(49), 55);
    for (const auto& [key, value] : profile.values)
        EXPECT_NE(key.find("EMF"), std::string::npos) << key;

    // Writing options of type 7 keep their own names.
    MemoryProfile writing;
    ModuleImageBlock wmf;
    ASSERT_EQ(LoadFormatOptions(&writing, 1, 7, &wmf, nullptr), VE_SUCCESS);
    ASSERT_EQ(SaveFormatOptions(&writing, 1, 7, &wmf, nullptr), VE_SUCCESS);
    // Kind 1 of type 7 has the single setting 30. The block holds only defaults, so this also
    // shows that saving writes a value even when it equals the default.
    ASSERT_EQ(writing.values.size(), 1u);
    EXPECT_NE(writing.values.begin()->first.find("WMF"), std::string::npos);
}

// Reals are written and read in the C locale whatever the program's locale is.
TEST(FormatSettings, RealsIgnoreADecimalCommaLocale)
{
    MemoryProfile profile;
    // Must stay in scope for the rest of the test, as the writes and reads below are meant to run
    // under it.
    kinemo::testing::DecimalCommaLocale comma(LC_ALL, FORMATS_TEST_LOCALES);
    if (!comma.active())
        GTEST_SKIP() << "no decimal-comma locale";
    CFormatSettings settings;
    ASSERT_EQ(settings.Init(0, nullptr, 8), VE_SUCCESS);
    ASSERT_EQ(settings.SetRealSetting(&profile, 23, 8.5f), VE_SUCCESS);
    CString name;
    settings.FormatSettingName(23, name);
    EXPECT_EQ(profile.values[MemoryProfile::Key("Reading Options", name)], "8.5");
    float value = 0;
    // The fallback 1.0 differs from the stored 8.5, and a parser expecting a comma would stop at
    // the point and give 8, so either failure is visible.
    ASSERT_EQ(settings.GetRealSetting(&profile, 23, 1.0f, &value), VE_SUCCESS);
    EXPECT_EQ(value, 8.5f);
    // Setting 25 was not stored, so the caller's default comes back unchanged.
    ASSERT_EQ(settings.GetRealSetting(&profile, 25, 11.25f, &value), VE_SUCCESS);
    EXPECT_EQ(value, 11.25f);
}

TEST(FormatSettings, GroupDigits)
{
    struct Case
    {
        const char* digits;
        const char* separator;
        const char* grouping;
        const char* expected;
    };
    // Grouping "3;0" repeats groups of three and "4;0" groups of four, counted from the right. An
    // empty separator falls back to a comma, and an empty or "0" grouping to threes. The sign is
    // not counted as a digit, so -123 does not become "-,123".
    const Case cases[] = {
        {"123", ",", "3;0", "123"},           {"1234", ",", "3;0", "1,234"},
        {"1234567", ",", "3;0", "1,234,567"}, {"1234567", ".", "3;0", "1.234.567"},
        {"1234567", "", "", "1,234,567"},     {"1234567", ",", "0", "1,234,567"},
        {"1234567", " ", "4;0", "123 4567"},  {"-1234567", ",", "3;0", "-1,234,567"},
        {"-123", ",", "3;0", "-123"},         {"", ",", "3;0", ""},
    };
    for (const Case& c : cases) {
        CString text = c.digits;
        GroupDigitsWith(text, c.separator, c.grouping);
        EXPECT_STREQ(text, c.expected) << c.digits << " " << c.separator << " " << c.grouping;
    }
    // Through the locale: the C locale has no separator, so the defaults apply.
    const char* saved = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the text getenv returned; afterwards the saved pointer
    // is used just to tell whether the variable was set.
    std::string before = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    char text[32];
    EXPECT_STREQ(FormatDecimalSetting(1234567, text), "1,234,567");
    // The smallest int, whose negation does not fit an int. It is written as a subtraction because
    // 2147483648 is not an int literal.
    EXPECT_STREQ(FormatDecimalSetting(-2147483647 - 1, text), "-2,147,483,648");
    // An unset variable is removed again and not set to an empty string, so later tests see the
    // environment as it was.
    if (saved)
        setenv("LC_ALL", before.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace
