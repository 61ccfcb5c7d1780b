// The graphics import filter bridge. A filter runs in the program's process: only libraries
// inside the program folder's filters/ are loaded, by absolute path, and a filter that faults
// takes the program with it (there is no safe way to catch a fault in foreign code here).

#include <formats/filter_catalogue.h>
#include <formats/filter_table.h>
#include <formats/graphics_filter.h>
#include <formats/import_filter_bridge.h>
#include <formats/module_image_block.h>
#include <formats/module_jobs.h>
#include <formats/profile_settings.h>

#include <palisk.h>
#include <winprocessenv.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

namespace gf = graphics_filter;

namespace {

// Null until SetFilterMetafileRenderer is called; without it an import fails once the filter has
// delivered its picture.
FilterMetafileRenderer g_renderer = nullptr;

// Used both to work out the pixel size and as the resolution reported with the image, so the two
// agree.
constexpr int kDpi = 96;

// The library's path when it lies inside the program folder's filters/ (links resolved); empty
// otherwise.
std::string FilterLibraryPath(CFileTypeTable* table, const char* library)
{
    namespace fs = std::filesystem;
    CProfileSettings* source = table->FolderSource();
    if (!source || !library || library[0] != '/')
        return {};
    std::string folder(source->GetProgramFolder());
    if (folder.empty())
        return {};
    std::error_code error;
    // Both paths are resolved before they are compared, so a link inside the folder counts by
    // where it leads.
    fs::path base = fs::canonical(fs::path(folder) / kFilterFolderName, error);
    if (error)
        return {};
    fs::path full = fs::canonical(fs::path(library), error);
    if (error || !fs::is_regular_file(full, error))
        return {};
    // Compares whole path components, not characters: /app/filters2/x does not pass for
    // /app/filters, as a text prefix would. The folder must be used up and something must remain
    // after it.
    auto [baseEnd, fullAt] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (baseEnd != base.end() || fullAt == full.end())
        return {};
    return full.string();
}

// Puts the process's current folder back on every way out.
class CurrentFolderGuard
{
  public:
    CurrentFolderGuard()
    {
        char folder[4096];
        DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
        // A length of 0 is a failure, and one at or above the buffer size means the path did not
        // fit. The folder then stays empty and the destructor restores nothing.
        if (length > 0 && length < sizeof folder)
            m_folder = folder;
    }
    ~CurrentFolderGuard()
    {
        if (!m_folder.empty())
            SetCurrentDirectoryA(m_folder.c_str());
    }
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

  private:
    std::string m_folder;
};

// Has no destructor, so each way out of the import after the filter has run must call
// DeletePicture. The enhanced flag has to match the handle, as it selects the delete function.
struct Picture
{
    HANDLE metafile = nullptr;
    bool enhanced = false;
    RECT box{};
    int32_t unitsPerInch = 0;
};

void DeletePicture(const Picture& picture)
{
    if (!picture.metafile)
        return;
    if (picture.enhanced)
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(picture.metafile));
    else
        DeleteMetaFile(static_cast<HMETAFILE>(picture.metafile));
}

// True means that the user wants to stop; with no callback the work simply goes on.
bool CallProgress(FormatModuleRecord* record)
{
    if (!record->status.progress)
        return false;
    return record->status.progress(&record->status) != 0;
}

// The filter's library and preference block, given back on every way out.
class LoadedFilter
{
  public:
    ~LoadedFilter() { Release(); }
    HMODULE module = nullptr;
    void* preferences = nullptr;
    // Stays 0 until the filter's answer has been recognised, so an earlier way out unloads the
    // library and does not adopt the block.
    uint32_t kind = 0;
    // Clears what it gives back, so the explicit call after the import and the later one from the
    // destructor do not release twice.
    void Release()
    {
        if (module)
            FreeLibrary(module);
        module = nullptr;
        // A kind-2 filter's block is a global block of the one global memory: Palisk adopts it
        // and frees it. Other kinds keep theirs.
        if (kind == gf::kKindA && preferences) {
            MemoryHandle adopted =
                PLK_AdoptGlobal(static_cast<HGLOBAL>(preferences), true, __FILE__, __LINE__);
            if (adopted)
                PLK_GlobalFree(adopted, __FILE__, __LINE__);
        }
        preferences = nullptr;
    }
};

} // namespace

