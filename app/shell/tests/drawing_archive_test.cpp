// The frames' vector objects in the program's own file: each drawing kind's record through its
// archiver, the frames' trees as the file's store.

#include <shell/drawing_archive.h>

#include <drawing/vector_archive.h>
#include <drawing/vector_path.h>
#include <drawing/vector_shapes.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/object_group.h>

#include <afxarch.h>
#include <afxfile.h>

#include <palisk_test.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Keeps the drawing archive installed for the length of each test. It goes in after the base
// fixture has started and comes out before that fixture shuts down, so the two nest.
class DrawingArchive : public test_dibs::PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        InstallDrawingArchive();
    }
    void TearDown() override
    {
        RemoveDrawingArchive();
        PaliskTest::TearDown();
    }

    // Makes the set 12 x 8 with images that differ from frame to frame: pixel (2, 1) is 2 * 16 + 1
    // = 33 in frame 0 and 34 in frame 1. The ASSERT macros leave this helper only, so after a
    // failure here the calling test still runs on.
    static void Fill(CFrameSet& set, int frames)
    {
        set.SetSize(12, 8);
        for (int i = 0; i < frames; ++i) {
            CAnimFrame* frame = set.InsertNewFrameAt(i);
            ASSERT_NE(frame, nullptr);
            test_dibs::DibSpec image;
            image.width = 12;
            image.height = 8;
            image.bits = 24;
            image.pixel = [i](int64_t x, int64_t y) { return uint32_t(x * 16 + y + i); };
            ASSERT_EQ(frame->SetLayerImageHandle(test_dibs::MakeDib(image)), VE_SUCCESS);
        }
    }
    // Turns an object into its record bytes, so that two objects can be compared by what would be
    // stored and not by address. A failed write is reported but does not stop the test.
    static std::vector<uint8_t> RecordOf(const CVectorObject& object)
    {
        std::vector<uint8_t> record;
        EXPECT_EQ(WriteVectorRecord(object, 0, &record), VE_SUCCESS);
        return record;
    }
};

TEST_F(DrawingArchive, FramesKeepTheirObjectsThroughTheFile)
{
    CFrameSet set;
    Fill(set, 3);
    // Frame 1: a rectangle, and a group holding a path shape.
    CGroupObject* tree = set.GetFrame(1)->GetDrawingTree(true);
    ASSERT_NE(tree, nullptr);
    // The raw pointers stay in use after AddChild: the comparisons further down read box and shape
    // again, so the source set must live unchanged until the end of the test.
    auto* box = new CBoxShape(tree, kTypeRectangle);
    box->SetBox(1.5, 2, 9, 6.25);
    box->SetFillColour(RGB(10, 20, 30));
    box->SetLineWidth(250);
    ASSERT_EQ(tree->AddChild(box, true), VE_SUCCESS);
    auto* group = new CObjectGroup(tree, 0);
    group->SetName("arm");
    ASSERT_EQ(tree->AddChild(group, true), VE_SUCCESS);
    auto* shape = new CPathShape(group);
    auto path = std::make_unique<CVectorPath>();
    for (int i = 0; i < 3; ++i) {
        auto* node = new PathNode(PathPoint{double(i * 3), double(i + 1)});
        // Only the first of the points (0, 1), (3, 2) and (6, 3) carries the start mark, so they
        // belong to one figure.
        node->figureStart = i == 0 ? 1 : 0;
        ASSERT_EQ(path->AppendPathNode(node), VE_SUCCESS);
    }
    // Until here the unique_ptr frees the path if an assertion returns early. release() gives it
    // up, since its destructor would otherwise delete a path that the shape now uses.
    shape->SetPath(path.release());
    ASSERT_EQ(group->AddChild(shape, true), VE_SUCCESS);

    std::vector<BYTE> bytes;
    ASSERT_EQ(WriteOwnAnimation(set, &bytes, nullptr), VE_SUCCESS);
    CFrameSet read;
    ASSERT_EQ(ReadOwnAnimation(&read, bytes.data(), bytes.size(), nullptr, FALSE), VE_SUCCESS);
    ASSERT_EQ(read.GetFrameCount(), 3);
    // A tree was asked for with true on frame 1 alone. Reading must leave the other frames with
    // null, not with an empty tree.
    EXPECT_EQ(read.GetFrame(0)->GetDrawingTree(), nullptr);
    EXPECT_EQ(read.GetFrame(2)->GetDrawingTree(), nullptr);
    const CGroupObject* back = read.GetFrame(1)->GetDrawingTree();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetChildren().GetCount(), 2);
    const CVectorObject* boxBack = back->GetChildren().GetAt(0);
    ASSERT_EQ(boxBack->GetType(), kTypeRectangle);
    EXPECT_EQ(RecordOf(*boxBack), RecordOf(*box));
    const auto* groupBack = dynamic_cast<const CGroupObject*>(back->GetChildren().GetAt(1));
    ASSERT_NE(groupBack, nullptr);
    EXPECT_EQ(groupBack->GetName(), CString("arm"));
    ASSERT_EQ(groupBack->GetChildren().GetCount(), 1);
    EXPECT_EQ(RecordOf(*groupBack->GetChildren().GetAt(0)), RecordOf(*shape));
    // The parent link is checked on its own: it has to name the group that was read, not the one
    // in the source set.
    EXPECT_EQ(groupBack->GetChildren().GetAt(0)->GetParent(), groupBack);

    // A copy of the set carries its own trees.
    CFrameSet copy;
    Fill(copy, 1);
    ASSERT_EQ(*copy.GetFrame(0) = *read.GetFrame(1), VE_SUCCESS);
    const CGroupObject* copied = copy.GetFrame(0)->GetDrawingTree();
    ASSERT_NE(copied, nullptr);
    // Equal records would also pass if both frames shared one tree, so the address has to differ
    // as well.
    EXPECT_NE(copied, back);
    ASSERT_EQ(copied->GetChildren().GetCount(), 2);
    EXPECT_EQ(RecordOf(*copied->GetChildren().GetAt(0)), RecordOf(*box));
}

