// The interpreter on small plotter texts: what it records into the metafile and in the error
// register.

#include "hpgl_test_support.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using hpgl_test::Outcome;
using hpgl_test::RunText;

namespace {

std::vector<std::vector<POINT>> Polylines(const Outcome& o)
{
    std::vector<std::vector<POINT>> lines;
    for (const hpgl_test::Record* r : o.Of(hpgl_test::kPolyline))
        lines.push_back(Outcome::Points(*r));
    return lines;
}

std::string Describe(const std::vector<std::vector<POINT>>& lines)
{
    std::string s;
    for (const auto& line : lines) {
        s += "[";
        for (const POINT& p : line)
            s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
        s += "]";
    }
    return s;
}

struct TextCase
{
    const char* name;
    std::string text;
    std::string polylines; // the polylines recorded, in order
    uint8_t errors;        // the error register afterwards
};

TEST(HpglInterpreter, TextsRecordTheirPolylinesAndErrors)
{
    const std::string esc = "\x1b";
    const TextCase cases[] = {
        {"three points", "IN;SP1;PD0,0,1000,0,1000,1000;PU;", "[(0,0)(1000,0)(1000,-1000)]", 0},
        {"lower case is noise", "pa100,100", "", 0},
        {"unknown instruction, then more", "IN;ZZ;PU0,0;PD10,10;PU;", "[(0,0)(10,-10)]", 1},
        {"device control before IN", esc + ".@123;4567:IN;PU0,0;PD5,5;PU;", "[(0,0)(5,-5)]", 0},
        {"ESC.other and ESC%", esc + ".Y" + esc + "%12IN;PU0,0;PD5,5;PU;", "[(0,0)(5,-5)]", 0},
        {"exponent letter starts an instruction", "IN;PU0,0;PD3000,1.5E3;PU;", "[(0,0)(3000,-2)]",
         1},
        {"21st digit dropped", "IN;PU0,0;PD000000000000000000021,5;PU;", "[(0,0)(2,-5)]", 0},
        {"end of file draws two waiting points", "IN;PU0,0;PD100,100", "[(0,0)(100,-100)]", 0},
        {"odd coordinate count", "IN;PU0,0;PD100,100,7;PU;", "[(0,0)(100,-100)]", 2},
        {"relative plotting", "IN;PU10,10;PR;PD5,0,0,5;PU;", "[(10,-10)(15,-10)(15,-15)]", 0},
        {"collinear three-point arc is a line", "IN;PU0,0;PD;AT50,0,100,0;PU;", "[(0,0)(100,0)]",
         0},
        {"P1 equal to P2 divides by 1", "IN;IP100,100,100,100;PU0,0;PD50,50;PU;", "[(0,0)(50,-50)]",
         0},
        {"negative pen", "IN;SP-1;PU0,0;PD1,1;PU;", "[(0,0)(1,-1)]", 4},
        {"PM with a bad mode", "IN;PM7;", "", 2},
        {"parameters across lines", "IN;PU0,0;PD10,0,\r\n10,10,\r\n\t0,10;PU;",
         "[(0,0)(10,0)(10,-10)(0,-10)]", 0},
        // Subpolygons are closed; after PM1 the pen goes to the next one without an edge.
        {"edged subpolygons", "IN;PU0,0;PM0;PD100,0,100,100;PM1;PD200,0,300,0,300,100;PM2;EP;",
         "[(0,0)(100,0)(100,-100)(0,0)][(200,0)(300,0)(300,-100)(200,0)]", 0},
        {"pen-up move to the next subpolygon",
         "IN;PU0,0;PM0;PD100,0,100,100;PM1;PU200,0;PD300,0;"
         "PD300,100;PM2;EP;",
         "[(0,0)(100,0)(100,-100)(0,0)][(200,0)(300,0)(300,-100)(200,0)]", 0},
        // An arc inside a polygon is part of its edge (every 5 degrees), not an arc of its own.
        {"arc in a polygon", "IN;PU0,0;PM0;PD100,0;AA100,100,10;PD0,100;PM2;EP;",
         "[(0,0)(100,0)(109,0)(117,-2)(0,-100)(0,0)]", 0},
    };
    for (const TextCase& c : cases) {
        Outcome o = RunText(c.text);
        EXPECT_EQ(o.code, 0u) << c.name;
        EXPECT_EQ(Describe(Polylines(o)), c.polylines) << c.name;
        EXPECT_EQ(o.errors, c.errors) << c.name;
    }
}

TEST(HpglInterpreter, PenIsZeroWideInTheSelectedColour)
{
    Outcome o = RunText("IN;NP256;PC44,10,20,30;SP300;PU0,0;PD10,10;PU;");
    const hpgl_test::Record* found = o.LastBefore(hpgl_test::kCreatePen, hpgl_test::kPolyline);
    ASSERT_NE(found, nullptr);
    const hpgl_test::Record& pen = *found;
    EXPECT_EQ(pen.Short(0), PS_SOLID);
    EXPECT_EQ(pen.Short(1), 0);               // width
    EXPECT_EQ(pen.Dword(6), RGB(10, 20, 30)); // pen 300 is pen 44
    Outcome black = RunText("IN;SP1;PD0,0,1,1;PU;");
    ASSERT_NE(black.LastBefore(hpgl_test::kCreatePen, hpgl_test::kPolyline), nullptr);
    EXPECT_EQ(black.LastBefore(hpgl_test::kCreatePen, hpgl_test::kPolyline)->Dword(6), 0u);
}

TEST(HpglInterpreter, FillTypeHatchFollowsTheAngleIndex)
{
    struct Case
    {
        const char* fill;
        uint16_t style;
        uint16_t hatch;
    } cases[] = {
        {"FT3,0,90;", BS_HATCHED, HS_VERTICAL},
        {"FT3,90;", BS_HATCHED, HS_HORIZONTAL}, // no angle: the index after IN stays
        {"FT3,0,45;", BS_HATCHED, HS_BDIAGONAL},
        {"FT4,0,45;", BS_HATCHED, HS_DIAGCROSS},
        {"FT5;", BS_HOLLOW, 0},
        {"FT1;", BS_SOLID, 0},
    };
    for (const Case& c : cases) {
        Outcome o =
            RunText(std::string("IN;SP1;") + c.fill + "PU0,0;PM0;PD0,0,100,0,100,100;PM2;FP;");
        const hpgl_test::Record* brush = o.LastBefore(hpgl_test::kCreateBrush, hpgl_test::kPolygon);
        ASSERT_NE(brush, nullptr) << c.fill;
        EXPECT_EQ(uint16_t(brush->Short(0)), c.style) << c.fill;
        if (c.style == BS_HATCHED) {
            EXPECT_EQ(uint16_t(brush->Short(3)), c.hatch) << c.fill;
        }
        EXPECT_EQ(o.Of(hpgl_test::kPolygon).size(), 1u) << c.fill;
    }
    EXPECT_EQ(RunText("IN;FT9;").errors, 4);
}

TEST(HpglInterpreter, PenCountsAndColourResets)
{
    struct Case
    {
        const char* text;
        int pens;
    } counts[] = {{"IN;NP5;", 8}, {"IN;NP300;", 256}, {"IN;NP;", 8}, {"IN;NP2;", 2}};
    for (const Case& c : counts)
        EXPECT_EQ(hpgl_test::PrefI32(RunText(c.text).prefs, hpgl::block::kPenCount), c.pens)
            << c.text;
    EXPECT_EQ(RunText("IN;NP1;").errors, 4);

    Outcome o = RunText("IN;PC1,10,20,30;PC3,1,1,1;PC5,1,2,3;NP4;PC;");
    auto colour = [&](int pen) {
        return uint32_t(hpgl_test::PrefI32(o.prefs, hpgl::block::kPenColours + 4 * size_t(pen)));
    };
    EXPECT_EQ(colour(1), hpgl::kInitialPens[1]);
    EXPECT_EQ(colour(3), hpgl::kInitialPens[3]);
    EXPECT_EQ(colour(5), RGB(1, 2, 3)); // only 0..3 with four pens
    EXPECT_EQ(RunText("IN;NP4;PC6,1,2,3;").errors, 4);
    EXPECT_EQ(RunText("IN;PC1,300,0,0;").errors, 4);
}

TEST(HpglInterpreter, OutputErrorReportsEachBitThenClears)
{
    static std::vector<unsigned> shown;
    shown.clear();
    hpgl::MessageSink previous =
        hpgl::SetMessageSink([](unsigned id, const char*) { shown.push_back(id); });
    Outcome o = RunText("IN;ZZ;SP-1;OE;");
    hpgl::SetMessageSink(previous);
    EXPECT_EQ(shown, (std::vector<unsigned>{170, 172}));
    EXPECT_EQ(o.errors, 0);
}

TEST(HpglInterpreter, LongLabelIsReadWhole)
{
    std::string label(5000, 'x');
    Outcome o = RunText("IN;PU0,0;LB" + label + "\x03PD0,0,10,10;PU;");
    size_t characters = 0;
    for (const hpgl_test::Record* r : o.Of(hpgl_test::kTextOut))
        characters += size_t(r->Short(0));
    EXPECT_EQ(characters, label.size());
    EXPECT_EQ(o.errors, 0);
    // The terminator of DT ends the label; the instruction after it still runs.
    Outcome dt = RunText("IN;DT#;PU0,0;LBabc#PD0,0,10,10;PU;");
    ASSERT_EQ(dt.Of(hpgl_test::kTextOut).size(), 1u);
    EXPECT_EQ(dt.Of(hpgl_test::kTextOut)[0]->Short(0), 3);
    EXPECT_EQ(dt.Of(hpgl_test::kPolyline).size(), 1u);
    // DT; is the default ETX again, not ";": the label ends at ETX and the comment after it
    // is not text.
    Outcome reset = RunText("IN;DT#;DT;PU0,0;LBabc\x03"
                            "COnot text;PD0,0,10,10;PU;");
    ASSERT_EQ(reset.Of(hpgl_test::kTextOut).size(), 1u);
    EXPECT_EQ(reset.Of(hpgl_test::kTextOut)[0]->Short(0), 3);
    EXPECT_EQ(reset.Of(hpgl_test::kPolyline).size(), 1u);
}

std::string EncodePe(long value)
{
    // Base 64: six bits a digit, the last one from 191.
    unsigned long n = value >= 0 ? 2ul * value : 2ul * (-value) + 1;
    std::string out;
    do {
        unsigned digit = n & 63;
        n >>= 6;
        out.push_back(static_cast<char>(n ? 63 + digit : 191 + digit));
    } while (n);
    return out;
}

TEST(HpglInterpreter, EncodedPolylineDecodesRelativePairs)
{
    std::string pe = "IN;PE<" + EncodePe(100) + EncodePe(100) + EncodePe(10) + EncodePe(-5) +
                     EncodePe(-300) + EncodePe(4000) + ";PU;";
    Outcome o = RunText(pe);
    EXPECT_EQ(Describe(Polylines(o)), "[(100,-100)(110,-95)(-190,-4095)]");
    // Absolute pair and a pen selection.
    Outcome abs = RunText("IN;PC2,1,2,3;PE:" + EncodePe(2) + "<" + EncodePe(7) + EncodePe(7) + "=" +
                          EncodePe(50) + EncodePe(60) + ";PU;");
    EXPECT_EQ(Describe(Polylines(abs)), "[(7,-7)(50,-60)]");
    ASSERT_NE(abs.LastBefore(hpgl_test::kCreatePen, hpgl_test::kPolyline), nullptr);
    EXPECT_EQ(abs.LastBefore(hpgl_test::kCreatePen, hpgl_test::kPolyline)->Dword(6), RGB(1, 2, 3));
}

TEST(HpglInterpreter, ArcSweepSignDecidesTheDirection)
{
    // Arc records hold, in file order: yEnd, xEnd, yStart, xStart, bottom, right, top, left.
    Outcome plus = RunText("IN;PU100,0;PD;AA0,0,90;PU;");
    Outcome minus = RunText("IN;PU100,0;PD;AA0,0,-90;PU;");
    auto arcs = plus.Of(hpgl_test::kArc);
    auto back = minus.Of(hpgl_test::kArc);
    ASSERT_EQ(arcs.size(), 1u);
    ASSERT_EQ(back.size(), 1u);
    const hpgl_test::Record& a = *arcs[0];
    // Counter-clockwise on the page from (100, 0) to (0, 100), y turned.
    EXPECT_EQ(a.Short(3), 100);
    EXPECT_EQ(a.Short(2), 0);
    EXPECT_EQ(a.Short(1), 0);
    EXPECT_EQ(a.Short(0), -100);
    EXPECT_EQ(a.Short(7), -100);
    EXPECT_EQ(a.Short(5), 100);
    const hpgl_test::Record& b = *back[0];
    // Clockwise: drawn counter-clockwise from the end point (0, -100) to the start.
    EXPECT_EQ(b.Short(3), 0);
    EXPECT_EQ(b.Short(2), 100);
    EXPECT_EQ(b.Short(1), 100);
    EXPECT_EQ(b.Short(0), 0);
    EXPECT_EQ(RunText("IN;AA0,0;").errors, 2);
}

// FP fills the subpolygons as one figure (one inside another is a hole); EW with a negative
// radius puts the wedge on the far side of the centre.
TEST(HpglInterpreter, PolygonFillsAsOneFigureAndWedgesTurnForNegativeRadii)
{
    Outcome o = RunText("IN;PU0,0;PM0;PD300,0,300,300,0,300;PM1;PU100,100;PD200,100,200,200,"
                        "100,200;PM2;FP;");
    std::vector<const hpgl_test::Record*> many = o.Of(0x0538);
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0]->Short(0), 2); // two polygons
    EXPECT_EQ(many[0]->Short(1), 4);
    EXPECT_EQ(many[0]->Short(2), 4);
    EXPECT_TRUE(o.Of(hpgl_test::kPolygon).empty());
    Outcome w = RunText("IN;PU0,0;EW-100,0,90;");
    EXPECT_EQ(Describe(Polylines(w)), "[(-100,0)(0,0)(0,100)]");
    EXPECT_EQ(Describe(Polylines(RunText("IN;PU0,0;EW100,0,90;"))), "[(100,0)(0,0)(0,-100)]");
}

