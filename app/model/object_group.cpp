#include <model/object_group.h>

#include <model/layer.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The number of numbered groups made so far.
int32_t g_nGroupCounter = 0;

// The name when the language library has no text for the group string.
constexpr const char* kDefaultGroupName = "Group";

} // namespace

CVectorObject::CVectorObject(CGroupObject* parent) : m_pParent(parent) {}

CVectorObject::~CVectorObject()
{
    delete m_pPicture;
}

int CVectorObject::AttachChild(CVectorObject* child, LPARAM first, LPARAM second)
{
    return VE_INVALID_PARAMETER;
}

void CVectorObject::SetPicture(CImageObject* picture)
{
    if (picture == m_pPicture)
        return;
    delete m_pPicture;
    m_pPicture = picture;
}

void CVectorObject::AddPictureBytes(CMemoryUseRecord* record) const
{
    if (m_pPicture == nullptr)
        return;
    uint64_t imageBytes = 0;
    uint64_t maskBytes = 0;
    m_pPicture->AddHandleSizes(&imageBytes, &maskBytes);
    record->m_nHandleBytes += imageBytes;
    record->m_nPictureHandleBytes += maskBytes;
}

uint64_t CVectorObject::AddMemoryUse(CMemoryUseRecord* record) const
{
    record->Reset();
    record->m_nObjectBytes += sizeof(CVectorObject);
    AddPictureBytes(record);
    return record->GetTotal();
}

bool CGroupChildArray::Append(CVectorObject* child)
{
    if (count >= limit)
        return false;
    if (count >= capacity) {
        int32_t grown = capacity + (growth > 0 ? growth : 1);
        if (grown > limit)
            grown = limit;
        CVectorObject** larger = new (std::nothrow) CVectorObject*[grown];
        if (larger == nullptr)
            return false;
        if (count > 0)
            std::memcpy(larger, items, sizeof(CVectorObject*) * count);
        for (int32_t i = count; i < grown; ++i)
            larger[i] = nullptr;
        delete[] items;
        items = larger;
        capacity = grown;
    }
    items[count++] = child;
    return true;
}

CGroupObject::CGroupObject(CGroupObject* parent) : CVectorObject(parent)
{
    m_nKind = VECTOR_KIND_GROUP;
}

CGroupObject::~CGroupObject()
{
    for (int32_t i = 0; i < m_children.count; ++i)
        delete m_children.items[i];
    delete[] m_children.items;
}

int CGroupObject::AttachChild(CVectorObject* child, LPARAM first, LPARAM second)
{
    if (child == nullptr || child == this)
        return VE_INVALID_PARAMETER;
    if (!m_children.Append(child))
        return VE_OUT_OF_MEMORY;
    child->SetParent(this);
    return VE_SUCCESS;
}

CObjectGroup::CObjectGroup(CGroupObject* parent, BYTE numbered) : CGroupObject(parent)
{
    m_nKind = VECTOR_KIND_GROUP;
    CString name;
    if (!name.LoadString(kGroupNameString) || name.IsEmpty())
        name = kDefaultGroupName;
    SetName(name);
    m_nSelectedChild = -1;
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
    if (parent->AttachChild(group, first, second) != 0) {
        delete group;
        return nullptr;
    }
    return group;
}

uint64_t CObjectGroup::AddMemoryUse(CMemoryUseRecord* record) const
{
    record->Reset();
    record->m_nObjectBytes += sizeof(CObjectGroup);
    AddPictureBytes(record);
    for (int32_t i = 0; i < m_children.count; ++i) {
        const CVectorObject* child = m_children.items[i];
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
    if (object == nullptr || object->GetType() != VECTOR_KIND_GROUP)
        return nullptr;
    CGroupObject* group = dynamic_cast<CGroupObject*>(object);
    return group != nullptr ? &group->GetChildren() : nullptr;
}
