// The object group: its names, its factory on a parent and its memory accounting.
#include "model_fixture.h"

#include <model/object_group.h>

#include <cstring>

namespace {

using namespace model_test;

// Tests how groups are named, join a parent and add up their children's memory. ParentDouble gives
// a chosen answer to AttachChild and notes its parameters, while ChildDouble reports fixed byte
// counts, so the sums can be worked out by hand. The group counter is shared between groups, so
// the tests read it and compare relative to it instead of assuming a start.
class ModelObjectGroup : public ModelTest
{
};

// A parent that refuses or accepts children, deleting accepted ones with itself.
class ParentDouble : public CGroupObject
{
  public:
    explicit ParentDouble(int answer) : CGroupObject(nullptr), m_nAnswer(answer) {}
    // Notes the parameters before answering, so they are recorded on a refusal too. A nonzero
    // answer refuses and leaves the child with the caller; 0 goes on to the base class, which adds
    // it.
    int AttachChild(CVectorObject* child, LPARAM first, LPARAM second) override
    {
        m_first = first;
        m_second = second;
        if (m_nAnswer != 0)
            return m_nAnswer;
        return CGroupObject::AttachChild(child, first, second);
    }

    int m_nAnswer;
    LPARAM m_first = 0;
    LPARAM m_second = 0;
};

// A child whose record is fixed.
class ChildDouble : public CVectorObject
{
  public:
    explicit ChildDouble(uint32_t bytes) : CVectorObject(nullptr), m_nBytes(bytes) {}
    // Resets the record it is given, so a group that passed its own running sums to each child
    // would lose them. The group has to gather each child's figures separately and then add them.
    uint64_t AddMemoryUse(CMemoryUseRecord* record) const override
    {
        record->Reset();
        record->m_nObjectBytes = m_nBytes;
        record->m_nHandleBytes = 2 * m_nBytes;
        record->m_nPictureBytes = 3;
        record->m_nPictureHandleBytes = 4;
        return record->GetTotal();
    }
    uint32_t m_nBytes;
};

TEST_F(ModelObjectGroup, NumberedGroupsTakeConsecutiveNumbers)
{
    CObjectGroup plain(nullptr, 0);
    CObjectGroup first(nullptr, 1);
    CObjectGroup second(nullptr, 1);
    // Read after both numbered groups exist, so n is the second one's number and n - 1 the first
    // one's. The group made with 0 supplies the bare name.
    int32_t n = CObjectGroup::GetGroupCounter();
    CString bare = plain.GetName();
    EXPECT_FALSE(bare.IsEmpty());
    CString expectedFirst;
    expectedFirst.Format("%s %d", static_cast<const char*>(bare), n - 1);
    CString expectedSecond;
    expectedSecond.Format("%s %d", static_cast<const char*>(bare), n);
    EXPECT_STREQ(first.GetName(), expectedFirst);
    EXPECT_STREQ(second.GetName(), expectedSecond);
    EXPECT_EQ(plain.GetType(), VECTOR_KIND_GROUP);
    EXPECT_EQ(plain.GetSelectedChild(), -1);
    EXPECT_EQ(plain.GetParent(), nullptr);
}

TEST_F(ModelObjectGroup, CreateHandsTheGroupToTheParent)
{
    ParentDouble parent(0);
    int32_t counter = CObjectGroup::GetGroupCounter();
    CObjectGroup* group = CObjectGroup::Create(&parent, 7, 9);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(parent.m_first, 7);
    EXPECT_EQ(parent.m_second, 9);
    ASSERT_EQ(parent.GetChildren().GetCount(), 1);
    EXPECT_EQ(parent.GetChildren().GetAt(0), group);
    EXPECT_EQ(group->GetParent(), &parent);
    // Create makes an unnumbered group, so the counter stands still.
    EXPECT_EQ(CObjectGroup::GetGroupCounter(), counter);
    EXPECT_EQ(GetGroupChildren(&parent), &parent.GetChildren());
    EXPECT_EQ(GetGroupChildren(group), &group->GetChildren());
    EXPECT_EQ(CObjectGroup::Create(nullptr, 0, 0), nullptr);
}

TEST_F(ModelObjectGroup, ARefusingParentLeavesNoGroup)
{
    ParentDouble parent(1);
    EXPECT_EQ(CObjectGroup::Create(&parent, 0, 0), nullptr);
    EXPECT_EQ(parent.GetChildren().GetCount(), 0);
    // A plain object refuses children; ASan reports the group if it was kept.
    ChildDouble plain(1);
    EXPECT_EQ(CObjectGroup::Create(&plain, 0, 0), nullptr);
    EXPECT_EQ(GetGroupChildren(&plain), nullptr);
}

TEST_F(ModelObjectGroup, MemoryUseSumsTheChildren)
{
    CObjectGroup group(nullptr, 0);
    CMemoryUseRecord record;
    // A stale figure, which the call has to clear before it adds anything.
    record.m_nPictureBytes = 99;
    EXPECT_EQ(group.AddMemoryUse(&record), sizeof(CObjectGroup));
    EXPECT_EQ(record.m_nPictureBytes, 0u);
    ASSERT_EQ(group.AttachChild(new ChildDouble(10), 0, 0), 0);
    ASSERT_EQ(group.AttachChild(new ChildDouble(20), 0, 0), 0);
    uint64_t total = group.AddMemoryUse(&record);
    // The children give 10 + 20 = 30 object bytes, 20 + 40 = 60 handle bytes, and 3 + 3 and 4 + 4
    // for pictures. The group's own size counts once, although this is the second call on the same
    // record.
    EXPECT_EQ(record.m_nObjectBytes, sizeof(CObjectGroup) + 30);
    EXPECT_EQ(record.m_nHandleBytes, 60u);
    EXPECT_EQ(record.m_nPictureBytes, 6u);
    EXPECT_EQ(record.m_nPictureHandleBytes, 8u);
    EXPECT_EQ(total, sizeof(CObjectGroup) + 30 + 60 + 6 + 8);
}

TEST_F(ModelObjectGroup, ChildArraysGrowByTheirStepUpToTheLimit)
{
    // The limit of 5 is no multiple of the step of 3, so growth has to stop at 5 instead of going
    // on to 6.
    CGroupChildArray children(5, 0, 3);
    ChildDouble child(1);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(children.Append(&child), VE_SUCCESS);
    EXPECT_EQ(children.GetCapacity(), 5);
    EXPECT_EQ(children.Append(&child), VE_OUT_OF_MEMORY);
    EXPECT_EQ(children.GetCount(), 5);
    // The array holds five pointers to one stack object, which is destroyed before the array
    // because it is declared later. They have to be taken out first.
    children.DetachAll();
}

} // namespace
