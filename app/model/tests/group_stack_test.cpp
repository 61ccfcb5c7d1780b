// The nesting stack of groups being read, and the cached registry flags.

#include "model_fixture.h"

#include <model/group_stack.h>
#include <model/registry_flags.h>

#include <gtest/gtest.h>
#include <kinemo_registry_testing.h>

#include <memory>
#include <vector>

namespace {

// Checks how a flat sequence of objects becomes a tree of groups, and how a registry setting is
// read and remembered. PushGroup opens a group with the number of children it still expects;
// AddToCurrentGroup puts an object into the group on top, counts it off and closes the group when
// the count reaches 0. If the added object is itself a group with children to come, it becomes the
// new top. The registry tests write the value first and then query a cache object, which keeps its
// first answer, so a changed value needs a fresh object to be seen.
std::vector<CVectorObject*> Children(const CGroupObject& group)
{
    const CGroupChildArray& array = group.GetChildren();
    return std::vector<CVectorObject*>(array.GetItems(), array.GetItems() + array.GetCount());
}

TEST(ModelGroupStack, NestedGroupsCloseWhenTheirLastChildArrives)
{
    // A (2 children) holds B (1 child) and then c; b goes into B; d is at the top level.
    CGroupObject a(nullptr);
    auto* b = new CGroupObject(nullptr);
    auto* inB = new CVectorObject(nullptr);
    auto* inA = new CVectorObject(nullptr);
    // This one can live on the stack because it is offered when no group is open, so no group
    // takes it.
    CVectorObject top(nullptr);
    CGroupStack stack;
    ASSERT_TRUE(stack.PushGroup(&a, 2));

    // The second argument is the number of children the added object itself expects, 0 for a plain
    // object. After this call a still waits for one child and b, now on top, for one.
    ASSERT_TRUE(stack.AddToCurrentGroup(b, 1));
    ASSERT_EQ(stack.GetCount(), 2);
    EXPECT_EQ(stack.Top()->m_pGroup, b);
    EXPECT_EQ(static_cast<CGroupStackEntry*>(stack.GetTail())->m_nRemaining, 1);
    EXPECT_EQ(b->GetParent(), &a);

    // This fills b, which is taken off, so a is on top again and receives the next object.
    ASSERT_TRUE(stack.AddToCurrentGroup(inB, 0));
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack.Top()->m_pGroup, &a);
    EXPECT_EQ(inB->GetParent(), b);

    ASSERT_TRUE(stack.AddToCurrentGroup(inA, 0));
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(inA->GetParent(), &a);
    EXPECT_EQ(Children(a), (std::vector<CVectorObject*>{b, inA}));
    EXPECT_EQ(Children(*b), (std::vector<CVectorObject*>{inB}));

    EXPECT_FALSE(stack.AddToCurrentGroup(&top, 0));
    EXPECT_EQ(top.GetParent(), nullptr);
}

TEST(ModelGroupStack, CompletedParentLeavesBeforeTheChildGroupOpens)
{
    CGroupObject a(nullptr);
    auto* b = new CGroupObject(nullptr);
    CGroupStack stack;
    ASSERT_TRUE(stack.PushGroup(&a, 1));
    // a expects a single child, so b completes it. a is taken off before b goes on, which leaves
    // one entry, not two; a finished group left below would catch later objects.
    ASSERT_TRUE(stack.AddToCurrentGroup(b, 3));
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack.Top()->m_pGroup, b);
    EXPECT_EQ(stack.Top()->m_nRemaining, 3);
    EXPECT_EQ(Children(a), (std::vector<CVectorObject*>{b}));
}

