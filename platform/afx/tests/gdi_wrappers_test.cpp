// Pens, brushes, fonts, bitmaps and regions: what each creates, the temporary objects of handles
// without one, and drawing with them through a memory DC.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool IsLive(HGDIOBJ handle)
{
    return ::GetObjectType(handle) != 0;
}

// A memory DC over a 32-bit bitmap of its own, white to start with.
class MemoryCanvas
{
  public:
    MemoryCanvas(int width, int height)
    {
        // A null DC asks for one compatible with the screen. A new memory DC holds only a 1 by 1
        // monochrome bitmap, so the canvas has to select its own before anything can be drawn or
        // read in colour.
        m_dc.CreateCompatibleDC(nullptr);
        m_bitmap.CreateBitmap(width, height, 1, 32, nullptr);
        m_previous = m_dc.SelectObject(&m_bitmap);
        m_dc.FillSolidRect(0, 0, width, height, RGB(255, 255, 255));
    }
    // Members are destroyed in reverse order, so the bitmap goes before the DC. GDI does not
    // delete a bitmap that is still selected, so the earlier one is put back first.
    ~MemoryCanvas()
    {
        if (m_previous)
            m_dc.SelectObject(m_previous);
    }
    CDC& dc() { return m_dc; }
    CBitmap& bitmap() { return m_bitmap; }
    // The point must lie inside the bitmap; elsewhere GetPixel answers CLR_INVALID, which matches
    // none of the colours tested.
    COLORREF at(int x, int y) const { return m_dc.GetPixel(x, y); }

  private:
    CDC m_dc;
    CBitmap m_bitmap;
    // The bitmap the DC held before, or null if the selection failed. The canvas does not own it
    // and only hands it back.
    CBitmap* m_previous = nullptr;
};

TEST(AfxGdiWrappers, EachClassCreatesItsKindAndReadsItBack)
{
    CPen pen(PS_DASH, 1, RGB(1, 2, 3));
    LOGPEN logPen{};
    // The answer is the number of bytes written. A short or failed read stops the test before the
    // fields are compared.
    ASSERT_EQ(pen.GetLogPen(&logPen), (int)sizeof logPen);
    EXPECT_EQ(logPen.lopnStyle, (UINT)PS_DASH);
    EXPECT_EQ(logPen.lopnColor, RGB(1, 2, 3));
    EXPECT_EQ(pen.GetObjectType(), (UINT)OBJ_PEN);

    CBrush hatched(HS_CROSS, RGB(4, 5, 6));
    LOGBRUSH logBrush{};
    ASSERT_EQ(hatched.GetLogBrush(&logBrush), (int)sizeof logBrush);
    EXPECT_EQ(logBrush.lbStyle, (UINT)BS_HATCHED);
    EXPECT_EQ(logBrush.lbHatch, (ULONG_PTR)HS_CROSS);
    EXPECT_EQ(logBrush.lbColor, RGB(4, 5, 6));

    // Style and colour cannot tell a brush of our own from the system's shared one, so the handles
    // are compared as well.
    CBrush system;
    ASSERT_TRUE(system.CreateSysColorBrush(COLOR_BTNFACE));
    ASSERT_EQ(system.GetLogBrush(&logBrush), (int)sizeof logBrush);
    EXPECT_EQ(logBrush.lbStyle, (UINT)BS_SOLID);
    EXPECT_EQ(logBrush.lbColor, ::GetSysColor(COLOR_BTNFACE));
    EXPECT_NE(static_cast<HBRUSH>(system), ::GetSysColorBrush(COLOR_BTNFACE))
        << "the brush must be the object's own, since it deletes it";

    CBitmap bitmap;
    // Width and height differ so that swapping them would show.
    ASSERT_TRUE(bitmap.CreateBitmap(7, 5, 1, 1, nullptr));
    BITMAP info{};
    ASSERT_EQ(bitmap.GetBitmap(&info), (int)sizeof info);
    EXPECT_EQ(info.bmWidth, 7);
    EXPECT_EQ(info.bmHeight, 5);
    EXPECT_EQ(info.bmBitsPixel, 1);
    CBrush pattern(&bitmap);
    ASSERT_EQ(pattern.GetLogBrush(&logBrush), (int)sizeof logBrush);
    EXPECT_EQ(logBrush.lbStyle, (UINT)BS_PATTERN);

    CRgn region;
    ASSERT_TRUE(region.CreateRectRgn(1, 2, 30, 40));
    RECT box{};
    // GetRgnBox answers the kind of region, not merely success: one rectangle gives SIMPLEREGION.
    EXPECT_EQ(region.GetRgnBox(&box), SIMPLEREGION);
    EXPECT_TRUE(::EqualRect(&box, CRect(1, 2, 30, 40)));

    // A second creation never drops the held object.
    HGDIOBJ held = pen.GetSafeHandle();
    EXPECT_FALSE(pen.CreatePen(PS_SOLID, 1, 0));
    EXPECT_EQ(pen.GetSafeHandle(), held);
    EXPECT_FALSE(region.CreateEllipticRgn(0, 0, 5, 5));
}

