/*
 * Runs load, describe and save jobs on picture files, choosing by file type between a registered
 * format entry, the filter route and a probe object. A public call binds a parameter host and
 * fills a record with paths, type and status callbacks; the steps then exchange blocks with the
 * host through numbered module entries. Loads and describes pass through FinishFormatJob, which
 * settles the type, checks the stream, runs the job and reports warnings. Saves pass through
 * PrepareSaveTable, which opens the stream, writes and closes it. The entry registry, warning sink
 * and filter route are process-wide and must be set before a job needs them.
 */
#include <formats/module_jobs.h>

#include <afxexcept.h>

#include <formats/filter_catalogue.h>
#include <formats/filter_table.h>
#include <formats/format_services.h>
#include <formats/format_settings.h>
#include <formats/image_preparation.h>
#include <formats/module_image_block.h>
#include <formats/module_probe.h>
#include <formats/profile_settings.h>
#include <formats/save_options.h>
#include <model/frame_canvas.h>
#include <model/image_services.h>
#include <model/layer_list.h>
#include <nuvel.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace {

// Counts characters without the terminator, as does kLongestText.
constexpr size_t kLongestPath = 512;
constexpr size_t kLongestText = 63;
// The keys in this section are type numbers in decimal, and each value holds folder and file
// joined by a semicolon.
constexpr const char kTypeFolderSection[] = "Type Folders";

// Keyed by entry group, not by type, so look-ups must go through FormatEntryGroup first.
std::map<int, FormatEntrySet>& Registry()
{
    static std::map<int, FormatEntrySet> registry;
    return registry;
}

// While this is null, warnings go to VeloqLibErrorMessage instead.
FormatWarningSink& WarningSink()
{
    static FormatWarningSink sink = nullptr;
    return sink;
}

// While this is null, RunFilterOrConverter runs no filter and still answers success.
CFormatJobs::FilterRoute& FilterRouteSeam()
{
    static CFormatJobs::FilterRoute route = nullptr;
    return route;
}

// Cuts the text to fit and terminates it; a null source gives an empty string. Capacity must be at
// least 1, or capacity - 1 wraps. With capacity 64 and longest 63, a text of 100 characters keeps
// 63 and the terminator lands in to[63].
void CopyBounded(char* to, size_t capacity, const char* from, size_t longest)
{
    const size_t length = from ? std::min(std::strlen(from), std::min(longest, capacity - 1)) : 0;
    if (length)
        std::memcpy(to, from, length);
    to[length] = '\0';
}

CJobStream* StreamOf(const FormatModuleRecord* record)
{
    return static_cast<CJobStream*>(record->stream);
}

// From 500 upwards 506 is the one type left out, so it may keep a stream that is already attached.
bool AlwaysNewFileStream(int type)
{
    return type == 4 || type == 9 || type == 23 || (type >= 500 && type <= 505) || type == 507 ||
           type == 508 || type >= 509;
}

// The type lives in the host, not in the record, so it is asked for each time. Entry 23 writes
// through the address passed as its argument.
VeloqErrorCode TypeOf(const FormatModuleRecord* record, int32_t* type)
{
    *type = 0;
    return CallModuleEntry(record, 23, reinterpret_cast<ModuleArg>(type));
}

// False means a describe job, but also a record whose table cannot be used, because AskModuleEntry
// answers false there.
bool LoadMode(const FormatModuleRecord* record)
{
    return AskModuleEntry(record, 1) || AskModuleEntry(record, 4);
}

VeloqErrorCode RunEntry(FormatEntry entry, FormatModuleRecord* record)
{
    return entry ? entry(record) : VE_INVALID_PARAMETER;
}

FormatEntry ReadEntryOf(int type)
{
    const FormatEntrySet* set = FormatEntriesOf(type);
    return set ? set->read : nullptr;
}

// The host behind a record, when it is one of ours.
CParamBlockHost* ReadingHost(const FormatModuleRecord* record)
{
    // The signature is tested before the host is used, and dynamic_cast turns both a null host and
    // one of another class into null.
    CPluginHost* host =
        record && record->table ? TestModuleHandle(HandleOf(record->table)) : nullptr;
    return dynamic_cast<CParamBlockHost*>(host);
}

// Whether a load delivered anything: an image in the variable or layers on the canvas.
bool ImageArrived(const FormatModuleRecord* record)
{
    CParamBlockHost* host = ReadingHost(record);
    return host && host->HasImage();
}

// Tells which failures stand without a second attempt under the extension's type. Out of memory
// and cancel are final in both modes; the four codes at the end are final only for a load, so a
// describe job still retries on them.
bool FinalRetryCode(VeloqErrorCode code, bool loadMode)
{
    if (code == VE_OUT_OF_MEMORY || code == VE_CANCELLED)
        return true;
    if (!loadMode)
        return false;
    return code == 503 || code == VE_NOT_GIF || code == 532 || code == 512;
}

// Holds a table's lock for a scope. A null table and a failed Lock both leave it false, and the
// destructor unlocks only what was locked here.
struct TableUse
{
    explicit TableUse(CFileTypeTable* table) : m_table(table && table->Lock() ? table : nullptr) {}
    ~TableUse()
    {
        if (m_table)
            m_table->Unlock();
    }
    explicit operator bool() const { return m_table != nullptr; }
    CFileTypeTable* m_table;
};

} // namespace

// Answers 1 when the file is open for reading and 0 for an empty path, another mode or a failed
// open. No exception of the file class leaves this method.
int CJobFileStream::Open(int mode)
{
    if (mode != 1 || m_path.empty())
        return 0;
    // Lets a stream be opened again without two opens in a row on one file object.
    Close();
    try {
        m_file.Open(m_path.c_str(), DiskFileAccess::Read);
    } catch (CException* e) {
        // MFC exceptions arrive as pointers that the catcher has to release with Delete.
        e->Delete();
        return 0;
    }
    return 1;
}