TEST(ModelGroupStack, RefusedPlacementChangesNothing)
{
    CGroupObject a(nullptr);
    a.GetChildren().SetLimit(1);
    // Growing by 4 would pass the limit, so the capacity stops at 1 and the second child has no
    // room.
    a.GetChildren().SetGrowth(4);
    auto* first = new CVectorObject(nullptr);
    CGroupStack stack;
    ASSERT_TRUE(stack.PushGroup(&a, 3));
    ASSERT_TRUE(stack.AddToCurrentGroup(first, 0));
    EXPECT_EQ(a.GetChildren().GetCapacity(), 1);
    std::unique_ptr<CGroupObject> refused(new CGroupObject(nullptr));
    // The refusal must leave both sides as they were: a still waits for 3 - 1 = 2 children, and
    // the refused group is neither given a parent nor opened. The unique_ptr keeps ownership for
    // that reason.
    EXPECT_FALSE(stack.AddToCurrentGroup(refused.get(), 2));
    EXPECT_EQ(refused->GetParent(), nullptr);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack.Top()->m_nRemaining, 2);
    EXPECT_EQ(a.GetChildren().GetCount(), 1);

    // A group without children is never opened.
    CGroupObject empty(nullptr);
    EXPECT_FALSE(stack.PushGroup(&empty, 0));
    EXPECT_EQ(stack.GetCount(), 1);
}

TEST(ModelGroupStack, EmptyChildGroupDoesNotSwallowItsFollowers)
{
    CGroupObject a(nullptr);
    auto* emptyGroup = new CGroupObject(nullptr);
    auto* next = new CVectorObject(nullptr);
    CGroupStack stack;
    ASSERT_TRUE(stack.PushGroup(&a, 2));
    // A group expecting 0 children counts as a child of a but is not opened. Otherwise next would
    // land in it, and a would never reach its second child.
    ASSERT_TRUE(stack.AddToCurrentGroup(emptyGroup, 0));
    ASSERT_TRUE(stack.AddToCurrentGroup(next, 0));
    EXPECT_EQ(next->GetParent(), &a);
    EXPECT_TRUE(stack.IsEmpty());
}

// Writes the flag, or deletes it when value is null. The key is created either way, so null gives
// an existing key without the value, which differs from a missing key.
void SetFlag(const DWORD* value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, CRegistryFlagCache::kNoRecentFilesKey, 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (value != nullptr)
        ASSERT_EQ(RegSetValueExA(key, CRegistryFlagCache::kNoRecentFilesValue, 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(value), sizeof *value),
                  ERROR_SUCCESS);
    else
        RegDeleteValueA(key, CRegistryFlagCache::kNoRecentFilesValue);
    RegCloseKey(key);
}

TEST(ModelRegistryFlags, OnlyOneMeansNoRecentFileList)
{
    // The number of open keys is compared at the end, so a read that leaves its key open on any of
    // these paths is noticed.
    size_t handles = KinemoRegistryOpenKeyCount();
    RegDeleteKeyA(HKEY_CURRENT_USER, CRegistryFlagCache::kNoRecentFilesKey);
    EXPECT_FALSE(CRegistryFlagCache().NoRecentFileList()) << "missing key";
    SetFlag(nullptr);
    EXPECT_FALSE(CRegistryFlagCache().NoRecentFileList()) << "missing value";
    // The value has to be exactly 1; the 2 shows that not every nonzero value counts. A temporary
    // cache is used per round because an object would repeat its first answer.
    for (DWORD value : {0u, 2u, 1u}) {
        SetFlag(&value);
        EXPECT_EQ(CRegistryFlagCache().NoRecentFileList(), value == 1) << value;
    }
    EXPECT_EQ(KinemoRegistryOpenKeyCount(), handles);
}

TEST(ModelRegistryFlags, FirstAnswerHoldsForTheRun)
{
    DWORD one = 1, zero = 0;
    SetFlag(&one);
    CRegistryFlagCache cache;
    EXPECT_TRUE(cache.NoRecentFileList());
    SetFlag(&zero);
    EXPECT_TRUE(cache.NoRecentFileList());
    // ReadDword goes past the remembered answer and finds the 0 just written. The 9 is the
    // default, which comes back when the key is missing, as in the next call.
    EXPECT_EQ(cache.ReadDword(HKEY_CURRENT_USER, CRegistryFlagCache::kNoRecentFilesKey,
                              CRegistryFlagCache::kNoRecentFilesValue, 9),
              0u);
    EXPECT_EQ(cache.ReadDword(HKEY_CURRENT_USER, "Software\\Kinemo\\Missing", "x", 9), 9u);
}

} // namespace
