// The library's published names, looked up in the built module the way a host binds them.
#include "effect_table.h"
#include "host_harness.h"

#include <effects/handshake.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>

namespace tessary_test {
namespace {

// Reads one name per line, skipping empty lines and those starting with #. Lines are not trimmed,
// so a trailing space becomes part of the name. A file that cannot be opened gives an empty set,
// which fails the comparison instead of passing quietly.
std::set<std::string> NamesOfExportsFile()
{
    std::set<std::string> names;
    std::ifstream file(TESSARY_EXPORTS_FILE);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    }
    return names;
}

std::vector<std::string> EndNames(EndKind kind)
{
    std::vector<std::string> names;
    for (const EffectInfo& effect : Effects()) {
        if (effect.end == kind)
            names.push_back(std::string(effect.stem) + "End");
    }
    return names;
}

TEST(TessaryExports, EveryPublishedNameResolves)
{
    ASSERT_NE(TessaryModule(), nullptr) << TESSARY_MODULE_PATH;
    std::vector<std::string> names = AllExportNames();
    // The first count notices a missing or extra name, the second a name listed twice.
    EXPECT_EQ(names.size(), 190u);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 190u);
    for (const std::string& name : names)
        EXPECT_NE(Export(name.c_str()), nullptr) << name;
    // The list the build exports from is the same list.
    EXPECT_EQ(NamesOfExportsFile(), std::set<std::string>(names.begin(), names.end()));
    // Nothing else is published: internal functions stay hidden.
    for (const char* hidden :
         {"TessaryPlainEnd", "TessaryReleaseTablesEnd", "TessaryUnderwaterStub",
          "InitDivisionTables", "NewDib", "KinemoRegisterResources"})
        EXPECT_EQ(Export(hidden), nullptr) << hidden;
}

// Groups the names by the address they resolve to and compares the groups with the expected ones.
// Set equality works both ways: a group that has split fails, and so does sharing that nobody
// listed.
TEST(TessaryExports, SharedFunctionsAreOneFunctionUnderEachOfTheirNames)
{
    std::vector<std::vector<std::string>> shared = {
        {"FadeTransitionPrep", "SpinTransitionPrep"},
        {"FadeToGreyTransitionPrep", "PixelateTransitionPrep"},
        EndNames(EndKind::ReleasesTables),
        EndNames(EndKind::Plain),
        {"UnderwaterTransitionCustomize", "UnderwaterTransitionPrep", "UnderwaterTransitionStep",
         "UnderwaterTransitionEnd"},
    };
    EXPECT_EQ(shared[2].size(), 19u);
    EXPECT_EQ(shared[3].size(), 28u);
    // Every address with more than one name is exactly one of these groups.
    std::map<void*, std::set<std::string>> byAddress;
    // Names that do not resolve all gather under the null address, where two or more of them would
    // form an unexpected group.
    for (const std::string& name : AllExportNames())
        byAddress[Export(name.c_str())].insert(name);
    std::set<std::set<std::string>> groups;
    for (const auto& [address, names] : byAddress) {
        if (names.size() > 1)
            groups.insert(names);
    }
    std::set<std::set<std::string>> expected;
    for (const auto& group : shared)
        expected.insert(std::set<std::string>(group.begin(), group.end()));
    EXPECT_EQ(groups, expected);
    // A group of n names takes n - 1 addresses off the total. The groups of 2, 2, 19, 28 and 4
    // take off 50, which leaves 140.
    EXPECT_EQ(byAddress.size(), 190u - (1 + 1 + 18 + 27 + 3));
}

TEST(TessaryExports, EndAnswersZeroForARecordAndOneForNone)
{
    HostEffectRecord record{};
    // The End of kind Own is not covered by this loop.
    for (EndKind kind : {EndKind::ReleasesTables, EndKind::Plain}) {
        for (const std::string& name : EndNames(kind)) {
            EndFunction end = End(name);
            ASSERT_NE(end, nullptr) << name;
            EXPECT_EQ(end(nullptr), 1u) << name;
            EXPECT_EQ(end(&record), 0u) << name;
            // A second End without tables to release is as harmless as the first.
            EXPECT_EQ(end(nullptr), 1u) << name;
        }
    }
}

TEST(TessaryExports, UnderwaterAnswersOneWithoutReadingItsArgument)
{
    // An address that is not normally mapped, so a stub that read its argument would crash the
    // test rather than answer.
    void* poisoned = reinterpret_cast<void*>(uintptr_t{0x10});
    for (const char* suffix : {"Customize", "Prep", "Step"}) {
        EffectFunction stub = Effect(std::string("UnderwaterTransition") + suffix);
        ASSERT_NE(stub, nullptr);
        EXPECT_EQ(stub(poisoned), 1) << suffix;
    }
    // End has its own function type with an unsigned answer, so it is looked up apart from the
    // other three.
    EXPECT_EQ(End("UnderwaterTransitionEnd")(poisoned), 1u);
}

TEST(TessaryExports, VersionHandshakeFollowsTheSharedRule)
{
    using GetVersionId = int32_t (*)(int32_t*);
    auto getVersionId = reinterpret_cast<GetVersionId>(Export("GetVersionID"));
    ASSERT_NE(getVersionId, nullptr);
    // The number is replaced in place, and the answer is the check of the replaced number, not of
    // the one passed in. The smallest and largest int32_t are included to cover the ends of the
    // range.
    for (int32_t number : {0, 1, -1, 0x12345678, INT32_MIN, INT32_MAX}) {
        int32_t value = number;
        int32_t answer = getVersionId(&value);
        EXPECT_EQ(value, effects::VersionReply(number)) << number;
        EXPECT_EQ(answer, effects::VersionCheck(effects::VersionReply(number))) << number;
        EXPECT_NE(value, number) << "the number must be replaced";
    }
    EXPECT_EQ(getVersionId(nullptr), 0);
}

} // namespace
} // namespace tessary_test
