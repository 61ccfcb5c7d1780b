// Module state: the executable's by default on every thread; each plug-in's own, with its own
// instance, resources and classes, switched in by its exports on whichever thread calls them.
#include <afx.h>

#include "afx/tests/fixtures/afx_test_ids.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loads two plug-in DLLs and a language DLL and checks that code in each module sees its own
// instance, strings and classes, with the caller's state back in place afterwards. A Plugin holds
// one DLL's exports as function pointers, which Bind fills in while the fixture sets up. Loaded
// reads a string through the resource module current on the calling thread, so its answer reveals
// whose state is switched in. Resource handles stay set between calls, so tests that change one on
// a module that stays loaded put it back before they end.
struct Plugin
{
    HMODULE module = nullptr;
    BOOL (*greeting)(char*, int) = nullptr;
    HINSTANCE (*instance)() = nullptr;
    AFX_MODULE_STATE* (*state)() = nullptr;
    void (*setResourceHandle)(HINSTANCE) = nullptr;
    HMODULE (*thingModule)() = nullptr;
    void (*callBack)(void (*)(void*), void*) = nullptr;
    int (*catchFileException)(const char*) = nullptr;

    // The export's result says whether it wrote a text, so the buffer is read on success alone.
    std::string Greeting() const
    {
        char buffer[128];
        return greeting(buffer, sizeof buffer) ? buffer : "(none)";
    }
};

// GetProcAddress returns null for a missing export, and the null is passed on for the caller to
// check. The cast takes its type from the target pointer, so nothing but the declaration in Plugin
// ties the signature to the DLL's.
template <class Function> void Bind(HMODULE module, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(GetProcAddress(module, name));
}

class AfxModuleState : public testing::Test
{
  protected:
    void SetUp() override
    {
        for (const char* name : {"AfxTestPluginOne.dll", "AfxTestPluginTwo.dll"}) {
            Plugin plugin;
            plugin.module = LoadLibraryA(name);
            ASSERT_NE(nullptr, plugin.module) << name;
            Bind(plugin.module, "AfxTestPluginGreeting", plugin.greeting);
            Bind(plugin.module, "AfxTestPluginInstance", plugin.instance);
            Bind(plugin.module, "AfxTestPluginState", plugin.state);
            Bind(plugin.module, "AfxTestPluginSetResourceHandle", plugin.setResourceHandle);
            Bind(plugin.module, "AfxTestPluginThingModule", plugin.thingModule);
            Bind(plugin.module, "AfxTestPluginCallBack", plugin.callBack);
            Bind(plugin.module, "AfxTestPluginCatchFileException", plugin.catchFileException);
            ASSERT_TRUE(plugin.greeting && plugin.instance && plugin.state &&
                        plugin.setResourceHandle && plugin.thingModule && plugin.callBack &&
                        plugin.catchFileException);
            // Stored once every export is known to be there, so the tests can call through any
            // pointer without checking it.
            m_plugins.push_back(plugin);
        }
        m_language = LoadLibraryA("AfxTestLanguage.dll");
        ASSERT_NE(nullptr, m_language);
    }
    void TearDown() override
    {
        for (Plugin& plugin : m_plugins)
            FreeLibrary(plugin.module);
        // TearDown runs even when an assertion has ended SetUp early, so the language module may
        // not have been loaded.
        if (m_language)
            FreeLibrary(m_language);
    }

    std::vector<Plugin> m_plugins;
    HMODULE m_language = nullptr;
};

std::string Loaded(UINT id)
{
    CString text;
    // The cast gives both branches of the conditional the same type; a CString and a literal would
    // not settle on one.
    return text.LoadString(id) ? static_cast<LPCSTR>(text) : "(none)";
}

} // namespace

