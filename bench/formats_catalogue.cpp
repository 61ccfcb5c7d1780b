// The catalogue's name lookups and its start-up load: 10,000 file names to types through the
// open table's extension records, beside an unordered_map of the same extensions (the plain
// reference a lookup cannot beat by much), in names per second; and Init of the application's
// types in loads per second.
#include <formats/filter_catalogue.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

void EnsurePalisk()
{
    // A static local runs the initialisation once per process, however often the benchmarks call
    // this; the cast just marks the variable as used.
    static const bool started = PLK_Initialize(0, 1, 0);
    (void)started;
}

std::unique_ptr<CAppFilterCatalogue> LoadedCatalogue()
{
    EnsurePalisk();
    auto catalogue = std::make_unique<CAppFilterCatalogue>();
    catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr);
    return catalogue;
}

// Makes 10,000 paths whose extensions are drawn from the table's own records and one extra. An
// extension that stands in several records is drawn more often.
std::vector<std::string> Names(CFileTypeTable& table)
{
    std::vector<std::string> extensions;
    for (int i = 0; i < table.ExtensionRecordCount(); ++i) {
        CString extension;
        table.GetExtensionRecord(i, nullptr, &extension, nullptr);
        extensions.emplace_back(extension);
    }
    extensions.push_back("txt"); // one that no type has
    // The fixed seed gives both lookup benchmarks the same names in the same order, as the output
    // of mt19937 is laid down by the C++ standard.
    std::mt19937 random(7);
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i)
        names.push_back("/home/user/pictures/frame " + std::to_string(i) + "." +
                        extensions[random() % extensions.size()]);
    return names;
}

void ByTable(benchmark::State& state)
{
    auto catalogue = LoadedCatalogue();
    CFileTypeTable& table = catalogue->OpenTable();
    std::vector<std::string> names = Names(table);
    // Taken once around the whole loop, so this call is not part of the cost per name; the Unlock
    // below pairs with it.
    table.Lock();
    for (auto _ : state) {
        int found = 0;
        for (const std::string& name : names) {
            // Starts at 0 for each name because 0 counts as not found; a name ending in txt must
            // not keep the type of the one before it.
            int type = 0;
            table.TypeOfExtension(name.c_str(), &type, 0);
            found += type != 0;
        }
        benchmark::DoNotOptimize(found);
    }
    table.Unlock();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(ByTable);

void ByHashMap(benchmark::State& state)
{
    auto catalogue = LoadedCatalogue();
    CFileTypeTable& table = catalogue->OpenTable();
    std::vector<std::string> names = Names(table);
    std::unordered_map<std::string, int> types;
    // Runs backwards so that the first record wins when an extension occurs twice: with records 2
    // and 5 alike, 5 is stored first and then replaced by 2.
    for (int i = table.ExtensionRecordCount() - 1; i >= 0; --i) {
        CString extension;
        int type = 0;
        table.GetExtensionRecord(i, &type, &extension, nullptr);
        types[std::string(extension)] = type;
    }
    for (auto _ : state) {
        int found = 0;
        for (const std::string& name : names) {
            // These names all contain a dot, so this takes what follows the last one.
            std::string extension = name.substr(name.rfind('.') + 1);
            // The map's keys are used as the table gives them, so a name matches if its key is in
            // lower case. The parameter is unsigned char because tolower is undefined for negative
            // values.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            auto at = types.find(extension);
            found += at != types.end();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(ByHashMap);

void StartUpLoad(benchmark::State& state)
{
    EnsurePalisk();
    CAppFilterCatalogue catalogue;
    for (auto _ : state) {
        // One catalogue is used throughout, and Reset clears it for the next Init, so an iteration
        // measures the pair.
        catalogue.Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr);
        catalogue.Reset();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StartUpLoad);

} // namespace