TEST(HpglInterpreter, ShapesGrowTheBox)
{
    Outcome o = RunText("IN;PU1000,1000;CI200;PU0,0;EA300,400;PU2000,0;PD;AR0,-500,180;PU;");
    EXPECT_EQ(o.Of(hpgl_test::kEllipse).size(), 1u);
    EXPECT_EQ(o.Of(hpgl_test::kRectangle).size(), 1u);
    EXPECT_EQ(o.Of(hpgl_test::kArc).size(), 1u);
    EXPECT_EQ(o.box.left, 0);
    EXPECT_EQ(o.box.right, 2500);
    EXPECT_EQ(o.box.top, -1200);
    EXPECT_EQ(o.box.bottom, 1000); // the arc's circle about (2000, -500)
}

// A drawing past 16 bits is clamped in the metafile; the box must frame what was recorded, or
// the picture played in it shows nothing.
TEST(HpglInterpreter, BoxPast16BitsFramesTheRecordedDrawing)
{
    Outcome o = RunText("IN;IP0,0,40000,1000;SC0,10,0,10;PU0,0;PD10,0,10,1;PU;");
    LONG xmax = INT32_MIN, ymin = INT32_MAX;
    for (const auto& line : Polylines(o))
        for (const POINT& p : line) {
            xmax = std::max(xmax, p.x);
            ymin = std::min(ymin, p.y);
        }
    ASSERT_EQ(xmax, 32767) << Describe(Polylines(o));
    EXPECT_EQ(o.box.left, 0);
    EXPECT_EQ(o.box.right, xmax);
    EXPECT_EQ(o.box.top, ymin);
    EXPECT_EQ(o.box.bottom, 0);
}

