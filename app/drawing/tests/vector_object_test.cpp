/*
 * Tests the tree of vector objects: how setters notify, how groups pass values down and answer for
 * their children, who frees a child, how objects are created from kind records, and how they are
 * drawn, cached and archived. Recording subclasses write their calls to a shared log and count
 * their deletions, which makes call order and ownership visible. The creation tests go through a
 * replaceable global factory, so their fixture installs one and puts the former one back. The
 * rendering tests compare cached drawing with uncached drawing pixel by pixel, and the archive
 * tests compare rewritten bytes.
 */
#include "palisk_fixture.h"
#include "path_fixture.h"

#include <drawing/vector_archive.h>
#include <drawing/vector_shapes.h>

#include <model/layer.h>
#include <model/object_group.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace drawing_test;

namespace {

using Log = std::vector<std::string>;

// A kind that records its notifications (with the value stored when they came) and its end.
class RecordingObject : public CVectorObject
{
  public:
    // The log and the counter are borrowed and must outlive the object. The area is stored
    // straight into the bounds, as this kind has no geometry to compute them from.
    RecordingObject(Log* log, std::string name, int* deaths = nullptr, RECT area = {0, 0, 0, 0})
        : CVectorObject(nullptr), m_log(log), m_name(std::move(name)), m_deaths(deaths)
    {
        m_rcBounds = area;
    }
    ~RecordingObject() override
    {
        // Counting deletions lets a test prove that an object was freed exactly once, or not at
        // all.
        if (m_deaths != nullptr)
            ++*m_deaths;
    }
    void NotifyChange(bool changed) override
    {
        // Logs before calling the base, so the order in the log is the order of arrival. The
        // visible flag in the text shows whether the setter had stored its value by then:
        // "a:change0" means that it had.
        m_log->push_back(m_name + ":change" + std::to_string(GetVisible()));
        CVectorObject::NotifyChange(changed);
    }
    // Stops here without calling the base, so a redraw request leaves just this entry in the log.
    void NotifyRedraw(bool redraw) override { m_log->push_back(m_name + ":redraw"); }
    // A non-zero answer makes CreateChild give the object up and return that answer to its caller.
    int InitFromKind(const CVectorKindRecord* record, int context) override { return m_nRefusal; }
    int Draw(const CVectorDrawTarget* target, bool flag) override
    {
        m_log->push_back(m_name + ":draw");
        return m_nDrawAnswer;
    }

    // Answer of InitFromKind; 0 accepts the record.
    int m_nRefusal = 0;
    // Answer of Draw, used to see whether a group passes a child's result on.
    int m_nDrawAnswer = 0;

  private:
    Log* m_log;
    std::string m_name;
    int* m_deaths;
};

class RecordingGroup : public CGroupObject
{
  public:
    explicit RecordingGroup(Log* log) : CGroupObject(nullptr), m_log(log) {}
    void NotifyChange(bool changed) override
    {
        // Logged before the base runs, so the group's own entry comes ahead of those its children
        // may add.
        m_log->push_back("group:change");
        CGroupObject::NotifyChange(changed);
    }
    void NotifyRedraw(bool redraw) override { m_log->push_back("group:redraw"); }

  private:
    Log* m_log;
};

// The factory of the recording kind, refusing with the answer it is given.
Log* g_factoryLog = nullptr;
// The factory is a plain function without a context argument, so what it hands to the objects it
// makes has to sit in globals. A test sets them before it installs MakeRecording.
int* g_factoryDeaths = nullptr;
int g_factoryRefusal = 0;

CVectorObject* MakeRecording(int32_t kind, CGroupObject* parent)
{
    // Kinds outside 1 to 4 are not made here, and null tells the caller so.
    if (kind < 1 || kind > 4)
        return nullptr;
    auto* object =
        new RecordingObject(g_factoryLog, "made" + std::to_string(kind), g_factoryDeaths);
    // Set after construction but in time for InitFromKind, which CreateChild calls on the finished
    // object.
    object->m_nRefusal = g_factoryRefusal;
    return object;
}

// Keeps the factory that was installed before and restores it afterwards. A test may therefore
// install its own, or none, without affecting the tests that follow.
class DrawingObjects : public ::testing::Test
{
  protected:
    void SetUp() override { m_previous = InstallDrawingObjects(); }
    void TearDown() override { SetVectorObjectFactory(m_previous); }
    VectorObjectFactory m_previous = nullptr;
};

// Returns a new box that the caller must own, either by adding it to a group as owned or by
// wrapping it in a unique_ptr.
CBoxShape* Rectangle(double l, double t, double r, double b)
{
    auto* box = new CBoxShape(nullptr, kTypeRectangle);
    box->SetBox(l, t, r, b);
    return box;
}

} // namespace

