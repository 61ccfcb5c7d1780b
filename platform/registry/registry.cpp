/*
 * Serves the ANSI registry calls from hives kept in memory, each backed by one text file in the
 * configuration folder. A call takes the one lock, turns its handle into an OpenKey with resolve,
 * checks the access granted when the handle was opened, and then works on the Key tree. A hive is
 * read from disk the first time a predefined key needs it. Calls that change the tree do so first,
 * rewrite the hive's whole file through save, and undo the change if that fails, so memory and
 * disk stay in step.
 */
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

using kinemo::registry::fold_case;
using kinemo::registry::Key;
using kinemo::registry::Value;

// Far beyond any settings store; a larger file is set aside rather than read into memory.
constexpr size_t kMaximumHiveBytes = 64u << 20;

// The order is fixed by the platform: predefined_hive subtracts 0x80000000 from a predefined key
// to get this index, so HKEY_LOCAL_MACHINE, 0x80000002, must be 2. HiveCount also bounds that
// check and sizes the tables.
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

// Indexed by HiveIndex, so the rows must keep the order of the enum. A changed file name would
// make load_hive find no file and start the hive empty.
constexpr HiveInfo kHiveInfo[HiveCount] = {
    {"HKEY_CLASSES_ROOT", "registry-classes-root.txt"},
    {"HKEY_CURRENT_USER", "registry-current-user.txt"},
    {"HKEY_LOCAL_MACHINE", "registry-local-machine.txt"},
};

// A default Hive means "not loaded yet": the null root is what makes used_hive read the file.
struct Hive
{
    std::shared_ptr<Key> root; // null until first used
    std::string path;
    // False when the file on disk could be neither read nor set aside: replacing it would lose
    // what it holds, so changes are refused.
    bool persistable = false;
};

// What a handle stands for. The hive index is carried along because a Key does not know which hive
// it belongs to, and save needs that to pick the file.
struct OpenKey
{
    int hive = 0;
    // Shared ownership keeps the key's memory alive after RegDeleteKeyA takes it out of the tree,
    // so resolve can still read its deleted flag through an old handle.
    std::shared_ptr<Key> key;
    // As widened by normalized_access, so the calls test specific rights only.
    REGSAM access = 0;
};

// Handles are numbers of this table, never pointers, and are not reused soon, so a stale or
// foreign handle is recognised.
constexpr uintptr_t kFirstHandle = 0x10000;
// Inclusive. The whole range lies below 0x80000000, so a handle from the table can never be taken
// for a predefined key.
constexpr uintptr_t kLastHandle = 0x7FFF0000;

// The mutex is not recursive: a function that holds it must not call another that takes it. The
// helpers below that are given a Registry expect the caller to hold it already.
struct Registry
{
    std::mutex lock; // one lock for hives, files and handles
    Hive hives[HiveCount];
    std::unordered_map<uintptr_t, OpenKey> handles;
    uintptr_t nextHandle = kFirstHandle;
};

Registry& the_registry()
{
    // Never destroyed, so that a plug-in's detach code may still close its keys at exit.
    static Registry* registry = new Registry;
    return *registry;
}

// Every problem with a hive file goes out through here.
void report_problem(const std::string& text)
{
    OutputDebugStringA((text + "\n").c_str());
}

// The stamp is in UTC and counts whole seconds, so two files set aside within one second get the
// same name; set_aside tells them apart with a suffix.
std::string set_aside_name(const std::string& path)
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    return path + ".damaged-" + stamp;
}

// Moves a damaged file out of the way without replacing an earlier one set aside.
bool set_aside(const std::string& path, std::string& newPath)
{
    std::string base = set_aside_name(path);
    // The first try uses the plain name, the next ones add "-1" up to "-99". After that the file
    // stays where it is and the caller must treat it as not set aside.
    for (int attempt = 0; attempt < 100; ++attempt) {
        newPath = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        // With RENAME_NOREPLACE the kernel checks and renames in one step, so a file created
        // meanwhile under the new name cannot be overwritten.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        // Only these two errors mean that the flag or the call is not supported. Others, such as a
        // missing permission, would not go away under another name.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace flag: check, then rename.
        struct stat existing
        {
        };
        // lstat rather than stat, so that a symbolic link whose target is gone still counts as a
        // taken name.
        if (lstat(newPath.c_str(), &existing) == 0)
            continue;
        return rename(path.c_str(), newPath.c_str()) == 0;
    }
    return false;
}