FilterMetafileRenderer SetFilterMetafileRenderer(FilterMetafileRenderer renderer)
{
    FilterMetafileRenderer previous = g_renderer;
    g_renderer = renderer;
    return previous;
}

// Groups several filter codes under the program's own errors. A code not listed is passed on by
// its low 16 bits.
VeloqErrorCode MapFilterResult(uint32_t result)
{
    switch (result) {
    case 0:
        return VE_SUCCESS;
    case 5307:
    case 5308:
    case 5314:
        return VE_FILTER_WRONG_TYPE;
    case 5310:
    case 5319:
    case 5355:
        return VE_CANCELLED;
    default:
        return static_cast<VeloqErrorCode>(result & 0xFFFF);
    }
}

// Converts the box from the filter's units to pixels at 96 per inch. A box of 2880 by 1440 with
// 1440 units per inch is 2 by 1 inches and gives 192 by 96. An empty box or a unit of 0 fails, and
// the outputs are written on success alone.
VeloqErrorCode FilterPictureSize(const RECT& box, int32_t unitsPerInch, int32_t* width,
                                 int32_t* height)
{
    if (box.right == box.left || box.bottom == box.top || unitsPerInch == 0)
        return VE_IMPORT_FAILED;
    // Widened to 64 bits first, since a 32-bit coordinate times 96 can overflow. A box with
    // swapped edges gives a negative size, which the absolute value corrects, and a tiny picture
    // still gets 1 pixel.
    int64_t w = (int64_t(box.right) * kDpi - int64_t(box.left) * kDpi) / unitsPerInch;
    int64_t h = (int64_t(box.bottom) * kDpi - int64_t(box.top) * kDpi) / unitsPerInch;
    w = std::max<int64_t>(1, std::abs(w));
    h = std::max<int64_t>(1, std::abs(h));
    if (uint64_t(w) * uint64_t(h) > kFilterMaxPixels)
        return VE_OUT_OF_MEMORY;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return VE_SUCCESS;
}