TEST_F(AfxModuleState, TheExecutableIsTheDefault)
{
    HMODULE executable = GetModuleHandleA(nullptr);
    EXPECT_EQ(AfxGetAppModuleState(), AfxGetModuleState());
    EXPECT_EQ(executable, AfxGetInstanceHandle());
    EXPECT_EQ(executable, AfxGetResourceHandle());
    EXPECT_EQ(AfxGetAppModuleState(), AfxGetStaticModuleState());
    EXPECT_EQ(AfxGetAppModuleState(), KinemoModuleStateOf(executable));
    // Null is not taken as shorthand for the executable here, unlike in GetModuleHandle.
    EXPECT_EQ(nullptr, KinemoModuleStateOf(nullptr));
    EXPECT_EQ("greeting of the tests", Loaded(IDS_AFX_GREETING));
}

TEST_F(AfxModuleState, ResourceHandleSwitchesTheStringsAndNullLeavesIt)
{
    // The handle belongs to the executable's state, which outlives this test, so it is kept to be
    // restored below.
    HINSTANCE own = AfxGetResourceHandle();
    AfxSetResourceHandle(m_language);
    EXPECT_EQ(m_language, AfxGetResourceHandle());
    EXPECT_EQ("Gruß der Tests", Loaded(IDS_AFX_GREETING));
    EXPECT_EQ("(none)", Loaded(IDS_AFX_FORMAT)); // the language module has only the greeting
    // Null is ignored, so it cannot be used to return to the module's own resources; that takes
    // the saved handle.
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(m_language, AfxGetResourceHandle());
    AfxSetResourceHandle(own);
    EXPECT_EQ("greeting of the tests", Loaded(IDS_AFX_GREETING));
    EXPECT_EQ(GetModuleHandleA(nullptr), AfxGetInstanceHandle()); // the instance never moved
}

TEST_F(AfxModuleState, EachPluginHasItsOwnState)
{
    ASSERT_EQ(2u, m_plugins.size());
    EXPECT_EQ("greeting of plug-in one", m_plugins[0].Greeting());
    EXPECT_EQ("greeting of plug-in two", m_plugins[1].Greeting());
    for (const Plugin& plugin : m_plugins) {
        EXPECT_EQ(plugin.module, plugin.instance());
        EXPECT_EQ(KinemoModuleStateOf(plugin.module), plugin.state());
        // Comparing with the executable's state rules out a plug-in that merely shares it.
        EXPECT_NE(AfxGetAppModuleState(), plugin.state());
        EXPECT_EQ(plugin.module, plugin.thingModule()) << "creation by name prefers the caller's";
    }
    // The caller's state is back after every call.
    EXPECT_EQ(AfxGetAppModuleState(), AfxGetModuleState());
    EXPECT_EQ("greeting of the tests", Loaded(IDS_AFX_GREETING));
}

TEST_F(AfxModuleState, APluginsResourceHandlePersistsAcrossCalls)
{
    Plugin& one = m_plugins[0];
    // The export changes the plug-in's own state, not the caller's, so the language strings have
    // to show up in this plug-in and nowhere else.
    one.setResourceHandle(m_language);
    EXPECT_EQ("Gruß der Tests", one.Greeting());
    // Asked a second time because the first call switched the state in and out again, and the
    // setting has to survive that.
    EXPECT_EQ("Gruß der Tests", one.Greeting());
    EXPECT_EQ("greeting of plug-in two", m_plugins[1].Greeting());
    EXPECT_EQ("greeting of the tests", Loaded(IDS_AFX_GREETING));
    // The plug-in's own module is the handle it starts with, so this returns it to its initial
    // state.
    one.setResourceHandle(one.module);
    EXPECT_EQ("greeting of plug-in one", one.Greeting());
}