// A closed file and a failed query both give 0, which OpenJobStreamForReading reports as an empty
// file.
uint64_t CJobFileStream::Length()
{
    try {
        return m_file.IsOpen() ? m_file.GetLength() : 0;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

void CJobFileStream::Close()
{
    // Runs on files that were never opened too: Open calls Close first, and ProbeModuleFile closes
    // after a failed open.
    m_file.Abort();
}

// Maps types that share one set of entries to a common key. Types 25 and 29 both use the set
// registered under 22, so a change made for one of them changes all three.
int FormatEntryGroup(int type)
{
    switch (type) {
    case 6:
        return 1;
    case 19:
        return 11;
    case 26:
        return 15;
    case 25:
    case 29:
        return 22;
    default:
        return type;
    }
}

// Replaces a whole group's entries and returns a copy of the former set, so the caller can put it
// back later. Null entries leave the group unregistered.
FormatEntrySet SetFormatEntries(int type, const FormatEntrySet* entries)
{
    auto& registry = Registry();
    const int group = FormatEntryGroup(type);
    FormatEntrySet previous;
    auto found = registry.find(group);
    if (found != registry.end()) {
        previous = found->second;
        // Erasing ends the life of the stored set, so a pointer got earlier from FormatEntriesOf
        // for this group must not be used after this.
        registry.erase(found);
    }
    if (entries)
        registry[group] = *entries;
    return previous;
}

// The pointer leads into the registry itself and holds until the group is set again.
const FormatEntrySet* FormatEntriesOf(int type)
{
    auto& registry = Registry();
    auto found = registry.find(FormatEntryGroup(type));
    return found != registry.end() ? &found->second : nullptr;
}

// Returns the former sink so that a caller can restore it. Null brings back the default display.
FormatWarningSink SetFormatWarningSink(FormatWarningSink sink)
{
    FormatWarningSink previous = WarningSink();
    WarningSink() = sink;
    return previous;
}

CFormatJobs::FilterRoute CFormatJobs::SetFilterRoute(FilterRoute route)
{
    FilterRoute previous = FilterRouteSeam();
    FilterRouteSeam() = route;
    return previous;
}

namespace {

// The palette part through the folder source: its palette, then (when that answers 0) its value.
VeloqErrorCode FillPalettePart(ModuleImageDescription* description, CProfileSettings* source)
{
    CProfileSettings* from = source ? source : DefaultFolderSource();
    VeloqErrorCode code = from->FillDescriptionPalette(description);
    if (code == VE_SUCCESS)
        code = from->GetDescriptionPaletteValue(&description->paletteValue);
    return code;
}

} // namespace

// Must run before FillFormatModuleRecord, which already calls through the table. The record keeps
// only a pointer to the table, so the host that owns it has to outlive the record.
VeloqErrorCode InitFormatModuleRecord(FormatModuleRecord* record, HostCallbackTable* table,
                                      ModuleImageDescription* description,
                                      CProfileSettings* folderSource)
{
    if (!record || !table)
        return VE_INVALID_PARAMETER;
    // Leaves the stream null and its ownership 0, so CloseJobStream does nothing on a record that
    // was never filled.
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    record->sizeTag = kFormatModuleRecordSize;
    record->table = table;
    if (!description)
        return VE_SUCCESS;
    // The size part is filled in even when the palette part fails; the palette's code is still
    // what the caller gets.
    const VeloqErrorCode code = FillPalettePart(description, folderSource);
    description->size.sizeTag = ModuleSizeRecord::kSize;
    description->size.x = 200;
    description->size.y = 200;
    description->size.bitsPerPixel = 8;
    return code;
}

// Puts the job's paths, values and stream settings into an initialised record. If the host refuses
// the type, the paths are already copied but the stream fields are still untouched.
VeloqErrorCode FillFormatModuleRecord(FormatModuleRecord* record, const char* firstPath,
                                      int32_t* type, int32_t valueA, int32_t valueB,
                                      const char* text, const ModuleStatusBlock* status,
                                      const char* secondPath)
{
    if (!record || !type)
        return VE_INVALID_PARAMETER;
    CopyBounded(record->firstPath, sizeof record->firstPath, firstPath, kLongestPath);
    // An empty second path falls back to the first, so SaveFormatJob can take the displayed file
    // name from secondPath without a test.
    CopyBounded(record->secondPath, sizeof record->secondPath,
                secondPath && *secondPath ? secondPath : firstPath, kLongestPath);
    // Entry 43 takes the type as a value, while entry 23 reads it back through an address.
    VeloqErrorCode code = CallModuleEntry(record, 43, static_cast<ModuleArg>(*type));
    if (code)
        return code;
    record->jobValueA = valueA;
    record->jobValueB = valueB;
    CopyBounded(record->text, sizeof record->text, text, kLongestText);
    // Ownership 1 makes the stream the job's to destroy, and kind 1 asks for a file stream. With
    // the pointer null, the open step creates it.
    record->streamOwnership = 1;
    record->streamKind = 1;
    record->stream = nullptr;
    // Without a status block both callbacks stay null from the clearing in InitFormatModuleRecord.
    if (status)
        record->status = *status;
    return VE_SUCCESS;
}

VeloqErrorCode DescribeImageFormat(ModuleImageDescription* description, int bits,
                                   CProfileSettings* folderSource)
{
    if (!description || (bits != 1 && bits != 4 && bits != 8 && bits != 24))
        return VE_INVALID_PARAMETER;
    const VeloqErrorCode code = FillPalettePart(description, folderSource);
    description->size.sizeTag = ModuleSizeRecord::kSize;
    description->size.x = 200;
    description->size.y = 200;
    // Depths below 8 are described as 8: bits 1, 4 and 8 all give 8, and only 24 stays 24.
    description->size.bitsPerPixel = static_cast<uint16_t>(bits == 24 ? 24 : 8);
    return code;
}

namespace {

// A file stream on the first path, the job's own (ownership 1): CloseJobStream closes and
// destroys it, and a caller's stream it replaced stays the caller's.
void AttachFileStream(FormatModuleRecord* record)
{
    record->stream = new CJobFileStream(record->firstPath);
    record->streamOwnership = 1;
}

} // namespace

// Makes sure the record has a stream to write to. Types that need a fresh file stream get one
// whatever was attached; the others keep what they have or get one by streamKind. The stream is
// attached here, not opened.
VeloqErrorCode OpenJobStream(FormatModuleRecord* record)
{
    if (!record)
        return VE_INVALID_PARAMETER;
    int32_t type = 0;
    VeloqErrorCode code = TypeOf(record, &type);
    if (code)
        return code;
    if (AlwaysNewFileStream(type)) {
        if (!record->firstPath[0])
            return VE_INVALID_PARAMETER;
        // Only the job's own stream is destroyed. A caller's stream is merely replaced in the
        // record.
        if (record->stream && record->streamOwnership == 1)
            delete StreamOf(record);
        AttachFileStream(record);
        return VE_SUCCESS;
    }
    if (record->stream)
        return VE_SUCCESS;
    if (record->streamKind == 1) {
        AttachFileStream(record);
    } else if (record->streamKind == 2) {
        record->stream = new CJobObjectStream;
        record->streamOwnership = 1;
    } else {
        return VE_INVALID_PARAMETER;
    }
    return VE_SUCCESS;
}

// Checks that the input can be opened and is not empty, then leaves the stream attached but
// closed. Types that always use a file stream skip that check, and here they keep a stream already
// attached, unlike in OpenJobStream.
VeloqErrorCode OpenJobStreamForReading(FormatModuleRecord* record)
{
    if (!record)
        return VE_INVALID_PARAMETER;
    int32_t type = 0;
    VeloqErrorCode code = TypeOf(record, &type);
    if (code)
        return code;
    if (AlwaysNewFileStream(type)) {
        if (!record->firstPath[0])
            return VE_INVALID_PARAMETER;
        if (!record->stream)
            AttachFileStream(record);
        return VE_SUCCESS;
    }
    if (!record->stream) {
        // There is nothing to read in a new object stream, so a missing stream can only be made
        // for kind 1.
        if (record->streamKind != 1)
            return VE_INVALID_PARAMETER;
        AttachFileStream(record);
    }
    CJobStream* stream = StreamOf(record);
    if (!stream->Open(1))
        return VE_FILE_OPEN;
    // The length has to be taken before Close, as a closed file stream answers 0 and each file
    // would look empty.
    const uint64_t length = stream->Length();
    stream->Close();
    return length == 0 ? VE_FILE_EMPTY : VE_SUCCESS;
}

// Frees the stream only when the job owns it, and clears the pointer so that a second call does
// nothing. Callers therefore run it after failures as well.
void CloseJobStream(FormatModuleRecord* record)
{
    if (!record || record->streamOwnership != 1 || !record->stream)
        return;
    CJobStream* stream = StreamOf(record);
    stream->Close();
    delete stream;
    record->stream = nullptr;
}

// Without a catalogue both tables are null. Jobs that lock a table then end with VE_OUT_OF_MEMORY.
CFormatJobs::CFormatJobs(CFilterCatalogue* catalogue)
    : m_open(catalogue ? &catalogue->OpenTable() : nullptr),
      m_save(catalogue ? &catalogue->SaveTable() : nullptr)
{
}

CFileTypeTable* CFormatJobs::OpenTable() const
{
    return m_open;
}

CFileTypeTable* CFormatJobs::SaveTable() const
{
    return m_save;
}

// Fetches the host's image block through entry 21, lays the stored options for the given type over
// it, adds the wanted size and hands it back through entry 41. The type argument chooses the
// options and may differ from the host's own type: filter routes pass 37.
VeloqErrorCode CFormatJobs::PrepareImageBlock(int type, FormatModuleRecord* record)
{
    if (!record)
        return VE_INVALID_PARAMETER;
    const bool loadMode = LoadMode(record);
    // A describe job needs no options, except for types 23 and 37.
    if (!loadMode && type != 23 && type != 37)
        return VE_SUCCESS;
    ModuleImageBlock block;
    block.Reset(0);
    VeloqErrorCode code = CallModuleEntry(record, 21, reinterpret_cast<ModuleArg>(&block));
    if (code)
        return code;
    // Kept because loading the options works on the same block; the host's type is written back
    // afterwards.
    const int32_t hostType = block.Type();
    CFileTypeTable* table = SaveTable();
    CProfileSettings* profile = table ? table->FolderSource() : nullptr;
    if (profile) {
        code = LoadFormatOptions(profile, hostType == 103 ? 1 : 0, type, &block, nullptr);
        if (code)
            return code;
    }
    block.SetType(hostType);
    // Entry 4 takes its size from sizeB and entry 1 from sizeA, with element 1 going to offset 45
    // and element 0 to offset 49. A size counts only if both elements are set: sizeB of 640 and 0
    // leaves both offsets as they were.
    if (AskModuleEntry(record, 4)) {
        block.SetU8(43, 0);
        if (record->sizeB[0] != 0 && record->sizeB[1] != 0) {
            block.SetI32(45, record->sizeB[1]);
            block.SetI32(49, record->sizeB[0]);
        }
    } else if (AskModuleEntry(record, 1) && record->sizeA[0] != 0 && record->sizeA[1] != 0) {
        block.SetU8(43, 0);
        block.SetI32(45, record->sizeA[1]);
        block.SetI32(49, record->sizeA[0]);
    } else {
        block.SetU8(43, 0);
    }
    return CallModuleEntry(record, 41, reinterpret_cast<ModuleArg>(&block));
}

// Passes filter types, 500 and up, to the installed route. Success does not mean that a picture
// was read: it is also the answer for a lower type, an unknown filter or a missing route, so load
// callers check ImageArrived afterwards.
VeloqErrorCode CFormatJobs::RunFilterOrConverter(FormatModuleRecord* record)
{
    int32_t type = 0;
    VeloqErrorCode code = TypeOf(record, &type);
    if (code)
        return code;
    if (type < 500)
        return VE_SUCCESS;
    // RunFormatJob already holds this table's lock when it gets here, so Lock has to allow
    // nesting.
    TableUse use(OpenTable());
    if (!use)
        return VE_OUT_OF_MEMORY;
    FilterRecord filter{};
    if (!OpenTable()->FindFilterById(type, &filter))
        return VE_SUCCESS;
    // Values 0 and 1 go on to the route as its kind; with any other value nothing runs.
    const int kind = filter.failedToLoad;
    if ((kind == 0 || kind == 1) && FilterRouteSeam())
        return FilterRouteSeam()(record, kind);
    return VE_SUCCESS;
}

// The plain describe step: it tests whether the file opens and reports that state through entry
// 44, with a frame count of 1 and no dimensions.
VeloqErrorCode CFormatJobs::ProbeModuleFile(FormatModuleRecord* record)
{
    // CheckModuleRecord insists on an attached stream, so the open step has to come first,
    // although the test below uses a stream of its own.
    if (CheckModuleRecord(record) || !record->firstPath[0])
        return VE_INVALID_PARAMETER;
    CJobFileStream stream(record->firstPath);
    ModuleFileBlock block{};
    block.sizeTag = ModuleFileBlock::kSize;
    block.frameCount = 1;
    block.fileState = stream.Open(1);
    stream.Close();
    if (block.fileState == 0)
        return VE_FILE_OPEN;
    return CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&block));
}