TEST(DrawingObjectModel, SettersStoreThenChangeThenRedraw)
{
    // Declared before the objects, so it is destroyed after them.
    Log log;
    RecordingObject object(&log, "a");
    object.SetVisible(0);
    EXPECT_EQ(log, (Log{"a:change0", "a:redraw"}));
    log.clear();
    object.SetFillColour(RGB(1, 2, 3));
    object.SetStrokeOpacity(9);
    // Colour and opacity ask for a redraw without reporting a change, unlike visibility above.
    EXPECT_EQ(log, (Log{"a:redraw", "a:redraw"}));
    log.clear();

    // A group notifies itself once, then each child notifies itself.
    RecordingGroup group(&log);
    ASSERT_EQ(group.AddChild(new RecordingObject(&log, "b"), true), 0);
    ASSERT_EQ(group.AddChild(new RecordingObject(&log, "c"), true), 0);
    // Drops what adding the children may have logged, so that the next comparison sees the setter
    // alone.
    log.clear();
    group.SetVisible(0);
    EXPECT_EQ(log, (Log{"group:change", "group:redraw", "b:change0", "b:redraw", "c:change0",
                        "c:redraw"}));
    log.clear();

    // The parent's flag: the parent redraws, then changes.
    static_cast<CVectorObject*>(group.GetChildren().GetAt(0))->SetMarked(1);
    EXPECT_EQ(log, (Log{"group:redraw", "group:change"}));

    // The line style: dashed with more than one entry.
    CLineStyle style;
    // A single entry does not count as a dash pattern; the flag needs at least two, such as 4 and
    // 2.
    style.dashes = {4};
    object.SetLineStyle(style);
    EXPECT_EQ(object.IsDashed(), 0);
    style.dashes = {4, 2};
    style.endCap = kCapRound;
    object.SetLineStyle(style);
    EXPECT_EQ(object.IsDashed(), 1);
    EXPECT_EQ(object.GetLineStyle(), style);

    // Scales: 0 keeps the axis; modes at 0 reset their parameters.
    object.SetScale(0, 2.0, 0.0);
    EXPECT_EQ(object.GetScale(0).x, 2.0);
    EXPECT_EQ(object.GetScale(0).y, 1.0);
    EXPECT_EQ(object.GetScale(0).isScaled, 1);
    object.SetScale(0, 1.0, 1.0);
    EXPECT_EQ(object.GetScale(0).isScaled, 0);
    object.SetMode(kModeRotation, 1, 30.0, 5.0);
    EXPECT_EQ(object.GetMode(kModeRotation).first, 30.0);
    // The 30 is passed once more, yet switching the mode off must store 0 instead of it.
    object.SetMode(kModeRotation, 0, 30.0, 5.0);
    EXPECT_EQ(object.GetMode(kModeRotation).first, 0.0);
}

TEST(DrawingObjectModel, GroupsAnswerThroughTheirLastChild)
{
    Log log;
    // Without a child to ask, a group has fixed answers: colour 0, not visible, antialiased, no
    // label, scale 0.
    CGroupObject empty(nullptr);
    EXPECT_EQ(empty.GetFillColour(), 0u);
    EXPECT_EQ(empty.GetVisible(), 0);
    EXPECT_TRUE(empty.IsAntialiased());
    EXPECT_TRUE(empty.GetLabel().IsEmpty());
    EXPECT_EQ(empty.GetScale(0).x, 0.0);

    CGroupObject group(nullptr);
    auto* first = new RecordingObject(&log, "a");
    auto* last = new RecordingObject(&log, "b");
    group.AddChild(first, true);
    group.AddChild(last, true);
    first->SetFillColour(RGB(255, 0, 0));
    last->SetFillColour(RGB(0, 0, 255));
    EXPECT_EQ(group.GetFillColour(), RGB(0, 0, 255));
    // Setting goes to the children, so the first child has the width too, although reading asks
    // the last.
    group.SetLineWidth(250);
    EXPECT_EQ(first->GetLineWidth(), 250);
    EXPECT_EQ(group.GetLineWidth(), 250);
    // The switch is made on the first child, not the last, and the group must still answer no.
    first->SetAntialiased(0);
    EXPECT_FALSE(group.IsAntialiased());
    // A label reaches the children only of groups that are not plain groups.
    group.SetLabel("plain");
    EXPECT_STREQ(group.GetName(), "plain");
    EXPECT_TRUE(first->GetLabel().IsEmpty());
    group.SetExposing(true);
    EXPECT_EQ(group.GetType(), VECTOR_KIND_EXPOSING_GROUP);
    group.SetLabel("all");
    EXPECT_STREQ(first->GetLabel(), "all");
    EXPECT_STREQ(group.GetLabel(), "all");
}

