#include <winbase.h>
#include <winreg.h>

#include <kinemo_paths.h>
#include <kinemo_registry_testing.h>

#include "kernel/config_file.h"
#include "registry/hive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace {

using kinemo::registry::FoldCase;
using kinemo::registry::Key;
using kinemo::registry::Value;

// Far beyond any settings store; a larger file is set aside rather than read into memory.
constexpr size_t kMaximumHiveBytes = 64u << 20;

enum HiveIndex
{
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    HiveCount
};

struct HiveInfo
{
    const char* name;
    const char* fileName;
};

constexpr HiveInfo kHiveInfo[HiveCount] = {
    {"HKEY_CLASSES_ROOT", "registry-classes-root.txt"},
    {"HKEY_CURRENT_USER", "registry-current-user.txt"},
    {"HKEY_LOCAL_MACHINE", "registry-local-machine.txt"},
};

struct Hive
{
    std::shared_ptr<Key> root; // null until first used
    std::string path;
    // False when the file on disk could be neither read nor set aside: replacing it would lose
    // what it holds, so changes are refused.
    bool persistable = false;
};

struct OpenKey
{
    int hive = 0;
    std::shared_ptr<Key> key;
    REGSAM access = 0;
};

// Handles are numbers of this table, never pointers, and are not reused soon, so a stale or
// foreign handle is recognised.
constexpr uintptr_t kFirstHandle = 0x10000;
constexpr uintptr_t kLastHandle = 0x7FFF0000;

struct Registry
{
    std::mutex lock; // one lock for hives, files and handles
    Hive hives[HiveCount];
    std::unordered_map<uintptr_t, OpenKey> handles;
    uintptr_t nextHandle = kFirstHandle;
};

Registry& TheRegistry()
{
    // Never destroyed, so that a plug-in's detach code may still close its keys at exit.
    static Registry* registry = new Registry;
    return *registry;
}

// Every problem with a hive file goes out through here.
void ReportProblem(const std::string& text)
{
    OutputDebugStringA((text + "\n").c_str());
}

std::string SetAsideName(const std::string& path)
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    return path + ".damaged-" + stamp;
}

// Moves a damaged file out of the way without replacing an earlier one set aside.
bool SetAside(const std::string& path, std::string& newPath)
{
    std::string base = SetAsideName(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        newPath = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace flag: check, then rename.
        struct stat existing
        {
        };
        if (lstat(newPath.c_str(), &existing) == 0)
            continue;
        return rename(path.c_str(), newPath.c_str()) == 0;
    }
    return false;
}

void LoadHive(Hive& hive, int index)
{
    const HiveInfo& info = kHiveInfo[index];
    hive.root = std::make_shared<Key>();
    hive.persistable = false;
    std::string folder = KinemoConfigFolder();
    if (folder.empty()) {
        hive.path.clear();
        ReportProblem(std::string("registry: no configuration folder; ") + info.name +
                      " starts empty and refuses changes");
        return;
    }
    hive.path = folder + "/" + info.fileName;

    kinemo::kernel::FileReadResult file =
        kinemo::kernel::ReadWholeFile(hive.path, kMaximumHiveBytes);
    std::string fault;
    switch (file.status) {
    case kinemo::kernel::FileReadStatus::Missing:
        hive.persistable = true;
        return;
    case kinemo::kernel::FileReadStatus::Failed:
        ReportProblem("registry: the hive file " + hive.path + " cannot be read (error " +
                      std::to_string(file.error) + "); " + info.name +
                      " starts empty and refuses changes, so that the file is kept");
        return;
    case kinemo::kernel::FileReadStatus::TooLarge:
        fault = "larger than " + std::to_string(kMaximumHiveBytes) + " bytes";
        break;
    case kinemo::kernel::FileReadStatus::Read: {
        kinemo::registry::ParseOutcome outcome =
            kinemo::registry::ParseHive(file.contents, *hive.root);
        if (outcome.ok) {
            hive.persistable = true;
            return;
        }
        hive.root = std::make_shared<Key>();
        fault = "line " + std::to_string(outcome.line) + ": " + outcome.problem;
        break;
    }
    }

    std::string newPath;
    if (SetAside(hive.path, newPath)) {
        hive.persistable = true;
        ReportProblem("registry: the hive file " + hive.path + " is damaged (" + fault +
                      "); set aside as " + newPath + "; " + info.name + " starts empty");
    } else {
        ReportProblem("registry: the hive file " + hive.path + " is damaged (" + fault +
                      ") and cannot be set aside; " + info.name +
                      " starts empty and refuses changes, so that the file is kept");
    }
}

