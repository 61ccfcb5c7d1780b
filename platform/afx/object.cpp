// CObject and the registry of run-time classes that FromName searches.

#include <afxexcept.h>
#include <afxobj.h>
#include <afxstate.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Gives objects their run-time type and lets classes be found and created by name. Constructing an
// AFX_CLASSINIT puts a class record into one process-wide list and destroying it takes the record
// out, so the list follows the lifetime of those objects. FromName searches the list under its
// lock, and creation by name builds on that. Kind tests need no list: they follow the base
// pointers from record to record.
struct ClassRegistry
{
    std::mutex lock;
    std::vector<CRuntimeClass*> classes; // in registration order
};

// Never destroyed: plug-ins unregister their classes while the process ends.
ClassRegistry& Registry()
{
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

} // namespace

CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};
static const AFX_CLASSINIT kinemoClassInitCObject(RUNTIME_CLASS(CObject));

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const
{
    // 0xFFFF marks a class without serialization, as in CObject's own record.
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

void CObject::Serialize(CArchive&) {}

CObject* CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject)
        return nullptr;
    // An MFC exception, which its catcher has to delete, and a failed allocation both end as null;
    // other exceptions pass on to the caller.
    try {
        return m_pfnCreateObject();
    } catch (CException* exception) {
        exception->Delete();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    if (!pBaseClass)
        return FALSE;
    for (const CRuntimeClass* type = this; type; type = type->m_pBaseClass) {
        if (type == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    std::vector<CRuntimeClass*> matches;
    {
        ClassRegistry& registry = Registry();
        std::lock_guard guard(registry.lock);
        for (CRuntimeClass* type : registry.classes) {
            if (std::strcmp(type->m_lpszClassName, lpszClassName) == 0)
                matches.push_back(type);
        }
    }
    // Several modules may register the same name. The current module's record wins; if none of the
    // matches lies in it, the first registered is returned. The registry lock is released by now,
    // since finding the current module may take the state table's lock.
    if (matches.size() > 1) {
        HMODULE current = AfxGetModuleState()->m_hCurrentInstanceHandle;
        for (CRuntimeClass* type : matches) {
            if (KinemoModuleFromAddress(type) == current)
                return type;
        }
    }
    return matches.empty() ? nullptr : matches.front();
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    CRuntimeClass* type = FromName(lpszClassName);
    return type ? type->CreateObject() : nullptr;
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) : m_pClass(pNewClass)
{
    ClassRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    registry.classes.push_back(pNewClass);
}

AFX_CLASSINIT::~AFX_CLASSINIT()
{
    ClassRegistry& registry = Registry();
    std::lock_guard guard(registry.lock);
    std::erase(registry.classes, m_pClass);
}
