// Modules: the executable, shared libraries and plug-ins (through the dynamic loader, bound
// locally), and resource-only modules (container files, read as data; none of their bytes run).
//
// A relative name is looked up in the program folder (the executable's), never in the current
// folder or the loader's search path; an absolute path is taken as it is. A name ending in ".dll",
// or without any extension, also finds the module's Linux files in its folder: "Foo.dll" tries
// Foo.dll, Foo.so, libFoo.so and Foo.kres, in that order.
#include <windows.h>

#include "kernel/module_table.h"
#include "kernel/path.h"
#include "kernel/resource_container.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kinemo::kernel {

namespace fs = std::filesystem;

namespace {

// load_data_module refuses larger files before it reads them, as it keeps the whole file in
// memory.
constexpr uintmax_t kMaxResourceFile = 256u * 1024 * 1024;

// Set while this thread's LoadLibraryA runs the loader, so that attach code learns it was
// loaded dynamically.
thread_local bool t_loading = false;

// Resolves links and dots, so that one file reached by two names compares equal as a string. If
// that fails, the path comes back as it was given.
std::string canonical_path(const std::string& path)
{
    std::error_code error;
    fs::path canonical = fs::canonical(path, error);
    return error ? path : canonical.string();
}

std::string executable_path()
{
    std::vector<char> buffer(4096);
    while (true) {
        // readlink neither terminates the text nor reports a cut. A length equal to the buffer
        // size may therefore be a cut path, and the buffer is doubled, from 4096 to 8192 and so
        // on, until there is room to spare.
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

// Keeps the closing slash, so names can be appended directly: "/opt/app/player" gives "/opt/app/".
std::string program_folder()
{
    std::string path = facts_of_executable().path;
    return path.substr(0, path.rfind('/') + 1);
}

// The suffix must be in lower case, as only the text is folded. Folding covers A to Z alone and
// does not depend on the C locale.
bool ends_with_no_case(const std::string& text, const char* suffix)
{
    size_t length = std::strlen(suffix);
    if (text.size() < length)
        return false;
    for (size_t k = 0; k < length; ++k) {
        char c = text[text.size() - length + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[k])
            return false;
    }
    return true;
}

// The file names a module name stands for, in the order they are tried.
std::vector<std::string> candidate_names(const std::string& fileName)
{
    // "Foo" gives Foo, Foo.so, libFoo.so and Foo.kres. "Foo.so" has another extension and stands
    // only for itself.
    std::vector<std::string> names{fileName};
    std::string stem;
    if (ends_with_no_case(fileName, ".dll"))
        stem = fileName.substr(0, fileName.size() - 4);
    else if (fileName.find('.') == std::string::npos)
        stem = fileName;
    // A bare ".dll" leaves an empty stem; without this check it would stand for ".so" and
    // "lib.so".
    if (!stem.empty()) {
        names.push_back(stem + ".so");
        names.push_back("lib" + stem + ".so");
        names.push_back(stem + ".kres");
    }
    return names;
}

void debug(const std::string& text)
{
    OutputDebugStringA((text + "\n").c_str());
}

enum class FileKind
{
    Missing,
    Container,
    Elf,
    Unknown
};

// Judges a file by its first bytes, not by its extension. A file that cannot be opened counts as
// Missing, and one too short for either mark as Unknown.
FileKind kind_of_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return FileKind::Missing;
    char magic[8] = {};
    in.read(magic, sizeof magic);
    // The count is checked first because a short file leaves the rest of the buffer zero.
    if (in.gcount() == sizeof magic && std::memcmp(magic, kContainerMagic, sizeof magic) == 0)
        return FileKind::Container;
    if (in.gcount() >= 4 && std::memcmp(magic,
                                        "\x7f"
                                        "ELF",
                                        4) == 0)
        return FileKind::Elf;
    return FileKind::Unknown;
}

// Answers the handle of a resource file and counts one more load of it. The file is read and
// parsed without the lock, so the table is searched both before that work and again before
// inserting.
HMODULE load_data_module(const std::string& path)
{
    ModuleTable& table = module_table();
    {
        std::lock_guard guard(table.lock);
        for (uintptr_t handle : table.live) {
            Module& module = **table.modules.find(handle);
            if (module.kind == Module::Kind::Data && module.path == path) {
                ++module.loadCount;
                return to_module(handle);
            }
        }
    }
    std::error_code error;
    uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxResourceFile) {
        debug("LoadLibraryA: " + path + ": resource file unreadable or too large");
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto module = std::make_unique<Module>();
    module->kind = Module::Kind::Data;
    module->path = path;
    module->loadCount = 1;
    {
        std::ifstream in(path, std::ios::binary);
        module->file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string why;
    // On refusal the unique_ptr frees the bytes; nothing has entered the table yet.
    auto directory = ResourceDirectory::parse(module->file.data(), module->file.size(), &why);
    if (!directory) {
        debug("LoadLibraryA: " + path + ": refused, " + why);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // The set points into the module's own file buffer, so those bytes must not be changed or
    // reallocated while the module lives. Moving the unique_ptr into the table leaves them where
    // they are.
    module->resources.push_back(
        ResourceSet{module->file.data(), module->file.size(), std::move(*directory), true});

    // This search and the insertion share one lock, which keeps a single entry per path. If
    // another thread was faster, the copy read here is freed on return.
    std::lock_guard guard(table.lock);
    for (uintptr_t handle : table.live) {
        Module& other = **table.modules.find(handle);
        if (other.kind == Module::Kind::Data && other.path == path) {
            ++other.loadCount; // loaded by another thread meanwhile
            return to_module(handle);
        }
    }
    uintptr_t handle = table.modules.insert(std::move(module));
    table.live.push_back(handle);
    return to_module(handle);
}

// Loads through the dynamic loader and ties the result to a table entry. The table's lock must not
// be held across dlopen or dlclose, because attach and detach code runs inside them and takes that
// lock itself.
HMODULE load_code_module(const std::string& path)
{
    t_loading = true;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. Opening a
    // library that is already loaded gives the same loader handle and raises the loader's own
    // count.
    void* loaderHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    t_loading = false;
    if (loaderHandle == nullptr) {
        const char* message = dlerror();
        debug("LoadLibraryA: " + std::string(message ? message : path.c_str()));
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    CodeModuleFacts facts;
    link_map* map = nullptr;
    // The link map identifies the module in the table, so a library opened through different paths
    // still gets one entry.
    if (dlinfo(loaderHandle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        dlclose(loaderHandle);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    facts.linkMap = map;
    facts.path = path;

    ModuleTable& table = module_table();
    uintptr_t handle;
    bool refused;
    {
        std::lock_guard guard(table.lock);
        // Attach code that ran inside dlopen may have added the entry already and marked it as
        // refused; this finds the same entry by its link map.
        handle = find_or_add_code_module(table, facts);
        Module& module = **table.modules.find(handle);
        refused = module.attachRefused;
        if (!refused) {
            ++module.loadCount;
            module.loaderHandle = loaderHandle;
        } else {
            // Set before dlclose, so that KinemoDetachModule passes the null reserved argument of
            // a dynamic unload.
            module.freeing = true;
        }
    }
    if (refused) {
        // The entry function said no: unload again (it sees its detach), as the platform does.
        dlclose(loaderHandle);
        // RTLD_NOLOAD answers null once the library is really gone. Otherwise it adds a reference,
        // which is closed again below, and the entry stays because the library is still mapped.
        void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        std::lock_guard guard(table.lock);
        if (still == nullptr) {
            remove_module(table, handle);
        } else if (auto* module = table.modules.find(handle)) {
            (*module)->freeing = false;
        }
        if (still != nullptr)
            dlclose(still);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return to_module(handle);
}

} // namespace

ModuleTable& module_table()
{
    // Never destroyed: modules detach during the process's exit, after static destructors.
    static ModuleTable* table = new ModuleTable;
    return *table;
}

// Tells which loaded module contains an address. It answers false and leaves *facts untouched when
// the loader knows none. It asks the loader, so the callers here use it before taking the table's
// lock.
bool facts_of_address(const void* address, CodeModuleFacts* facts)
{
    Dl_info info{};
    link_map* map = nullptr;
    if (address == nullptr ||
        dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return false;
    const CodeModuleFacts& executable = facts_of_executable();
    facts->linkMap = map;
    facts->executable = map == executable.linkMap;
    // The loader reports the main program with an empty name, so its path comes from
    // facts_of_executable instead.
    facts->path = facts->executable ? executable.path : canonical_path(map->l_name);
    return true;
}

// Worked out once, on the first call; later calls read the stored result. The link map is left
// unset if the loader does not give one.
const CodeModuleFacts& facts_of_executable()
{
    static const CodeModuleFacts facts = [] {
        CodeModuleFacts result;
        result.executable = true;
        result.path = executable_path();
        // The main program's handle stays open for the life of the process.
        void* self = dlopen(nullptr, RTLD_NOW);
        link_map* map = nullptr;
        if (self != nullptr && dlinfo(self, RTLD_DI_LINKMAP, &map) == 0)
            result.linkMap = map;
        return result;
    }();
    return facts;
}

// The caller must hold table.lock. A new entry gets no load reference here; load_code_module
// counts its own, so modules the process merely linked are not unloaded by FreeLibrary.
uintptr_t find_or_add_code_module(ModuleTable& table, const CodeModuleFacts& facts)
{
    for (uintptr_t handle : table.live) {
        Module& module = **table.modules.find(handle);
        if (module.kind != Module::Kind::Data && module.linkMap == facts.linkMap)
            return handle;
    }
    auto module = std::make_unique<Module>();
    module->kind = facts.executable ? Module::Kind::Executable : Module::Kind::Code;
    module->path = facts.path;
    module->linkMap = facts.linkMap;
    uintptr_t handle = table.modules.insert(std::move(module));
    table.live.push_back(handle);
    if (facts.executable)
        table.executable = handle;
    return handle;
}

// The caller must hold table.lock, also for as long as it uses the returned pointer. A null handle
// means the executable, whose entry is added at its first use. *value receives the real key, but
// only on success.
Module* find_module(ModuleTable& table, HMODULE handle, uintptr_t* value)
{
    uintptr_t key = value_of(handle);
    if (handle == nullptr) {
        key = table.executable ? table.executable
                               : find_or_add_code_module(table, facts_of_executable());
    }
    auto* found = table.modules.find(key);
    if (found == nullptr)
        return nullptr;
    if (value)
        *value = key;
    return found->get();
}

void remove_module(ModuleTable& table, uintptr_t handle)
{
    auto* found = table.modules.find(handle);
    if (found == nullptr)
        return;
    // The resource handles given out for this module go first, as their list disappears with the
    // module's entry.
    for (const auto& [key, resource] : (*found)->resourceHandles)
        table.resources.remove(resource);
    table.modules.remove(handle);
    std::erase(table.live, handle);
    // Zero tells find_module that the executable has no entry, so it does not look up a removed
    // key.
    if (table.executable == handle)
        table.executable = 0;
}

} // namespace kinemo::kernel

using namespace kinemo::kernel;

extern "C" HMODULE WINAPI KinemoModuleFromAddress(LPCVOID address)
{
    // The loader is asked before the lock is taken; only the table search needs it.
    CodeModuleFacts facts;
    if (!facts_of_address(address, &facts)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ModuleTable& table = module_table();
    std::lock_guard guard(table.lock);
    return to_module(find_or_add_code_module(table, facts));
}

extern "C" HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE reserved, DWORD flags)
{
    std::string given = native_path(fileName);
    if (given.empty() || reserved != nullptr) {
        // An empty name takes precedence: with both arguments wrong the error is
        // ERROR_MOD_NOT_FOUND.
        SetLastError(given.empty() ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // As data, only resource containers qualify: a name taken from settings must never be able
    // to run code.
    const bool asData = (flags & LOAD_LIBRARY_AS_DATAFILE) != 0;
    // With the program in "/opt/app/", "fx/Foo.dll" becomes "/opt/app/fx/Foo.dll". The folder is
    // then "/opt/app/fx/", and only "Foo.dll" is varied.
    std::string full = given[0] == '/' ? given : program_folder() + given;
    size_t slash = full.rfind('/');
    std::string folder = full.substr(0, slash + 1);
    std::string path;
    FileKind kind = FileKind::Missing;
    // Without the data flag the first regular file decides, even one of unknown kind, and later
    // names are not tried. With the flag, files that are not containers are passed over, so
    // Foo.kres is found behind Foo.so.
    for (const std::string& name : candidate_names(full.substr(slash + 1))) {
        std::error_code error;
        if (!fs::is_regular_file(folder + name, error))
            continue;
        std::string candidate = canonical_path(folder + name);
        FileKind candidateKind = kind_of_file(candidate);
        if (asData && candidateKind != FileKind::Container)
            continue;
        path = candidate;
        kind = candidateKind;
        break;
    }
    // With the data flag this also covers files that exist but are not containers.
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    switch (kind) {
    case FileKind::Container:
        // The file is read whole and checked again there, so swapping it after the probe
        // cannot slip anything else in.
        return load_data_module(path);
    case FileKind::Elf:
        return load_code_module(path);
    // The file was there a moment ago but could not be opened for the probe.
    case FileKind::Missing:
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    case FileKind::Unknown:
        break;
    }
    debug("LoadLibraryA: " + path + ": neither a code module nor a resource container");
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
}

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    return LoadLibraryExA(fileName, nullptr, 0);
}

// Gives back one load. For code the work has three steps: count down under the lock, close without
// it, then lock again to settle the entry. With two loads, the first call closes one loader handle
// and returns; the second goes through all three steps.
extern "C" BOOL WINAPI FreeLibrary(HMODULE handle)
{
    ModuleTable& table = module_table();
    uintptr_t key = value_of(handle);
    void* loaderHandle = nullptr;
    std::string path;
    bool lastReference = false;
    {
        std::lock_guard guard(table.lock);
        auto* found = handle ? table.modules.find(key) : nullptr;
        if (found == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        Module& module = **found;
        // The executable and modules the process linked hold no reference of LoadLibraryA.
        if (module.kind == Module::Kind::Executable || module.loadCount == 0)
            return TRUE;
        --module.loadCount;
        if (module.kind == Module::Kind::Data) {
            if (module.loadCount == 0)
                remove_module(table, key);
            return TRUE;
        }
        loaderHandle = module.loaderHandle;
        path = module.path;
        lastReference = module.loadCount == 0;
        if (lastReference) {
            // Must be set before dlclose, as detach code reads it from inside that call.
            module.freeing = true;
            module.loaderHandle = nullptr;
        }
    }
    // Each LoadLibraryA opened the loader's handle once; this closes one of them. Detach code
    // runs inside dlclose when this was the last reference.
    dlclose(loaderHandle);
    if (!lastReference)
        return TRUE;
    // Asks whether the library is still mapped. The path was copied under the lock because the
    // entry may change while it is released.
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    {
        std::lock_guard guard(table.lock);
        // Looked up afresh, since another thread may have removed the entry or loaded the module
        // again meanwhile. A new load shows as a count above zero and keeps the entry.
        auto* found = table.modules.find(key);
        if (found != nullptr) {
            if (still == nullptr && (*found)->loadCount == 0)
                remove_module(table, key);
            else
                (*found)->freeing = false;
        }
    }
    if (still != nullptr)
        dlclose(still); // a module the process also links stays, with its handle
    return TRUE;
}

extern "C" void* WINAPI GetProcAddress(HMODULE handle, LPCSTR procName)
{
    // Values in the range of ordinals are refused too; functions are found by name only.
    if (procName == nullptr || IS_INTRESOURCE(procName)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    facts_of_executable(); // settled before the lock, as it asks the loader
    ModuleTable& table = module_table();
    const void* linkMap;
    std::string path;
    Module::Kind kind;
    {
        std::lock_guard guard(table.lock);
        Module* module = find_module(table, handle);
        if (module == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        kind = module->kind;
        linkMap = module->linkMap;
        path = module->path;
    }
    if (kind == Module::Kind::Data) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    // The executable is reached through the null name. For other modules RTLD_NOLOAD takes a
    // temporary reference without loading anything, so a module unloaded meanwhile gives null
    // here.
    void* loaderHandle = kind == Module::Kind::Executable
                             ? dlopen(nullptr, RTLD_NOW)
                             : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    void* symbol = loaderHandle ? dlsym(loaderHandle, procName) : nullptr;
    if (loaderHandle != nullptr)
        dlclose(loaderHandle);
    // The loader also searches what the module links; only the module's own exports count.
    CodeModuleFacts owner;
    // Asking a plug-in for "malloc" finds the C library's function through dlsym, but its link map
    // is not the plug-in's, so the answer is null.
    if (symbol == nullptr || !facts_of_address(symbol, &owner) || owner.linkMap != linkMap) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return symbol;
}

// Finds a module that is already loaded and adds no load reference, so the handle needs no
// FreeLibrary. The table is searched first, then the loader's list; a library found only there
// gets an entry.
extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    const CodeModuleFacts& executable = facts_of_executable();
    ModuleTable& table = module_table();
    if (moduleName == nullptr) {
        std::lock_guard guard(table.lock);
        return to_module(find_or_add_code_module(table, executable));
    }
    std::string given = native_path(moduleName);
    if (given.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    bool byPath = given.find('/') != std::string::npos;
    std::string wantedPath =
        byPath ? canonical_path(given[0] == '/' ? given : program_folder() + given) : std::string();
    std::vector<std::string> names = candidate_names(given);
    // A name with a slash is compared as a full path, a bare one by file name and with regard to
    // case. "Foo.dll" matches a loaded libFoo.so. The first matching module wins, not the first
    // candidate name.
    auto matches = [&](const std::string& path) {
        if (byPath)
            return path == wantedPath;
        std::string fileName = path.substr(path.rfind('/') + 1);
        for (const std::string& name : names) {
            if (fileName == name)
                return true;
        }
        return false;
    };
    {
        std::lock_guard guard(table.lock);
        for (uintptr_t handle : table.live) {
            if (matches((*table.modules.find(handle))->path))
                return to_module(handle);
        }
    }
    // A library the process linked or loaded without us: ask the loader.
    struct Loaded
    {
        std::string path;
        const void* address;
    };
    std::vector<Loaded> loaded;
    // The callback only collects; the loader queries and the table's lock wait until the walk has
    // ended.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* list = static_cast<std::vector<Loaded>*>(data);
            for (int k = 0; k < info->dlpi_phnum; ++k) {
                // The start of the first loaded segment is an address inside the library, which
                // facts_of_address can resolve. Entries without a name are left out.
                if (info->dlpi_phdr[k].p_type == PT_LOAD && info->dlpi_name && info->dlpi_name[0]) {
                    list->push_back(
                        Loaded{info->dlpi_name, reinterpret_cast<const void*>(
                                                    info->dlpi_addr + info->dlpi_phdr[k].p_vaddr)});
                    break;
                }
            }
            return 0;
        },
        &loaded);
    for (const Loaded& candidate : loaded) {
        CodeModuleFacts facts;
        // Also passes over a library that was unloaded after the walk.
        if (!facts_of_address(candidate.address, &facts) || !matches(facts.path))
            continue;
        std::lock_guard guard(table.lock);
        return to_module(find_or_add_code_module(table, facts));
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE handle, LPSTR fileName, DWORD size)
{
    // Settled before the lock, so that find_module only reads the stored facts when the handle is
    // null.
    facts_of_executable();
    ModuleTable& table = module_table();
    std::string path;
    {
        std::lock_guard guard(table.lock);
        Module* module = find_module(table, handle);
        if (module == nullptr) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        path = module->path;
    }
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Strictly less, because the terminator needs a byte too: a path of 9 bytes fits a size of 10.
    if (path.size() < size) {
        std::memcpy(fileName, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    // Too long: as much as fits, cut on a character boundary and always terminated.
    size_t length = size - 1;
    // path[length] is the first byte left out; while it continues a UTF-8 character, the cut moves
    // back. For "/abé" (5 bytes) and size 5, length goes from 4 to 3, and "/ab" is written.
    while (length > 0 && (static_cast<unsigned char>(path[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(fileName, path.data(), length);
    fileName[length] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    // Answering the full size, not the length written, is how the caller recognises a cut path.
    return size;
}

// Runs a module's entry function for attaching, without the table's lock, so that it may call the
// functions above. A refusal cannot stop dlopen from here; it is recorded in the entry, where
// load_code_module finds it.
extern "C" HMODULE WINAPI KinemoAttachModule(LPCVOID anchor, KINEMO_MODULE_MAIN entry)
{
    HMODULE module = KinemoModuleFromAddress(anchor);
    if (module == nullptr || entry == nullptr)
        return module;
    // Null stands for a dynamic load and non-null for one at process start; the value 1 is just a
    // mark and is not to be dereferenced.
    void* reserved = t_loading ? nullptr : reinterpret_cast<void*>(1);
    if (entry(module, DLL_PROCESS_ATTACH, reserved))
        return module;
    ModuleTable& table = module_table();
    std::string path;
    {
        std::lock_guard guard(table.lock);
        if (auto* found = table.modules.find(value_of(module))) {
            (*found)->attachRefused = true;
            path = (*found)->path;
        }
    }
    debug(path + ": the module's attach code refused the load");
    return module;
}

// The counterpart for detaching. FreeLibrary and a refused load set freeing beforehand, which
// gives a null reserved argument; at process exit it is unset and the argument is non-null.
extern "C" void WINAPI KinemoDetachModule(HMODULE module, KINEMO_MODULE_MAIN entry)
{
    if (module == nullptr || entry == nullptr)
        return;
    bool freeing = false;
    {
        ModuleTable& table = module_table();
        std::lock_guard guard(table.lock);
        // The lock is released before the entry function runs, as that may use the table itself. A
        // module without an entry is treated like one at process exit.
        if (auto* found = table.modules.find(value_of(module)))
            freeing = (*found)->freeing;
    }
    entry(module, DLL_PROCESS_DETACH, freeing ? nullptr : reinterpret_cast<void*>(1));
}