TEST(DrawingObjectModel, ContainsPointAnswersTheChildDrawnLast)
{
    CGroupObject group(nullptr);
    CBoxShape* under = Rectangle(0, 0, 20, 20);
    CBoxShape* over = Rectangle(10, 10, 30, 30);
    group.AddChild(under, true);
    group.AddChild(over, true);
    CVectorObject* hit = nullptr;
    // (15,15) lies in both boxes. The one added later is drawn on top, so it is the one found.
    EXPECT_TRUE(group.ContainsPoint(15, 15, &hit));
    EXPECT_EQ(hit, over);
    EXPECT_TRUE(group.ContainsPoint(5, 5, &hit));
    EXPECT_EQ(hit, under);
    // A miss must also clear the result, which still holds the box from the previous hit.
    EXPECT_FALSE(group.ContainsPoint(50, 50, &hit));
    EXPECT_EQ(hit, nullptr);
    RECT bounds;
    group.GetBounds(&bounds, true);
    // Inequalities rather than exact edges, as the bounds may extend past the geometry.
    EXPECT_LE(bounds.left, 0);
    EXPECT_GE(bounds.right, 30);
}

// Shapes read from a file may lie anywhere: the bounds stop at the coordinate range.
TEST(DrawingObjectModel, BoundsAtTheEndsOfTheRangeStopThere)
{
    // The first reach is just inside the integer range, so the margin added around the shape would
    // overflow; the second is far beyond it, where a plain conversion to int has no defined
    // result. Both must end at INT_MIN and INT_MAX.
    for (double reach : {double(INT_MAX) - 1, 1e300}) {
        std::unique_ptr<CBoxShape> box(Rectangle(-reach, -reach, reach, reach));
        RECT bounds;
        box->GetBounds(&bounds, true);
        EXPECT_EQ(bounds.left, INT_MIN) << reach;
        EXPECT_EQ(bounds.top, INT_MIN) << reach;
        EXPECT_EQ(bounds.right, INT_MAX) << reach;
        EXPECT_EQ(bounds.bottom, INT_MAX) << reach;
    }
}

TEST(DrawingObjectModel, NumberingWithLevels)
{
    // root { a, g1 { b, g2 { c } }, d }
    Log log;
    CGroupObject root(nullptr);
    auto* a = new RecordingObject(&log, "a");
    auto* g1 = new CGroupObject(nullptr);
    auto* b = new RecordingObject(&log, "b");
    auto* g2 = new CGroupObject(nullptr);
    auto* c = new RecordingObject(&log, "c");
    auto* d = new RecordingObject(&log, "d");
    root.AddChild(a, true);
    root.AddChild(g1, true);
    g1->AddChild(b, true);
    g1->AddChild(g2, true);
    g2->AddChild(c, true);
    root.AddChild(d, true);
    // Counts a, g1, b, g2, c and d; the root itself is not included.
    EXPECT_EQ(root.CountObjects(true), 6);
    EXPECT_EQ(root.CountObjects(false), 5);
    struct Case
    {
        int32_t n;
        CVectorObject* object;
        int32_t level;
    };
    // Numbers run depth first with a group ahead of its children, and the root has no number.
    // Object 4 is c, two groups down, and d after it returns to level 0. Number 6 is one past the
    // end.
    const Case cases[] = {{0, a, 0}, {1, g1, 0}, {2, b, 1},      {3, g2, 1},
                          {4, c, 2}, {5, d, 0},  {6, nullptr, 0}};
    for (const Case& k : cases) {
        // Starts from an impossible address, so that the search past the end has to write null
        // itself.
        CVectorObject* found = reinterpret_cast<CVectorObject*>(1);
        int32_t level = 0;
        // The search counts through this variable as it descends, so each search begins again with
        // 0.
        int32_t counter = 0;
        root.FindObjectByIndex(&found, k.n, &level, &counter);
        EXPECT_EQ(found, k.object) << k.n;
        EXPECT_EQ(level, k.level) << k.n;
    }
    int32_t level = 0, counter = 0;
    CVectorObject* found = nullptr;
    root.FindObjectByIndex(&found, 4, &level, &counter);
    // A group holds the level of its children, not its own: g1 is found at level 0 but stores 1,
    // and g2 is found at 1 but stores 2.
    EXPECT_EQ(g1->GetLevel(), 1);
    EXPECT_EQ(g2->GetLevel(), 2);
    // Looks an object up by its address within the tree, the root included; an address from
    // elsewhere gives null.
    EXPECT_EQ(root.FindObjectByLink(c), c);
    EXPECT_EQ(root.FindObjectByLink(&root), &root);
    CGroupObject stranger(nullptr);
    EXPECT_EQ(root.FindObjectByLink(&stranger), nullptr);

    CVectorKindRecord record;
    root.DescribeObject(1, &record);
    EXPECT_EQ(record.kind, kCreateRecordGroup);
    // Only direct children count: b and g2, but not c inside g2.
    EXPECT_EQ(record.childCount, 2);
    // A number past the end leaves a record of kind 0, which stands for no object.
    root.DescribeObject(9, &record);
    EXPECT_EQ(record.kind, 0);
}