// Without scaling a point past 16 bits is held at their edge, not wrapped to the other side.
TEST(HpglInterpreter, PointsPast16BitsClampNotWrap)
{
    Outcome o = RunText("IN;PU0,0;PD40000,0,40000,-40000,-40000,-40000;PU;");
    EXPECT_EQ(Describe(Polylines(o)), "[(0,0)(32767,0)(32767,32767)(-32768,32767)]");
    EXPECT_EQ(o.box.left, -32768);
    EXPECT_EQ(o.box.right, 32767);
    EXPECT_EQ(o.box.top, 0);
    EXPECT_EQ(o.box.bottom, 32767);
}

TEST(HpglInterpreter, ScalingMapsUserUnitsOntoP1P2)
{
    Outcome o = RunText("IN;IP0,0,1000,1000;SC0,10,0,10;PU0,0;PD10,10;PU;");
    EXPECT_EQ(Describe(Polylines(o)), "[(0,0)(1000,-1000)]");
    EXPECT_EQ(o.box.left, 0);
    EXPECT_EQ(o.box.right, 1000);
    EXPECT_EQ(o.box.top, -1000);
    EXPECT_EQ(o.box.bottom, 0);
    // Scaling off again: plotter units.
    Outcome off = RunText("IN;IP0,0,1000,1000;SC0,10,0,10;SC;PU0,0;PD10,10;PU;");
    EXPECT_EQ(Describe(Polylines(off)), "[(0,0)(10,-10)]");
}

