#pragma once
// The group the frame model makes when vector objects on a frame are grouped: a CGroupObject
// with a name of its own ("Group", or "Group 3" for the third numbered one).

#include <model/memory_use.h>
#include <model/vector_object.h>

#include <windef.h>

#include <cstdint>

inline constexpr UINT kGroupNameString = 20095;

class CObjectGroup : public CGroupObject
{
  public:
    // Kind 2, no selected child; numbered groups take the next number of the process-wide
    // group counter.
    CObjectGroup(CGroupObject* parent, BYTE numbered);
    ~CObjectGroup() override = default;

    // A new unnumbered group handed to the parent's attach operation with the two arguments;
    // null when memory runs out, there is no parent or the parent refuses (the group is then
    // deleted).
    static CObjectGroup* Create(CVectorObject* parent, LPARAM first, LPARAM second);

    // Resets the record: this object's size, the picture object's counts and every child's
    // record; answers the total.
    uint64_t AddMemoryUse(CMemoryUseRecord* record) const override;

    // The counter's value: the number of numbered groups made so far.
    static int32_t GetGroupCounter();
};

// The name the drawing code uses for the same group.
using CRecordGroup = CObjectGroup;

// The child array of the group an object refers to (the object itself when it is a group);
// null for other objects.
CGroupChildArray* GetGroupChildren(CVectorObject* object);