TEST_F(DrawingObjects, CreateChildMakesEveryKindAndFreesRefusals)
{
    CGroupObject root(nullptr);
    EXPECT_EQ(root.CreateChild(nullptr, nullptr), VE_INVALID_PARAMETER);
    struct Case
    {
        int32_t kind;
        int answer;
        int type;
    };
    // Kinds 1 to 5 must each give the listed type; 7 and 0 are unknown and answer 102.
    const Case cases[] = {{1, 0, kTypePathShape},
                          {2, 0, kTypeRectangle},
                          {3, 0, kTypeEllipse},
                          {4, 0, kTypePicture},
                          {5, 0, VECTOR_KIND_GROUP},
                          {7, 102, 0},
                          {0, 102, 0}};
    for (const Case& c : cases) {
        const int32_t before = root.GetChildren().GetCount();
        CVectorKindRecord record;
        record.kind = c.kind;
        EXPECT_EQ(root.CreateChild(&record, nullptr), c.answer) << c.kind;
        if (c.answer == 0) {
            ASSERT_EQ(root.GetChildren().GetCount(), before + 1);
            CVectorObject* made = root.GetChildren().GetAt(before);
            EXPECT_EQ(made->GetType(), c.type);
            EXPECT_EQ(made->GetParent(), &root);
        } else {
            // A refused kind must not leave an entry behind in the group.
            EXPECT_EQ(root.GetChildren().GetCount(), before);
        }
    }
    // The child of kind 5 reports the ordinary group type, so only the cast shows that it is the
    // class made for records.
    EXPECT_NE(dynamic_cast<CRecordGroup*>(root.GetChildren().GetAt(4)), nullptr);

    // Refused by InitFromKind or by a full group: freed, not added.
    Log log;
    int deaths = 0;
    g_factoryLog = &log;
    g_factoryDeaths = &deaths;
    g_factoryRefusal = 216;
    // Replaces the factory that SetUp installed; TearDown puts the earlier one back even if an
    // ASSERT ends the test here.
    SetVectorObjectFactory(&MakeRecording);
    CVectorKindRecord record;
    record.kind = kCreatePathShape;
    EXPECT_EQ(root.CreateChild(&record, nullptr), 216);
    EXPECT_EQ(deaths, 1);
    g_factoryRefusal = 0;
    CGroupObject full(nullptr);
    // With a limit of 0 the object is made and accepted, and only adding it fails. CreateChild
    // then still owns it and has to free it, hence the second deletion.
    full.GetChildren().SetLimit(0);
    EXPECT_EQ(full.CreateChild(&record, nullptr), VE_OUT_OF_MEMORY);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(full.GetChildren().GetCount(), 0);
    // With no factory at all nothing can be made, and the answer is the same as when memory runs
    // out.
    SetVectorObjectFactory(nullptr);
    EXPECT_EQ(root.CreateChild(&record, nullptr), VE_OUT_OF_MEMORY);
}