namespace {

// The status block a probe object gets: only one whose both callbacks are set.
ModuleStatusBlock* ProbeStatus(FormatModuleRecord* record)
{
    return record->status.progress && record->status.message ? &record->status : nullptr;
}

// A file block from a decoded picture, where the type's library has no filler of its own.
VeloqErrorCode FillFileBlockFromImage(MemoryHandle image, ModuleFileBlock* block)
{
    int width = 0, height = 0;
    WORD bits = 0;
    BOOL grey = FALSE;
    VeloqErrorCode code = ImageInfo(image, &width, &height, &bits, &grey);
    if (code)
        return code;
    block->width = width;
    block->height = height;
    block->bitsPerPixel = block->bitsPerPixelAgain = bits;
    block->secondValue = block->secondValueAgain = 1;
    block->flag = grey ? 1 : 0;
    block->frameCount = 1;
    return VE_SUCCESS;
}

} // namespace

// Translates a probe's description into the host's blocks. Values without their flag are not
// copied and keep their defaults, so a frame count of 1 and zero sizes can reach the host.
VeloqErrorCode CFormatJobs::DescribeThroughProbe(FormatModuleRecord* record, const TypeEntry* entry)
{
    IFormatProbeObject* probe = FormatProbeOf(entry);
    if (!record || !probe)
        return VE_INVALID_PARAMETER;
    ProbeDescription d{};
    VeloqErrorCode code = probe->Describe(entry->probeContext, record->firstPath, &d);
    if (code)
        return code;
    ModuleFileBlock file{};
    file.sizeTag = ModuleFileBlock::kSize;
    file.frameCount = 1;
    ModuleImageBlock block;
    block.Reset(0);
    code = CallModuleEntry(record, 21, reinterpret_cast<ModuleArg>(&block));
    if (code)
        return code;
    if (d.hasFileState)
        file.fileState = d.fileState;
    // This value belongs to the image block, unlike the others, which go into the file block.
    if (d.hasField12)
        block.SetI32(12, d.field12);
    if (d.hasBits)
        file.bitsPerPixel = file.bitsPerPixelAgain = d.bits;
    if (d.hasSecond)
        file.secondValue = file.secondValueAgain = d.second;
    if (d.hasC)
        file.valueC = d.valueC;
    if (d.hasD)
        file.valueD = d.valueD;
    if (d.hasFlag)
        file.flag = d.flag;
    if (d.hasSize) {
        file.width = d.width;
        file.height = d.height;
    }
    if (d.hasResolution) {
        file.resolution = d.resolution;
        file.resolutionUnit = d.unit;
    }
    // The file block goes first; if the host refuses it, the image block is not handed over.
    code = CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&file));
    return code ? code : CallModuleEntry(record, 41, reinterpret_cast<ModuleArg>(&block));
}

// Loads through a probe object: page records first, then the file block, then the main image. The
// probe's list and image belong to this method until the host accepts them, so each failure still
// runs through the clean-up at the end.
VeloqErrorCode CFormatJobs::ReadPagesThroughFilter(FormatModuleRecord* record,
                                                   const TypeEntry* entry)
{
    IFormatProbeObject* probe = FormatProbeOf(entry);
    if (!record || !probe)
        return VE_INVALID_PARAMETER;
    uint16_t count = 0;
    MemoryHandle list = nullptr;
    MemoryHandle image = nullptr;
    VeloqErrorCode code = probe->ReadPages(entry->probeContext, record->firstPath, &count, &list,
                                           &image, ProbeStatus(record));
    // The list's records as the probe made them: checked against the list's size before one is
    // read, each page image taken over or freed.
    const uint64_t listBytes = list ? PLK_GlobalSize(list, __FILE__, __LINE__) : 0;
    if (code == VE_SUCCESS && count > 0 &&
        (count > kMostProbePages || listBytes < uint64_t(count) * ModulePageRecord::kSize))
        code = VE_FILE_CORRUPTED;
    auto* pages = list ? static_cast<uint8_t*>(PLK_GlobalLock(list, __FILE__, __LINE__)) : nullptr;
    // Counted from the list's real size and not from count, so page images are freed even when the
    // count was just refused.
    const int inList = pages ? static_cast<int>(std::min<uint64_t>(
                                   listBytes / ModulePageRecord::kSize, kMostProbePages))
                             : 0;
    if (code == VE_SUCCESS && count > 0) {
        // The host learns the number of pages before it gets the first one. Entry 0 then tells
        // whether it wants the page records at all.
        code = CallModuleEntry(record, 36, count);
        if (code == VE_SUCCESS && AskModuleEntry(record, 0) && pages) {
            for (int i = 0; i < count && code == VE_SUCCESS; ++i) {
                uint8_t* at = pages + size_t(i) * ModulePageRecord::kSize;
                ModulePageRecord page{};
                page.sizeTag = ModulePageRecord::kSize;
                // The name starts after the 4-byte size tag. 255 bytes are copied and the last one
                // is set by hand, so a name without a terminator cannot run on.
                std::memcpy(page.name, at + 4, 255);
                page.name[255] = '\0';
                // Five 4-byte values from offset 260, the first of them the page image's token.
                std::memcpy(&page.image, at + 260, 4 * 5);
                code = CallModuleEntry(record, 45, reinterpret_cast<ModuleArg>(&page));
                // The host has the page image now. Zeroing the token in the list keeps the loop
                // below from freeing it, as FreeModuleToken ignores 0.
                if (code == VE_SUCCESS)
                    std::memset(at + 260, 0, 4);
            }
        }
    }
    // Page images nobody took are freed with the list.
    for (int i = 0; i < inList; ++i) {
        uint32_t token = 0;
        // Copied out bytewise, so the record's place in the list needs no particular alignment.
        std::memcpy(&token, pages + size_t(i) * ModulePageRecord::kSize + 260, 4);
        FreeModuleToken(token);
    }
    if (list) {
        if (pages)
            PLK_GlobalUnlock(list, __FILE__, __LINE__);
        PLK_GlobalFree(list, __FILE__, __LINE__);
    }
    // A probe that reports success without a main image has not loaded anything.
    if (code == VE_SUCCESS && !image)
        code = VE_UNKNOWN_FILE_TYPE;
    if (code == VE_SUCCESS) {
        ModuleFileBlock file{};
        file.sizeTag = ModuleFileBlock::kSize;
        int32_t type = 0;
        TypeOf(record, &type);
        const FormatEntrySet* set = FormatEntriesOf(type);
        // The type's own filler wins; otherwise the facts are read from the decoded image.
        code = set && set->fillFileBlock ? set->fillFileBlock(image, &file)
                                         : FillFileBlockFromImage(image, &file);
        if (code == VE_SUCCESS)
            code = CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&file));
        if (code == VE_SUCCESS) {
            code = CallModuleEntry(record, 38, reinterpret_cast<ModuleArg>(image));
            // Ownership passes only when entry 38 succeeds. Until then the image is freed below.
            if (code == VE_SUCCESS)
                image = nullptr;
        }
    }
    if (image)
        PLK_GlobalFree(image, __FILE__, __LINE__);
    return code;
}

