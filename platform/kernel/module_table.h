#pragma once
// The process's modules: the executable, the shared libraries and plug-ins that registered
// resources or asked for their handle, the modules LoadLibraryA loaded, and resource-only
// modules. HMODULE and HRSRC values are handles of the layer's own tables, so a freed or forged
// one is refused. One lock guards everything here; it is never held while the dynamic loader
// runs (dlopen, dlclose, dladdr), since a module's constructors call back in from the loader.

#include <windows.h>

#include "kernel/handle_table.h"
#include "kernel/resource_container.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kinemo::kernel {

// Kinds of the two tables, beside the kinds handle_table.h names.
constexpr HandleKind kModuleHandles = HandleKind::Module;
constexpr HandleKind kResourceHandles = HandleKind::Resource;

struct ResourceSet
{
    const uint8_t* base = nullptr;
    size_t size = 0;
    ResourceDirectory directory;
    bool registered = true; // false once its module took it back
};

struct Module
{
    enum class Kind
    {
        Executable,
        Code,
        Data
    };
    Kind kind = Kind::Code;
    std::string path;              // the full path
    const void* linkMap = nullptr; // the loader's record of a code module
    void* loaderHandle = nullptr;  // from our dlopen, while LoadLibraryA references remain
    uint32_t loadCount = 0;        // LoadLibraryA references not yet freed
    bool attachRefused = false;
    bool freeing = false;      // FreeLibrary is unloading it
    std::vector<uint8_t> file; // a resource-only module's bytes
    std::vector<ResourceSet> resources;
    std::map<std::pair<size_t, size_t>, uintptr_t> resourceHandles; // (set, entry) → HRSRC
};

struct ResourceRef
{
    uintptr_t module = 0;
    size_t set = 0;
    size_t entry = 0;
};

struct ModuleTable
{
    std::mutex lock;
    HandleTable<std::unique_ptr<Module>> modules{kModuleHandles};
    HandleTable<ResourceRef> resources{kResourceHandles};
    std::vector<uintptr_t> live; // module handles, oldest first
    uintptr_t executable = 0;
};

ModuleTable& module_table();

// What the loader says about the code module holding an address; gathered before the lock.
struct CodeModuleFacts
{
    const void* linkMap = nullptr;
    bool executable = false;
    std::string path;
};
bool facts_of_address(const void* address, CodeModuleFacts* facts);
const CodeModuleFacts& facts_of_executable();

// Under the lock: the code module of facts, added when new.
uintptr_t find_or_add_code_module(ModuleTable& table, const CodeModuleFacts& facts);
// Under the lock: the module of handle (null: the executable, added when new), or null.
Module* find_module(ModuleTable& table, HMODULE handle, uintptr_t* value = nullptr);
// Under the lock: drops a module and every HRSRC of it.
void remove_module(ModuleTable& table, uintptr_t handle);

inline HMODULE to_module(uintptr_t value)
{
    return reinterpret_cast<HMODULE>(value);
}

inline uintptr_t value_of(const void* handle)
{
    return reinterpret_cast<uintptr_t>(handle);
}

} // namespace kinemo::kernel