TEST(DrawingObjectModel, ChildrenOperationsAndRemovalOutsideARectangle)
{
    Log log;
    int deaths = 0;
    CGroupObject group(nullptr);
    auto* left = new RecordingObject(&log, "l", &deaths, {0, 0, 10, 10});
    auto* middle = new RecordingObject(&log, "m", &deaths, {40, 0, 60, 10});
    auto* right = new RecordingObject(&log, "r", &deaths, {90, 0, 100, 10});
    group.AddChild(left, true);
    group.AddChild(middle, true);
    group.AddChild(right, true);
    EXPECT_EQ(group.IndexOfChild(right), 2);
    EXPECT_EQ(group.IndexOfChild(nullptr), -1);
    // The rectangle spans x 30 to 70. The outer children, at 0 to 10 and 90 to 100, lie wholly
    // outside and are deleted, while 40 to 60 stays.
    EXPECT_EQ(group.RemoveChildrenOutside({30, 0, 70, 10}), 0);
    EXPECT_EQ(deaths, 2);
    ASSERT_EQ(group.GetChildren().GetCount(), 1);
    EXPECT_EQ(group.GetChildren().GetAt(0), middle);

    EXPECT_EQ(group.InsertChild(-1, middle, true), VE_INVALID_PARAMETER);
    auto* front = new RecordingObject(&log, "f", &deaths);
    EXPECT_EQ(group.InsertChild(0, front, true), 0);
    EXPECT_EQ(group.GetChildren().GetAt(1), middle);
    auto* replacement = new RecordingObject(&log, "x", &deaths);
    // The refused call must not take the replacement, because the next line passes the same object
    // again.
    EXPECT_EQ(group.ReplaceChild(0, replacement, true, true), VE_INVALID_PARAMETER);
    EXPECT_EQ(group.ReplaceChild(0, replacement, false, true), 0);
    // Replacing freed the child called f; adding the new one freed nothing.
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(group.ReplaceChild(5, replacement, false, true), VE_INVALID_PARAMETER);
    EXPECT_EQ(group.RemoveChild(0), 0);
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(group.RemoveChild(3), VE_INVALID_PARAMETER);
    // Lets go of the remaining child without deleting it, which is why the test deletes it by
    // hand. If the group still held it, RemoveAllChildren would delete it a second time.
    EXPECT_EQ(group.ClearChildRange(0, 1), 0);
    delete middle;
    group.RemoveAllChildren();
    EXPECT_EQ(group.GetChildren().GetCount(), 0);
}

TEST(DrawingObjectModel, ChildrenOwnedElsewhereSurviveTheirGroup)
{
    Log log;
    int deaths = 0;
    // Held by pointer so that the test can choose the moment at which the owning group ends.
    auto owner = std::make_unique<CGroupObject>(nullptr);
    auto* shared = new RecordingObject(&log, "s", &deaths);
    owner->AddChild(shared, true);
    {
        CGroupObject view(nullptr);
        // The false says that the view does not own the child: it is neither deleted with the view
        // nor given a new parent.
        view.AddChild(shared, false);
        view.AddChild(new RecordingObject(&log, "own", &deaths), true);
    }
    // Only the view's own child has gone; the shared one goes with its owner below.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(shared->GetParent(), owner.get());
    owner.reset();
    EXPECT_EQ(deaths, 2);
}

TEST_F(DrawingObjects, AReadContextLinksByReadOrderAndOutlivesGroups)
{
    CGroupObject root(nullptr);
    auto context = std::make_unique<CVectorReadContext>();
    CVectorKindRecord group;
    group.kind = kCreateRecordGroup;
    // Announces two children, so the context sends the next two objects into this group although
    // they are all created on the root.
    group.childCount = 2;
    ASSERT_EQ(root.CreateChild(&group, context.get()), 0);
    CVectorKindRecord shape;
    shape.kind = kCreateRectangle;
    ASSERT_EQ(root.CreateChild(&shape, context.get()), 0);
    // Deleting some other group leaves the read context alone.
    delete new CGroupObject(nullptr);
    CVectorKindRecord linked;
    linked.kind = kCreateEllipse;
    // Objects are numbered from 1 in the order they are read: the group is 1 and the rectangle 2,
    // so this ellipse links to the rectangle.
    linked.linkNumber = 2;
    ASSERT_EQ(root.CreateChild(&linked, context.get()), 0);
    auto* made = dynamic_cast<CGroupObject*>(root.GetChildren().GetAt(0));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->GetChildren().GetCount(), 2);
    EXPECT_EQ(made->GetChildren().GetAt(1)->GetLinkedObject(), made->GetChildren().GetAt(0));
    // The second child completed the announced count, so the group no longer takes objects.
    EXPECT_FALSE(context->HasOpenGroups());
    // The next object goes to the top; a link to an object not read stays unset.
    linked.linkNumber = 9;
    ASSERT_EQ(root.CreateChild(&linked, context.get()), 0);
    EXPECT_EQ(root.GetChildren().GetCount(), 2);
    EXPECT_EQ(root.GetChildren().GetAt(1)->GetLinkedObject(), nullptr);
}

