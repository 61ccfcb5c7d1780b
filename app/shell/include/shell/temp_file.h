#pragma once
// Replacing a file in one step: a writer fills a temporary file beside the target, and Commit
// renames it over the target. Until Commit the target is untouched; an object destroyed without
// a successful Commit removes its temporary file. Writers that save by a file name (the format
// modules, exported frames) write to GetTempPath(); the animation formats that replace their
// file themselves are not wrapped again.

#include <afxstr.h>

#include <cstdint>

class CTempFile
{
  public:
    // The answers of Commit.
    enum : uint16_t
    {
        kCommitted = 0,
        kTargetNotWritable = 1,
        // The rename failed: the temporary file holds the new data, is no longer owned and stays
        // at GetTempPath().
        kRenameFailed = 2,
        kStatusUnreadable = 3,
    };
    static constexpr char kPrefix[] = "~km";

    // A missing target is written directly (the temporary path is the target, not owned); for an
    // existing one a unique file is made exclusively in its folder. A target without a folder is
    // taken as the full path of fullName first.
    CTempFile(const char* target, const char* fullName);
    ~CTempFile();
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;

    // Where the writer writes; empty when no temporary file could be made.
    const CString& GetTempPath() const { return m_strTempPath; }
    const CString& GetTarget() const { return m_strTarget; }
    bool IsOwned() const { return m_bOwned; }

    // The temporary file takes the target's permission bits, reaches the disk and is renamed
    // over the target. Linux keeps no settable creation time, so none is copied.
    uint16_t Commit();
    void DeleteTemp();

  private:
    CString m_strTarget;
    CString m_strTempPath;
    bool m_bOwned = false;
};