TEST_F(AfxModuleState, CallbacksRunInThePluginsState)
{
    // The callback is a plain function pointer and its lambda cannot capture, so results travel
    // through the context pointer. They are recorded inside and compared after the call, once the
    // caller's state is back.
    struct Seen
    {
        AFX_MODULE_STATE* state = nullptr;
        HINSTANCE resources = nullptr;
        std::string greeting;
    } seen;
    m_plugins[1].callBack(
        [](void* context) {
            auto* seen = static_cast<Seen*>(context);
            seen->state = AfxGetModuleState();
            seen->resources = AfxGetResourceHandle();
            seen->greeting = Loaded(IDS_AFX_GREETING);
        },
        &seen);
    EXPECT_EQ(m_plugins[1].state(), seen.state);
    EXPECT_EQ(m_plugins[1].module, seen.resources);
    EXPECT_EQ("greeting of plug-in two", seen.greeting);
    EXPECT_EQ(AfxGetAppModuleState(), AfxGetModuleState());
}

TEST_F(AfxModuleState, WorkerThreadsStartInTheExecutablesStateAndCallPlugins)
{
    // The main thread has a plug-in's state switched in; a new thread still starts with the
    // executable's.
    AFX_MANAGE_STATE(m_plugins[0].state());
    ASSERT_EQ(m_plugins[0].module, AfxGetResourceHandle());

    // Four threads count into this, so it has to be atomic; the workers count failures and the
    // main thread makes the one assertion.
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&, worker] {
            // Tested before the worker calls any plug-in, so it sees the state a new thread begins
            // with and not one left by a call.
            if (AfxGetModuleState() != AfxGetAppModuleState())
                ++failures;
            for (int call = 0; call < 200; ++call) {
                // Worker 0 starts with plug-in one and worker 1 with plug-in two, then each
                // alternates: worker 1 at call 1 gives (1 + 1) % 2 = 0, plug-in one. Both plug-ins
                // are thus in use from several threads at once.
                const Plugin& plugin = m_plugins[static_cast<size_t>((worker + call) % 2)];
                std::string expected = plugin.module == m_plugins[0].module
                                           ? "greeting of plug-in one"
                                           : "greeting of plug-in two";
                if (plugin.Greeting() != expected || plugin.instance() != plugin.module)
                    ++failures;
                // Read straight after the plug-in calls, so a state left switched in would show up
                // as the wrong greeting.
                if (Loaded(IDS_AFX_GREETING) != "greeting of the tests")
                    ++failures;
            }
        });
    }
    // The workers hold references to failures and m_plugins, so they must be finished before the
    // count is read and the locals go.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(m_plugins[0].state(), AfxGetModuleState()); // this thread's switch is untouched
}

TEST_F(AfxModuleState, ManageStateRestoresOnEveryWayOut)
{
    AFX_MODULE_STATE* plugin = m_plugins[0].state();
    try {
        // The macro declares a local object whose destructor puts the former state back, so the
        // switch lasts exactly as long as the enclosing block.
        AFX_MANAGE_STATE(plugin);
        EXPECT_EQ(plugin, AfxGetModuleState());
        {
            AFX_MANAGE_STATE(m_plugins[1].state()); // nested switches unwind in order
            EXPECT_EQ(m_plugins[1].state(), AfxGetModuleState());
        }
        EXPECT_EQ(plugin, AfxGetModuleState());
        // The throw leaves the block while the outer switch is active; unwinding alone has to undo
        // it.
        AfxThrowUserException();
    } catch (CUserException* exception) {
        // Framework exceptions are thrown by pointer, and the handler that ends one has to delete
        // it.
        exception->Delete();
    }
    EXPECT_EQ(AfxGetAppModuleState(), AfxGetModuleState());
    // The call returns what the thread had switched in. Null means nothing was, so the guards have
    // restored the empty setting itself, and AfxGetModuleState falls back to the executable's
    // state.
    EXPECT_EQ(nullptr, AfxSetModuleState(nullptr));
}

TEST_F(AfxModuleState, FrameworkExceptionsReachAPluginsHandlers)
{
    for (const Plugin& plugin : m_plugins)
        EXPECT_EQ(CFileException::badPath, plugin.catchFileException("/no/such/folder/file"));
}