TEST(DrawingObjectModel, DrawingFillsThenStrokes)
{
    std::vector<BYTE> image(32 * 32 * 3, 0);
    std::vector<BYTE> mask(32 * 32, 0);
    CVectorDrawTarget target;
    target.image = image.data();
    target.imageStride = 32 * 3;
    target.mask = mask.data();
    target.maskStride = 32;
    target.width = 32;
    target.height = 32;
    // The target's pixel (0,0) is the frame's (10,10), so the box from 14 to 34 covers pixels 4 to
    // 24. Pixel (14,14) is its centre and (4,14) lies on its left edge.
    target.origin = {10, 10};
    std::unique_ptr<CBoxShape> box(Rectangle(14, 14, 34, 34));
    box->SetFillColour(RGB(255, 0, 0));
    box->SetStrokeColour(RGB(0, 0, 255));
    box->SetLineWidth(200);
    ASSERT_EQ(box->Draw(&target, false), 0);
    auto pixel = [&](int x, int y) { return &image[(y * 32 + x) * 3]; };
    // Inside: red (blue, green, red order); on the edge: the stroke's blue; outside: nothing.
    EXPECT_EQ(pixel(14, 14)[2], 255);
    EXPECT_EQ(pixel(14, 14)[0], 0);
    EXPECT_EQ(mask[14 * 32 + 14], 255);
    EXPECT_EQ(pixel(4, 14)[0], 255);
    EXPECT_EQ(pixel(4, 14)[2], 0);
    EXPECT_EQ(mask[1 * 32 + 1], 0);
    // Drawing has brought the cached rendering up to date.
    EXPECT_FALSE(box->NeedsRender());

    // Half opacity lays half the colour.
    std::fill(image.begin(), image.end(), 0);
    std::fill(mask.begin(), mask.end(), 0);
    // Without the stroke only the fill reaches the pixels. Over black, an opacity of 128 out of
    // 255 leaves about 128 of the full red.
    box->SetStroked(0);
    box->SetFillOpacity(128);
    box->Draw(&target, false);
    EXPECT_NEAR(pixel(14, 14)[2], 128, 1);
    EXPECT_NEAR(mask[14 * 32 + 14], 128, 1);

    // A hidden exposing group draws nothing when asked for its parts.
    Log log;
    CGroupObject group(nullptr);
    group.SetExposing(true);
    group.AddChild(new RecordingObject(&log, "a"), true);
    // Clears the entries made by adding the child, so an empty log means that it was not drawn.
    log.clear();
    EXPECT_EQ(group.Draw(&target, true), 0);
    EXPECT_TRUE(log.empty());
    group.SetExposesChildren(true);
    static_cast<RecordingObject*>(group.GetChildren().GetAt(0))->m_nDrawAnswer = 5;
    // The child's non-zero answer must come back through the group.
    EXPECT_EQ(group.Draw(&target, true), 5);
    EXPECT_EQ(log, (Log{"a:draw"}));
    EXPECT_EQ(box->Draw(nullptr, false), VE_INVALID_PARAMETER);
}

// A target of its own pixels, its origin in the frame.
struct DrawBuffer
{
    // The target points into this object's own vectors, so a copied buffer would still draw into
    // the original's pixels. The background of 0x40 is neither black nor white, which makes
    // untouched pixels recognisable.
    DrawBuffer(int32_t width, int32_t height, POINT origin)
        : image(size_t(width) * size_t(height) * 3, 0x40), mask(size_t(width) * size_t(height), 0)
    {
        target.image = image.data();
        target.imageStride = width * 3;
        target.mask = mask.data();
        target.maskStride = width;
        target.width = width;
        target.height = height;
        target.origin = origin;
    }
    std::vector<BYTE> image;
    std::vector<BYTE> mask;
    CVectorDrawTarget target;
};

using DrawingRenderCache = PaliskTest;

