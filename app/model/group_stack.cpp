// The nesting stack of groups being read.

#include <model/group_stack.h>

#include <memory>
#include <new>

namespace {

// Room for one more child, growing by the step up to the limit; false (array unchanged) at the
// limit or without memory.
bool MakeRoom(CGroupChildArray& children)
{
    if (children.GetCount() >= children.GetLimit())
        return false;
    return children.GetCount() < children.GetCapacity() || children.Grow();
}

} // namespace

CGroupStack::~CGroupStack()
{
    while (!IsEmpty())
        delete static_cast<CGroupStackEntry*>(RemoveHead());
}

bool CGroupStack::PushGroup(CGroupObject* group, int32_t children)
{
    if (group == nullptr || children <= 0)
        return false;
    CGroupStackEntry* entry = new (std::nothrow) CGroupStackEntry(group, children);
    if (entry == nullptr)
        return false;
    AddHead(entry);
    return true;
}

bool CGroupStack::AddToCurrentGroup(CVectorObject* object, int32_t children)
{
    if (IsEmpty() || object == nullptr)
        return false;
    CGroupStackEntry* top = Top();
    CGroupObject* group = top->m_pGroup;
    CGroupChildArray& array = group->GetChildren();
    // Everything that can fail is had before anything changes.
    const bool opens = object->GetType() == VECTOR_KIND_GROUP && children > 0;
    std::unique_ptr<CGroupStackEntry> opened;
    if (opens) {
        opened.reset(new (std::nothrow)
                         CGroupStackEntry(static_cast<CGroupObject*>(object), children));
        if (!opened)
            return false;
    }
    if (!MakeRoom(array))
        return false;

    if (--top->m_nRemaining <= 0) {
        RemoveHead();
        delete top;
    }
    if (opened)
        AddHead(opened.release());
    object->SetParent(group);
    array.Append(object);
    return true;
}