// Saves through a probe object: fetches the image, the page count and the page records, lets the
// probe write, then returns the records through entry 56. The image is not freed here.
VeloqErrorCode CFormatJobs::WriteThroughFilter(FormatModuleRecord* record, const TypeEntry* entry)
{
    IFormatProbeObject* probe = FormatProbeOf(entry);
    if (!record || !probe)
        return VE_INVALID_PARAMETER;
    MemoryHandle image = nullptr;
    VeloqErrorCode code = CallModuleEntry(record, 17, reinterpret_cast<ModuleArg>(&image));
    int32_t count = 0;
    if (code == VE_SUCCESS)
        code = CallModuleEntry(record, 14, reinterpret_cast<ModuleArg>(&count));
    if (code)
        return code;
    // Tested before the multiplication below, so the list's size stays bounded.
    if (count < 0 || count > kMostProbePages)
        return VE_INVALID_PARAMETER;
    MemoryHandle list = nullptr;
    if (count > 0) {
        list = PLK_GlobalAlloc(0x42, uint64_t(count) * ModulePageRecord::kSize, __FILE__, __LINE__);
        auto* pages =
            list ? static_cast<uint8_t*>(PLK_GlobalLock(list, __FILE__, __LINE__)) : nullptr;
        if (!pages) {
            if (list)
                PLK_GlobalFree(list, __FILE__, __LINE__);
            return VE_OUT_OF_MEMORY;
        }
        for (int i = 0; i < count && code == VE_SUCCESS; ++i) {
            ModulePageRecord page{};
            page.sizeTag = ModulePageRecord::kSize;
            // No page index is passed, so the host decides which page each call delivers.
            code = CallModuleEntry(record, 25, 1, reinterpret_cast<ModuleArg>(&page));
            std::memcpy(pages + size_t(i) * ModulePageRecord::kSize, &page,
                        ModulePageRecord::kSize);
        }
        // The probe gets the list unlocked and has to lock it itself.
        PLK_GlobalUnlock(list, __FILE__, __LINE__);
    }
    if (code == VE_SUCCESS)
        code = probe->Write(entry->probeContext, record->firstPath, image, count, list,
                            ProbeStatus(record));
    if (list) {
        auto* pages = static_cast<uint8_t*>(PLK_GlobalLock(list, __FILE__, __LINE__));
        for (int i = 0; pages && i < count; ++i) {
            ModulePageRecord page;
            std::memcpy(&page, pages + size_t(i) * ModulePageRecord::kSize,
                        ModulePageRecord::kSize);
            // The records go back whether or not the write succeeded. The first failure is the one
            // reported, so a bad return cannot hide a write error.
            const VeloqErrorCode back =
                CallModuleEntry(record, 56, reinterpret_cast<ModuleArg>(&page));
            if (code == VE_SUCCESS)
                code = back;
        }
        if (pages)
            PLK_GlobalUnlock(list, __FILE__, __LINE__);
        PLK_GlobalFree(list, __FILE__, __LINE__);
    }
    return code;
}

// Kind 3 and the types without an entry of their own, the block prepared as type 37: in load
// mode the filter or converter, which must deliver an image, else the probe.
VeloqErrorCode CFormatJobs::LoadOrProbe(FormatModuleRecord* record, bool loadMode)
{
    if (!loadMode)
        return ProbeModuleFile(record);
    VeloqErrorCode code = RunFilterOrConverter(record);
    // RunFilterOrConverter answers success even when no filter ran, so a missing image has to be
    // turned into a failure here.
    if (code == VE_SUCCESS && !ImageArrived(record))
        code = VE_UNKNOWN_FILE_TYPE;
    return code;
}

namespace {

// The answer of a route that must not be retried.
constexpr VeloqErrorCode kNoRetry = static_cast<VeloqErrorCode>(-1);

} // namespace

// Runs the reader for a type, after any changes to the image block that the type needs. A filter
// route that succeeds answers kNoRetry, which RunModuleEntry turns into VE_SUCCESS; other results
// come back as they are and may lead to a second attempt.
VeloqErrorCode CFormatJobs::ReadRoute(FormatModuleRecord* record, int type, bool loadMode)
{
    const FormatEntrySet* set = FormatEntriesOf(type);
    ModuleImageBlock block;
    block.Reset(0);
    // The block is a local copy: changes reach the host only through handBack, and fetch
    // overwrites whatever was not handed back.
    auto fetch = [&] { return CallModuleEntry(record, 21, reinterpret_cast<ModuleArg>(&block)); };
    auto handBack = [&] {
        return CallModuleEntry(record, 41, reinterpret_cast<ModuleArg>(&block));
    };
    switch (type) {
    case 8: {
        VeloqErrorCode code = fetch();
        CFileTypeTable* table = SaveTable();
        if (code == VE_SUCCESS && table && table->FolderSource())
            code = LoadFormatOptions(table->FolderSource(), 0, 8, &block, nullptr);
        if (code == VE_SUCCESS)
            code = handBack();
        return code ? code : RunEntry(ReadEntryOf(8), record);
    }
    case 14: {
        VeloqErrorCode code = PrepareImageBlock(37, record);
        return code ? code : RunEntry(ReadEntryOf(14), record);
    }
    case 15:
    case 26: {
        // Types 15 and 26 share one entry set. If the first reader answers VE_NOT_PICTOR, the
        // content test must name type 15 before the host is switched to it and the further entry
        // tried.
        VeloqErrorCode code = RunEntry(ReadEntryOf(type), record);
        if (code != VE_NOT_PICTOR)
            return code;
        int32_t found = type;
        // A non-zero answer from contentType is a failed test and counts like a wrong type.
        if (!set || !set->contentType || set->contentType(record->firstPath, &found) || found != 15)
            return VE_NOT_PICTOR;
        code = CallModuleEntry(record, 43, 15);
        if (code == VE_SUCCESS)
            code = PrepareImageBlock(37, record);
        return code ? code : RunEntry(set->further, record);
    }
    case 28: {
        VeloqErrorCode code = fetch();
        if (code == VE_SUCCESS) {
            // Has to be in the host's block before the reader runs.
            block.SetU8(57, 1);
            code = handBack();
        }
        return code ? code : RunEntry(ReadEntryOf(28), record);
    }
    case 33: {
        int32_t result = 0;
        VeloqErrorCode code =
            set && set->subType ? set->subType(record, &result) : VE_INVALID_PARAMETER;
        if (code == VE_SUCCESS)
            code = fetch();
        if (code)
            return code;
        // Only the low byte chooses the reader: a result of 0x010A gives 10 and takes the further
        // entry. With a value other than 1 or 10 no reader runs.
        const int sub = result & 0xFF;
        if (sub == 1) {
            code = RunEntry(ReadEntryOf(1), record);
            // Fetched again so that what the reader changed in the host's block is not overwritten
            // by the older copy.
            fetch();
            block.SetI32(8, 101);
        } else if (sub == 10) {
            code = RunEntry(set->further, record);
            fetch();
            block.SetI32(8, 100);
        }
        // The block goes back even after a failed read, and the reader's code takes precedence.
        VeloqErrorCode back = handBack();
        return code ? code : back;
    }
    case 38: {
        VeloqErrorCode code = RunEntry(ReadEntryOf(38), record);
        // Code 539 alone leads to type 507, and only if the open table knows that type. The index
        // itself is not used.
        if (code != 539)
            return code;
        int index = 0;
        if (!OpenTable() || OpenTable()->IndexOfType(507, &index) != VE_SUCCESS)
            return code;
        code = CallModuleEntry(record, 43, 507);
        if (code == VE_SUCCESS)
            code = PrepareImageBlock(37, record);
        return code ? code : LoadOrProbe(record, loadMode);
    }
    case 100:
    case 104:
    case 105:
    case 106:
    case 107:
    case 109:
        // Nothing is read for these types. RunLoadJob finds no image and turns the success into
        // VE_UNKNOWN_FILE_TYPE.
        return VE_SUCCESS;
    case 101:
    case 102:
    case 108:
        return VE_FILE_TYPE_NOT_READABLE;
    default:
        break;
    }
    // Must stand before the range test for 1 to 39, or types 2, 13 and 16 would go to a registered
    // reader instead of the filter route.
    if (type == 2 || type == 13 || type == 16 || (type >= 40 && type <= 99) || type == 103) {
        VeloqErrorCode code = loadMode ? PrepareImageBlock(37, record) : VE_SUCCESS;
        if (code == VE_SUCCESS)
            code = LoadOrProbe(record, loadMode);
        return code ? code : kNoRetry;
    }
    if (type >= 1 && type <= 39)
        return RunEntry(ReadEntryOf(type), record);
    // Installed and fixed filters: the filter or converter route, the block prepared as 37.
    if (type >= 500) {
        VeloqErrorCode code = loadMode ? PrepareImageBlock(37, record) : VE_SUCCESS;
        if (code == VE_SUCCESS)
            code = LoadOrProbe(record, loadMode);
        return code ? code : kNoRetry;
    }
    // Reached by 0, negative numbers and 110 to 499.
    return VE_INVALID_PARAMETER;
}