TEST_F(DrawingArchive, ARecordWithAFalseLengthIsRefused)
{
    CDrawingRecordArchiver archiver(kTypeEllipse);
    CBoxShape ellipse(nullptr, kTypeEllipse);
    ellipse.SetBox(0, 0, 4, 4);
    // The stored form: the length, then the record.
    CMemFile stored;
    {
        // The archive buffers what is stored, so it is closed before the file's length is taken;
        // otherwise bytes could still be missing.
        CArchive ar(&stored, CArchive::store);
        archiver.Store(ellipse, ar);
        ar.Close();
    }
    const ULONGLONG size = stored.GetLength();
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    stored.SeekToBegin();
    stored.Read(bytes.data(), UINT(size));
    ASSERT_EQ(bytes.size(), RecordOf(ellipse).size() + 4);
    struct Case
    {
        uint32_t length;
        bool corrupt;
    };
    // For a record of n bytes the file holds n + 4, so size - 4 is the true length n and size - 5
    // is one byte short. 0xFFFFFFF0 claims far more than follows. Only the length changes; the
    // record behind it stays intact.
    for (const Case& c : {Case{uint32_t(bytes.size() - 4), false}, Case{0xFFFFFFF0u, true},
                          Case{uint32_t(bytes.size() - 5), true}}) {
        std::vector<BYTE> changed = bytes;
        std::memcpy(changed.data(), &c.length, 4);
        // The file works directly on the vector's buffer, so the vector must outlive both the file
        // and the archive, which the order of declaration ensures.
        CMemFile file(changed.data(), UINT(changed.size()));
        CArchive ar(&file, CArchive::load);
        if (!c.corrupt) {
            std::unique_ptr<CVectorObject> object(archiver.Load(ar, nullptr));
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(RecordOf(*object), RecordOf(ellipse));
            continue;
        }
        bool refused = false;
        try {
            std::unique_ptr<CVectorObject> object(archiver.Load(ar, nullptr));
        } catch (VeloqErrorCode code) {
            // Another code, or a Load that returns normally, leaves the flag false and fails the
            // case.
            refused = code == VE_FILE_CORRUPTED;
        }
        EXPECT_TRUE(refused) << c.length;
    }
}

} // namespace