// Leaves the hive usable whatever happens: root is set on every path, and persistable becomes true
// only when there is no file, the file was read whole, or the damaged file was moved away. Every
// other outcome gives an empty hive that can be read but refuses changes.
void load_hive(Hive& hive, int index)
{
    const HiveInfo& info = kHiveInfo[index];
    // Set before the first return, because used_hive takes a non-null root to mean loaded.
    // Otherwise a failing hive would be read and reported again on each use.
    hive.root = std::make_shared<Key>();
    hive.persistable = false;
    std::string folder = KinemoConfigFolder();
    if (folder.empty()) {
        hive.path.clear();
        report_problem(std::string("registry: no configuration folder; ") + info.name +
                       " starts empty and refuses changes");
        return;
    }
    hive.path = folder + "/" + info.fileName;

    kinemo::kernel::FileReadResult file =
        kinemo::kernel::read_whole_file(hive.path, kMaximumHiveBytes);
    std::string fault;
    switch (file.status) {
    // No file means nothing to lose, so the first change may create it.
    case kinemo::kernel::FileReadStatus::Missing:
        hive.persistable = true;
        return;
    // The file may be intact and only unreadable for now, so it is neither moved nor overwritten.
    case kinemo::kernel::FileReadStatus::Failed:
        report_problem("registry: the hive file " + hive.path + " cannot be read (error " +
                       std::to_string(file.error) + "); " + info.name +
                       " starts empty and refuses changes, so that the file is kept");
        return;
    case kinemo::kernel::FileReadStatus::TooLarge:
        fault = "larger than " + std::to_string(kMaximumHiveBytes) + " bytes";
        break;
    case kinemo::kernel::FileReadStatus::Read: {
        kinemo::registry::ParseOutcome outcome =
            kinemo::registry::parse_hive(file.contents, *hive.root);
        if (outcome.ok) {
            hive.persistable = true;
            return;
        }
        // The parser may have added keys before it met the fault. A fresh root keeps half a hive
        // from being served and later saved as if it were whole.
        hive.root = std::make_shared<Key>();
        fault = "line " + std::to_string(outcome.line) + ": " + outcome.problem;
        break;
    }
    }

    // Reached only for a file that is too large or does not parse; the other cases have returned.
    std::string newPath;
    if (set_aside(hive.path, newPath)) {
        hive.persistable = true;
        report_problem("registry: the hive file " + hive.path + " is damaged (" + fault +
                       "); set aside as " + newPath + "; " + info.name + " starts empty");
    } else {
        report_problem("registry: the hive file " + hive.path + " is damaged (" + fault +
                       ") and cannot be set aside; " + info.name +
                       " starts empty and refuses changes, so that the file is kept");
    }
}

// The predefined keys may also come sign-extended, as 32-bit code builds them.
int predefined_hive(HKEY key)
{
    // On 64-bit builds both 0x80000001 and 0xFFFFFFFF80000001 give index 1, HKEY_CURRENT_USER. Any
    // other upper half is refused, so a pointer whose low half happens to match is not mistaken
    // for a hive.
    uintptr_t value = reinterpret_cast<uintptr_t>(key);
    // Widened to 64 bits first, because shifting a 32-bit value by 32 is undefined.
    uintptr_t high = static_cast<uintptr_t>(static_cast<uint64_t>(value) >> 32);
    if (sizeof(uintptr_t) > 4 && high != 0 && high != 0xFFFFFFFFu)
        return -1;
    uint32_t low = static_cast<uint32_t>(value);
    if (low >= 0x80000000u && low < 0x80000000u + HiveCount)
        return static_cast<int>(low - 0x80000000u);
    return -1;
}