TEST_F(DrawingRenderCache, ChangesRenderAgainLooksAndRepeatsDoNot)
{
    // A dashed, half-transparent ellipse: curves, stroke and fill all reach the cache.
    CBoxShape shape(nullptr, kTypeEllipse);
    // Fractional edges give partly covered pixels, where a difference between cached and direct
    // drawing would show first.
    shape.SetBox(6.3, 5.1, 40.7, 29.9);
    shape.SetLineWidth(350);
    CLineStyle style;
    style.dashes = {9, 4};
    shape.SetLineStyle(style);
    shape.SetFillColour(RGB(200, 30, 10));
    shape.SetFillOpacity(170);
    shape.SetStrokeColour(RGB(10, 90, 250));

    struct Case
    {
        const char* what;
        // Both arguments are references: a case changes the one shape and the one origin that
        // later cases go on using.
        std::function<void(CBoxShape&, POINT&)> change;
        bool renders;
    };
    // The rows depend on their order, as each starts from the state the previous one left. Colours
    // and opacities are applied when the cache is laid onto the target, so they need no new
    // rendering; geometry, line width, filling and the target's position do.
    const Case cases[] = {
        {"first draw", [](CBoxShape&, POINT&) {}, true},
        {"nothing changed", [](CBoxShape&, POINT&) {}, false},
        {"fill colour", [](CBoxShape& s, POINT&) { s.SetFillColour(RGB(0, 255, 0)); }, false},
        {"stroke opacity", [](CBoxShape& s, POINT&) { s.SetStrokeOpacity(90); }, false},
        {"box", [](CBoxShape& s, POINT&) { s.SetBox(8, 7, 30, 33); }, true},
        {"line width", [](CBoxShape& s, POINT&) { s.SetLineWidth(120); }, true},
        {"offset", [](CBoxShape& s, POINT&) { s.SetOffset(3, -2); }, true},
        {"scale", [](CBoxShape& s, POINT&) { s.SetScale(0, 1.25, 0.75); }, true},
        {"not filled", [](CBoxShape& s, POINT&) { s.SetFilled(0); }, true},
        {"target moved",
         [](CBoxShape&, POINT& origin) {
             origin = {4, 1};
         },
         true},
        {"same target again", [](CBoxShape&, POINT&) {}, false},
    };
    POINT origin = {2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(shape, origin);
        const int32_t before = shape.GetRenderCount();
        // A new buffer for each row, so "same target again" means the same size and origin, not
        // the same memory.
        DrawBuffer cached(48, 40, origin);
        ASSERT_EQ(shape.Draw(&cached.target, false), 0);
        EXPECT_EQ(shape.GetRenderCount() - before, c.renders ? 1 : 0);
        EXPECT_FALSE(shape.NeedsRender());
        ASSERT_NE(shape.GetRenderCache(), nullptr);
        DrawBuffer direct(48, 40, origin);
        // Draws the same state without the cache as the reference; image and mask must agree byte
        // for byte.
        ASSERT_EQ(shape.DrawUncached(&direct.target), 0);
        EXPECT_EQ(cached.image, direct.image);
        EXPECT_EQ(cached.mask, direct.mask);
        // Something was drawn at all.
        EXPECT_NE(std::count(direct.mask.begin(), direct.mask.end(), 0), 48 * 40);
    }
    // A change of content marks the cache out of date until the next Draw.
    shape.SetBox(1, 1, 9, 9);
    EXPECT_TRUE(shape.NeedsRender());
}

TEST_F(DrawingRenderCache, NothingToShowKeepsNoCache)
{
    std::unique_ptr<CBoxShape> box(Rectangle(10, 10, 20, 20));
    DrawBuffer buffer(32, 32, {0, 0});
    ASSERT_EQ(box->Draw(&buffer.target, false), 0);
    ASSERT_NE(box->GetRenderCache(), nullptr);
    // Hidden: the cache goes, and the target is left as it was.
    box->SetVisible(0);
    DrawBuffer hidden(32, 32, {0, 0});
    ASSERT_EQ(box->Draw(&hidden.target, false), 0);
    // A hidden object gives up its pixels rather than keeping a rendering that is not shown.
    EXPECT_EQ(box->GetRenderCache(), nullptr);
    EXPECT_EQ(hidden.image, std::vector<BYTE>(32 * 32 * 3, 0x40));
    EXPECT_EQ(hidden.mask, std::vector<BYTE>(32 * 32, 0));
    // Shown again but outside the target: still nothing to keep, and no new rendering while
    // nothing changes.
    box->SetVisible(1);
    // With this origin the box falls at -90 to -80, wholly outside the 32 by 32 pixels.
    DrawBuffer away(32, 32, {100, 100});
    ASSERT_EQ(box->Draw(&away.target, false), 0);
    EXPECT_EQ(box->GetRenderCache(), nullptr);
    const int32_t renders = box->GetRenderCount();
    ASSERT_EQ(box->Draw(&away.target, false), 0);
    // Having no cache must not be taken for being out of date, or an object off the target would
    // render at every Draw.
    EXPECT_EQ(box->GetRenderCount(), renders);
}

