// The text choosers' composition with real faces (DejaVu through the layer's FreeType text):
// line layout by alignment, ink cropping, the two rendering options and the bounds.

#include "effecthost_fixture.h"

#include <effecthost/text_composition.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace effecthost_test;

LOGFONTA Face(const char* name, LONG height)
{
    LOGFONTA font{};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    std::strcpy(font.lfFaceName, name);
    return font;
}

// The image's rows, top first.
struct Coverage
{
    int width = 0;
    int height = 0;
    int bits = 0;
    std::vector<BYTE> pixels;
    BYTE at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Coverage Read(MemoryHandle image)
{
    Coverage c;
    auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    if (bytes == nullptr)
        return c;
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    c.width = header.biWidth;
    c.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    c.bits = header.biBitCount;
    const size_t stride = (size_t(c.width) + 3) & ~size_t(3);
    const BYTE* rows = bytes + header.biSize + (header.biClrUsed ? header.biClrUsed : 256) * 4;
    for (int y = 0; y < c.height; ++y) {
        const BYTE* row = rows + stride * size_t(header.biHeight > 0 ? c.height - 1 - y : y);
        c.pixels.insert(c.pixels.end(), row, row + c.width);
    }
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    return c;
}

// The first and last inked column of the rows [top, bottom).
std::pair<int, int> InkColumns(const Coverage& c, int top, int bottom)
{
    int left = c.width, right = -1;
    for (int y = std::max(top, 0); y < std::min(bottom, c.height); ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.at(x, y) != 0)
                left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

class TextCompositionTest : public EffectHostTest
{
  protected:
    void TearDown() override
    {
        if (composition.image != nullptr)
            PLK_GlobalFree(composition.image, __FILE__, __LINE__);
        EffectHostTest::TearDown();
    }
    TextComposition composition;
};

TEST_F(TextCompositionTest, OneLineIsCroppedToItsInk)
{
    ASSERT_EQ(ComposeTextImage(Face("DejaVu Sans", -24), "Kinemo", 0, 0, &composition), VE_SUCCESS);
    ASSERT_EQ(composition.lines.size(), 1u);
    EXPECT_EQ(composition.lines[0].x, 0);
    Coverage c = Read(composition.image);
    EXPECT_EQ(c.bits, 8);
    EXPECT_EQ(c.width, composition.width);
    EXPECT_EQ(c.height, composition.height);
    EXPECT_LE(c.width, composition.measuredWidth);
    EXPECT_LT(c.height, composition.measuredHeight) << "the line's leading is cut away";
    // Cropped: ink on every edge.
    EXPECT_EQ(InkColumns(c, 0, c.height), std::make_pair(0, c.width - 1));
    auto rowInk = [&](int y) { return InkColumns(c, y, y + 1).second >= 0; };
    EXPECT_TRUE(rowInk(0));
    EXPECT_TRUE(rowInk(c.height - 1));
}

// Two lines of different widths: the shorter one's offset inside the widest by alignment, in the
// measuring font's pixels, and its ink where the offset puts it.
TEST_F(TextCompositionTest, AlignmentPlacesTheShorterLine)
{
    const char* text = "Wide first line\r\nab";
    for (int alignment : {0, 1, 2}) {
        SCOPED_TRACE(alignment);
        if (composition.image != nullptr)
            PLK_GlobalFree(composition.image, __FILE__, __LINE__);
        ASSERT_EQ(ComposeTextImage(Face("DejaVu Sans", -20), text, alignment, 0, &composition),
                  VE_SUCCESS);
        ASSERT_EQ(composition.lines.size(), 2u);
        const TextLineLayout& wide = composition.lines[0];
        const TextLineLayout& narrow = composition.lines[1];
        ASSERT_GT(wide.width, narrow.width);
        EXPECT_EQ(wide.x, 0);
        EXPECT_EQ(composition.measuredWidth, wide.width);
        const int expected = alignment == 0   ? 0
                             : alignment == 1 ? (wide.width - narrow.width) / 2
                                              : wide.width - narrow.width;
        EXPECT_EQ(narrow.x, expected);
        EXPECT_EQ(narrow.y, wide.height);
        EXPECT_EQ(composition.measuredHeight, wide.height + narrow.height);

        Coverage c = Read(composition.image);
        // Rows of each line inside the cropped image.
        const int split = narrow.y - composition.ink.top;
        auto first = InkColumns(c, 0, split);
        auto second = InkColumns(c, split, c.height);
        ASSERT_GE(second.second, 0);
        const int left = second.first + composition.ink.left;
        const int right = second.second + composition.ink.left;
        // A glyph's side bearing leaves a few pixels between the advance and the ink.
        EXPECT_NEAR(left, narrow.x, 4);
        EXPECT_NEAR(right, narrow.x + narrow.width, 4);
        if (alignment == 2) {
            EXPECT_NEAR(second.second, first.second, 4);
        }
    }
}

TEST_F(TextCompositionTest, SpacesOnlyDrawNoInk)
{
    for (int option : {0, 1}) {
        EXPECT_EQ(ComposeTextImage(Face("DejaVu Sans", -20), "   ", 0, option, &composition),
                  VE_OUT_OF_MEMORY);
        EXPECT_TRUE(composition.noInk);
        EXPECT_EQ(composition.image, nullptr);
    }
    EXPECT_EQ(ComposeTextImage(Face("DejaVu Sans", -20), "", 0, 1, &composition), VE_OUT_OF_MEMORY);
    EXPECT_TRUE(composition.noInk);
}

// Option 1 draws at four times the size and takes the mean of each block: the same ink box
// (within a few pixels: the face hints its outlines at each size) with grey edges, where option 0
// draws the face's own way.
TEST_F(TextCompositionTest, BothOptionsGiveGreyImagesCroppedToInk)
{
    TextComposition plain;
    ASSERT_EQ(ComposeTextImage(Face("DejaVu Serif", -28), "Og", 0, 0, &plain), VE_SUCCESS);
    ASSERT_EQ(ComposeTextImage(Face("DejaVu Serif", -28), "Og", 0, 1, &composition), VE_SUCCESS);
    Coverage a = Read(plain.image);
    Coverage b = Read(composition.image);
    PLK_GlobalFree(plain.image, __FILE__, __LINE__);
    EXPECT_EQ(a.bits, 8);
    EXPECT_EQ(b.bits, 8);
    EXPECT_NEAR(a.width, b.width, 4);
    EXPECT_NEAR(a.height, b.height, 4);
    EXPECT_EQ(composition.measuredWidth % 4, 0);
    for (const Coverage* c : {&a, &b}) {
        EXPECT_EQ(InkColumns(*c, 0, c->height), std::make_pair(0, c->width - 1));
        EXPECT_GE(InkColumns(*c, 0, 1).second, 0);
        EXPECT_GE(InkColumns(*c, c->height - 1, c->height).second, 0);
    }
    auto greys = [](const Coverage& c) {
        return std::count_if(c.pixels.begin(), c.pixels.end(),
                             [](BYTE v) { return v > 0 && v < 255; });
    };
    auto full = [](const Coverage& c) {
        return std::count(c.pixels.begin(), c.pixels.end(), BYTE(255));
    };
    EXPECT_GT(greys(b), 20) << "anti-aliased edges";
    EXPECT_GT(full(b), 20) << "solid strokes";
}

TEST_F(TextCompositionTest, TextsBeyondTheImageBoundAreRefused)
{
    std::string wide(256, 'W');
    EXPECT_EQ(ComposeTextImage(Face("DejaVu Sans", -667), wide.c_str(), 0, 1, &composition),
              VE_OUT_OF_MEMORY);
    EXPECT_FALSE(composition.noInk);
    EXPECT_EQ(composition.image, nullptr);
}

TEST(TextLayout, LinesSplitAtCarriageReturnLineFeedOnly)
{
    EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "b\nc\rd", ""}));
    EXPECT_EQ(SplitTextLines(""), (std::vector<std::string>{""}));
}

TEST(TextLayout, StoredFontsAreBounded)
{
    LOGFONTA font{};
    font.lfHeight = -100000;
    font.lfWidth = 5000;
    font.lfWeight = 7000;
    std::memset(font.lfFaceName, 'F', sizeof(font.lfFaceName)); // no terminator at all
    LOGFONTA bounded = BoundStoredFont(font);
    EXPECT_EQ(bounded.lfHeight, -667);
    EXPECT_EQ(bounded.lfWidth, 667);
    EXPECT_EQ(bounded.lfWeight, 1000);
    EXPECT_EQ(std::strlen(bounded.lfFaceName), 31u);
}

} // namespace
