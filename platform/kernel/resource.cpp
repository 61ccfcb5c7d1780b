// Resources of every kind of module, read from the containers that a code module's generated
// resource source registered or that a resource-only module is. A resource's bytes stay where
// the container holds them until the module unloads; LoadResource answers their address.
#include <windows.h>

#include "kernel/module_table.h"
#include "kernel/resource_container.h"
#include "kernel/utf8.h"

#include <cstring>

using namespace kinemo::kernel;

namespace {

// A version block states its own length in 16 bits, at most 0xFFFF, so copying no more than this
// many bytes cuts off nothing that the block can claim.
constexpr size_t kMaxVersionResource = 0x10000;

// Points into the container's own bytes and owns nothing. The address holds only while the
// resource set stays registered, so use it under the lock unless the caller vouches for the
// module.
struct Located
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

void debug(const std::string& text)
{
    OutputDebugStringA((text + "\n").c_str());
}

// Hands the guard to the caller, whose scope decides how long the table stays locked. The mutex is
// not recursive and the helpers below do not lock, so an exported function takes the guard once
// and calls them under it.
std::unique_lock<std::mutex> lock_table(ModuleTable& table)
{
    facts_of_executable(); // settled before the lock, as it asks the loader
    return std::unique_lock<std::mutex>(table.lock);
}

// Under the lock.
HRSRC find_in(ModuleTable& table, HMODULE handle, const ResourceKey& type, const ResourceKey& name,
              WORD language)
{
    uintptr_t moduleKey = 0;
    Module* module = find_module(table, handle, &moduleKey);
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Keeps the most telling miss over all sets. A type miss counts only while nothing else was
    // recorded, a name miss always does: type missing in set 0, name missing in set 1 and type
    // missing in set 2 end as ERROR_RESOURCE_NAME_NOT_FOUND. With no registered set the starting
    // value stands.
    DWORD error = ERROR_RESOURCE_DATA_NOT_FOUND;
    for (size_t set = 0; set < module->resources.size(); ++set) {
        ResourceSet& resources = module->resources[set];
        if (!resources.registered)
            continue;
        ResourceMiss miss = ResourceMiss::None;
        int entry = resources.directory.find(type, name, language, &miss);
        if (entry < 0) {
            if (miss == ResourceMiss::Name || error == ERROR_RESOURCE_DATA_NOT_FOUND)
                error = miss == ResourceMiss::Name ? ERROR_RESOURCE_NAME_NOT_FOUND
                                                   : ERROR_RESOURCE_TYPE_NOT_FOUND;
            continue;
        }
        // The handle is remembered per set and entry, so finding the same resource again gives the
        // same HRSRC and the table does not grow with repeated look-ups.
        auto key = std::make_pair(set, static_cast<size_t>(entry));
        auto found = module->resourceHandles.find(key);
        if (found == module->resourceHandles.end()) {
            uintptr_t value = table.resources.insert(ResourceRef{moduleKey, set, key.second});
            found = module->resourceHandles.emplace(key, value).first;
        }
        return reinterpret_cast<HRSRC>(found->second);
    }
    SetLastError(error);
    return nullptr;
}

// Under the lock. A null module accepts the resource of any module.
bool resolve(ModuleTable& table, HMODULE handle, HRSRC resource, Located* located)
{
    // The HRSRC is a table key, not an address, so it is looked up rather than dereferenced. The
    // steps after it check again that the module, the set and the entry are still there, as a
    // handle can outlive what it was made for.
    ResourceRef* ref = table.resources.find(value_of(resource));
    if (ref == nullptr || (handle != nullptr && value_of(handle) != ref->module))
        return false;
    auto* module = table.modules.find(ref->module);
    if (module == nullptr || ref->set >= (*module)->resources.size())
        return false;
    const ResourceSet& resources = (*module)->resources[ref->set];
    if (!resources.registered || ref->entry >= resources.directory.count())
        return false;
    const ResourceInfo& info = resources.directory.entry(ref->entry);
    // Offsets count from the start of the container, and parsing has already checked that offset
    // plus size stays inside it.
    located->data = resources.base + info.offset;
    located->size = info.size;
    return true;
}

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
void append_utf8(std::string& out, const uint8_t* units, size_t count)
{
    // Units are put together from single bytes, low byte first, so the data needs no 2-byte
    // alignment.
    auto unit = [&](size_t k) {
        return static_cast<uint32_t>(units[2 * k] | (units[2 * k + 1] << 8));
    };
    for (size_t k = 0; k < count; ++k) {
        uint32_t c = unit(k);
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < count && unit(k + 1) >= 0xDC00 &&
            unit(k + 1) <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of k then passes over the low half, which would otherwise be read as
            // a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
            ++k;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        append_utf8_code_point(out, c);
    }
}

// String k of a block: sixteen counted UTF-16 strings. False when the block runs out first.
bool string_of_block(const Located& block, unsigned index, std::string* text)
{
    // The strings have no index, so those before the wanted one are walked by their counts. Both
    // checks come before offset moves, which keeps it at or below block.size and the unsigned
    // subtractions from wrapping. An empty string leaves text empty and still answers true.
    size_t offset = 0;
    for (unsigned k = 0; k <= index; ++k) {
        if (block.size - offset < 2)
            return false;
        size_t count = block.data[offset] | (block.data[offset + 1] << 8);
        offset += 2;
        if ((block.size - offset) / 2 < count)
            return false;
        if (k == index)
            append_utf8(*text, block.data + offset, count);
        offset += 2 * count;
    }
    return true;
}

// Under the lock. The string of a block in the module's later resource sets (the first set that
// holds the block was read already).
void find_string_in_other_sets(ModuleTable& table, HMODULE handle, const ResourceKey& type,
                               const ResourceKey& name, unsigned index, std::string* text)
{
    uintptr_t moduleKey = 0;
    Module* module = find_module(table, handle, &moduleKey);
    if (module == nullptr)
        return;
    bool first = true;
    for (const ResourceSet& resources : module->resources) {
        if (!resources.registered)
            continue;
        // Asks for language 0 as LoadStringA did, so the first registered set that hits here is
        // the one already read there, and it is skipped.
        int entry = resources.directory.find(type, name, 0, nullptr);
        if (entry < 0)
            continue;
        if (first) {
            first = false;
            continue;
        }
        const ResourceInfo& info = resources.directory.entry(static_cast<size_t>(entry));
        Located located{resources.base + info.offset, info.size};
        if (string_of_block(located, index, text) && !text->empty())
            return;
        text->clear();
    }
}

uint32_t u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

extern "C" HRSRC WINAPI FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language)
{
    auto typeKey = ResourceKey::from_argument(type);
    auto nameKey = ResourceKey::from_argument(name);
    if (!typeKey || !nameKey) {
        // When both arguments are unusable, the type is the one reported.
        SetLastError(typeKey ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    ModuleTable& table = module_table();
    auto guard = lock_table(table);
    return find_in(table, module, *typeKey, *nameKey, language);
}

extern "C" HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type)
{
    // The two functions take type and name in opposite order. Language 0 asks for the neutral
    // entry, then US English, then the lowest language there is.
    return FindResourceExA(module, type, name, 0);
}

extern "C" HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource)
{
    ModuleTable& table = module_table();
    auto guard = lock_table(table);
    Located located;
    if (!resolve(table, module, resource, &located)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // No copy is made; the cast only drops const to fit the return type, and the bytes are still
    // the container's own.
    return const_cast<uint8_t*>(located.data);
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL resourceData)
{
    // A loaded resource is its own address; anything that is not inside a module's live
    // resources is refused rather than handed back.
    const uint8_t* pointer = static_cast<const uint8_t*>(resourceData);
    ModuleTable& table = module_table();
    auto guard = lock_table(table);
    for (uintptr_t handle : table.live) {
        // The result of find is used unchecked, which relies on each handle in live having its
        // module in the table.
        for (const ResourceSet& resources : (*table.modules.find(handle))->resources) {
            // The end address itself is accepted, because a resource of size 0 may lie exactly at
            // the end of its container and LoadResource answers that address.
            if (resources.registered && pointer >= resources.base &&
                pointer <= resources.base + resources.size)
                return resourceData;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// An empty resource also gives 0; the failure path is the one that sets the last error.
extern "C" DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource)
{
    ModuleTable& table = module_table();
    auto guard = lock_table(table);
    Located located;
    if (!resolve(table, module, resource, &located)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return located.size;
}

extern "C" int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax <= 0)
        return 0;
    // Terminated up front, so that the failure returns below leave an empty string in the buffer.
    buffer[0] = '\0';
    if (id > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    std::string text;
    {
        ModuleTable& table = module_table();
        auto guard = lock_table(table);
        ResourceKey type;
        type.number = 6; // RT_STRING
        ResourceKey block;
        // Blocks are numbered from 1 and hold sixteen strings: id 100 is string 4 of block 7. The
        // highest id, 0xFFFF, gives block 4096, so the cast loses nothing.
        block.number = static_cast<uint16_t>(id / 16 + 1);
        HRSRC resource = find_in(table, instance, type, block, 0);
        Located located;
        // The handle was found under this same lock, so null can stand for its module here. On a
        // miss the error set by find_in is left for the caller.
        if (resource == nullptr || !resolve(table, nullptr, resource, &located))
            return 0;
        bool complete = string_of_block(located, id % 16, &text);
        // Scripts of one module may each hold strings of the same block: the first that has
        // this string answers.
        if (text.empty())
            find_string_in_other_sets(table, instance, type, block, id % 16, &text);
        // A block that ended too early is reported as missing data, but only once no other set had
        // the string. A whole block with an empty string falls through to the name error below.
        if (!complete && text.empty()) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
            return 0;
        }
    }
    if (text.empty()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    // One byte is kept for the terminator. With the two bytes C3 A9 and bufferMax 2, length starts
    // at 1, the byte there is a continuation byte, and length drops to 0 instead of leaving half a
    // character.
    size_t length = std::min(text.size(), static_cast<size_t>(bufferMax) - 1);
    // A cut never splits a character.
    while (length > 0 && length < text.size() &&
           (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

extern "C" BOOL WINAPI KinemoGetModuleVersion(HMODULE module, VS_FIXEDFILEINFO* info)
{
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<uint8_t> bytes;
    {
        ModuleTable& table = module_table();
        auto guard = lock_table(table);
        ResourceKey type;
        type.number = 16; // RT_VERSION
        ResourceKey name;
        name.number = VS_VERSION_INFO;
        HRSRC resource = find_in(table, module, type, name, 0);
        Located located;
        if (resource == nullptr || !resolve(table, nullptr, resource, &located))
            return FALSE;
        // Copied while the lock is held, so that the checks below can run without it and do not
        // depend on the module staying loaded.
        bytes.assign(located.data,
                     located.data + std::min<size_t>(located.size, kMaxVersionResource));
    }
    // wLength, wValueLength, wType, the key "VS_VERSION_INFO", padding, the fixed information.
    static const char16_t kKey[] = u"VS_VERSION_INFO";
    constexpr size_t kKeyUnits = sizeof kKey / sizeof kKey[0]; // with the terminator
    // Three 16-bit fields take 6 bytes and the key 16 units with its terminator, so keyEnd is 38,
    // and rounding up to a multiple of 4 puts the fixed information at 40.
    size_t keyEnd = 6 + 2 * kKeyUnits;
    size_t valueOffset = (keyEnd + 3) & ~size_t{3};
    // The size is checked first, as the reads below index bytes directly. The stated length may be
    // smaller than the resource, but it has to cover the whole fixed information.
    bool valid = bytes.size() >= valueOffset + sizeof(VS_FIXEDFILEINFO);
    if (valid) {
        size_t length = bytes[0] | (bytes[1] << 8);
        size_t valueLength = bytes[2] | (bytes[3] << 8);
        valid = length <= bytes.size() && length >= valueOffset + sizeof(VS_FIXEDFILEINFO) &&
                valueLength >= sizeof(VS_FIXEDFILEINFO);
        for (size_t k = 0; valid && k < kKeyUnits; ++k)
            valid = (bytes[6 + 2 * k] | (bytes[7 + 2 * k] << 8)) == kKey[k];
        valid = valid && u32(&bytes[valueOffset]) == VS_FFI_SIGNATURE;
    }
    if (!valid) {
        SetLastError(ERROR_BAD_FORMAT);
        return FALSE;
    }
    // Listed in the order in which the values are stored, four bytes each; the loop takes its
    // offsets from the position in this list, so the order must not change.
    DWORD* fields[] = {&info->dwSignature,     &info->dwStrucVersion,     &info->dwFileVersionMS,
                       &info->dwFileVersionLS, &info->dwProductVersionMS, &info->dwProductVersionLS,
                       &info->dwFileFlagsMask, &info->dwFileFlags,        &info->dwFileOS,
                       &info->dwFileType,      &info->dwFileSubtype,      &info->dwFileDateMS,
                       &info->dwFileDateLS};
    for (size_t k = 0; k < std::size(fields); ++k)
        *fields[k] = u32(&bytes[valueOffset + 4 * k]);
    return TRUE;
}

extern "C" void WINAPI KinemoRegisterResources(LPCVOID container, DWORD size)
{
    CodeModuleFacts facts;
    // The caller passes no module handle; the address of the container tells which module it
    // belongs to.
    if (!facts_of_address(container, &facts)) {
        debug("KinemoRegisterResources: the container lies in no module");
        return;
    }
    std::string why;
    auto directory = ResourceDirectory::parse(static_cast<const uint8_t*>(container), size, &why);
    if (!directory) {
        debug(facts.path + ": linked resources refused, " + why);
        return;
    }
    ModuleTable& table = module_table();
    auto guard = lock_table(table);
    Module& module = **table.modules.find(find_or_add_code_module(table, facts));
    // Registering the same container again while it is registered changes nothing. After an
    // unregistration it is added as a new set with a new index.
    for (const ResourceSet& resources : module.resources) {
        if (resources.base == container && resources.registered)
            return;
    }
    // Keeps the pointer, not a copy, so the container must stay in place until it is unregistered.
    module.resources.push_back(
        ResourceSet{static_cast<const uint8_t*>(container), size, std::move(*directory), true});
}

extern "C" void WINAPI KinemoUnregisterResources(LPCVOID container)
{
    ModuleTable& table = module_table();
    auto guard = lock_table(table);
    for (uintptr_t handle : table.live) {
        Module& module = **table.modules.find(handle);
        for (size_t set = 0; set < module.resources.size(); ++set) {
            if (module.resources[set].base != container || !module.resources[set].registered)
                continue;
            // The set is only marked and stays in the vector, because handles hold set indexes:
            // erasing set 0 would make the handles of set 1 point at the wrong set.
            module.resources[set].registered = false;
            for (auto it = module.resourceHandles.begin(); it != module.resourceHandles.end();) {
                if (it->first.first == set) {
                    // Removed from the table as well as from the module's map, so that an HRSRC
                    // the caller still holds is no longer found by resolve.
                    table.resources.remove(it->second);
                    it = module.resourceHandles.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
}
