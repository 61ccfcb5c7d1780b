/*
 * Creates group objects, attaches them to a parent and totals the memory of a group with its
 * children. A numbered group appends a counter to its base name; the counter only goes up, so
 * deleting a group does not free its number.
 */
#include <model/object_group.h>

#include <model/layer.h>

#include <new>

namespace {

// The number of numbered groups made so far.
int32_t g_nGroupCounter = 0;

// The name when the language library has no text for the group string.
constexpr const char* kDefaultGroupName = "Group";

} // namespace

CObjectGroup::CObjectGroup(CGroupObject* parent, BYTE numbered) : CGroupObject(parent)
{
    m_nKind = VECTOR_KIND_GROUP;
    CString name;
    if (!name.LoadString(kGroupNameString) || name.IsEmpty())
        name = kDefaultGroupName;
    SetName(name);
    SetSelectedChild(-1);
    if (numbered) {
        int32_t number = ++g_nGroupCounter;
        CString numberedName;
        numberedName.Format("%s %d", static_cast<const char*>(name), number);
        SetName(numberedName);
    }
}

CObjectGroup* CObjectGroup::Create(CVectorObject* parent, LPARAM first, LPARAM second)
{
    if (parent == nullptr)
        return nullptr;
    CObjectGroup* group = new (std::nothrow) CObjectGroup(nullptr, 0);
    if (group == nullptr)
        return nullptr;
    // Any result but 0 means the parent did not take the group, which is then still owned here.
    if (parent->AttachChild(group, first, second) != 0) {
        delete group;
        return nullptr;
    }
    return group;
}

uint64_t CObjectGroup::AddMemoryUse(CMemoryUseRecord* record) const
{
    // Whatever the record held is lost. Each child therefore fills a record of its own, since a
    // nested group would otherwise wipe the total gathered so far.
    record->Reset();
    record->m_nObjectBytes += sizeof(CObjectGroup);
    AddPictureBytes(record);
    for (int32_t i = 0; i < m_children.GetCount(); ++i) {
        const CVectorObject* child = m_children.GetAt(i);
        if (child == nullptr)
            continue;
        CMemoryUseRecord childRecord;
        child->AddMemoryUse(&childRecord);
        record->Add(childRecord);
    }
    return record->GetTotal();
}

int32_t CObjectGroup::GetGroupCounter()
{
    return g_nGroupCounter;
}

CGroupChildArray* GetGroupChildren(CVectorObject* object)
{
    CGroupObject* group = dynamic_cast<CGroupObject*>(object);
    // Null for a null object as well as for one that is not a group.
    return group != nullptr ? &group->GetChildren() : nullptr;
}