namespace {

FormatEntry WriteEntryOf(int type)
{
    const FormatEntrySet* set = FormatEntriesOf(type);
    return set ? set->write : nullptr;
}

// The answer of a route that wrote nothing: the file was never made, which must not pass for a
// save.
constexpr VeloqErrorCode kNothingWritten = VE_FILE_WRITE;

} // namespace

// Adjusts the host's blocks as the type requires and then runs its write entry. A type that has no
// route or no registered entry answers kNothingWritten.
VeloqErrorCode CFormatJobs::WriteRoute(FormatModuleRecord* record, int type)
{
    ModuleImageBlock block;
    block.Reset(0);
    auto fetch = [&] { return CallModuleEntry(record, 21, reinterpret_cast<ModuleArg>(&block)); };
    auto handBack = [&] {
        return CallModuleEntry(record, 41, reinterpret_cast<ModuleArg>(&block));
    };
    auto clearTransparent = [&] {
        ModuleAuxBlock aux{};
        aux.sizeTag = ModuleAuxBlock::kSize;
        VeloqErrorCode code = CallModuleEntry(record, 22, reinterpret_cast<ModuleArg>(&aux));
        // Set only in the local copy; entry 42 puts it into the host, and only if the fetch
        // worked.
        aux.transparent = -1;
        return code ? code : CallModuleEntry(record, 42, reinterpret_cast<ModuleArg>(&aux));
    };
    auto entry = [&](int of) {
        FormatEntry write = WriteEntryOf(of);
        return write ? write(record) : kNothingWritten;
    };
    switch (type) {
    case 1:
    case 6: {
        VeloqErrorCode code = fetch();
        // Only value 10 at offset 8 needs the change; with others the block is not handed back.
        // Type 6 writes through type 1's entry.
        if (code == VE_SUCCESS && block.I32(8) == 10) {
            block.SetI32(12, 1);
            code = handBack();
        }
        return code ? code : entry(1);
    }
    case 10: {
        VeloqErrorCode code = fetch();
        // Value 40 keeps its setting but loses the transparent value, 41 is left alone, and others
        // become 41: a block holding 0 is written as 41.
        if (code == VE_SUCCESS && block.I32(8) == 40)
            code = clearTransparent();
        else if (code == VE_SUCCESS && block.I32(8) != 41) {
            block.SetI32(8, 41);
            code = handBack();
        }
        return code ? code : entry(10);
    }
    case 28: {
        ModuleFileBlock file{};
        file.sizeTag = ModuleFileBlock::kSize;
        VeloqErrorCode code = CallModuleEntry(record, 24, reinterpret_cast<ModuleArg>(&file));
        if (code == VE_SUCCESS)
            code = clearTransparent();
        if (code == VE_SUCCESS)
            code = fetch();
        if (code == VE_SUCCESS)
            code = handBack();
        return code ? code : entry(28);
    }
    case 30: {
        ModuleFileBlock file{};
        file.sizeTag = ModuleFileBlock::kSize;
        VeloqErrorCode code = CallModuleEntry(record, 24, reinterpret_cast<ModuleArg>(&file));
        if (code == VE_SUCCESS)
            code = clearTransparent();
        return code ? code : entry(30);
    }
    case 33: {
        VeloqErrorCode code = fetch();
        if (code)
            return code;
        // Value 100 uses type 33's own writer, 101 borrows type 1's, and others write nothing.
        if (block.I32(8) == 100)
            return entry(33);
        if (block.I32(8) != 101)
            return kNothingWritten;
        // Type 1's writer needs 11 and 7 at offsets 8 and 12, so the host's block is changed for
        // the call and this value is restored afterwards.
        const int32_t field12 = block.I32(12);
        block.SetI32(8, 11);
        block.SetI32(12, 7);
        code = handBack();
        if (code == VE_SUCCESS)
            code = entry(1);
        // The restore runs after a failed write too, so the caller's block does not keep the
        // borrowed values.
        fetch();
        block.SetI32(8, 101);
        block.SetI32(12, field12);
        VeloqErrorCode back = handBack();
        return code ? code : back;
    }
    case 36: {
        VeloqErrorCode code = fetch();
        CFileTypeTable* table = SaveTable();
        if (code == VE_SUCCESS && table && table->FolderSource())
            code = LoadFormatOptions(table->FolderSource(), kWritingOptions, 36, &block, nullptr);
        if (code == VE_SUCCESS)
            code = handBack();
        return code ? code : entry(36);
    }
    case 106:
    case 109:
        return VE_INVALID_PARAMETER;
    default:
        break;
    }
    // Types that need no preparation. One that is neither here nor in the switch, such as 14, ends
    // in kNothingWritten even if a writer is registered.
    static constexpr int kOneEntry[] = {3,  4,  7,  8,  9,  11, 12, 17, 19, 20, 21, 22, 24,
                                        25, 26, 27, 29, 31, 32, 34, 35, 37, 38, 39, 103};
    for (int one : kOneEntry) {
        if (one == type)
            return entry(type);
    }
    return kNothingWritten;
}

