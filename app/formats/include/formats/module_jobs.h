#pragma once
// The program's side of a format job: the record a module is handed, the job's stream, the
// routes from a file type to the entry that reads or writes it, the retry after a failed read,
// the warnings of a finished read, and the catalogue's runners that build a host on the stack.
//
// Format entries come from the modules: they register one set per file type group
// (SetFormatEntries); a type whose group has no set answers 101.

#include <formats/disk_file.h>
#include <formats/module_host.h>
#include <formats/module_interface.h>
#include <formats/module_write_host.h>

#include <windef.h>

#include <cstdint>
#include <string>

class CFilterCatalogue;
class CProfileSettings;
class CFileTypeTable;
class CFrameCanvas;
class ModuleOptionRecord;
struct TypeEntry;

// The job's stream: opened with mode 1 (an answer of 0 is a failure), its length, closed.
class CJobStream
{
  public:
    virtual ~CJobStream() = default;
    virtual int Open(int mode) = 0;
    virtual uint64_t Length() = 0;
    virtual void Close() = 0;
};

// A stream on a path, through the disk file: FIFOs, devices and folders do not open.
class CJobFileStream : public CJobStream
{
  public:
    explicit CJobFileStream(const char* path) : m_path(path ? path : "") {}
    ~CJobFileStream() override { Close(); }
    int Open(int mode) override;
    uint64_t Length() override;
    void Close() override;

  private:
    std::string m_path;
    CDiskFile m_file;
};

// The second kind: a stream a caller hands in that holds nothing of its own.
class CJobObjectStream : public CJobStream
{
  public:
    int Open(int) override { return 1; }
    uint64_t Length() override { return 0; }
    void Close() override {}
};

// The entries of one type group's library. Types that share a group share the set.
struct FormatEntrySet
{
    FormatEntry read = nullptr;
    FormatEntry write = nullptr;
    FormatEntry further = nullptr; // type 15's third entry, type 33's sub-type 10 entry
    // Type 33: the sub-type in the low byte of the result.
    VeloqErrorCode (*subType)(FormatModuleRecord* record, int32_t* result) = nullptr;
    // Types 15 and 26: the type of the file's content (in: the type asked, out: the type found).
    VeloqErrorCode (*contentType)(const char* path, int32_t* type) = nullptr;
    // Fills a file block from a decoded image (the probe objects' pages).
    VeloqErrorCode (*fillFileBlock)(MemoryHandle image, ModuleFileBlock* block) = nullptr;
    // The module's own label and extension patterns ("*.ext;*.ext") for the catalogue's second
    // pass, and its description of the type; null keeps the catalogue's.
    const char* label = nullptr;
    const char* extensions = nullptr;
    const char* description = nullptr;
};

// The group a type's entries are registered under (1 for 6, 11 for 19, 15 for 26, 22 for 25
// and 29), the type itself otherwise.
int FormatEntryGroup(int type);
// Registers a set under a type's group (null removes it) and answers the set it replaces.
FormatEntrySet SetFormatEntries(int type, const FormatEntrySet* entries);
const FormatEntrySet* FormatEntriesOf(int type);

// The record.
// With a description, its palette part comes from the folder source (the default palette without
// one) and its size is 200 x 200 at 8 bits.
VeloqErrorCode InitFormatModuleRecord(FormatModuleRecord* record, HostCallbackTable* table,
                                      ModuleImageDescription* description,
                                      CProfileSettings* folderSource = nullptr);
VeloqErrorCode FillFormatModuleRecord(FormatModuleRecord* record, const char* firstPath,
                                      int32_t* type, int32_t valueA, int32_t valueB,
                                      const char* text, const ModuleStatusBlock* status,
                                      const char* secondPath);
VeloqErrorCode DescribeImageFormat(ModuleImageDescription* description, int bits,
                                   CProfileSettings* folderSource = nullptr);

// The job's stream. A stream the runner makes is owned by the record (ownership 1) and closed
// by CloseJobStream; a caller's stream it had to replace is put back there.
VeloqErrorCode OpenJobStream(FormatModuleRecord* record);
VeloqErrorCode OpenJobStreamForReading(FormatModuleRecord* record);
void CloseJobStream(FormatModuleRecord* record);

// What shows a warning of a finished read (the error-message library's box by default).
using FormatWarningSink = void (*)(const char* caption, VeloqErrorCode code);
FormatWarningSink SetFormatWarningSink(FormatWarningSink sink);

// The catalogue's jobs: reading through its open table, writing through its save table.
class CFormatJobs
{
  public:
    explicit CFormatJobs(CFilterCatalogue* catalogue);
    // Over the tables alone (the catalogue's forwarding operations); either may be null.
    CFormatJobs(CFileTypeTable* openTable, CFileTypeTable* saveTable)
        : m_open(openTable), m_save(saveTable)
    {
    }

    void SetOptionRecord(ModuleOptionRecord* record) { m_options = record; }
    void SetShowAllWarnings(bool show) { m_showAll = show ? 1 : 0; }
    void SetApplicationName(const char* name) { m_appName = name ? name : ""; }

