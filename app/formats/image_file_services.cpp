/*
 * Loads, describes and classifies image files by way of the format catalogue in m_catalogue,
 * without which no file can be looked at. Loading and describing run a CFormatJobs on that
 * catalogue, which fills a ModuleParamBlock that is then flattened into a six-number description.
 * The type queries ask the open table by extension or the catalogue by file name, and type 0 means
 * unknown. ReadImageFile throws its error codes, while ShowFileInfo catches its own and shows them
 * as a message. The dialog and message hooks are single function pointers shared by all objects.
 */
#include <formats/image_file_services.h>

#include <formats/filter_catalogue.h>
#include <formats/filter_table.h>
#include <formats/format_settings.h>
#include <formats/module_image_block.h>
#include <formats/module_interface.h>
#include <formats/module_jobs.h>
#include <formats/profile_settings.h>
#include <model/image_conversions.h>
#include <nuvel.h>
#include <windows.h>

#include <strings.h>

#include <climits>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Names handed to the catalogue's queries: 512 characters and the terminator.
constexpr size_t kNameBuffer = 513;

// Returns a reference to the one static pointer, so the setter can assign through the call. It is
// null until a dialog is installed.
FileInfoDialogSeam& DialogSeam()
{
    static FileInfoDialogSeam seam = nullptr;
    return seam;
}

FileInfoMessageSeam& MessageSeam()
{
    static FileInfoMessageSeam seam = nullptr;
    return seam;
}

// The order of the slots is part of the contract with callers: height is in slot 2, ahead of width
// in slot 4. The last slot is the value the caller passes in.
void DescribeFrom(const ModuleParamBlock& block, int32_t extra, ImageFileDescription description)
{
    description[0] = block.file.fileState;
    description[1] = block.file.bitsPerPixel;
    description[2] = block.file.height;
    description[3] = block.file.valueD;
    description[4] = block.file.width;
    description[5] = extra;
}

// Looks for a dot only after the last slash or backslash, so "a.b/scan" has no extension and
// "a/scan.bmp" has one.
bool HasExtension(const char* name)
{
    const char* part = name;
    for (const char* c = name; *c; ++c) {
        if (*c == '/' || *c == '\\')
            part = c + 1;
    }
    return std::strchr(part, '.') != nullptr;
}

} // namespace

// Returns the earlier hook so that a caller can put it back. With null installed, ShowFileInfo has
// no dialog to open and ends with VE_INVALID_PARAMETER.
FileInfoDialogSeam SetFileInfoDialogSeam(FileInfoDialogSeam seam)
{
    FileInfoDialogSeam previous = DialogSeam();
    DialogSeam() = seam;
    return previous;
}

// Null brings back the ordinary message box in ShowFileInfo.
FileInfoMessageSeam SetFileInfoMessageSeam(FileInfoMessageSeam seam)
{
    FileInfoMessageSeam previous = MessageSeam();
    MessageSeam() = seam;
    return previous;
}