TEST_F(DrawingObjects, ArchiveRecordsRoundTripAndRefuseDamage)
{
    // The order matters further down, where index 0 is used as the path and index 1 as the
    // rectangle.
    std::vector<std::unique_ptr<CVectorObject>> objects;
    {
        auto shape = std::make_unique<CPathShape>(nullptr);
        AddFigure(shape->GetPath(), {{1, 2}, {30, 4}, {15, 25}}, true);
        // Handles, flags, line ends, style, scale and mode are given values of their own, so that
        // a field left out by the writer or reader would show in the comparison.
        shape->GetPath()->GetPathNode(1)->outHandle = {33, 9};
        shape->GetPath()->GetPathNode(1)->flags |= kNodeSmooth | kNodeSelected;
        shape->GetPath()->GetPathNode(2)->lineEnd = 1;
        CLineStyle style;
        style.endCap = 7;
        style.joinType = kJoinRound;
        style.dashes = {5, 3, 1};
        style.overrides[kDashEnd] = {1, 1.5, 0.5};
        shape->SetLineStyle(style);
        shape->SetLabel("path");
        shape->SetScale(1, 2.0, 3.0);
        shape->SetMode(kModeSkew, 1, 10.0, 20.0);
        objects.push_back(std::move(shape));
    }
    objects.emplace_back(Rectangle(1.5, 2.5, 40, 50));
    {
        auto ellipse = std::make_unique<CBoxShape>(nullptr, kTypeEllipse);
        ellipse->SetBox(-5, -6, 7, 8);
        ellipse->SetOffset(3, -4);
        objects.push_back(std::move(ellipse));
    }
    {
        auto picture = std::make_unique<CPictureObject>(nullptr);
        // Two by three pixels of three bytes each make the 18 bytes.
        ASSERT_TRUE(picture->SetImage(5, 6, 2, 3, std::vector<uint8_t>(18, 77)));
        picture->SetFillOpacity(200);
        objects.push_back(std::move(picture));
    }
    for (const auto& object : objects) {
        std::vector<uint8_t> bytes;
        ASSERT_EQ(WriteVectorRecord(*object, 42, &bytes), 0);
        CVectorObject* read = nullptr;
        int32_t link = 0;
        ASSERT_EQ(
            ReadVectorRecord(bytes.data(), bytes.size(), object->GetType(), nullptr, &read, &link),
            0)
            << object->GetType();
        std::unique_ptr<CVectorObject> back(read);
        EXPECT_EQ(link, 42);
        std::vector<uint8_t> again;
        ASSERT_EQ(WriteVectorRecord(*back, 42, &again), 0);
        // Equal bytes after reading and writing again cover every stored field, including those
        // without a check of their own here.
        EXPECT_EQ(again, bytes) << object->GetType();
        EXPECT_EQ(back->GetLineStyle(), object->GetLineStyle());

        // Every shorter record and a longer one are refused.
        for (size_t cut = 0; cut < bytes.size(); cut += 7) {
            CVectorObject* damaged = nullptr;
            EXPECT_EQ(
                ReadVectorRecord(bytes.data(), cut, object->GetType(), nullptr, &damaged, &link),
                VE_FILE_CORRUPTED)
                << cut;
            // On failure the result stays null, so the caller has nothing to free.
            EXPECT_EQ(damaged, nullptr);
        }
        // One byte too many is refused as well: a record has to be used up exactly.
        bytes.push_back(0);
        CVectorObject* longer = nullptr;
        EXPECT_EQ(ReadVectorRecord(bytes.data(), bytes.size(), object->GetType(), nullptr, &longer,
                                   &link),
                  VE_FILE_CORRUPTED);
    }
    // A coordinate that is not finite or too far, or a count past the bytes.
    std::vector<uint8_t> bytes;
    WriteVectorRecord(*objects[1], 0, &bytes);
    for (double bad : {double(NAN), double(INFINITY), 1e9}) {
        std::vector<uint8_t> damaged = bytes;
        // The rectangle's record ends with a coordinate stored as a double, which these eight
        // bytes replace. 1e9 is finite but outside the accepted range.
        std::memcpy(damaged.data() + damaged.size() - 8, &bad, 8);
        CVectorObject* read = nullptr;
        int32_t link = 0;
        EXPECT_EQ(
            ReadVectorRecord(damaged.data(), damaged.size(), kTypeRectangle, nullptr, &read, &link),
            VE_FILE_CORRUPTED)
            << bad;
    }
    std::vector<uint8_t> path;
    WriteVectorRecord(*objects[0], 0, &path);
    // The record ends with a 4-byte node count and three nodes of 55 bytes each. Setting the
    // count's high byte to 0x7F turns 3 into 2130706435, which has to be refused before it is used
    // to reserve memory or read nodes.
    const size_t countAt = path.size() - 3 * 55 - 4;
    path[countAt + 3] = 0x7F;
    CVectorObject* read = nullptr;
    int32_t link = 0;
    EXPECT_EQ(ReadVectorRecord(path.data(), path.size(), kTypePathShape, nullptr, &read, &link),
              VE_FILE_CORRUPTED);
    // The count is still damaged, yet the answer is about the parameter: an unknown kind is turned
    // down before the content is judged.
    EXPECT_EQ(ReadVectorRecord(path.data(), path.size(), 77, nullptr, &read, &link),
              VE_INVALID_PARAMETER);
}