    VeloqErrorCode RunFormatJob(FormatModuleRecord* record);
    VeloqErrorCode RunModuleEntry(FormatModuleRecord* record, bool retry);
    VeloqErrorCode FinishFormatJob(FormatModuleRecord* record);
    VeloqErrorCode SaveFormatJob(FormatModuleRecord* record);
    VeloqErrorCode PrepareSaveTable(FormatModuleRecord* record);
    VeloqErrorCode DetectAndRun(FormatModuleRecord* record, bool fromContent);
    VeloqErrorCode PrepareImageBlock(int type, FormatModuleRecord* record);
    VeloqErrorCode RunFilterOrConverter(FormatModuleRecord* record);
    VeloqErrorCode ProbeModuleFile(FormatModuleRecord* record);
    // Kind-4 entries, through the type entry's probe object (module_probe.h).
    VeloqErrorCode DescribeThroughProbe(FormatModuleRecord* record, const TypeEntry* entry);
    VeloqErrorCode ReadPagesThroughFilter(FormatModuleRecord* record, const TypeEntry* entry);
    VeloqErrorCode WriteThroughFilter(FormatModuleRecord* record, const TypeEntry* entry);
    // The type of a file by its name (hint 0) and content, the entries' probes last; a type-38
    // answer stands only when a describe job on the file confirms it. 0 when none.
    int TypeOfFileByContent(const char* path, int hint);

    // "folder;file" per type in the save table's folder source.
    VeloqErrorCode GetTypeFolderAndFile(int type, std::string* folder, std::string* file);
    VeloqErrorCode SetTypeFolderAndFile(int type, const char* folder, const char* file);

    // The runners. Each answers 101 for a missing argument, else 0 or the first error.
    // The image of a file into the caller's variable; paramBlock, when given, receives the
    // file's blocks.
    VeloqErrorCode LoadIntoImageHandle(const char* path, ModuleImageBlock* imageBlock,
                                       MemoryHandle* image, ModuleParamBlock* paramBlock);
    // The file's blocks into the caller's parameter block; its type into *type when given.
    VeloqErrorCode DescribeFile(const char* path, ModuleParamBlock* paramBlock, int32_t* type);

    // The file's picture into the caller's canvas (a fresh image block of the file's type when
    // none is given): a delivered image becomes the canvas's first layer. showAll shows every
    // warning, 563 too; the second form leaves the setting as it is.
    VeloqErrorCode LoadIntoCanvas(const char* path, ModuleImageBlock* imageBlock,
                                  CFrameCanvas* canvas, bool optionFlag, bool showAll);
    VeloqErrorCode LoadIntoCanvas(const char* path, ModuleImageBlock* imageBlock,
                                  CFrameCanvas* canvas, bool optionFlag);

    // The frame canvas written as the image block's type through a writing host (the caller's
    // when given, bound here). A stream given without a second path is the job's (kind 2, the
    // caller keeps it). A type nothing writes answers 203.
    VeloqErrorCode SaveFrame(const char* path, const char* secondPath, ModuleImageBlock* imageBlock,
                             CFrameCanvas* canvas, ISaveChecks* checks,
                             const ModuleStatusBlock* status, int32_t value, uint8_t fourthOption,
                             uint8_t mayAsk, CJobStream* stream, CFrameParamHostB* host);
    VeloqErrorCode SaveFrame(const char* path, ModuleImageBlock* imageBlock, CFrameCanvas* canvas,
                             ISaveChecks* checks, const ModuleStatusBlock* status);

    // The image (and mask, may be null) written as the image block's type; the checks, when
    // given, may convert it first. A type nothing writes answers 203.
    VeloqErrorCode SaveImage(const char* path, ModuleImageBlock* imageBlock, MemoryHandle image,
                             MemoryHandle mask, ISaveChecks* checks,
                             const ModuleStatusBlock* status);

    // Seams for the routes this room does not serve: the import filters and the converter.
    using FilterRoute = VeloqErrorCode (*)(FormatModuleRecord* record, int kind);
    static FilterRoute SetFilterRoute(FilterRoute route);

  private:
    VeloqErrorCode RunLoadJob(CFrameParamHost* host, const char* path, ModuleImageBlock* block,
                              int32_t layersBefore = 0);
    VeloqErrorCode ReadRoute(FormatModuleRecord* record, int type, bool loadMode);
    VeloqErrorCode WriteRoute(FormatModuleRecord* record, int type);
    VeloqErrorCode LoadOrProbe(FormatModuleRecord* record, bool loadMode);
    CFileTypeTable* OpenTable() const;
    CFileTypeTable* SaveTable() const;

    CFileTypeTable* m_open = nullptr;
    CFileTypeTable* m_save = nullptr;
    ModuleOptionRecord* m_options = nullptr;
    uint8_t m_showAll = 0;
    std::string m_appName = "Kinemo";
};

// The generic path of the program's readers and writers: the file's type read into the canvas
// (its picture as layers) or the canvas written as the type, through the catalogue's runners.
// A failure is thrown as its VeloqErrorCode.
void RunModuleWithParamBlock(CFilterCatalogue* catalogue, CFrameCanvas* canvas,
                             const char* fileName, int type, bool writing,
                             ISaveChecks* checks = nullptr);

// What the file information shows of a picture file: its rectangle, resolution and unit (1 per
// inch, 2 per centimetre), depth, the second count (samples or pages) and up to three texts,
// each with its presence flag (no module here reports texts yet: the flags stay false).
struct FormatFileInfo
{
    RECT rect{0, 0, 0, 0};
    double resolution = 0.0;
    int32_t unit = 0;
    uint16_t bits = 0;
    uint16_t second = 0;
    bool hasText[3] = {false, false, false};
    std::string text[3];
    int32_t type = 0;
};

// The file described through the catalogue's describe runner; its code when that fails.
VeloqErrorCode GetFormatFileInfo(CFilterCatalogue* catalogue, const char* path,
                                 FormatFileInfo* info);

// Gives the catalogue the runners' side of its forwarding operations: QuerySaveTable runs the
// save check (request an ISaveChecks::Request, result a MemoryHandle for the converted copy),
// PrepareSaveTable the three steps of a save (open the job's stream, save, close), the second
// pass the modules' own labels and extensions, DescribeType their descriptions.
void InstallFormatModuleHost();
