#pragma once
// The groups still open while vector objects are read one after another, a group being followed
// by its children: the head of the list is the innermost open group with the number of its
// children still to come.

#include <model/vector_object.h>

#include <afxcoll.h>
#include <afxobj.h>

#include <cstdint>

class CGroupStackEntry : public CObject
{
  public:
    CGroupStackEntry(CGroupObject* group, int32_t remaining)
        : m_pGroup(group), m_nRemaining(remaining)
    {
    }
    ~CGroupStackEntry() override = default;

    // Not owned.
    CGroupObject* m_pGroup;
    int32_t m_nRemaining;
};

class CGroupStack : public CPtrList
{
  public:
    CGroupStack() = default;
    // Deletes the entries (not the groups).
    ~CGroupStack();
    CGroupStack(const CGroupStack&) = delete;
    CGroupStack& operator=(const CGroupStack&) = delete;

    // Opens the group with that many children to come. A group without children is not opened
    // (its entry would never close); false then, and when the entry cannot be had.
    bool PushGroup(CGroupObject* group, int32_t children);
    // Places the object as the next child of the innermost open group and becomes its parent;
    // a group object is opened with its children. False, with nothing changed, when no group is
    // open, or when the group's child array is at its limit or cannot grow: the object stays
    // the caller's then.
    bool AddToCurrentGroup(CVectorObject* object, int32_t children);

    CGroupStackEntry* Top() const
    {
        return IsEmpty() ? nullptr : static_cast<CGroupStackEntry*>(GetHead());
    }
};