// Expects the stream to be attached already. It finds the type's table entry, announces the file
// name through the status callback, runs the writer for the entry's kind and clears the message
// again.
VeloqErrorCode CFormatJobs::SaveFormatJob(FormatModuleRecord* record)
{
    if (!record)
        return VE_INVALID_PARAMETER;
    // The two callbacks come as a pair: with only one of them set the save is refused.
    if ((record->status.progress == nullptr) != (record->status.message == nullptr))
        return VE_INVALID_PARAMETER;
    int32_t type = 0;
    VeloqErrorCode code = TypeOf(record, &type);
    if (code)
        return code;
    // Held until the method returns, because the entry found below belongs to the table.
    TableUse use(SaveTable());
    if (!use)
        return VE_OUT_OF_MEMORY;
    const TypeEntry* entry = SaveTable()->EntryOfType(type);
    if (!entry)
        return VE_INVALID_PARAMETER;
    if (record->status.message) {
        // Keeps what follows the last slash of either kind: a\b/c.gif gives c.gif, and a path
        // without one is shown whole.
        const char* name = record->secondPath;
        for (const char* c = record->secondPath; *c; ++c) {
            if (*c == '/' || *c == '\\')
                name = c + 1;
        }
        char label[128] = {};
        LoadText(17, label, sizeof label);
        const std::string text = std::string(label) + name;
        record->status.message(&record->status, text.c_str());
    }
    switch (entry->kind) {
    case 1:
    case 2:
        code = WriteRoute(record, type);
        break;
    case 4:
        code = WriteThroughFilter(record, entry);
        break;
    default:
        code = kNothingWritten;
        break;
    }
    // A null text ends the message, after a failed write as well.
    if (record->status.message)
        record->status.message(&record->status, nullptr);
    return code;
}

// Closes on each outcome. A stream that the caller supplied survives, because its ownership is not
// 1.
VeloqErrorCode CFormatJobs::PrepareSaveTable(FormatModuleRecord* record)
{
    VeloqErrorCode code = OpenJobStream(record);
    if (code == VE_SUCCESS)
        code = SaveFormatJob(record);
    CloseJobStream(record);
    return code;
}

// Saves a single image handle without a canvas. The parameter host lives in this call, and the
// record points into it until the save is done.
VeloqErrorCode CFormatJobs::SaveImage(const char* path, ModuleImageBlock* imageBlock,
                                      MemoryHandle image, MemoryHandle mask, ISaveChecks* checks,
                                      const ModuleStatusBlock* status)
{
    if (!path || !*path || !imageBlock || !image)
        return VE_INVALID_PARAMETER;
    CFrameParamHostB host;
    VeloqErrorCode code = host.BindImage(checks, imageBlock, image, mask);
    if (code)
        return code;
    FormatModuleRecord record;
    code = InitFormatModuleRecord(&record, host.Table(), nullptr);
    int32_t type = imageBlock->Type();
    if (code == VE_SUCCESS)
        code = FillFormatModuleRecord(&record, path, &type, 0, 0, "", status, "");
    return code ? code : PrepareSaveTable(&record);
}

// Runs the type's route and, if that fails in a way another type might cure, tries once more under
// the type of the file's extension.
VeloqErrorCode CFormatJobs::RunModuleEntry(FormatModuleRecord* record, bool retry)
{
    const bool loadMode = LoadMode(record);
    int32_t type = 0;
    VeloqErrorCode code = TypeOf(record, &type);
    if (code)
        return code;
    code = ReadRoute(record, type, loadMode);
    if (code == kNoRetry)
        return VE_SUCCESS;
    if (code == VE_SUCCESS || !retry || FinalRetryCode(code, loadMode) || !OpenTable())
        return code;
    std::string name = record->firstPath;
    // The whole path is put in upper case in a copy, so the record's own path keeps its spelling.
    // The cast matters because toupper must not get a negative char.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int byName = 0;
    // The same type again would only repeat the failure (a filter would load a second time).
    if (OpenTable()->TypeOfExtension(name.c_str(), &byName, 0) != VE_SUCCESS || byName == 0 ||
        byName == type)
        return code;
    // The host keeps the new type from here on, even if the second attempt fails.
    if (CallModuleEntry(record, 43, static_cast<ModuleArg>(byName)) != VE_SUCCESS)
        return code;
    VeloqErrorCode again = VE_SUCCESS;
    if (loadMode) {
        again = PrepareImageBlock(37, record);
        // Only the filter route is tried. If the extension names type 11, which is below 500,
        // nothing runs, and unless an image had already arrived the first failure is returned.
        if (again == VE_SUCCESS)
            again = RunFilterOrConverter(record);
        // A route that delivers nothing is no cure: the first failure stands.
        if (again == VE_SUCCESS && !ImageArrived(record))
            return code;
    } else {
        again = ProbeModuleFile(record);
    }
    return again;
}

// Chooses the route by the kind of the type's table entry. The stream must be attached before, and
// no exception leaves this method.
VeloqErrorCode CFormatJobs::RunFormatJob(FormatModuleRecord* record)
{
    try {
        int32_t type = 0;
        VeloqErrorCode code = TypeOf(record, &type);
        if (code)
            return code;
        // Covers the whole job, since the entry is used until the end.
        TableUse use(OpenTable());
        if (!use)
            return VE_OUT_OF_MEMORY;
        const TypeEntry* entry = OpenTable()->EntryOfType(type);
        if (!entry)
            return VE_INVALID_PARAMETER;
        const bool loadMode = LoadMode(record);
        switch (entry->kind) {
        case 1:
        case 2:
            code = PrepareImageBlock(type, record);
            return code ? code : RunModuleEntry(record, true);
        // Kind 3 skips the registered readers and has no second attempt by extension.
        case 3:
            code = PrepareImageBlock(37, record);
            return code ? code : LoadOrProbe(record, loadMode);
        case 4:
            return loadMode ? ReadPagesThroughFilter(record, entry)
                            : DescribeThroughProbe(record, entry);
        default:
            return VE_INVALID_PARAMETER;
        }
    } catch (VeloqErrorCode code) {
        // A thrown zero would read as success, so it becomes VE_FILE_READ.
        return code ? code : VE_FILE_READ;
    } catch (...) {
        return VE_FILE_READ;
    }
}

// The full course of a load or describe job. It settles the type, gives the host an option record,
// checks the stream, runs the job, closes the stream and then shows the warnings that were
// collected.
VeloqErrorCode CFormatJobs::FinishFormatJob(FormatModuleRecord* record)
{
    int32_t type = 0;
    VeloqErrorCode code = TypeOf(record, &type);
    if (code)
        return code;
    // Type 0 means that the caller does not know, so the file's content decides. A file that is
    // not recognised ends the job before a stream is made.
    if (type == 0 && OpenTable()) {
        type = record->firstPath[0] ? OpenTable()->TypeOfFile(record->firstPath, 0) : 0;
        if (type == 0)
            return VE_UNKNOWN_FILE_TYPE;
    }
    if (type == 0)
        return VE_UNKNOWN_FILE_TYPE;
    code = CallModuleEntry(record, 43, static_cast<ModuleArg>(type));
    if (code)
        return code;
    ModuleOptionRecord local;
    // The caller's record is used if one is set. Either way it must last until the warnings are
    // read, because the host is given a pointer to its body.
    ModuleOptionRecord* options = m_options ? m_options : &local;
    options->SetInputs(type, AskModuleEntry(record, 4) || AskModuleEntry(record, 5) ? 1 : 0);
    code = CallModuleEntry(record, 66, reinterpret_cast<ModuleArg>(options->m_pBody));
    if (code)
        return code;
    code = OpenJobStreamForReading(record);
    if (code == VE_SUCCESS)
        code = RunFormatJob(record);
    CloseJobStream(record);
    if (code == VE_SUCCESS) {
        // Only a job that succeeded reports warnings. The count is limited to five: 9 shows five
        // and -1 shows none.
        for (int i = 0; i < std::clamp(options->m_pBody->count, 0, 5); ++i) {
            const auto warning = static_cast<VeloqErrorCode>(options->ValueAt(i));
            // Warning 563 is shown only on request.
            if (warning == 563 && m_showAll != 1)
                continue;
            if (WarningSink())
                WarningSink()(m_appName.c_str(), warning);
            else
                VeloqLibErrorMessage(m_appName.c_str(), warning);
        }
    }
    return code;
}

