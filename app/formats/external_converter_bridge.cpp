// The external converter bridge. The job goes to the converter in a folder of its own under the
// temporary folder (mode 0700), the converter starts with an argument vector (program, job file),
// and only a product inside that folder is read and deleted, never the source.

#include <formats/filter_table.h>
#include <formats/import_filter_bridge.h>
#include <formats/module_jobs.h>
#include <formats/profile_settings.h>

#include <msg_wait.h>
#include <winprocessenv.h>
#include <winprofile.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr char kSection[] = "Conversion";

// The job's folder, removed with what it holds on every way out.
class JobFolder
{
  public:
    ~JobFolder()
    {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }
    bool Make()
    {
        char temp[513] = {};
        DWORD length = GetTempPathA(sizeof temp, temp);
        char folder[1024] = {};
        if (length == 0 || length >= sizeof temp ||
            !KinemoCreatePrivateFolder(temp, "kinemo-convert-", folder, sizeof folder))
            return false;
        m_path = folder;
        return true;
    }
    const std::string& Path() const { return m_path; }
    std::string Job() const { return m_path + "/" + kConverterJobName; }
    // Whether a path the converter names lies inside the folder (links resolved).
    bool Holds(const std::string& path) const
    {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::path full = fs::weakly_canonical(fs::path(path), error);
        if (error)
            return false;
        fs::path base = fs::canonical(fs::path(m_path), error);
        return !error && full.parent_path() == base;
    }

  private:
    std::string m_path;
};

class TableLock
{
  public:
    explicit TableLock(CFileTypeTable* table) : m_table(table->Lock() ? table : nullptr) {}
    ~TableLock() { Unlock(); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    explicit operator bool() const { return m_table != nullptr; }
    void Unlock()
    {
        if (m_table)
            m_table->Unlock();
        m_table = nullptr;
    }

  private:
    CFileTypeTable* m_table;
};

std::string ReadKey(const std::string& job, const char* key, size_t most)
{
    std::string text(most + 1, '\0');
    DWORD length = GetPrivateProfileStringA(kSection, key, "", text.data(),
                                            static_cast<DWORD>(text.size()), job.c_str());
    text.resize(std::min<size_t>(length, most));
    return text;
}

bool ShortPath(const char* path, std::string* out)
{
    char buffer[513];
    DWORD length = GetShortPathNameA(path, buffer, sizeof buffer);
    if (length == 0 || length >= sizeof buffer)
        return false;
    *out = buffer;
    return true;
}

// The converter ended (true) or Escape was pressed or released (false). The wait blocks on the
// process and the queue together; messages are taken from the queue without being dispatched.
bool WaitForConverter(HANDLE process)
{
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
        // A handle the wait cannot use is a converter that is gone: its status tells.
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED)
            return true;
        MSG message;
        bool escape = false;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if ((message.message == WM_KEYDOWN || message.message == WM_KEYUP) &&
                message.wParam == VK_ESCAPE)
                escape = true;
        }
        if (escape || (GetAsyncKeyState(VK_ESCAPE) & 0x8000))
            return false;
    }
}

} // namespace

VeloqErrorCode ExternalConverterBridge(CFileTypeTable* table, FormatModuleRecord* record)
{
    if (!record || !table)
        return VE_INVALID_PARAMETER;
    int32_t filterId = 0;
    VeloqErrorCode code = CallModuleEntry(record, 23, reinterpret_cast<ModuleArg>(&filterId));
    if (code)
        return code;
    const bool option = AskModuleEntry(record, 35);

    TableLock lock(table);
    if (!lock)
        return VE_OUT_OF_MEMORY;
    CProfileSettings* source = table->FolderSource();
    if (!source)
        return VE_INVALID_PARAMETER;
    const std::string converter(source->AppendToProgramFolder(kConverterProgramName));
    FilterRecord filter{};
    if (!table->FindFilterById(filterId, &filter))
        return VE_INVALID_PARAMETER;
    std::string shortLibrary, shortSource;
    if (!ShortPath(filter.path, &shortLibrary) || !ShortPath(record->firstPath, &shortSource))
        return VE_INVALID_PARAMETER;
    // Tested for running, never opened: the program file stays untouched.
    if (!KinemoIsExecutableFile(converter.c_str()))
        return VE_FILE_OPEN;
    JobFolder folder;
    if (!folder.Make())
        return VE_FILE_READ;
    const std::string job = folder.Job();
    const std::string option01 = option ? "1" : "0";
    const std::string value = std::to_string(record->jobValueA);
    const char* keys[6][2] = {{"Result", ""},
                              {"Source", shortSource.c_str()},
                              {"Filter", shortLibrary.c_str()},
                              {"Option", option01.c_str()},
                              {"Value", value.c_str()},
                              {"Status", ""}};
    for (auto& key : keys)
        if (!WritePrivateProfileStringA(kSection, key[0], key[1], job.c_str()))
            return VE_FILE_READ;
    lock.Unlock();

    // Both paths are the program's own; a quote in them could not travel in the argument vector.
    if (converter.find('"') != std::string::npos || job.find('"') != std::string::npos)
        return VE_INVALID_PARAMETER;
    std::string line = "\"" + converter + "\" \"" + job + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(converter.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started))
        return VE_LIBRARY_NOT_LOADED;
    const bool ended = WaitForConverter(started.hProcess);
    if (!ended) {
        TerminateProcess(started.hProcess, 1);
        WaitForSingleObject(started.hProcess, INFINITE);
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    if (!ended)
        return VE_CANCELLED;

    const std::string status = ReadKey(job, "Status", 9);
    long number = 0;
    auto [end, error] = std::from_chars(status.data(), status.data() + status.size(), number);
    if (status.empty() || error != std::errc() || end != status.data() + status.size())
        return VE_FILE_READ;
    if (number != 0)
        return static_cast<VeloqErrorCode>(number & 0xFFFF);
    const std::string result = ReadKey(job, "Result", 512);
    if (!result.empty() && !folder.Holds(result))
        return VE_FILE_READ;

    // The product goes through the type-37 entry in place of the record's file.
    char firstPath[sizeof record->firstPath];
    std::memcpy(firstPath, record->firstPath, sizeof firstPath);
    const int32_t streamKind = record->streamKind;
    const int32_t ownership = record->streamOwnership;
    void* stream = record->stream;
    std::memset(record->firstPath, 0, sizeof record->firstPath);
    std::memcpy(record->firstPath, result.c_str(), result.size());
    record->streamKind = 1;
    record->streamOwnership = 1;
    auto* product = new CJobFileStream(record->firstPath);
    record->stream = product;
    const DWORD start = GetTickCount();
    while (product->Open(1) == 0 && GetTickCount() - start <= 1000)
        Sleep(10);
    product->Close();
    const FormatEntrySet* entries = FormatEntriesOf(37);
    try {
        code = entries && entries->read ? entries->read(record) : VE_INVALID_PARAMETER;
    } catch (...) {
        code = VE_FILE_READ;
    }
    CloseJobStream(record);
    std::memcpy(record->firstPath, firstPath, sizeof firstPath);
    record->streamKind = streamKind;
    record->streamOwnership = ownership;
    record->stream = stream;
    return code;
}