// Errors are thrown as VeloqErrorCode, so a plain check of the return value misses them. The
// height parameter stands before the width. *dib is written only on success, and the handle then
// belongs to the caller.
VeloqErrorCode CImageFileServices::ReadImageFile(const char* name, int32_t height, int32_t width,
                                                 ImageFileDescription description,
                                                 MemoryHandle* dib, const uint8_t* options)
{
    if (!m_catalogue || !name || !*name || !dib)
        throw VE_INVALID_PARAMETER;
    // The request: kind 14, width, height and 24 bits, as a size record; the option block
    // beside it is the caller's and passes unread.
    ModuleSizeRecord request{ModuleSizeRecord::kSize, width, height, 24};
    uint8_t optionBlock[32] = {};
    // When given, options must point to at least 32 readable bytes.
    if (options)
        std::memcpy(optionBlock, options, sizeof optionBlock);
    ModuleParamBlock block;
    std::memset(static_cast<void*>(&block), 0, sizeof block);
    MemoryHandle image = nullptr;
    CFormatJobs jobs(m_catalogue);
    VeloqErrorCode code = jobs.LoadIntoImageHandle(name, nullptr, &image, &block);
    // Both sides must be positive for a conversion. If either is 0 or less the picture keeps its
    // own size and also its own depth, even if that is not 24 bits.
    if (code == VE_SUCCESS && request.x > 0 && request.y > 0) {
        ImageDescription wanted;
        wanted.bits = request.bitsPerPixel;
        wanted.width = request.x;
        wanted.height = request.y;
        MemoryHandle converted = nullptr;
        code = ConvertToDescription(image, wanted, &converted);
        if (code == VE_SUCCESS) {
            // The loaded picture is freed only once its replacement exists. If the conversion
            // fails, image still holds the original, which the error branch below frees.
            PLK_GlobalFree(image, __FILE__, __LINE__);
            image = converted;
        }
    }
    if (code != VE_SUCCESS) {
        if (image)
            PLK_GlobalFree(image, __FILE__, __LINE__);
        throw code;
    }
    *dib = image;
    // The block was filled by the load and is not passed to the conversion, so the numbers
    // describe the file and not the resized picture.
    if (description)
        DescribeFrom(block, block.image.Type(), description);
    return VE_SUCCESS;
}

VeloqErrorCode CImageFileServices::DescribeImageFile(const char* name,
                                                     ImageFileDescription description)
{
    if (!m_catalogue || !name || !*name || !description)
        return VE_INVALID_PARAMETER;
    ModuleParamBlock block;
    // Starts from zeros, so a field the job leaves alone reads as 0; the test of slot 0 below
    // depends on it.
    std::memset(static_cast<void*>(&block), 0, sizeof block);
    int32_t type = 0;
    CFormatJobs jobs(m_catalogue);
    VeloqErrorCode code = jobs.DescribeFile(name, &block, &type);
    if (code != VE_SUCCESS)
        return code;
    // The depth is the 16-bit field: its neighbour is the duplicate, not more bits.
    DescribeFrom(block, type, description);
    // When the job left no value here, the file's size in bytes takes its place, held to the
    // 32-bit limit: 3,000,000,000 bytes are reported as 2147483647.
    if (description[0] == 0) {
        std::error_code failed;
        const auto size = std::filesystem::file_size(name, failed);
        if (failed)
            return VE_FILE_EMPTY;
        description[0] = size > uint64_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
    }
    return VE_SUCCESS;
}

// With byExtension set, a name that has an extension is judged by it alone, first in the open
// table and then in the extra list. A name without one falls through to the catalogue's own test.
// Type 103 does not count as an image.
bool CImageFileServices::IsSupportedImageFile(const char* name, bool byExtension)
{
    if (!m_catalogue || !name || !*name)
        return false;
    if (byExtension && HasExtension(name)) {
        int type = 0;
        if (m_catalogue->OpenTable().TypeOfExtension(name, &type, 0) == VE_SUCCESS && type != 0 &&
            type != 103)
            return true;
        if (m_extraExtensions) {
            const CString extension = ExtensionOfName(name);
            for (const std::string& extra : *m_extraExtensions) {
                // Compared without regard to case. The extra entries must be spelt in the form
                // that ExtensionOfName returns.
                if (strcasecmp(extra.c_str(), extension) == 0)
                    return true;
            }
        }
        return false;
    }
    const int type = m_catalogue->FileTypeOfName(name, 0);
    return type != 0 && type != 103;
}

// A type already known settles the answer without the catalogue. Unlike IsSupportedImageFile, this
// accepts 103.
bool CImageFileServices::HasImageType(int type, const char* name)
{
    if (type != 0)
        return true;
    return m_catalogue && name && m_catalogue->FileTypeOfName(name, 0) != 0;
}

bool CImageFileServices::IsTypeAtPosition(int position, int type)
{
    if (type == 0 || !m_catalogue)
        return false;
    int found = 0;
    return m_catalogue->OpenTable().TypeAtIndex(position, &found) == VE_SUCCESS && found == type;
}