// Unlike FinishFormatJob it neither attaches nor closes a stream and shows no warnings, so those
// tasks stay with the caller.
VeloqErrorCode CFormatJobs::DetectAndRun(FormatModuleRecord* record, bool fromContent)
{
    if (!record)
        return VE_INVALID_PARAMETER;
    int32_t type = 0;
    VeloqErrorCode code = TypeOf(record, &type);
    if (code)
        return code;
    if (fromContent && OpenTable()) {
        // The type already in the host serves as the hint, and the answer replaces it even when it
        // is 0.
        type = OpenTable()->TypeOfFile(record->firstPath, type);
        code = CallModuleEntry(record, 43, static_cast<ModuleArg>(type));
        if (code)
            return code;
    }
    if (type == 0)
        return VE_UNKNOWN_FILE_TYPE;
    return RunFormatJob(record);
}

// Reads the remembered folder and file of a type. If reading fails, both strings keep their former
// content.
VeloqErrorCode CFormatJobs::GetTypeFolderAndFile(int type, std::string* folder, std::string* file)
{
    CFileTypeTable* table = SaveTable();
    if (!table || !table->FolderSource() || !folder || !file)
        return VE_INVALID_PARAMETER;
    CString value;
    VeloqErrorCode code = table->FolderSource()->GetProfileString(
        kTypeFolderSection, std::to_string(type).c_str(), "", value);
    if (code)
        return code;
    const std::string text(value);
    // The first semicolon divides: pics;a.gif gives folder pics and file a.gif. Without one, the
    // whole text is the file.
    const size_t split = text.find(';');
    if (split == std::string::npos) {
        folder->clear();
        *file = text;
    } else {
        *folder = text.substr(0, split);
        *file = text.substr(split + 1);
    }
    return VE_SUCCESS;
}

VeloqErrorCode CFormatJobs::SetTypeFolderAndFile(int type, const char* folder, const char* file)
{
    CFileTypeTable* table = SaveTable();
    if (!table || !table->FolderSource())
        return VE_INVALID_PARAMETER;
    std::string value = folder ? folder : "";
    // The separator is written even for an empty folder, so a file name that contains a semicolon
    // is still split at the right place. A folder that already ends in one gets no second.
    if (value.empty() || value.back() != ';')
        value += ';';
    value += file ? file : "";
    return table->FolderSource()->WriteProfileString(kTypeFolderSection,
                                                     std::to_string(type).c_str(), value.c_str());
}

// Loads into a bare image handle. The handle is cleared first, because RunLoadJob takes a non-null
// handle as proof that an image arrived.
VeloqErrorCode CFormatJobs::LoadIntoImageHandle(const char* path, ModuleImageBlock* imageBlock,
                                                MemoryHandle* image, ModuleParamBlock* paramBlock)
{
    if (!path || !*path || !image)
        return VE_INVALID_PARAMETER;
    *image = nullptr;
    ModuleImageBlock fresh;
    fresh.Reset(0);
    ModuleImageBlock* block = imageBlock ? imageBlock : &fresh;
    // A caller's block has to carry the expected size before its fields are used.
    if (block->Size() != ModuleImageBlock::kSize)
        return VE_INVALID_PARAMETER;
    CFrameParamHost host;
    VeloqErrorCode code = host.Bind(block, paramBlock, image, nullptr, nullptr, false, nullptr);
    if (code == VE_SUCCESS)
        code = host.EnsureImageObject();
    if (code)
        return code;
    return RunLoadJob(&host, path, block);
}

// Shared end of both loads: fills the record, runs the job, checks that something arrived and then
// either transfers the result or releases it all. The host must be bound already.
VeloqErrorCode CFormatJobs::RunLoadJob(CFrameParamHost* host, const char* path,
                                       ModuleImageBlock* block, int32_t layersBefore)
{
    // The flag is the reverse of the byte: 0 turns conversion on.
    host->SetConvertFlag(block->U8(640) == 0);
    FormatModuleRecord record;
    VeloqErrorCode code = InitFormatModuleRecord(&record, host->Table(), nullptr);
    int32_t type = block->Type();
    if (code == VE_SUCCESS)
        code = FillFormatModuleRecord(&record, path, &type, 0, 0, "", nullptr, "");
    if (code == VE_SUCCESS)
        code = FinishFormatJob(&record);
    // A load that delivered nothing is no load: neither an image nor a layer beyond the canvas's.
    const bool arrived =
        (host->ImageVariable() && *host->ImageVariable()) ||
        (host->ImageObject() && host->ImageObject()->GetLayerCount() > layersBefore);
    // The layer count is compared with the one before the load: a canvas that had 3 layers needs
    // at least 4, or the success becomes VE_UNKNOWN_FILE_TYPE.
    if (code == VE_SUCCESS && !arrived)
        code = VE_UNKNOWN_FILE_TYPE;
    if (code == VE_SUCCESS)
        code = host->TransferParamHostImage();
    else
        host->ReleaseAll();
    return code;
}

VeloqErrorCode CFormatJobs::LoadIntoCanvas(const char* path, ModuleImageBlock* imageBlock,
                                           CFrameCanvas* canvas, bool optionFlag, bool showAll)
{
    // Nothing here puts the former setting back after the load.
    SetShowAllWarnings(showAll);
    return LoadIntoCanvas(path, imageBlock, canvas, optionFlag);
}

VeloqErrorCode CFormatJobs::LoadIntoCanvas(const char* path, ModuleImageBlock* imageBlock,
                                           CFrameCanvas* canvas, bool optionFlag)
{
    // The canvas's format owner takes the file's facts; a canvas without one cannot be filled.
    if (!path || !*path || !canvas || !canvas->GetImageFormat())
        return VE_INVALID_PARAMETER;
    ModuleImageBlock fresh;
    fresh.Reset(0);
    ModuleImageBlock* block = imageBlock ? imageBlock : &fresh;
    CFrameParamHost host;
    VeloqErrorCode code = host.LoadIntoCanvas(block, canvas, optionFlag);
    // Taken before the job runs, as both the test for arrived layers and the clean-up depend on
    // it. With 2 layers before and 5 after a failure, 3 are removed from index 2.
    const int32_t layersBefore = canvas->GetLayerCount();
    if (code == VE_SUCCESS)
        code = RunLoadJob(&host, path, block, layersBefore);
    // A failed read leaves the caller's canvas with the layers it had.
    if (code != VE_SUCCESS && canvas->GetLayerCount() > layersBefore)
        canvas->GetLayers().RemoveRange(layersBefore, canvas->GetLayerCount() - layersBefore);
    return code;
}

// Saves a canvas, on request into a caller's stream or through a caller's host. Without a host a
// local one is used. The checks object is required here, unlike in SaveImage, which passes it on
// untested.
VeloqErrorCode CFormatJobs::SaveFrame(const char* path, const char* secondPath,
                                      ModuleImageBlock* imageBlock, CFrameCanvas* canvas,
                                      ISaveChecks* checks, const ModuleStatusBlock* status,
                                      int32_t value, uint8_t fourthOption, uint8_t mayAsk,
                                      CJobStream* stream, CFrameParamHostB* host)
{
    if (!path || !*path || !imageBlock || !canvas || !checks)
        return VE_INVALID_PARAMETER;
    CFrameParamHostB own;
    CFrameParamHostB* writer = host ? host : &own;
    VeloqErrorCode code =
        writer->Bind(checks, imageBlock, canvas, value, status, fourthOption, mayAsk);
    if (code)
        return code;
    FormatModuleRecord record;
    code = InitFormatModuleRecord(&record, writer->Table(), nullptr);
    int32_t type = imageBlock->Type();
    if (code == VE_SUCCESS)
        code = FillFormatModuleRecord(&record, path, &type, 0, 0, "", status, secondPath);
    if (code)
        return code;
    // A second path rules out the caller's stream. Ownership 0 keeps CloseJobStream from
    // destroying it, but types that always use a file stream still replace it in OpenJobStream.
    if (stream && !(secondPath && *secondPath)) {
        record.streamKind = 2;
        record.streamOwnership = 0;
        record.stream = stream;
    }
    return PrepareSaveTable(&record);
}

VeloqErrorCode CFormatJobs::SaveFrame(const char* path, ModuleImageBlock* imageBlock,
                                      CFrameCanvas* canvas, ISaveChecks* checks,
                                      const ModuleStatusBlock* status)
{
    // The short form allows questions, sets no further options and writes to the file.
    return SaveFrame(path, "", imageBlock, canvas, checks, status, 0, 0, 1, nullptr, nullptr);
}