TEST(AfxGdiWrappers, APointFontIsMeasuredInTenthsOfAPointOnTheDC)
{
    MemoryCanvas canvas(4, 4);
    int dpi = canvas.dc().GetDeviceCaps(LOGPIXELSY);
    // With a dpi of 0 the expected height below would be 0 as well, and the comparison would prove
    // nothing.
    ASSERT_GT(dpi, 0);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(120, "Helvetica", &canvas.dc()));
    LOGFONT logFont{};
    ASSERT_EQ(font.GetLogFont(&logFont), (int)sizeof logFont);
    // 120 tenths are 12 points, and 720 is 72 points to the inch times ten. At 96 dpi this gives
    // 120 * 96 / 720 = 16, so lfHeight is -16. The minus sign asks for the height of the
    // characters and not of their cell.
    EXPECT_EQ(logFont.lfHeight, -::MulDiv(120, dpi, 720));
    EXPECT_STREQ(logFont.lfFaceName, "Helvetica");

    // A face name too long for the field is cut, never run past it.
    CFont longName;
    // 100 characters are well past LF_FACESIZE, which is 32 and includes the closing zero, so 31
    // remain.
    std::string name(100, 'x');
    ASSERT_TRUE(longName.CreatePointFont(80, name.c_str()));
    ASSERT_EQ(longName.GetLogFont(&logFont), (int)sizeof logFont);
    EXPECT_EQ(std::strlen(logFont.lfFaceName), (size_t)LF_FACESIZE - 1);
}