Hive& used_hive(Registry& registry, int index)
{
    Hive& hive = registry.hives[index];
    if (!hive.root)
        load_hive(hive, index);
    return hive;
}

// The common entry step for calls that take a key. Predefined keys need no table entry and carry
// full access. For a deleted key out is still filled in, but the status is ERROR_KEY_DELETED, so
// callers must test the status before they use out.
LONG resolve(Registry& registry, HKEY key, OpenKey& out)
{
    int hive = predefined_hive(key);
    if (hive >= 0) {
        out = OpenKey{hive, used_hive(registry, hive).root, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    auto found = registry.handles.find(reinterpret_cast<uintptr_t>(key));
    if (found == registry.handles.end())
        return ERROR_INVALID_HANDLE;
    out = found->second;
    return out.key->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// Turns what the caller asked for into the specific rights that the calls test. The two WOW64 bits
// are dropped since there is a single view of the hives. A request of GENERIC_READ, for example,
// gains KEY_READ, which includes KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS.
REGSAM normalized_access(REGSAM access)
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

// Numbers go up in steps of 4: 0x10000, 0x10004 and so on, back to the start after kLastHandle.
// The loop skips numbers still in use, which matters once the count has wrapped round.
HKEY new_handle(Registry& registry, OpenKey key)
{
    uintptr_t value = registry.nextHandle;
    while (registry.handles.count(value) != 0)
        value = value + 4 > kLastHandle ? kFirstHandle : value + 4;
    // Moves past the number just given out, so a handle that is closed at once does not come back
    // with the next open.
    registry.nextHandle = value + 4 > kLastHandle ? kFirstHandle : value + 4;
    registry.handles.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

// Splits a key path. One trailing separator is forgiven; a leading one or an empty name is not.
LONG split_path(LPCSTR subKey, std::vector<std::string_view>& parts)
{
    // A null path, an empty one and a single "\" all leave parts empty, which means the base key
    // itself. The views point into subKey, so parts must not outlive the caller's string.
    parts.clear();
    if (subKey == nullptr)
        return ERROR_SUCCESS;
    std::string_view path(subKey);
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    if (path.empty())
        return ERROR_SUCCESS;
    // "Software\A\" has already lost its last separator here and gives "Software" and "A".
    // "Software\\A" with two separators yields an empty second name and fails with
    // ERROR_BAD_PATHNAME.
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
std::shared_ptr<Key> walk_existing(std::shared_ptr<Key> key,
                                   const std::vector<std::string_view>& parts, size_t& covered)
{
    // With only Software present, the path Software\A\B returns the key Software and covered 1.
    // Callers compare covered with parts.size() to learn whether the whole path exists.
    covered = 0;
    for (std::string_view name : parts) {
        auto found = key->children.find(fold_case(name));
        if (found == key->children.end())
            break;
        key = found->second;
        ++covered;
    }
    return key;
}

// Counts the steps up to the root, which itself has depth 0. Deleted keys have no parent either,
// but resolve turns them away before this is used.
size_t depth(const Key& key)
{
    size_t depth = 0;
    for (const Key* at = &key; at->parent != nullptr; at = at->parent)
        ++depth;
    return depth;
}

// Asked before the tree is touched, so that a hive that cannot be saved needs no undo.
LONG check_writable(const Hive& hive)
{
    return hive.persistable ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// Writes the whole hive, whatever the size of the change. The tree must already hold the new
// state, and a caller that gets an error must put the old state back, as the report below says is
// done.
LONG save(Registry& registry, int index)
{
    Hive& hive = registry.hives[index];
    if (!hive.persistable)
        return ERROR_CANTWRITE;
    DWORD error = kinemo::kernel::replace_file_atomically(
        hive.path, kinemo::registry::serialize_hive(*hive.root, kHiveInfo[index].name));
    if (error == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    report_problem("registry: the hive file " + hive.path + " cannot be written (error " +
                   std::to_string(error) + "); the change is undone");
    return ERROR_CANTWRITE;
}

// The size counts the terminator on the way in but not on the way out: "Software" needs at least 9
// and comes back as 8. If the buffer is too small, neither it nor the size is changed.
LONG copy_name(const std::string& name, LPSTR buffer, LPDWORD size)
{
    if (*size <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// A null data pointer asks for the size only. The type is given even when the buffer is too small,
// and dataSize then tells how much is needed. With data given, dataSize must not be null; the
// callers check that.
LONG copy_data(const Value& value, LPDWORD type, LPBYTE data, LPDWORD dataSize)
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
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (needed != 0)
        std::memcpy(data, value.data.data(), needed);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

} // namespace

// Never creates anything: a path that exists only in part gives ERROR_FILE_NOT_FOUND. An empty or
// null subKey gives a second, independent handle to the same key. The access asked for is recorded
// as granted and is not compared with that of the base handle.
extern "C" LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access,
                                        PHKEY result)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    OpenKey base;
    LONG status = resolve(registry, key, base);
    std::vector<std::string_view> parts;
    if (status == ERROR_SUCCESS)
        status = split_path(subKey, parts);
    if (status != ERROR_SUCCESS)
        return status;
    size_t covered = 0;
    std::shared_ptr<Key> found = walk_existing(base.key, parts, covered);
    if (covered != parts.size())
        return ERROR_FILE_NOT_FOUND;
    *result = new_handle(registry, OpenKey{base.hive, std::move(found), normalized_access(access)});
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    return RegOpenKeyExA(key, subKey, 0, MAXIMUM_ALLOWED, result);
}

// Opens the key if the whole path exists, and otherwise makes each missing key on the way. The
// right to create is needed only when something is missing. On failure result stays null and
// disposition is not written.
extern "C" LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass,
                                          DWORD options, REGSAM access,
                                          LPSECURITY_ATTRIBUTES security, PHKEY result,
                                          LPDWORD disposition)
{
    if (result == nullptr || subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    OpenKey base;
    LONG status = resolve(registry, key, base);
    std::vector<std::string_view> parts;
    if (status == ERROR_SUCCESS)
        status = split_path(subKey, parts);
    if (status != ERROR_SUCCESS)
        return status;

    size_t covered = 0;
    std::shared_ptr<Key> target = walk_existing(base.key, parts, covered);
    DWORD made = REG_OPENED_EXISTING_KEY;
    if (covered != parts.size()) {
        if ((base.access & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        // All new names are checked before the first key is made, so a bad last name leaves no new
        // parents behind.
        for (size_t i = covered; i < parts.size(); ++i) {
            if (!kinemo::registry::is_valid_key_name(parts[i]))
                return ERROR_INVALID_PARAMETER;
        }
        // The path may start deep in the tree, so its own length is not enough: three new keys
        // below one at depth 510 would reach 513 and are refused.
        if (depth(*target) + (parts.size() - covered) > kinemo::registry::kMaximumKeyDepth)
            return ERROR_INVALID_PARAMETER;
        Hive& hive = registry.hives[base.hive];
        status = check_writable(hive);
        if (status != ERROR_SUCCESS)
            return status;

        // A plain pointer is enough, since the tree or base keeps this key alive while target
        // moves down to the newest key.
        Key* existingParent = target.get();
        std::string firstFolded = fold_case(parts[covered]);
        for (size_t i = covered; i < parts.size(); ++i) {
            auto child = std::make_shared<Key>();
            child->name = std::string(parts[i]);
            child->parent = target.get();
            // Only the key named is volatile; the keys made on the way to it last.
            child->isVolatile = i + 1 == parts.size() && (options & REG_OPTION_VOLATILE) != 0;
            target->children.emplace(fold_case(parts[i]), child);
            target = std::move(child);
        }
        status = save(registry, base.hive);
        if (status != ERROR_SUCCESS) {
            // The new keys hang below the first one made; dropping it undoes them all.
            auto first = existingParent->children.find(firstFolded);
            // Cleared because the dropped key must not point at a parent it no longer belongs to.
            first->second->parent = nullptr;
            existingParent->children.erase(first);
            return status;
        }
        made = REG_CREATED_NEW_KEY;
    }
    if (disposition != nullptr)
        *disposition = made;
    *result =
        new_handle(registry, OpenKey{base.hive, std::move(target), normalized_access(access)});
    return ERROR_SUCCESS;
}

extern "C" LSTATUS WINAPI RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result)
{
    // RegCreateKeyExA refuses a null subKey, while here null means the key itself, which the empty
    // path expresses.
    return RegCreateKeyExA(key, subKey != nullptr ? subKey : "", 0, nullptr,
                           REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result, nullptr);
}

// A null data pointer with a dataSize asks how large a buffer is needed. A null name reads the
// value with the empty name.
extern "C" LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved,
                                           LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data != nullptr && dataSize == nullptr)
        return ERROR_INVALID_PARAMETER;
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    const Value* value = open.key->find_value(valueName != nullptr ? valueName : "");
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    return copy_data(*value, type, data, dataSize);
}

// Replaces a value in place or appends a new one. A replaced value keeps its position and its
// first spelling, because only type and data are assigned.
extern "C" LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type,
                                         const BYTE* data, DWORD dataSize)
{
    if (data == nullptr && dataSize != 0)
        return ERROR_INVALID_PARAMETER;
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    status = check_writable(registry.hives[open.hive]);
    if (status != ERROR_SUCCESS)
        return status;

    // The string types are stored with a terminator even if the caller left it out: "abc" passed
    // as 3 bytes is kept as 4, and no bytes at all become a single NUL. Other types, REG_MULTI_SZ
    // among them, are stored as given.
    std::vector<BYTE> bytes(data, data + dataSize);
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && (bytes.empty() || bytes.back() != 0))
        bytes.push_back(0);
    std::string name = valueName != nullptr ? valueName : "";
    Key& target = *open.key;
    if (Value* existing = target.find_value(name)) {
        // A full copy, taken before the change, is what a failed save restores.
        Value before = *existing;
        existing->type = type;
        existing->data = std::move(bytes);
        status = save(registry, open.hive);
        if (status != ERROR_SUCCESS)
            *target.find_value(name) = std::move(before);
        return status;
    }
    target.values.push_back(Value{name, type, std::move(bytes)});
    status = save(registry, open.hive);
    // The new value was appended last, so removing the last one is the exact undo.
    if (status != ERROR_SUCCESS)
        target.values.pop_back();
    return status;
}

extern "C" LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    Key& target = *open.key;
    Value* value = target.find_value(valueName != nullptr ? valueName : "");
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    status = check_writable(registry.hives[open.hive]);
    if (status != ERROR_SUCCESS)
        return status;
    // find_value returns a pointer into the vector, so the difference is the index: the third
    // value gives 2.
    auto at = target.values.begin() + (value - target.values.data());
    Value removed = std::move(*at);
    // erase returns the position after the removed value. Inserting there puts the value back
    // exactly where it was, which keeps the order that RegEnumValueA shows.
    at = target.values.erase(at);
    status = save(registry, open.hive);
    if (status != ERROR_SUCCESS)
        target.values.insert(at, std::move(removed));
    return status;
}

// Deletes one key without subkeys. An empty path means the key behind the handle itself. Either of
// the two rights tested is enough.
extern "C" LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    OpenKey base;
    LONG status = resolve(registry, key, base);
    std::vector<std::string_view> parts;
    if (status == ERROR_SUCCESS)
        status = split_path(subKey, parts);
    if (status != ERROR_SUCCESS)
        return status;
    // Removing a key changes its parent's list of subkeys: a read-only handle may not.
    if ((base.access & (KEY_CREATE_SUB_KEY | DELETE)) == 0)
        return ERROR_ACCESS_DENIED;
    size_t covered = 0;
    std::shared_ptr<Key> target = walk_existing(base.key, parts, covered);
    if (covered != parts.size())
        return ERROR_FILE_NOT_FOUND;
    // The root has no parent and cannot be deleted. Keys with children are refused too, so no
    // child is left with a pointer to a parent that has gone.
    Key* parent = target->parent;
    if (parent == nullptr || !target->children.empty())
        return ERROR_ACCESS_DENIED;
    status = check_writable(registry.hives[base.hive]);
    if (status != ERROR_SUCCESS)
        return status;

    // The map is keyed by folded name, so erasing by the spelt name could miss. The local target
    // keeps the key alive for the undo.
    std::string folded = fold_case(target->name);
    parent->children.erase(folded);
    status = save(registry, base.hive);
    if (status != ERROR_SUCCESS) {
        parent->children.emplace(folded, target);
        return status;
    }
    // Marked only after the save has succeeded, so the undo has just the map entry to restore.
    // From here on other handles to this key get ERROR_KEY_DELETED.
    target->deleted = true;
    target->parent = nullptr;
    return ERROR_SUCCESS;
}

// The index counts children in the order of their folded names, so adding or deleting a key
// between two calls can shift the ones after it. A caller that deletes while it enumerates should
// keep asking for index 0.
extern "C" LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize,
                                        LPDWORD reserved, LPSTR keyClass, LPDWORD keyClassSize,
                                        PFILETIME lastWriteTime)
{
    if (name == nullptr || nameSize == nullptr || (keyClass != nullptr && keyClassSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_ENUMERATE_SUB_KEYS) == 0)
        return ERROR_ACCESS_DENIED;
    const auto& children = open.key->children;
    if (index >= children.size())
        return ERROR_NO_MORE_ITEMS;
    auto child = children.begin();
    std::advance(child, index);
    // Even an empty class needs room for its terminator. Tested before copy_name, so that this
    // failure leaves the name buffer untouched.
    if (keyClass != nullptr && *keyClassSize == 0)
        return ERROR_MORE_DATA;
    status = copy_name(child->second->name, name, nameSize);
    if (status != ERROR_SUCCESS)
        return status;
    // Keys have no class.
    if (keyClass != nullptr) {
        keyClass[0] = '\0';
        *keyClassSize = 0;
    }
    // Keys hold no write time, so a zero time is reported.
    if (lastWriteTime != nullptr)
        *lastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

// Values come in the order they were made. The name is copied before the data, so ERROR_MORE_DATA
// may mean either; if the data did not fit, the name is already written and its size already
// changed to the length.
extern "C" LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName,
                                        LPDWORD valueNameSize, LPDWORD reserved, LPDWORD type,
                                        LPBYTE data, LPDWORD dataSize)
{
    if (valueName == nullptr || valueNameSize == nullptr ||
        (data != nullptr && dataSize == nullptr))
        return ERROR_INVALID_PARAMETER;
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    OpenKey open;
    LONG status = resolve(registry, key, open);
    if (status != ERROR_SUCCESS)
        return status;
    if ((open.access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    const auto& values = open.key->values;
    if (index >= values.size())
        return ERROR_NO_MORE_ITEMS;
    status = copy_name(values[index].name, valueName, valueNameSize);
    if (status != ERROR_SUCCESS)
        return status;
    return copy_data(values[index], type, data, dataSize);
}

extern "C" LSTATUS WINAPI RegCloseKey(HKEY key)
{
    // Predefined keys have no table entry, so there is nothing to release.
    if (predefined_hive(key) >= 0)
        return ERROR_SUCCESS;
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    // Does not go through resolve, so the handle of a deleted key can still be closed. Closing the
    // last handle also frees such a key.
    return registry.handles.erase(reinterpret_cast<uintptr_t>(key)) != 0 ? ERROR_SUCCESS
                                                                         : ERROR_INVALID_HANDLE;
}

size_t KinemoRegistryOpenKeyCount()
{
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    return registry.handles.size();
}

// Forgets handles and hives, so the next use of a predefined key reads its file again. Nothing is
// written here, because each change was saved when it was made. The result is the number of
// handles that were still open. nextHandle goes on from where it was, so old handles are not
// matched by the first new ones.
size_t KinemoRegistryDropHives()
{
    Registry& registry = the_registry();
    std::lock_guard guard(registry.lock);
    size_t open = registry.handles.size();
    registry.handles.clear();
    for (Hive& hive : registry.hives)
        hive = Hive{};
    return open;
}