// Asks the module for its options and filter number, loads that filter, lets it turn the source
// into a metafile, renders this to an image and hands the image back to the module. LoadedFilter
// cleans up after the early returns; from the import call on, the picture must be deleted by hand.
VeloqErrorCode ImportFilterBridge(CFileTypeTable* table, FormatModuleRecord* record)
{
    if (!record || !table)
        return VE_INVALID_PARAMETER;
    char temp[513] = {};
    GetTempPathA(sizeof temp, temp);
    // Option A asks for a mask besides the image. C without B asks the filter for a plain metafile
    // instead of an enhanced one.
    const bool optionA = AskModuleEntry(record, 35);
    const bool optionB = AskModuleEntry(record, 4);
    const bool optionC = AskModuleEntry(record, 6);
    ModuleImageBlock imageBlock;
    imageBlock.Reset(0);
    VeloqErrorCode code = CallModuleEntry(record, 21, reinterpret_cast<ModuleArg>(&imageBlock));
    if (code)
        return code;
    int32_t filterId = 0;
    code = CallModuleEntry(record, 23, reinterpret_cast<ModuleArg>(&filterId));
    if (code)
        return code;

    int32_t fileState = 0;
    {
        // Opened just to learn whether the file can be read and in what state; it is closed again
        // before the filter opens it by path. The state goes to the module later in the file
        // block.
        CJobFileStream stream(record->firstPath);
        fileState = stream.Open(1);
        stream.Close();
    }
    if (fileState == 0)
        return VE_FILE_OPEN;

    FilterRecord filter{};
    if (!table->Lock())
        return VE_OUT_OF_MEMORY;
    const bool found = table->FindFilterById(filterId, &filter);
    // Released before the library is loaded, so the table is not locked while foreign code runs.
    table->Unlock();
    if (!found)
        return VE_LIBRARY_NOT_LOADED;
    const std::string library = FilterLibraryPath(table, filter.path);
    if (library.empty())
        return VE_LIBRARY_NOT_LOADED;

    // The path the filter gets: whole when it fits the specification, else the name inside the
    // source's folder, which is current while the filter runs.
    const std::string source = record->firstPath;
    const size_t slash = source.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : source.substr(0, slash);
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    // The room for a path includes its terminating zero, so a path fits only if its length is less
    // than this; hence the >= in the tests.
    const size_t sizeA = gf::kFileSpecASize - gf::kFileSpecAPath;
    const size_t sizeB = gf::kFileSpecBSize - gf::kFileSpecBPath;
    // The layout is not known until the filter has answered, so this early test uses layout A; the
    // test against the actual layout follows below.
    if (source.size() >= sizeA && name.size() >= sizeA)
        return VE_INVALID_PARAMETER;

    LoadedFilter loaded;
    // Keeps the system from showing its critical error box if loading fails; the previous mode is
    // put back at once.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    loaded.module = LoadLibraryA(library.c_str());
    SetErrorMode(previousMode);
    if (!loaded.module)
        return VE_LIBRARY_NOT_LOADED;

    auto info = reinterpret_cast<gf::InfoEntry>(GetProcAddress(loaded.module, gf::kInfoEntry));
    if (!info)
        return VE_IMPORT_FAILED;
    const uint32_t flags = optionC && !optionB ? gf::kWantsPlainMetafile : gf::kEnhancedWelcome;
    // Asks with 3 first and falls back to 2, without flags, if the filter answers 0.
    uint32_t kind = info(3, nullptr, &loaded.preferences, flags);
    if (kind == 0)
        kind = info(2, nullptr, &loaded.preferences, 0);
    bool layoutA = false, enhanced = false;
    switch (kind) {
    case gf::kKindB:
    case gf::kKindBEnhanced:
        // Kinds that can deliver either sort of metafile follow the options. The expectation is
        // checked against the real handle after the import.
        enhanced = !(optionC && !optionB);
        break;
    case gf::kKindBPlain:
        break;
    case gf::kKindA:
        layoutA = true;
        break;
    default:
        return VE_IMPORT_FAILED;
    }
    // Set before any further way out, because from here on it decides whether Release adopts and
    // frees the preference block.
    loaded.kind = kind;
    const std::string passed = source.size() < (layoutA ? sizeA : sizeB) ? source : name;
    if (passed.size() >= (layoutA ? sizeA : sizeB))
        return VE_INVALID_PARAMETER;

    // This entry is optional. If present, it must return 0 or the import ends before a device
    // context has been taken.
    if (auto preferences = reinterpret_cast<gf::PreferencesEntry>(
            GetProcAddress(loaded.module, gf::kPreferencesEntry))) {
        if (preferences(record->jobValueB, record->jobValueA, loaded.preferences, 1) != 0)
            return VE_IMPORT_FAILED;
    }

    HDC dc = GetDC(nullptr);
    SetMapMode(dc, MM_ISOTROPIC);
    auto import =
        reinterpret_cast<gf::ImportEntry>(GetProcAddress(loaded.module, gf::kImportEntry));
    if (!import)
        import = reinterpret_cast<gf::ImportEntry>(
            GetProcAddress(loaded.module, gf::kImportEntrySecond));
    // This stays the result if the library offers neither import entry, so a missing entry is
    // reported through MapFilterResult like a filter's own failure.
    uint32_t result = gf::kCannotOpen;
    Picture picture;
    picture.enhanced = enhanced;
    if (import) {
        // Lives to the end of this block, so the folder is restored before the filter is unloaded
        // and the picture is rendered.
        CurrentFolderGuard restore;
        if (!folder.empty() && folder.size() <= 512)
            SetCurrentDirectoryA(folder.c_str());
        if (layoutA) {
            uint8_t spec[gf::kFileSpecASize] = {};
            uint8_t info24[gf::kPictureASize] = {};
            std::memcpy(spec + gf::kFileSpecAPath, passed.c_str(), passed.size() + 1);
            result = import(dc, spec, info24, loaded.preferences);
            // The record holds the handle as 32 bits. Going through the unsigned type widens it
            // with zeros; a signed 0x80000001 would otherwise become 0xFFFFFFFF80000001 on a
            // 64-bit build.
            picture.metafile =
                reinterpret_cast<HANDLE>(uintptr_t(uint32_t(gf::ReadI32(info24, 0))));
            picture.box = RECT{gf::ReadI32(info24, 4), gf::ReadI32(info24, 8),
                               gf::ReadI32(info24, 12), gf::ReadI32(info24, 16)};
            picture.unitsPerInch = gf::ReadI16(info24, 20);
        } else {
            uint8_t spec[gf::kFileSpecBSize] = {};
            uint8_t info36[gf::kPictureBSize] = {};
            std::memcpy(spec + gf::kFileSpecBPath, passed.c_str(), passed.size() + 1);
            result = import(dc, spec, info36, loaded.preferences);
            // This layout has the handle at 12 and the box from 16, with 32-bit units at 32; the
            // other has them at 0 and 4, with 16-bit units at 20.
            picture.metafile =
                reinterpret_cast<HANDLE>(uintptr_t(uint32_t(gf::ReadI32(info36, 12))));
            picture.box = RECT{gf::ReadI32(info36, 16), gf::ReadI32(info36, 20),
                               gf::ReadI32(info36, 24), gf::ReadI32(info36, 28)};
            picture.unitsPerInch = gf::ReadI32(info36, 32);
        }
    }
    ReleaseDC(nullptr, dc);
    // The filter can go now: the metafile is a system handle and does not need the library that
    // made it.
    loaded.Release();

    // A handle that is not a metafile of the kind the layout promises is no picture.
    if (picture.metafile &&
        GetObjectType(picture.metafile) != DWORD(enhanced ? OBJ_ENHMETAFILE : OBJ_METAFILE))
        picture.metafile = nullptr;
    code = MapFilterResult(result);
    // A filter may report an error and still have delivered a metafile, so the picture is deleted
    // here too.
    if (code) {
        DeletePicture(picture);
        return code;
    }
    if (!picture.metafile)
        return VE_IMPORT_FAILED;
    int32_t width = 0, height = 0;
    code = FilterPictureSize(picture.box, picture.unitsPerInch, &width, &height);
    if (code) {
        DeletePicture(picture);
        return code;
    }
    if (record->status.progress) {
        // The filter's work counts as three quarters of the job. This is the last point at which
        // the user can cancel.
        record->status.position = 75;
        record->status.total = 100;
        if (CallProgress(record)) {
            DeletePicture(picture);
            return VE_CANCELLED;
        }
    }
    // In load mode the host is bound to an image, so even a plain metafile with option C is
    // rendered.
    if (!g_renderer) {
        DeletePicture(picture);
        return VE_IMPORT_FAILED;
    }
    MemoryHandle image = nullptr, mask = nullptr;
    code = g_renderer(picture.metafile, picture.enhanced, picture.box, width, height, optionA,
                      &image, optionA ? &mask : nullptr);
    DeletePicture(picture);
    // The image decides, not the code: without one the import fails even if the renderer reported
    // success.
    if (!image)
        return code ? code : VE_IMPORT_FAILED;
    ModuleFileBlock block{};
    block.sizeTag = ModuleFileBlock::kSize;
    block.width = width;
    block.height = height;
    block.resolution = kDpi;
    block.resolutionUnit = 1;
    block.bitsPerPixel = block.bitsPerPixelAgain = 24;
    block.frameCount = 1;
    block.fileState = fileState;
    // The module gets the description first and the image after it; if it refuses the description,
    // no image is passed.
    code = CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&block));
    if (code == VE_SUCCESS) {
        code = mask ? CallModuleEntry(record, 39, reinterpret_cast<ModuleArg>(image),
                                      reinterpret_cast<ModuleArg>(mask))
                    : CallModuleEntry(record, 38, reinterpret_cast<ModuleArg>(image));
        // The module has taken both handles over. Clearing them keeps the code below from freeing
        // them, while after a refusal they are still set and are freed.
        if (code == VE_SUCCESS)
            image = mask = nullptr;
    }
    if (image)
        PLK_GlobalFree(image, __FILE__, __LINE__);
    if (mask)
        PLK_GlobalFree(mask, __FILE__, __LINE__);
    if (code)
        return code;
    if (record->status.progress) {
        record->status.position = record->status.total;
        // The answer is ignored, since the image has already been handed over.
        CallProgress(record);
    }
    return VE_SUCCESS;
}

// Kind 0 runs an import filter in this process and kind 1 an external converter, both with the
// table for opening files. Other kinds are refused.
VeloqErrorCode RunFilterRoute(FormatModuleRecord* record, int kind)
{
    CFilterCatalogue* catalogue = CFilterCatalogue::Instance();
    if (!catalogue)
        return VE_INVALID_PARAMETER;
    if (kind == 0)
        return ImportFilterBridge(&catalogue->OpenTable(), record);
    if (kind == 1)
        return ExternalConverterBridge(&catalogue->OpenTable(), record);
    return VE_INVALID_PARAMETER;
}

// Registers the route as a plain function pointer, so the format jobs reach both bridges through
// this one function.
void InstallFilterRoutes()
{
    CFormatJobs::SetFilterRoute(RunFilterRoute);
}