// The filter text alternates labels and patterns between bars, so every second piece is taken:
// "BMP|*.bmp|PNG|*.png" adds BMP and PNG. Labels are appended to what the vector already holds.
void CImageFileServices::GetOpenTypeLabels(std::vector<std::string>* labels)
{
    if (!labels || !m_catalogue)
        return;
    const std::string text(m_catalogue->OpenTable().GetFilterString());
    size_t start = 0;
    bool label = true;
    while (start < text.size()) {
        size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        if (label)
            labels->push_back(text.substr(start, end - start));
        label = !label;
        start = end + 1;
    }
}

void CImageFileServices::GetOpenTypes(std::vector<int32_t>* types)
{
    if (!types || !m_catalogue)
        return;
    CFileTypeTable& table = m_catalogue->OpenTable();
    types->clear();
    types->reserve(static_cast<size_t>(table.EntryCount()));
    // Table positions count from 1. Type 103 is left out, so an index in the result need not match
    // a table position.
    for (int position = 1; position <= table.EntryCount(); ++position) {
        int type = 0;
        if (table.TypeAtIndex(position, &type) != VE_SUCCESS)
            break;
        if (type != 103)
            types->push_back(type);
    }
}

VeloqErrorCode CImageFileServices::QueryImageBlock(const char* name, ModuleImageBlock* result)
{
    if (!m_catalogue || !name || !result)
        return VE_INVALID_PARAMETER;
    char buffer[kNameBuffer];
    const size_t length = std::strlen(name);
    // Leaves room for the terminator: 512 characters fit, 513 are refused rather than cut short.
    if (length >= sizeof buffer)
        return VE_INVALID_PARAMETER;
    std::memcpy(buffer, name, length + 1);
    // The name's extension first, so that a file not yet written has its type too.
    int type = 0;
    // A failed lookup is treated as no type, which lets the file itself be tried next.
    if (m_catalogue->OpenTable().TypeOfExtension(buffer, &type, 0) != VE_SUCCESS)
        type = 0;
    if (type == 0)
        type = m_catalogue->FileTypeOfName(buffer, 0);
    if (type == 0 || type == 103)
        return VE_UNKNOWN_FILE_TYPE;
    result->Reset(type);
    CProfileSettings* profile = m_catalogue->SaveTable().FolderSource();
    // Without a profile the block keeps what Reset gave it, and that counts as success.
    return profile ? LoadFormatOptions(profile, 0, type, result, nullptr) : VE_SUCCESS;
}

// Failures inside the try block are thrown, so they all meet in the one message at the end, and
// the code is returned as well. Success returns early and shows nothing.
VeloqErrorCode CImageFileServices::ShowFileInfo(int type, const char* name)
{
    VeloqErrorCode code = VE_SUCCESS;
    try {
        if (!m_catalogue || !name)
            throw VE_INVALID_PARAMETER;
        if (type == 0)
            type = m_catalogue->FileTypeOfName(name, 0);
        if (type == 0)
            throw VE_UNKNOWN_FILE_TYPE;
        code = DialogSeam() ? DialogSeam()(m_catalogue, name, type) : VE_INVALID_PARAMETER;
        if (code)
            throw code;
        return VE_SUCCESS;
    } catch (VeloqErrorCode thrown) {
        code = thrown;
    }
    // Zero-filled and one byte longer than the limit passed on, so the text stays terminated even
    // if all 256 characters are used.
    char text[257] = {};
    VeloqLibErrorMessageReturned(code, text, 256);
    // The name can be null here, since a null name is one of the errors reported.
    std::string message = std::string(text) + "\n\nFile: " + (name ? name : "");
    if (MessageSeam())
        MessageSeam()(message.c_str());
    else
        MessageBoxA(nullptr, message.c_str(), "Kinemo", MB_OK | MB_ICONEXCLAMATION);
    return code;
}
