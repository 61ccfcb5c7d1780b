// Modules: loading by name and path, exports, file names, handles, and the attach and detach
// code of plug-ins and shared libraries.
#include <windows.h>

#include <kinemo_debug.h>

#include "kernel/tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
// These come from the library linked into the test program.
// LinkedLibraryAttachedBeforeMainWithItsOwnHandle uses them to see what its attach code was given.
HINSTANCE KinemoTestLibraryAttachInstance();
LPVOID KinemoTestLibraryAttachReserved();
const char* KinemoTestLibraryAttachString();
HINSTANCE KinemoTestLibraryThisModule();
}

namespace {

constexpr const char* kPlugin = "KinemoTestPlugin.dll";

// Builds the string from the answered length, so a refused handle, which answers 0, gives an empty
// string.
std::string ModuleFileName(HMODULE module)
{
    char buffer[4096];
    DWORD length = GetModuleFileNameA(module, buffer, sizeof buffer);
    return std::string(buffer, length);
}

// Keeps the last '/', so a file name can be appended directly: /a/b/tests gives /a/b/.
std::string program_folder()
{
    std::string path = ModuleFileName(nullptr);
    return path.substr(0, path.rfind('/') + 1);
}

// Nothing checks the type, so the caller has to name the export's real signature. A missing export
// stays null through the cast.
template <typename Function> Function Export(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(GetProcAddress(module, name));
}

// What the plug-in's detach code reported.
struct DetachReport
{
    int calls = 0;
    HINSTANCE instance = nullptr;
    // Starts as -1 because null is the value expected after FreeLibrary, and a report that never
    // came must not look like it.
    LPVOID reserved = reinterpret_cast<LPVOID>(-1);
    std::string ownString;
    std::string fileName;
};
// Global because the plug-in calls back through a plain function pointer that carries no context.
DetachReport g_detach;

void ObserveDetach(HINSTANCE instance, LPVOID reserved, const char* ownString, const char* fileName)
{
    ++g_detach.calls;
    g_detach.instance = instance;
    g_detach.reserved = reserved;
    // Both strings are copied, since their text may lie in the plug-in's memory, which is gone
    // once it is unloaded.
    g_detach.ownString = ownString;
    g_detach.fileName = fileName;
}

TEST(ModuleLoading, PluginByDllNameFromTheProgramFolder)
{
    HMODULE plugin = LoadLibraryA(kPlugin);
    ASSERT_NE(plugin, nullptr) << GetLastError();
    auto answer = Export<int (*)()>(plugin, "KinemoTestPluginAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(ModuleFileName(plugin), program_folder() + "KinemoTestPlugin.so");
    // The .dll name and the .so name on disk lead to the same handle. GetModuleHandleA adds no
    // reference, so the one FreeLibrary below matches the one load.
    EXPECT_EQ(GetModuleHandleA(kPlugin), plugin);
    EXPECT_EQ(GetModuleHandleA("KinemoTestPlugin.so"), plugin);
    EXPECT_TRUE(FreeLibrary(plugin));
}

TEST(ModuleLoading, PathsOfEveryFormFindTheSameModule)
{
    // This reference keeps the module loaded during the loop. Without it each form would load the
    // plug-in afresh, and a fresh load gets a new handle.
    HMODULE byName = LoadLibraryA(kPlugin);
    ASSERT_NE(byName, nullptr);
    std::string absolute = program_folder() + "KinemoTestPlugin.so";
    std::string backslashed = absolute;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const std::string forms[] = {absolute, backslashed, program_folder() + "KinemoTestPlugin.dll",
                                 "KinemoTestPlugin", "KinemoTestPlugin.so"};
    for (const std::string& form : forms) {
        HMODULE again = LoadLibraryA(form.c_str());
        EXPECT_EQ(again, byName) << form;
        if (again)
            FreeLibrary(again);
    }
    EXPECT_TRUE(FreeLibrary(byName));
}

TEST(ModuleLoading, FailuresAnswerNull)
{
    ScratchFolder scratch;
    {
        // The inner scope closes the stream, so the text is on disk before the load reads it.
        std::ofstream text(scratch.File("notes.dll"));
        text << "not a module at all";
    }
    std::filesystem::create_directories(scratch.Path() / "Folder.dll");
    struct Case
    {
        std::string name;
        DWORD error;
    };
    // A file that exists but holds no module gives ERROR_BAD_EXE_FORMAT. A folder with a module's
    // name counts as not found, like a missing file.
    const Case cases[] = {
        {"", ERROR_MOD_NOT_FOUND},
        {"NoSuchModule.dll", ERROR_MOD_NOT_FOUND},
        {"/no/such/folder/KinemoTestPlugin.so", ERROR_MOD_NOT_FOUND},
        {scratch.File("notes.dll"), ERROR_BAD_EXE_FORMAT},
        {scratch.File("Folder.dll"), ERROR_MOD_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name.c_str()), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    // A module in the current folder is not found by name: only the program folder counts.
    std::filesystem::copy_file(program_folder() + "KinemoTestPlugin.so",
                               scratch.File("KinemoCurrentFolderPlugin.so"));
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.Path());
    // EXPECT rather than ASSERT, so that a failure still reaches the next line. The current folder
    // belongs to the whole process and has to be put back.
    EXPECT_EQ(LoadLibraryA("KinemoCurrentFolderPlugin.dll"), nullptr);
    std::filesystem::current_path(previous);
}

TEST(ModuleExports, OnlyTheModulesOwnListedExports)
{
    HMODULE plugin = LoadLibraryA(kPlugin);
    ASSERT_NE(plugin, nullptr);
    struct Case
    {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"KinemoTestPluginAnswer", true},
        {"KinemoTestPluginUnlisted", false}, // not in the export list
        {"GetLastError", false},             // the platform's, which the plug-in links
        {"NoSuchExport", false},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        // A plain dlsym on a library's handle also searches the libraries it depends on, which
        // would find GetLastError. The answer has to be limited to the plug-in's own list.
        void* address = GetProcAddress(plugin, c.name);
        EXPECT_EQ(address != nullptr, c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << c.name;
        }
    }
    // An ordinal arrives as a small number in the pointer, so it has to be recognised before
    // anything reads it as text.
    EXPECT_EQ(GetProcAddress(plugin, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(GetProcAddress(plugin, nullptr), nullptr);
    EXPECT_TRUE(FreeLibrary(plugin));
}

TEST(ModuleNames, ExecutableFileNameAndProgramFolder)
{
    std::string path = ModuleFileName(nullptr);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_kernel_tests");
    // A null handle and the executable's own handle name the same module.
    EXPECT_EQ(ModuleFileName(GetModuleHandleA(nullptr)), path);
    EXPECT_EQ(GetModuleHandleA(nullptr), KinemoThisModule());
    // The program folder ends with its separator and holds the modules built beside the tests.
    std::string folder = program_folder();
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(folder + "KinemoTestPlugin.so"));
    EXPECT_TRUE(std::filesystem::exists(folder + "KinemoTestLanguage.kres"));
}

TEST(ModuleNames, FileNameIntoSmallBuffers)
{
    std::string path = ModuleFileName(nullptr);
    char buffer[4096];
    // The last two sizes lie on either side of the limit. For a path of 40 characters, size 40
    // gives 39 characters and answers 40 with an error, while size 41 holds the path and its
    // terminator and answers 40 without one.
    for (DWORD size :
         {1u, 2u, 10u, static_cast<DWORD>(path.size()), static_cast<DWORD>(path.size() + 1)}) {
        // Refilled for each size, so that a byte written past the stated size shows at
        // buffer[size].
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        SetLastError(0);
        DWORD answer = GetModuleFileNameA(nullptr, buffer, size);
        if (size > path.size()) {
            EXPECT_EQ(answer, path.size());
            EXPECT_EQ(GetLastError(), 0u);
            EXPECT_EQ(std::string(buffer), path);
        } else {
            // Cut to size - 1 characters, terminated, and the size answered.
            EXPECT_EQ(answer, size) << size;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
            EXPECT_EQ(std::string(buffer), path.substr(0, size - 1)) << size;
        }
        EXPECT_EQ(buffer[size], 'x') << "wrote past the buffer of " << size;
    }
    buffer[0] = 'x';
    // With size 0 there is no room even for a terminator, so nothing may be written.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 0), 0u);
    EXPECT_EQ(buffer[0], 'x');
}

TEST(ModuleHandles, UnknownAndFreedHandlesAreRefused)
{
    HMODULE forged = reinterpret_cast<HMODULE>(0x12345678);
    char buffer[64];
    EXPECT_EQ(GetModuleFileNameA(forged, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetProcAddress(forged, "KinemoTestPluginAnswer"), nullptr);
    EXPECT_FALSE(FreeLibrary(forged));
    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetModuleHandleA("KinemoNoSuchModule.dll"), nullptr);

    HMODULE plugin = LoadLibraryA(kPlugin);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(FreeLibrary(plugin));
    EXPECT_EQ(GetModuleHandleA(kPlugin), nullptr) << "unloaded, so not found by name";
    SetLastError(0);
    // A handle whose last reference is gone is refused like a forged one, here and in the two
    // lookups below.
    EXPECT_FALSE(FreeLibrary(plugin));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetProcAddress(plugin, "KinemoTestPluginAnswer"), nullptr);
    EXPECT_EQ(GetModuleFileNameA(plugin, buffer, sizeof buffer), 0u);
    // The executable cannot be freed away.
    EXPECT_TRUE(FreeLibrary(GetModuleHandleA(nullptr)));
    // The call answers TRUE, yet the executable stays loaded and can still be asked for its name.
    EXPECT_NE(ModuleFileName(nullptr), "");
}

// Follows one plug-in through its first load, a second reference, the last free and a fresh load,
// and checks at each stage what its entry code was told.
TEST(ModuleEntry, PluginAttachesAndDetachesWithItsOwnHandle)
{
    HMODULE plugin = LoadLibraryA(kPlugin);
    ASSERT_NE(plugin, nullptr);
    auto attachInstance = Export<HINSTANCE (*)()>(plugin, "KinemoTestPluginAttachInstance");
    auto attachReserved = Export<LPVOID (*)()>(plugin, "KinemoTestPluginAttachReserved");
    auto attachCount = Export<int (*)()>(plugin, "KinemoTestPluginAttachCount");
    auto thisModule = Export<HINSTANCE (*)()>(plugin, "KinemoTestPluginThisModule");
    auto observe =
        Export<void (*)(decltype(&ObserveDetach))>(plugin, "KinemoTestPluginObserveDetach");
    // Checked together before use, since calling a missing export would crash the test.
    ASSERT_TRUE(attachInstance && attachReserved && attachCount && thisModule && observe);
    EXPECT_EQ(attachInstance(), plugin);
    EXPECT_EQ(attachReserved(), nullptr) << "loaded by LoadLibraryA";
    EXPECT_EQ(thisModule(), plugin);
    EXPECT_NE(thisModule(), KinemoThisModule());

    // A second reference neither attaches again nor detaches when it is freed.
    HMODULE again = LoadLibraryA(kPlugin);
    EXPECT_EQ(again, plugin);
    EXPECT_EQ(attachCount(), 1);
    // Cleared before the observer is registered, so the count covers only the frees that follow.
    g_detach = DetachReport{};
    observe(&ObserveDetach);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(g_detach.calls, 0);
    // The first reference still holds the module, so its code can still be called.
    EXPECT_EQ(attachInstance(), plugin);

    // Read now because a freed handle no longer answers with a name.
    std::string fileName = ModuleFileName(plugin);
    EXPECT_TRUE(FreeLibrary(plugin));
    EXPECT_EQ(g_detach.calls, 1);
    EXPECT_EQ(g_detach.instance, plugin);
    EXPECT_EQ(g_detach.reserved, nullptr) << "unloaded by FreeLibrary";
    EXPECT_EQ(g_detach.ownString, "plug-in's own string");
    EXPECT_EQ(g_detach.fileName, fileName);

    // Loaded afresh, it is a new module with a new handle and attaches once more.
    HMODULE reloaded = LoadLibraryA(kPlugin);
    ASSERT_NE(reloaded, nullptr);
    // The file is the same but the handle differs, so a handle kept from the first load cannot
    // reach the second. The attach count is 1 again and not 2, as the module starts with fresh
    // data.
    EXPECT_NE(reloaded, plugin);
    auto count = Export<int (*)()>(reloaded, "KinemoTestPluginAttachCount");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(Export<HINSTANCE (*)()>(reloaded, "KinemoTestPluginAttachInstance")(), reloaded);
    EXPECT_TRUE(FreeLibrary(reloaded));
}

TEST(ModuleEntry, RefusedAttachFailsTheLoadAndDetaches)
{
    // The capture must exist before the load, because both messages are sent while LoadLibraryA
    // runs.
    kinemo::DebugOutputCapture capture;
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("KinemoTestRefusingPlugin.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    std::vector<std::string> lines = capture.Messages();
    auto attach = std::find(lines.begin(), lines.end(), "refusing plug-in: attach\n");
    auto detach = std::find(lines.begin(), lines.end(), "refusing plug-in: detach\n");
    EXPECT_NE(attach, lines.end());
    EXPECT_NE(detach, lines.end());
    // The position in the list stands for time, so attach must have been reported before detach.
    EXPECT_LT(attach, detach);
    // The failed load leaves no module behind under that name.
    EXPECT_EQ(GetModuleHandleA("KinemoTestRefusingPlugin.dll"), nullptr);
}

TEST(ModuleThreads, LoadingWhileOtherThreadsReadResources)
{
    // A loading plug-in registers its resources from inside the loader while readers hold the
    // module table; neither may wait for the other.
    std::atomic<bool> stop{false};
    // Three readers add to this counter at once, so it has to be atomic. Only the main thread
    // reads it, after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int k = 0; k < 3; ++k) {
        readers.emplace_back([&] {
            while (!stop) {
                char text[64];
                // The executable's string and the linked library must be found on each pass,
                // whatever the plug-in loads and unloads meanwhile.
                if (LoadStringA(nullptr, 1, text, sizeof text) == 0 ||
                    std::string(text) != "executable's own string")
                    ++wrong;
                if (GetModuleHandleA("KinemoTestLibrary.dll") == nullptr)
                    ++wrong;
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        HMODULE plugin = LoadLibraryA(kPlugin);
        ASSERT_NE(plugin, nullptr);
        char text[64];
        // LoadStringA answers the length without the terminator.
        EXPECT_EQ(LoadStringA(plugin, 1, text, sizeof text), 20);
        EXPECT_TRUE(FreeLibrary(plugin));
    }
    // The readers loop until they see this, so it has to be set before the joins, which would
    // otherwise never return.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ModuleEntry, LinkedLibraryAttachedBeforeMainWithItsOwnHandle)
{
    HMODULE library = GetModuleHandleA("KinemoTestLibrary.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(KinemoTestLibraryAttachInstance(), library);
    EXPECT_EQ(KinemoTestLibraryThisModule(), library);
    // The reserved argument tells how a module was loaded: not null when it came with the process,
    // null for the plug-in loaded by LoadLibraryA.
    EXPECT_NE(KinemoTestLibraryAttachReserved(), nullptr) << "loaded with the process";
    // Its resources were there when its attach code ran.
    EXPECT_STREQ(KinemoTestLibraryAttachString(), "shared library's own string");
    // On disk the linked library has a lib prefix and the .so ending, yet its .dll name finds it.
    EXPECT_EQ(ModuleFileName(library), program_folder() + "libKinemoTestLibrary.so");
    EXPECT_NE(library, GetModuleHandleA(nullptr));
}

} // namespace

// A name taken from settings, loaded as data, must never reach code: a plug-in under that name
// is passed over, and a resource container is still found.
TEST(ModuleLoading, AsDataFileTakesOnlyResourceContainers)
{
    SetLastError(0);
    // LoadLibraryA loads the plug-in under this very name, so the refusal comes from the data-file
    // flag. Giving the full path below does not get round it.
    EXPECT_EQ(LoadLibraryExA(kPlugin, nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    std::string pluginPath = program_folder() + "KinemoTestPlugin.so";
    EXPECT_EQ(LoadLibraryExA(pluginPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);

    // The .dll name leads to a resource container, which loads under the flag but offers no
    // exports.
    HMODULE language = LoadLibraryExA("KinemoTestLanguage.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(language, nullptr) << GetLastError();
    EXPECT_EQ(GetProcAddress(language, "anything"), nullptr);
    EXPECT_TRUE(FreeLibrary(language));
}