// Reports failure by throwing a VeloqErrorCode and not by returning it, so a caller needs a
// handler for that type.
void RunModuleWithParamBlock(CFilterCatalogue* catalogue, CFrameCanvas* canvas,
                             const char* fileName, int type, bool writing, ISaveChecks* checks)
{
    if (!catalogue || !canvas || !fileName || !*fileName)
        throw VE_INVALID_PARAMETER;
    CFormatJobs jobs(catalogue);
    ModuleImageBlock block;
    block.Reset(type);
    VeloqErrorCode code = VE_SUCCESS;
    if (writing) {
        // Without a caller's checks the save asks nothing and converts nothing.
        struct NoChecks final : ISaveChecks
        {
            VeloqErrorCode PrepareImageForSave(const Request&, MemoryHandle*) override
            {
                return VE_SUCCESS;
            }
            VeloqErrorCode Ask(int, int, int) override { return VE_SUCCESS; }
        } none;
        // Here mayAsk is 0, where the short form of SaveFrame passes 1.
        code = jobs.SaveFrame(fileName, "", &block, canvas, checks ? checks : &none, nullptr, 0, 0,
                              0, nullptr, nullptr);
    } else {
        code = jobs.LoadIntoCanvas(fileName, &block, canvas, false);
    }
    if (code != VE_SUCCESS)
        throw code;
}

// Collects a file's facts without loading it into a canvas or handle. The type starts at 0, so
// FinishFormatJob finds it from the content.
VeloqErrorCode CFormatJobs::DescribeFile(const char* path, ModuleParamBlock* paramBlock,
                                         int32_t* type)
{
    if (!path || !*path || !paramBlock)
        return VE_INVALID_PARAMETER;
    ModuleImageBlock block;
    block.Reset(0);
    CFrameParamHost host;
    VeloqErrorCode code = host.Describe(&block, paramBlock);
    if (code)
        return code;
    host.SetConvertFlag(true);
    FormatModuleRecord record;
    code = InitFormatModuleRecord(&record, host.Table(), nullptr);
    int32_t found = 0;
    if (code == VE_SUCCESS)
        code = FillFormatModuleRecord(&record, path, &found, 0, 0, "", nullptr, "");
    if (code == VE_SUCCESS)
        code = FinishFormatJob(&record);
    // Has to come before the type is read, because that is taken from the copy in the parameter
    // block. The copy is made after a failed job too.
    std::memcpy(paramBlock->image.bytes, block.bytes, ModuleImageBlock::kSize);
    if (code == VE_SUCCESS && type)
        *type = paramBlock->image.Type();
    if (code == VE_SUCCESS)
        code = host.TransferParamHostImage();
    else
        host.ReleaseAll();
    return code;
}

// Gives the type found in the content, or 0 if there is none.
int CFormatJobs::TypeOfFileByContent(const char* path, int hint)
{
    CFileTypeTable* table = OpenTable();
    if (!table || !path || !*path)
        return 0;
    const int type = table->TypeOfFile(path, hint);
    if (type != 38)
        return type;
    // Type 38's content test is weak: a describe job on the file has the last word.
    ModuleImageBlock block;
    block.Reset(38);
    ModuleParamBlock params;
    CFrameParamHost host;
    if (host.Describe(&block, &params) != VE_SUCCESS)
        return 0;
    FormatModuleRecord record;
    VeloqErrorCode code = InitFormatModuleRecord(&record, host.Table(), nullptr);
    int32_t asked = 38;
    if (code == VE_SUCCESS)
        code = FillFormatModuleRecord(&record, path, &asked, 0, 0, "", nullptr, "");
    if (code == VE_SUCCESS)
        code = OpenJobStreamForReading(&record);
    // Runs the job directly and not through FinishFormatJob, so a mere question about the type
    // shows no warnings.
    if (code == VE_SUCCESS)
        code = RunFormatJob(&record);
    CloseJobStream(&record);
    // Only the type is wanted, so what the describe job left in the host is dropped on success as
    // well.
    host.ReleaseAll();
    return code == VE_SUCCESS ? block.Type() : 0;
}

// Reduces a describe job to a few facts. The result is reset before the job runs, so a failed one
// leaves default values and nothing from an earlier file.
VeloqErrorCode GetFormatFileInfo(CFilterCatalogue* catalogue, const char* path,
                                 FormatFileInfo* info)
{
    if (!catalogue || !path || !*path || !info)
        return VE_INVALID_PARAMETER;
    *info = FormatFileInfo{};
    ModuleParamBlock params;
    int32_t type = 0;
    const VeloqErrorCode code = CFormatJobs(catalogue).DescribeFile(path, &params, &type);
    if (code)
        return code;
    const ModuleFileBlock& file = params.file;
    info->rect = RECT{0, 0, file.width, file.height};
    // A resolution counts only if it is positive and its unit is 1 or 2; otherwise both fields
    // keep their defaults.
    if (file.resolution > 0.0 && (file.resolutionUnit == 1 || file.resolutionUnit == 2)) {
        info->resolution = file.resolution;
        info->unit = file.resolutionUnit;
    }
    info->bits = file.bitsPerPixel;
    const int32_t frames = file.frameCount;
    // For a file with several frames this holds the frame count, limited to 16 bits: 70000 becomes
    // 65535 and a negative count 0. Other files give the block's second value.
    info->second =
        file.multiFrame ? static_cast<uint16_t>(std::clamp(frames, 0, 65535)) : file.secondValue;
    info->type = type;
    return VE_SUCCESS;
}

namespace {

// Lets code that knows only the module host interface reach the jobs and registered entries here.
// It has no state of its own, so one object serves all callers.
class CRunnersModuleHost final : public IFormatModuleHost
{
  public:
    // The untyped pointers must really be a save request and a memory handle, as they are cast
    // without a test.
    VeloqErrorCode QuerySaveTable(CFileTypeTable& table, void* request, int, void* result) override
    {
        if (!request || !result)
            return VE_INVALID_PARAMETER;
        return CImagePreparation(&table).PrepareImageForSave(
            *static_cast<const ISaveChecks::Request*>(request), static_cast<MemoryHandle*>(result));
    }
    VeloqErrorCode PrepareSaveTable(CFileTypeTable& table, int step, void* job) override
    {
        auto* record = static_cast<FormatModuleRecord*>(job);
        // The caller drives the three steps in the order of PrepareSaveTable: open, write, close.
        // Step 3 is needed after a failed step 2 too, or the job's stream is never freed.
        switch (step) {
        case 1:
            return OpenJobStream(record);
        case 2:
            // The job object gets no open table, which is enough because saving uses only the save
            // table.
            return CFormatJobs(nullptr, &table).SaveFormatJob(record);
        case 3:
            CloseJobStream(record);
            return VE_SUCCESS;
        default:
            return VE_INVALID_PARAMETER;
        }
    }
    VeloqErrorCode ModuleTypeTexts(int type, CString& label, CString& extensions) override
    {
        const FormatEntrySet* set = FormatEntriesOf(type);
        // One of the two texts is enough; the other is then returned empty.
        if (!set || (!set->label && !set->extensions))
            return VE_INVALID_PARAMETER;
        label = set->label ? set->label : "";
        extensions = set->extensions ? set->extensions : "";
        return VE_SUCCESS;
    }
    VeloqErrorCode DescribeType(TypeDescriptionRequest& request,
                                const ModuleImageBlock& block) override
    {
        const FormatEntrySet* set = FormatEntriesOf(block.Type());
        if (!set || !set->description)
            return VE_INVALID_PARAMETER;
        // The text may fill what is left of the request after its offset. That capacity is the
        // real limit, since the last argument is the size of the whole request.
        CopyBounded(reinterpret_cast<char*>(request.bytes + TypeDescriptionRequest::kTextOffset),
                    TypeDescriptionRequest::kSize - TypeDescriptionRequest::kTextOffset,
                    set->description, TypeDescriptionRequest::kSize);
        return VE_SUCCESS;
    }
};

} // namespace

void InstallFormatModuleHost()
{
    // Static because its address is handed over and must stay valid after this function returns.
    // Calling it again installs the same object.
    static CRunnersModuleHost host;
    SetFormatModuleHost(&host);
}