TEST(AfxStringResource, LoadAndFormatFromTheResourceModule)
{
    CString text;
    EXPECT_TRUE(text.LoadString(IDS_AFX_GREETING));
    EXPECT_STREQ("greeting of the tests", text);

    // Longer than a first buffer: loaded whole (twelve copies of one part).
    ASSERT_TRUE(text.LoadString(IDS_AFX_LONG));
    const char part[] = "part of a string longer than a first buffer; ";
    // The terminator is taken off, leaving 45 characters. Twelve copies make 540, which is past
    // the 512 checked below.
    int partLength = static_cast<int>(sizeof part - 1);
    EXPECT_GT(text.GetLength(), 512);
    EXPECT_EQ(12 * partLength, text.GetLength());
    EXPECT_EQ(0, text.Find(part));
    // The letter p occurs once in each part, at its start, so the last one has to be at 11 * 45 =
    // 495. A string cut short or joined wrongly would move it.
    EXPECT_EQ(11 * partLength, text.ReverseFind('p'));

    // A text is put in first so that an emptied string can be told from one that was left alone.
    text = "kept?";
    EXPECT_FALSE(text.LoadString(IDS_AFX_MISSING));
    EXPECT_TRUE(text.IsEmpty());

    // Given an id in place of a format text, Format takes the text from the resources.
    text.Format(IDS_AFX_FORMAT, 12, 2.5);
    EXPECT_STREQ("12 frames at 2.50 fps", text);
    text = "x";
    // With no format to be found the old text is cleared here too, not kept.
    text.Format(IDS_AFX_MISSING, 1);
    EXPECT_TRUE(text.IsEmpty());

    // A resource id in place of a text loads the string.
    CString fromId(MAKEINTRESOURCE(IDS_AFX_GREETING));
    EXPECT_STREQ("greeting of the tests", fromId);
}

// Runs without the AfxModuleState fixture, which holds plug-in one loaded: FreeLibrary would then
// just lower the reference count and the state would stay.
TEST(AfxModuleStateLifetime, AnUnloadedPluginsStateIsDroppedAndAReloadStartsAfresh)
{
    HMODULE language = LoadLibraryA("AfxTestLanguage.dll");
    ASSERT_NE(nullptr, language);
    // Taken after the language module is loaded, so that the rounds differ from this count by the
    // plug-in alone.
    size_t before = KinemoModuleStateCount();
    // Loaded and unloaded again and again, the plug-in leaves no state behind, and each load
    // starts with its own resources whatever the last one set.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        HMODULE module = LoadLibraryA("AfxTestPluginOne.dll");
        ASSERT_NE(nullptr, module);
        AFX_MODULE_STATE* (*state)() = nullptr;
        void (*setResourceHandle)(HINSTANCE) = nullptr;
        Bind(module, "AfxTestPluginState", state);
        Bind(module, "AfxTestPluginSetResourceHandle", setResourceHandle);
        ASSERT_TRUE(state && setResourceHandle);
        AFX_MODULE_STATE* own = state();
        ASSERT_NE(nullptr, own);
        EXPECT_EQ(own, KinemoModuleStateOf(module));
        EXPECT_EQ(before + 1, KinemoModuleStateCount());
        // In rounds two and three this would fail if the language handle set at the end of the
        // round before had survived the unload.
        EXPECT_EQ(static_cast<HINSTANCE>(module), own->m_hCurrentResourceHandle.load());
        setResourceHandle(language);
        EXPECT_EQ(static_cast<HINSTANCE>(language), own->m_hCurrentResourceHandle.load());
        // The state goes with the module, so own must not be followed after this; the check below
        // reads the count instead.
        ASSERT_TRUE(FreeLibrary(module));
        EXPECT_EQ(before, KinemoModuleStateCount());
    }
    // The executable's state is never dropped.
    EXPECT_EQ(AfxGetAppModuleState(), AfxGetModuleState());
    // Freed last, because the plug-in's state refers to this module until the plug-in is unloaded.
    FreeLibrary(language);
}
