// Two plug-ins, each with its own application object and resources, called from the main
// program and from framework worker threads: every call sees the plug-in's application and
// resources, and the caller's come back after it.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

namespace {

struct AppPlugin
{
    HMODULE module = nullptr;
    CWinApp* (*currentApp)() = nullptr;
    CWinApp* (*ownApp)() = nullptr;
    BOOL (*describe)(char*, int) = nullptr;
    int (*throws)(int) = nullptr;
    std::string expected;

    std::string Describe() const
    {
        char buffer[128];
        // "(failed)" equals neither expected text, so a describe that returns FALSE shows up as a
        // failed comparison.
        return describe(buffer, sizeof buffer) ? buffer : "(failed)";
    }
};

class AfxAppPlugins : public testing::Test
{
  protected:
    void SetUp() override
    {
        struct
        {
            const char* file;
            const char* expected;
        } names[] = {{"AfxAppPluginOne.dll", "AfxAppPluginOne|greeting of plug-in one"},
                     {"AfxAppPluginTwo.dll", "AfxAppPluginTwo|greeting of plug-in two"}};
        for (const auto& name : names) {
            AppPlugin plugin;
            plugin.module = LoadLibraryA(name.file);
            // A fatal failure in SetUp makes gtest skip the test body, so the tests can index
            // m_plugins[0] and [1].
            ASSERT_NE(nullptr, plugin.module) << name.file;
            plugin.currentApp = reinterpret_cast<CWinApp* (*)()>(
                GetProcAddress(plugin.module, "AfxAppPluginCurrentApp"));
            plugin.ownApp = reinterpret_cast<CWinApp* (*)()>(
                GetProcAddress(plugin.module, "AfxAppPluginOwnApp"));
            plugin.describe = reinterpret_cast<BOOL (*)(char*, int)>(
                GetProcAddress(plugin.module, "AfxAppPluginDescribe"));
            plugin.throws =
                reinterpret_cast<int (*)(int)>(GetProcAddress(plugin.module, "AfxAppPluginThrows"));
            ASSERT_TRUE(plugin.currentApp && plugin.ownApp && plugin.describe && plugin.throws);
            plugin.expected = name.expected;
            m_plugins.push_back(plugin);
        }
    }
    void TearDown() override
    {
        for (AppPlugin& plugin : m_plugins)
            FreeLibrary(plugin.module);
    }

    // A member, so the host application exists before SetUp loads the plug-ins and outlives
    // TearDown, which frees them.
    CWinApp m_app{"Host"};
    std::vector<AppPlugin> m_plugins;
};

TEST_F(AfxAppPlugins, EachCallSeesThePluginsOwnApplicationAndResources)
{
    ASSERT_EQ(2u, m_plugins.size());
    EXPECT_NE(m_plugins[0].ownApp(), m_plugins[1].ownApp());
    for (const AppPlugin& plugin : m_plugins) {
        EXPECT_EQ(plugin.ownApp(), plugin.currentApp());
        EXPECT_NE(&m_app, plugin.currentApp());
        EXPECT_EQ(plugin.expected, plugin.Describe());
        EXPECT_EQ(&m_app, AfxGetApp()); // the host's is back after the call
    }
    EXPECT_STREQ("Host", AfxGetAppName());
}

TEST_F(AfxAppPlugins, WorkerThreadsCallWithTheRightStateEachTime)
{
    // Lives on the test's stack and is shared by three threads, so the counters are atomic and the
    // threads have to end before the test returns. Failures are counted here and checked on the
    // main thread.
    struct Work
    {
        const std::vector<AppPlugin>* plugins;
        CWinApp* host;
        std::atomic<int> failures{0};
        std::atomic<int> calls{0};
    } work{&m_plugins, &m_app};

    auto worker = [](LPVOID parameter) -> UINT {
        auto* work = static_cast<Work*>(parameter);
        // A new thread starts in the executable's state, whatever the creator had switched in.
        if (AfxGetApp() != work->host)
            ++work->failures;
        for (int call = 0; call < 100; ++call) {
            // Alternates between the plug-ins, so each call needs a different state from the one
            // before it.
            const AppPlugin& plugin = (*work->plugins)[static_cast<size_t>(call % 2)];
            if (plugin.Describe() != plugin.expected || plugin.currentApp() != plugin.ownApp() ||
                AfxGetApp() != work->host)
                ++work->failures;
            ++work->calls;
        }
        return 7;
    };

    std::vector<CWinThread*> threads;
    for (int i = 0; i < 3; ++i) {
        CWinThread* thread =
            AfxBeginThread(worker, &work, THREAD_PRIORITY_BELOW_NORMAL, 0, CREATE_SUSPENDED);
        ASSERT_NE(nullptr, thread);
        // Set while the thread is still suspended; otherwise it could end and delete its object
        // before WaitForEnd and delete use it.
        thread->m_bAutoDelete = FALSE;
        EXPECT_EQ(THREAD_PRIORITY_BELOW_NORMAL, thread->GetThreadPriority());
        threads.push_back(thread);
    }
    // Meanwhile the main thread calls too, with a plug-in's state switched in around it.
    {
        // Plug-in one's state stays switched in to the end of this block. The call into plug-in
        // two must nest: it sees its own state, then plug-in one's comes back, not the host's.
        AFX_MANAGE_STATE(KinemoModuleStateOf(m_plugins[0].module));
        for (CWinThread* thread : threads)
            EXPECT_EQ(1u, thread->ResumeThread());
        EXPECT_EQ(m_plugins[0].ownApp(), AfxGetApp());
        EXPECT_EQ(m_plugins[1].expected, m_plugins[1].Describe());
        EXPECT_EQ(m_plugins[0].ownApp(), AfxGetApp());
    }
    for (CWinThread* thread : threads) {
        // Gets the worker's return value of 7 and makes sure the thread is done with work before
        // the checks below.
        EXPECT_EQ(7u, thread->WaitForEnd());
        delete thread;
    }
    EXPECT_EQ(0, work.failures.load());
    // 3 threads times 100 calls each.
    EXPECT_EQ(300, work.calls.load());
    EXPECT_EQ(&m_app, AfxGetApp());
}

TEST_F(AfxAppPlugins, ExceptionsNeverLeaveAnExport)
{
    struct Case
    {
        int kind;
        // Kinds 0 and 1 must come back as -1 and 5 as itself; an exception that reached the test
        // would fail it.
        int expected;
    } cases[] = {{0, -1}, {1, -1}, {5, 5}};
    for (const AppPlugin& plugin : m_plugins) {
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, plugin.throws(c.kind)) << c.kind;
    }
}

TEST(AfxThreads, AutoDeletingWorkersRunAndEnd)
{
    // Static, so that the lambda can use it without a capture and still convert to a thread
    // function pointer.
    static std::promise<CWinThread*> seen;
    // A promise can be set only once, so a repeated run needs a new one.
    seen = std::promise<CWinThread*>();
    std::future<CWinThread*> result = seen.get_future();
    CWinThread* thread = AfxBeginThread(
        [](LPVOID) -> UINT {
            seen.set_value(AfxGetThread()); // the worker's own object while it runs
            return 0;
        },
        nullptr);
    ASSERT_NE(nullptr, thread);
    // Only the pointers are compared, as the worker may already have deleted the object.
    EXPECT_EQ(thread, result.get());
    EXPECT_EQ(nullptr, AfxBeginThread(static_cast<AFX_THREADPROC>(nullptr), nullptr));
}

} // namespace
