// The exports as a module loaded at run time sees them: found by name, and the same one
// process-wide instance that linking gives.
#include "palisk_fixture.h"

#include <winmodule.h>

using namespace palisk_test;

namespace {

// Loads the library by file name, although the test program is already linked to it, and calls it
// through looked-up pointers. Blocks made through one route are then used through the other, which
// works only if both reach the same table. The fixture holds the module for the length of a test,
// and the base fixture is set up before it and torn down after it.
class PaliskDynamicLoad : public PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        m_module = LoadLibraryA("libPalisk.so");
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override
    {
        // Google Test runs TearDown even after a fatal failure in SetUp, so the module may be null
        // here.
        if (m_module)
            FreeLibrary(m_module);
        PaliskTest::TearDown();
    }

    // The cast is unchecked: the caller has to spell out the export's exact signature. A name that
    // is not found gives a null pointer.
    template <typename Function> Function Find(const char* name)
    {
        return reinterpret_cast<Function>(GetProcAddress(m_module, name));
    }

    HMODULE m_module = nullptr;
};

} // namespace

TEST_F(PaliskDynamicLoad, EveryExportIsFoundByItsName)
{
    const char* names[] = {
        "PLK_Initialize",    "PLK_GlobalAlloc",     "PLK_GlobalLock",    "PLK_GlobalUnlock",
        "PLK_GlobalFree",    "PLK_GlobalSize",      "PLK_GlobalFlags",   "PLK_GlobalReAlloc",
        "PLK_GlobalHandle",  "PLK_VerifyPLKHandle", "PLK_SetTrace",      "PLK_GetTrace",
        "PLK_GetStatistics", "PLK_ReportLeaks",     "PLK_CheckVersion",  "PLK_GetGlobal",
        "PLK_DetachGlobal",  "PLK_AdoptGlobal",     "PLK_CopyToGlobal",  "PLK_CopyFromGlobal",
        "PLK_VerifyGlobal",  "PLK_GlobalDiscard",   "PLK_SetReportHook", "PLK_SetBreakHook",
        "PLK_GetTableState",
    };
    // A plain name is found only if the function is exported without C++ name mangling.
    for (const char* name : names)
        EXPECT_NE(GetProcAddress(m_module, name), nullptr) << name;
    // Internals stay hidden.
    for (const char* name : {"ReportDiagnostic", "GrowHandleTable", "ClearHandleEntry"})
        EXPECT_EQ(GetProcAddress(m_module, name), nullptr) << name;
}

TEST_F(PaliskDynamicLoad, LoadedAndLinkedCallsShareOneTable)
{
    auto alloc =
        Find<MemoryHandle (*)(unsigned, unsigned long, const char*, long)>("PLK_GlobalAlloc");
    auto lock = Find<void* (*)(MemoryHandle, const char*, long)>("PLK_GlobalLock");
    auto handleOf = Find<MemoryHandle (*)(const void*, const char*, long)>("PLK_GlobalHandle");
    auto unlock = Find<bool (*)(MemoryHandle, const char*, long)>("PLK_GlobalUnlock");
    auto free = Find<MemoryHandle (*)(MemoryHandle, const char*, long)>("PLK_GlobalFree");
    auto size = Find<unsigned long (*)(MemoryHandle, const char*, long)>("PLK_GlobalSize");
    auto check = Find<bool (*)(unsigned long, unsigned long, unsigned long, unsigned long, bool)>(
        "PLK_CheckVersion");
    // Checked together before the first call, since calling a null pointer would crash the whole
    // test program.
    ASSERT_TRUE(alloc && lock && handleOf && unlock && free && size && check);

    MemoryHandle linked = Alloc(0x42, 10);
    MemoryHandle loaded = alloc(0x42, 20, __FILE__, __LINE__);
    EXPECT_EQ(Index(linked), 1u);
    // Index 2 shows that the loaded call saw the linked call's entry; a table of its own would
    // have given 1.
    EXPECT_EQ(Index(loaded), 2u);
    EXPECT_EQ(size(linked, __FILE__, __LINE__), 10u);
    EXPECT_EQ(PLK_GlobalSize(loaded, __FILE__, __LINE__), 20u);
    void* bytes = lock(loaded, __FILE__, __LINE__);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(PLK_GlobalHandle(bytes, __FILE__, __LINE__), loaded);
    EXPECT_EQ(handleOf(bytes, __FILE__, __LINE__), loaded);
    // False, because this undoes the only lock.
    EXPECT_FALSE(unlock(loaded, __FILE__, __LINE__));
    EXPECT_EQ(free(linked, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_TRUE(check(3, 0, 0, 1, true));
    EXPECT_TRUE(Problems().empty());
}
