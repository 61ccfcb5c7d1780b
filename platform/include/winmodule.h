#pragma once
// Modules and resources: loading code and resource-only modules, a module's own handle, its
// attach and detach code, and reading its resources.

#include "winbase.h"
#include "windef.h"

// Predefined resource types.
#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_ACCELERATOR MAKEINTRESOURCEA(9)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_VERSION MAKEINTRESOURCEA(16)
#define RT_DLGINIT MAKEINTRESOURCEA(240)

#define VS_VERSION_INFO 1

// Reasons passed to a module's entry function.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define VS_FFI_SIGNATURE 0xFEEF04BDL

// The fixed part of a version resource.
typedef struct tagVS_FIXEDFILEINFO
{
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// A module's entry function: called with DLL_PROCESS_ATTACH (FALSE refuses a LoadLibraryA) and
// DLL_PROCESS_DETACH. reserved is null when LoadLibraryA or FreeLibrary causes the call, non-null
// when the process starts or ends.
typedef BOOL(WINAPI* KINEMO_MODULE_MAIN)(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" {

// LoadLibraryExA flags: as a data file, only a resource container is accepted, never code.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002

HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE reserved, DWORD flags);
BOOL WINAPI FreeLibrary(HMODULE module);
void* WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language);
HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
LPVOID WINAPI LockResource(HGLOBAL resourceData);
DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);

// The layer's own: the fixed version information of a module's VS_VERSION_INFO resource.
// FALSE when the module has none or it is malformed.
BOOL WINAPI KinemoGetModuleVersion(HMODULE module, VS_FIXEDFILEINFO* info);

// The code module (executable, shared library or plug-in) holding address; null when none does.
HMODULE WINAPI KinemoModuleFromAddress(LPCVOID address);

// Called by the resource sources the build generates: hands the module holding container its
// compiled resources, and takes them back as it unloads.
void WINAPI KinemoRegisterResources(LPCVOID container, DWORD size);
void WINAPI KinemoUnregisterResources(LPCVOID container);

// Used by KinemoModuleEntry below.
HMODULE WINAPI KinemoAttachModule(LPCVOID anchor, KINEMO_MODULE_MAIN entry);
void WINAPI KinemoDetachModule(HMODULE module, KINEMO_MODULE_MAIN entry);
}

// The calling module's own handle. The anchor has internal linkage, so it lies in whichever
// module compiled the call, whatever the symbol binding of that module.
static inline HMODULE KinemoThisModule(void)
{
    static const char anchor = 0;
    return KinemoModuleFromAddress(&anchor);
}

// Runs a module's entry function with the module's own handle: DLL_PROCESS_ATTACH while the
// module loads, after its resources are registered and after the objects defined above it in
// the same file are constructed; DLL_PROCESS_DETACH as it unloads, before those objects are
// destroyed. Written once per module, at namespace scope:
//
//     BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) { ... }
//     KINEMO_MODULE_ENTRY(DllMain);
//
// Thread attach and detach are not delivered.
class KinemoModuleEntry
{
  public:
    explicit KinemoModuleEntry(KINEMO_MODULE_MAIN entry)
        : m_entry(entry), m_module(KinemoAttachModule(this, entry))
    {
    }
    ~KinemoModuleEntry() { KinemoDetachModule(m_module, m_entry); }
    KinemoModuleEntry(const KinemoModuleEntry&) = delete;
    KinemoModuleEntry& operator=(const KinemoModuleEntry&) = delete;

  private:
    KINEMO_MODULE_MAIN m_entry;
    HMODULE m_module;
};

#define KINEMO_MODULE_ENTRY(function) static KinemoModuleEntry kinemoModuleEntry(function)
