// A frame's vector tree: made on first use, deep-copied with the frame, dropped on demand; and
// the deep copy of groups with the cloner of the other kinds.
#include "frame_fixture.h"

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/object_group.h>

#include <memory>

namespace {

using namespace model_test;

class ModelVectorTree : public FrameModelTest
{
  protected:
    void SetUp() override
    {
        FrameModelTest::SetUp();
        m_previous = SetVectorObjectCloner(&CloneLeaf);
        s_live = 0;
    }
    void TearDown() override
    {
        SetVectorObjectCloner(m_previous);
        EXPECT_EQ(s_live, 0) << "every leaf made was deleted";
        FrameModelTest::TearDown();
    }

    // A leaf kind of the drawing code's: it carries a value the copy must keep.
    class Leaf : public CVectorObject
    {
      public:
        Leaf(CGroupObject* parent, int value) : CVectorObject(parent), m_nValue(value) { ++s_live; }
        ~Leaf() override { --s_live; }
        int GetType() const override { return 77; }
        int m_nValue;
    };
    static CVectorObject* CloneLeaf(const CVectorObject& object, CGroupObject* parent)
    {
        const auto* leaf = dynamic_cast<const Leaf*>(&object);
        if (leaf == nullptr || leaf->m_nValue < 0)
            return nullptr; // a leaf it cannot copy
        return new Leaf(parent, leaf->m_nValue);
    }

    static inline int s_live = 0;
    VectorObjectCloner m_previous = nullptr;
};

TEST_F(ModelVectorTree, GroupsCopyDeeplyWithTheirLeaves)
{
    CObjectGroup top(nullptr, 0);
    top.SetName("top");
    ASSERT_EQ(top.AddChild(new Leaf(&top, 1), true), VE_SUCCESS);
    auto* inner = new CObjectGroup(&top, 0);
    inner->SetExposing(true);
    inner->SetExposesChildren(true);
    ASSERT_EQ(top.AddChild(inner, true), VE_SUCCESS);
    ASSERT_EQ(inner->AddChild(new Leaf(inner, 2), true), VE_SUCCESS);
    ASSERT_EQ(inner->AddChild(new Leaf(inner, 3), true), VE_SUCCESS);
    inner->SetSelectedChild(1);

    std::unique_ptr<CVectorObject> copy(CloneVectorObject(top, nullptr));
    ASSERT_NE(copy, nullptr);
    auto* group = dynamic_cast<CGroupObject*>(copy.get());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), CString("top"));
    ASSERT_EQ(group->GetChildren().GetCount(), 2);
    auto* leaf = dynamic_cast<Leaf*>(group->GetChildren().GetAt(0));
    ASSERT_NE(leaf, nullptr);
    EXPECT_NE(leaf, top.GetChildren().GetAt(0)) << "a copy, not the same object";
    EXPECT_EQ(leaf->m_nValue, 1);
    EXPECT_EQ(leaf->GetParent(), group);
    auto* innerCopy = dynamic_cast<CGroupObject*>(group->GetChildren().GetAt(1));
    ASSERT_NE(innerCopy, nullptr);
    EXPECT_EQ(innerCopy->GetType(), VECTOR_KIND_EXPOSING_GROUP);
    EXPECT_TRUE(innerCopy->ExposesChildren());
    EXPECT_EQ(innerCopy->GetSelectedChild(), 1);
    ASSERT_EQ(innerCopy->GetChildren().GetCount(), 2);
    EXPECT_EQ(dynamic_cast<Leaf*>(innerCopy->GetChildren().GetAt(1))->m_nValue, 3);
    EXPECT_EQ(s_live, 6);

    // One leaf that cannot be copied: no copy at all, nothing left behind.
    ASSERT_EQ(inner->AddChild(new Leaf(inner, -1), true), VE_SUCCESS);
    EXPECT_EQ(CloneVectorObject(top, nullptr), nullptr);
    EXPECT_EQ(s_live, 7);
    // Without a cloner leaves cannot be copied either.
    SetVectorObjectCloner(nullptr);
    EXPECT_EQ(CloneVectorObject(*top.GetChildren().GetAt(0), nullptr), nullptr);
    CObjectGroup empty(nullptr, 0);
    std::unique_ptr<CVectorObject> emptyCopy(CloneVectorObject(empty, nullptr));
    EXPECT_NE(emptyCopy, nullptr);
}

TEST_F(ModelVectorTree, AFrameCopyOwnsATreeOfItsOwn)
{
    CFrameSet set;
    ShapeSet(set, 4, 3);
    CAnimFrame* source = set.InsertNewFrameAt(0);
    CAnimFrame* target = set.InsertNewFrameAt(1);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(source->GetDrawingTree(false), nullptr) << "made on first use";
    CGroupObject* tree = source->GetDrawingTree(true);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(source->GetDrawingTree(true), tree);
    ASSERT_EQ(tree->AddChild(new Leaf(tree, 5), true), VE_SUCCESS);

    ASSERT_EQ(*target = *source, VE_SUCCESS);
    const CGroupObject* copied = target->GetDrawingTree();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, tree);
    ASSERT_EQ(copied->GetChildren().GetCount(), 1);
    EXPECT_EQ(dynamic_cast<const Leaf*>(copied->GetChildren().GetAt(0))->m_nValue, 5);
    EXPECT_EQ(s_live, 2);
    // The source's tree goes; the copy's stays.
    source->DropDrawingTree();
    EXPECT_EQ(source->GetDrawingTree(), nullptr);
    EXPECT_EQ(s_live, 1);
    // Copying a frame without a tree drops the target's.
    ASSERT_EQ(*target = *source, VE_SUCCESS);
    EXPECT_EQ(target->GetDrawingTree(), nullptr);
    EXPECT_EQ(s_live, 0);

    // A tree that cannot be copied makes the copy fail rather than lose its objects.
    tree = source->GetDrawingTree(true);
    ASSERT_EQ(tree->AddChild(new Leaf(tree, -1), true), VE_SUCCESS);
    EXPECT_EQ(*target = *source, VE_OUT_OF_MEMORY);
    EXPECT_EQ(target->GetDrawingTree(), nullptr);
}

} // namespace