// The predefined keys may also come sign-extended, as 32-bit code builds them.
int PredefinedHive(HKEY key)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    uintptr_t high = static_cast<uintptr_t>(static_cast<uint64_t>(value) >> 32);
    if (sizeof(uintptr_t) > 4 && high != 0 && high != 0xFFFFFFFFu)
        return -1;
    uint32_t low = static_cast<uint32_t>(value);
    if (low >= 0x80000000u && low < 0x80000000u + HiveCount)
        return static_cast<int>(low - 0x80000000u);
    return -1;
}

Hive& UsedHive(Registry& registry, int index)
{
    Hive& hive = registry.hives[index];
    if (!hive.root)
        LoadHive(hive, index);
    return hive;
}

LONG Resolve(Registry& registry, HKEY key, OpenKey& out)
{
    int hive = PredefinedHive(key);
    if (hive >= 0) {
        out = OpenKey{hive, UsedHive(registry, hive).root, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto found = registry.handles.find(reinterpret_cast<uintptr_t>(key));
    if (found == registry.handles.end())
        return ERROR_INVALID_HANDLE;
    out = found->second;
    return out.key->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

REGSAM NormalizedAccess(REGSAM access)
{
    constexpr REGSAM genericRead = 0x80000000u;
    constexpr REGSAM genericWrite = 0x40000000u;
    constexpr REGSAM genericExecute = 0x20000000u;
    constexpr REGSAM genericAll = 0x10000000u;
    REGSAM out = access & ~static_cast<REGSAM>(KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    if (out & (MAXIMUM_ALLOWED | genericAll))
        out |= KEY_ALL_ACCESS;
    if (out & (genericRead | genericExecute))
        out |= KEY_READ;
    if (out & genericWrite)
        out |= KEY_WRITE;
    return out;
}

HKEY NewHandle(Registry& registry, OpenKey key)
{
    uintptr_t value = registry.nextHandle;
    while (registry.handles.count(value) != 0)
        value = value + 4 > kLastHandle ? kFirstHandle : value + 4;
    registry.nextHandle = value + 4 > kLastHandle ? kFirstHandle : value + 4;
    registry.handles.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

// Splits a key path. One trailing separator is forgiven; a leading one or an empty name is not.
LONG SplitPath(LPCSTR subKey, std::vector<std::string_view>& parts)
{
    parts.clear();
    if (subKey == nullptr)
        return ERROR_SUCCESS;
    std::string_view path(subKey);
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS;
    while (true) {
        size_t slash = path.find('\\');
        std::string_view name = path.substr(0, slash);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > kinemo::registry::kMaximumKeyNameLength ||
            parts.size() >= kinemo::registry::kMaximumKeyDepth)
            return ERROR_INVALID_PARAMETER;
        parts.push_back(name);
        if (slash == std::string_view::npos)
            return ERROR_SUCCESS;
        path.remove_prefix(slash + 1);
    }
}

// How far along parts the keys exist: the last existing key and the count of parts it covers.
std::shared_ptr<Key> WalkExisting(std::shared_ptr<Key> key,
                                  const std::vector<std::string_view>& parts, size_t& covered)
{
    covered = 0;
    for (std::string_view name : parts) {
        auto found = key->children.find(FoldCase(name));
        if (found == key->children.end())
            break;
        key = found->second;
        ++covered;
    }
    return key;
}

size_t Depth(const Key& key)
{
    size_t depth = 0;
    for (const Key* at = &key; at->parent != nullptr; at = at->parent)
        ++depth;
    return depth;
}

LONG CheckWritable(const Hive& hive)
{
    return hive.persistable ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

LONG Save(Registry& registry, int index)
{
    Hive& hive = registry.hives[index];
    if (!hive.persistable)
        return ERROR_CANTWRITE;
    DWORD error = kinemo::kernel::ReplaceFileAtomically(
        hive.path, kinemo::registry::SerializeHive(*hive.root, kHiveInfo[index].name));
    if (error == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    ReportProblem("registry: the hive file " + hive.path + " cannot be written (error " +
                  std::to_string(error) + "); the change is undone");
    return ERROR_CANTWRITE;
}

LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size)
{
    if (*size <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG CopyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (type != nullptr)
        *type = value.type;
    DWORD needed = static_cast<DWORD>(value.data.size());
    if (data == nullptr) {
        if (dataSize != nullptr)
            *dataSize = needed;
        return ERROR_SUCCESS;
    }
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (needed != 0)
        std::memcpy(data, value.data.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

} // namespace

extern "C" LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                        PHKEY result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    OpenKey base;
    LONG status = Resolve(registry, key, base);
    std::vector<std::string_view> parts;
    if (status == ERROR_SUCCESS)
        status = SplitPath(subKey, parts);
    if (status != ERROR_SUCCESS)
        return status;
    size_t covered = 0;
    std::shared_ptr<Key> found = WalkExisting(base.key, parts, covered);
    if (covered != parts.size())
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(registry, OpenKey{base.hive, std::move(found), NormalizedAccess(access)});
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    return RegOpenKeyExA(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

extern "C" LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                                          DWORD options, REGSAM access,
                                          LPSECURITY_ATTRIBUTES security, PHKEY result,
                                          LPDWORD disposition)
{
    if (result == nullptr || subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    OpenKey base;
    LONG status = Resolve(registry, key, base);
    std::vector<std::string_view> parts;
    if (status == ERROR_SUCCESS)
        status = SplitPath(subKey, parts);
    if (status != ERROR_SUCCESS)
        return status;

    size_t covered = 0;
    std::shared_ptr<Key> target = WalkExisting(base.key, parts, covered);
    DWORD made = REG_OPENED_EXISTING_KEY;
    if (covered != parts.size()) {
        if ((base.access & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        for (size_t i = covered; i < parts.size(); ++i) {
            if (!kinemo::registry::IsValidKeyName(parts[i]))
                return ERROR_INVALID_PARAMETER;
        }
        if (Depth(*target) + (parts.size() - covered) > kinemo::registry::kMaximumKeyDepth)
            return ERROR_INVALID_PARAMETER;
        Hive& hive = registry.hives[base.hive];
        status = CheckWritable(hive);
        if (status != ERROR_SUCCESS)
            return status;

        Key* existingParent = target.get();
        std::string firstFolded = FoldCase(parts[covered]);
        for (size_t i = covered; i < parts.size(); ++i) {
            auto child = std::make_shared<Key>();
            child->name = std::string(parts[i]);
            child->parent = target.get();
            // Only the key named is volatile; the keys made on the way to it last.
            child->isVolatile = i + 1 == parts.size() && (options & REG_OPTION_VOLATILE) != 0;
            target->children.emplace(FoldCase(parts[i]), child);
            target = std::move(child);
        }
        status = Save(registry, base.hive);
        if (status != ERROR_SUCCESS) {
            // The new keys hang below the first one made; dropping it undoes them all.
            auto first = existingParent->children.find(firstFolded);
            first->second->parent = nullptr;
            existingParent->children.erase(first);
            return status;
        }
        made = REG_CREATED_NEW_KEY;
    }
    if (disposition != nullptr)
        *disposition = made;
    *result = NewHandle(registry, OpenKey{base.hive, std::move(target), NormalizedAccess(access)});
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    return RegCreateKeyExA(key, subKey != nullptr ? subKey : "", 0, nullptr,
                           REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

extern "C" LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved,
                                           LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = Resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    const Value* value = open.key->FindValue(valueName != nullptr ? valueName : "");
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, type, data, dataSize);
}

extern "C" LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                         const BYTE* data, DWORD dataSize)
{
    if (data == nullptr && dataSize != 0)
        return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = Resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    status = CheckWritable(registry.hives[open.hive]);
    if (status != ERROR_SUCCESS)
        return status;

    std::vector<BYTE> bytes(data, data + dataSize);
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && (bytes.empty() || bytes.back() != 0))
        bytes.push_back(0);
    std::string name = valueName != nullptr ? valueName : "";
    Key& target = *open.key;
    if (Value* existing = target.FindValue(name)) {
        Value before = *existing;
        existing->type = type;
        existing->data = std::move(bytes);
        status = Save(registry, open.hive);
        if (status != ERROR_SUCCESS)
            *target.FindValue(name) = std::move(before);
        return status;
    }
    target.values.push_back(Value{name, type, std::move(bytes)});
    status = Save(registry, open.hive);
    if (status != ERROR_SUCCESS)
        target.values.pop_back();
    return status;
}

extern "C" LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = Resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    Key& target = *open.key;
    Value* value = target.FindValue(valueName != nullptr ? valueName : "");
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    status = CheckWritable(registry.hives[open.hive]);
    if (status != ERROR_SUCCESS)
        return status;
    auto at = target.values.begin() + (value - target.values.data());
    Value removed = std::move(*at);
    at = target.values.erase(at);
    status = Save(registry, open.hive);
    if (status != ERROR_SUCCESS)
        target.values.insert(at, std::move(removed));
    return status;
}

extern "C" LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    OpenKey base;
    LONG status = Resolve(registry, key, base);
    std::vector<std::string_view> parts;
    if (status == ERROR_SUCCESS)
        status = SplitPath(subKey, parts);
    if (status != ERROR_SUCCESS)
        return status;
    // Removing a key changes its parent's list of subkeys: a read-only handle may not.
    if ((base.access & (KEY_CREATE_SUB_KEY | DELETE)) == 0)
        return ERROR_ACCESS_DENIED;
    size_t covered = 0;
    std::shared_ptr<Key> target = WalkExisting(base.key, parts, covered);
    if (covered != parts.size())
        return ERROR_FILE_NOT_FOUND;
    Key* parent = target->parent;
    if (parent == nullptr || !target->children.empty())
        return ERROR_ACCESS_DENIED;
    status = CheckWritable(registry.hives[base.hive]);
    if (status != ERROR_SUCCESS)
        return status;

    std::string folded = FoldCase(target->name);
    parent->children.erase(folded);
    status = Save(registry, base.hive);
    if (status != ERROR_SUCCESS) {
        parent->children.emplace(folded, target);
        return status;
    }
    target->deleted = true;
    target->parent = nullptr;
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize,
                                        LPDWORD reserved, LPSTR keyClass, LPDWORD keyClassSize,
                                        PFILETIME lastWriteTime)
{
    if (name == nullptr || nameSize == nullptr || (keyClass != nullptr && keyClassSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = Resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_ENUMERATE_SUB_KEYS) == 0)
        return ERROR_ACCESS_DENIED;
    const auto& children = open.key->children;
    if (index >= children.size())
        return ERROR_NO_MORE_ITEMS;
    auto child = children.begin();
    std::advance(child, index);
    if (keyClass != nullptr && *keyClassSize == 0)
        return ERROR_MORE_DATA;
    status = CopyName(child->second->name, name, nameSize);
    if (status != ERROR_SUCCESS)
        return status;
    // Keys have no class.
    if (keyClass != nullptr) {
        keyClass[0] = '\0';
        *keyClassSize = 0;
    }
    if (lastWriteTime != nullptr)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName,
                                        LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                                        LPBYTE data, LPDWORD dataSize)
{
    if (valueName == nullptr || valueNameSize == nullptr ||
        (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = Resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    const auto& values = open.key->values;
    if (index >= values.size())
        return ERROR_NO_MORE_ITEMS;
    status = CopyName(values[index].name, valueName, valueNameSize);
    if (status != ERROR_SUCCESS)
        return status;
    return CopyData(values[index], type, data, dataSize);
}

extern "C" LSTATUS WINAPI RegCloseKey(HKEY key)
{
    if (PredefinedHive(key) >= 0)
        return ERROR_SUCCESS;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    return registry.handles.erase(reinterpret_cast<uintptr_t>(key)) != 0 ? ERROR_SUCCESS
                                                                         : ERROR_INVALID_HANDLE;
}

size_t KinemoRegistryOpenKeyCount()
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    return registry.handles.size();
}

size_t KinemoRegistryDropHives()
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    size_t open = registry.handles.size();
    registry.handles.clear();
    for (Hive& hive : registry.hives)
        hive = Hive{};
    return open;
}
