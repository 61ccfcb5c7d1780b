#include <effect_frame/language_modules.h>

#include <winmodule.h>

#include <map>
#include <mutex>
#include <string>

namespace effect_frame {

namespace {

struct LanguageTable
{
    std::mutex lock;
    std::map<std::string, HMODULE> modules;
};

// Never destroyed: a host may still name a language while the process ends.
LanguageTable& Languages()
{
    static LanguageTable* table = new LanguageTable;
    return *table;
}

} // namespace

HMODULE LanguageModule(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    LanguageTable& table = Languages();
    std::lock_guard guard(table.lock);
    auto found = table.modules.find(path);
    if (found != table.modules.end())
        return found->second;
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A failure is not remembered: the file may be installed later.
    if (module != nullptr)
        table.modules.emplace(path, module);
    return module;
}

} // namespace effect_frame
