#pragma once
// For tests: a save run in a child process under a failure a user meets (a read-only folder, a
// full disk, a file-size limit, the process killed in the middle of writing), with the old file
// compared byte for byte afterwards. Built into every test executable's main library.

#include <functional>
#include <string>
#include <vector>

namespace kinemo::testing {

enum class SaveFailure
{
    ReadOnlyFolder, // the folder mounted read-only (or, for other users than root, mode 0555)
    FullDisk,       // a small file system with a few hundred bytes free
    FileSizeLimit,  // RLIMIT_FSIZE at limitBytes, SIGXFSZ ignored: writes fail with EFBIG
    Killed,         // RLIMIT_FSIZE at limitBytes with SIGXFSZ's default: killed while writing
};

struct SaveFailureOutcome
{
    std::string skipped;                 // why the case could not be set up here; else empty
    bool saveReportedFailure = false;    // save answered false (never set for Killed)
    bool killed = false;                 // the child died of a signal
    bool oldFileIntact = false;          // the target holds oldBytes, byte for byte
    std::vector<std::string> otherFiles; // names in the folder besides the target, afterwards
};

// Makes folder/name with oldBytes, applies the failure and runs save(path) in a child process.
// The folder must exist and be empty; for Killed the leftovers stay in it, for the others the
// child's view of the folder is reported and the folder is left as it was.
SaveFailureOutcome RunSaveUnderFailure(SaveFailure failure, const std::string& folder,
                                       const std::string& name, const std::string& oldBytes,
                                       const std::function<bool(const std::string& path)>& save,
                                       unsigned long limitBytes = 512);

const char* SaveFailureName(SaveFailure failure);

// A FIFO at path (mode 0600) that no process writes to; false when it cannot be made.
bool MakeFifo(const std::string& path);

// The process's peak resident memory (VmHWM) in bytes, and its reset to the current use.
unsigned long long PeakMemoryBytes();
void ResetPeakMemory();

} // namespace kinemo::testing