// A window past 16 bits: its points are divided into them, and the window with them, so the
// drawing still spans P1/P2 (it spanned 1/55 of them, a picture a few pixels wide).
TEST(HpglInterpreter, WindowPast16BitsStillSpansP1P2)
{
    struct Case
    {
        const char* text;
        const char* drawn;
    };
    const Case cases[] = {
        {"IN;IP2400,400,10400,8400;SC0,1800000,0,1300000;PU0,0;PD1800000,1300000;PU;",
         "[(2400,-400)(10400,-8400)]"},
        {"IN;IP0,0,1000,1000;SC-900000,900000,0,130000;PU0,0;PD900000,130000;PU;",
         "[(500,0)(1000,-1000)]"},
    };
    for (const Case& c : cases) {
        Outcome o = RunText(c.text);
        EXPECT_EQ(Describe(Polylines(o)), c.drawn) << c.text;
    }
}

TEST(HpglInterpreter, BufferLimitsDrawAndRestart)
{
    std::string many = "IN;PU0,0;PD";
    for (int i = 1; i <= 9000; ++i)
        many += std::to_string(i % 100) + "," + std::to_string(i / 100) + ",";
    many += "0,0;PU;";
    Outcome o = RunText(many);
    size_t points = 0;
    for (const auto& line : Polylines(o))
        points += line.size();
    EXPECT_GE(Polylines(o).size(), 2u);
    EXPECT_GE(points, 9002u);
    std::string subpaths = "IN;PU0,0;PM0;";
    for (int i = 0; i < 70; ++i)
        subpaths += "PD" + std::to_string(i) + ",0," + std::to_string(i) + ",5;PM1;PU0,0;";
    subpaths += "PM2;EP;";
    Outcome s = RunText(subpaths);
    EXPECT_EQ(s.code, 0u);
    EXPECT_FALSE(Polylines(s).empty());
}

} // namespace