TEST(AfxGdiWrappers, HandlesWithoutObjectsGetTemporariesOfTheirClass)
{
    // The pen and the region come straight from GDI, so no object holds them and the test must
    // delete them at the end. The stock handles in the table need no deletion.
    HPEN pen = ::CreatePen(PS_SOLID, 1, 0);
    HRGN region = ::CreateRectRgn(0, 0, 4, 4);
    struct Case
    {
        HGDIOBJ handle;
        CRuntimeClass* expected;
    } cases[] = {
        {pen, RUNTIME_CLASS(CPen)},
        {::GetStockObject(WHITE_BRUSH), RUNTIME_CLASS(CBrush)},
        {::GetStockObject(SYSTEM_FONT), RUNTIME_CLASS(CFont)},
        {region, RUNTIME_CLASS(CRgn)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(IsLive(c.handle));
        CGdiObject* object = CGdiObject::FromHandle(c.handle);
        ASSERT_NE(object, nullptr);
        EXPECT_TRUE(object->IsKindOf(c.expected)) << c.expected->m_lpszClassName;
        // The second lookup must find the temporary made by the first, so pointers to it can be
        // compared.
        EXPECT_EQ(object, CGdiObject::FromHandle(c.handle)) << "one object per handle";
    }
    EXPECT_EQ(CGdiObject::FromHandle(nullptr), nullptr);
    // This destroys the temporaries, so pointers obtained in the loop must not be used afterwards.
    // The handles have to survive because a temporary does not own its handle.
    CGdiObject::DeleteTempMap();
    EXPECT_TRUE(IsLive(pen)) << "a temporary object deleted its handle";
    EXPECT_TRUE(IsLive(region));
    ::DeleteObject(pen);
    ::DeleteObject(region);
}

TEST(AfxGdiWrappers, AStockObjectOutlivesItsHolder)
{
    HGDIOBJ stock = ::GetStockObject(BLACK_PEN);
    {
        CPen held;
        ASSERT_TRUE(held.CreateStockObject(BLACK_PEN));
        // The object holds the shared stock pen itself and not a copy, so its destructor runs with
        // a handle that the whole process uses.
        EXPECT_EQ(held.GetSafeHandle(), stock);
    }
    EXPECT_TRUE(IsLive(stock));
    EXPECT_EQ(::GetStockObject(BLACK_PEN), stock);
}

TEST(AfxGdiWrappers, SelectingAnswersTheReplacedObjectAndDrawsWithTheNewOne)
{
    MemoryCanvas canvas(20, 20);
    CDC& dc = canvas.dc();
    EXPECT_EQ(dc.GetCurrentBitmap()->GetSafeHandle(), canvas.bitmap().GetSafeHandle());

    // The brush and the pen are declared after the canvas and so are destroyed before its DC. They
    // must be out of the DC by the end of the test.
    CBrush red(RGB(255, 0, 0));
    CPen blue(PS_SOLID, 1, RGB(0, 0, 255));
    CBrush* oldBrush = dc.SelectObject(&red);
    CPen* oldPen = dc.SelectObject(&blue);
    ASSERT_NE(oldBrush, nullptr);
    ASSERT_NE(oldPen, nullptr);
    EXPECT_EQ(dc.GetCurrentBrush()->GetSafeHandle(), red.GetSafeHandle());
    // The right and bottom edges are exclusive, so the shape covers 2 to 9 both ways. (2, 2) is on
    // the outline, (5, 5) is inside and (12, 12) is beyond it.
    dc.Rectangle(2, 2, 10, 10);
    EXPECT_EQ(canvas.at(2, 2), RGB(0, 0, 255)) << "outline";
    EXPECT_EQ(canvas.at(5, 5), RGB(255, 0, 0)) << "fill";
    EXPECT_EQ(canvas.at(12, 12), RGB(255, 255, 255));

    // Putting the old objects back frees ours for deletion.
    EXPECT_EQ(dc.SelectObject(oldBrush), &red);
    // The answer is the address of our own pen object, not a temporary made for the same handle.
    EXPECT_EQ(dc.SelectObject(oldPen), &blue);
    EXPECT_NE(dc.GetCurrentPen()->GetSafeHandle(), blue.GetSafeHandle());
    // A bare nullptr would not say which overload is meant; the cast picks the one for pens.
    EXPECT_EQ(dc.SelectObject(static_cast<CPen*>(nullptr)), nullptr);
}

TEST(AfxGdiWrappers, RegionsCombineClipAndFill)
{
    CRgn left, right, both;
    ASSERT_TRUE(left.CreateRectRgn(0, 0, 10, 10));
    ASSERT_TRUE(right.CreateRectRgn(5, 5, 20, 20));
    // CombineRgn writes into an existing region, so the destination needs a handle first, and an
    // empty rectangle will do.
    ASSERT_TRUE(both.CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(both.CombineRgn(&left, &right, RGN_OR), COMPLEXREGION);
    RECT box{};
    both.GetRgnBox(&box);
    EXPECT_TRUE(::EqualRect(&box, CRect(0, 0, 20, 20)));
    EXPECT_TRUE(both.PtInRegion(15, 15));
    // (15, 2) is inside the bounding box but in neither rectangle: the left one ends before x = 10
    // and the right one starts at y = 5.
    EXPECT_FALSE(both.PtInRegion(15, 2));
    EXPECT_EQ(both.CombineRgn(&left, nullptr, RGN_AND), ERROR) << "a missing operand";
    CRgn copy;
    ASSERT_TRUE(copy.CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(copy.CopyRgn(&left), SIMPLEREGION);
    EXPECT_TRUE(copy.EqualRgn(&left));
    // Only the copy moves. The original still covers (2, 2), which the black fill below relies on.
    copy.OffsetRgn(CPoint(3, 4));
    copy.GetRgnBox(&box);
    EXPECT_TRUE(::EqualRect(&box, CRect(3, 4, 13, 14)));

    MemoryCanvas canvas(24, 24);
    CBrush green(RGB(0, 255, 0));
    EXPECT_NE(canvas.dc().SelectClipRgn(&right), ERROR);
    canvas.dc().FillRect(CRect(0, 0, 24, 24), &green);
    // A null region removes the clipping. Otherwise the black fill could not reach (2, 2), which
    // lies outside the right region.
    canvas.dc().SelectClipRgn(nullptr);
    EXPECT_EQ(canvas.at(2, 2), RGB(255, 255, 255)) << "outside the clipping region";
    EXPECT_EQ(canvas.at(6, 6), RGB(0, 255, 0));
    CBrush black(RGB(0, 0, 0));
    canvas.dc().FillRgn(&left, &black);
    EXPECT_EQ(canvas.at(2, 2), RGB(0, 0, 0));
    // (12, 12) is in the right region but not in the left, so it keeps the green of the first
    // fill.
    EXPECT_EQ(canvas.at(12, 12), RGB(0, 255, 0));
}

TEST(AfxGdiWrappers, Draw3dRectPaintsTheTwoColoursOnTheirEdges)
{
    MemoryCanvas canvas(12, 12);
    const COLORREF light = RGB(250, 250, 0), dark = RGB(0, 0, 128), white = RGB(255, 255, 255);
    // The rectangle covers columns 1 to 10 and rows 1 to 8. The light colour takes the top and
    // left edges but stops one pixel short, at (9, 1) and (1, 7), so the corners (10, 1) and (1,
    // 8) are dark. The inside and the pixels just beyond the edges stay white.
    canvas.dc().Draw3dRect(CRect(1, 1, 11, 9), light, dark);
    struct
    {
        int x, y;
        COLORREF expected;
    } cases[] = {
        {1, 1, light}, {9, 1, light}, {10, 1, dark},  {1, 7, light}, {1, 8, dark},
        {10, 8, dark}, {5, 5, white}, {11, 5, white}, {5, 9, white}, {0, 0, white},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canvas.at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

} // namespace
