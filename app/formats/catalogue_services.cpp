// Forwards of the catalogue in the forms the shell and the model call, and the name check.
#include "formats/catalogue_services.h"

#include "formats/filter_catalogue.h"
#include "formats/module_image_block.h"
#include "formats/save_options.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Puts null checks and plain result codes in front of the catalogue's two filter tables, and
// copies CString answers into fixed char buffers for callers that need them. A caller takes the
// open or save table from the catalogue, gets a range from BeginFormatEnumeration and walks it
// with FormatEntryAt; entry indices there run from 1, while the filter calls count from 0 and add
// one. CheckSaveFileName uses no table: it asks the file system whether the target folder can take
// a new file.
constexpr int kDescriptionBytes = 513;
constexpr int kFilterExtensionBytes = 6;
constexpr int kNameBufferBytes = 513;
constexpr size_t kLongestNamePart = 255;

CFileTypeTable* TypeTable(CFilterTable* table)
{
    // The cast yields null both for a null table and for a table of another class, so one test in
    // the caller covers both.
    return dynamic_cast<CFileTypeTable*>(table);
}

} // namespace

int FileTypeOfName(CFilterCatalogue* catalogue, const char* name, int hint)
{
    return catalogue ? catalogue->FileTypeOfName(name, hint) : 0;
}

// The buffer must hold kDescriptionBytes. It becomes an empty string before the catalogue is
// tested, so a caller with no catalogue still gets readable text.
void DescribeFileType(CFilterCatalogue* catalogue, char* text, int type, int)
{
    if (!text)
        return;
    text[0] = '\0';
    if (!catalogue)
        return;
    CString description;
    catalogue->DescribeType(type, description);
    // At most 512 characters are copied, which leaves the last of the 513 bytes for the
    // terminator; a longer description is cut.
    size_t length =
        std::min<size_t>(static_cast<size_t>(description.GetLength()), kDescriptionBytes - 1);
    std::memcpy(text, static_cast<const char*>(description), length);
    text[length] = '\0';
}

CFilterTable* GetFirstFilterTable(CFilterCatalogue* catalogue)
{
    return catalogue ? &catalogue->OpenTable() : nullptr;
}

CFilterTable* GetSecondFilterTable(CFilterCatalogue* catalogue)
{
    return catalogue ? &catalogue->SaveTable() : nullptr;
}

bool LockFilterTable(CFilterTable* table)
{
    return table && table->Lock();
}

void UnlockFilterTable(CFilterTable* table)
{
    if (table)
        table->Unlock();
}

VeloqErrorCode FormatIdAtIndex(CFilterTable* table, int index, int* formatId)
{
    if (!table)
        return VE_INVALID_PARAMETER;
    return table->TypeAtIndex(index, formatId);
}

VeloqErrorCode CanWriteFormat(CFilterTable* table, int formatId, bool* canWrite)
{
    if (!table || !canWrite)
        return VE_INVALID_PARAMETER;
    *canWrite = false;
    // The entry is a pointer into the table, so the lock stays until its fields have been read.
    // After Unlock the pointer is only compared with null.
    if (!table->Lock())
        return VE_OUT_OF_MEMORY;
    const TypeEntry* entry = table->EntryOfType(formatId);
    if (entry)
        *canWrite = entry->tables == kSaveTableOnly || entry->tables == kBothTables;
    table->Unlock();
    return entry ? VE_SUCCESS : VE_INVALID_PARAMETER;
}

VeloqErrorCode FormatDisplayName(CFilterTable* table, int formatId, CString& name)
{
    name.Empty();
    int index = 0;
    if (!table)
        return VE_INVALID_PARAMETER;
    // The text is stored by position, not by format number, so the number is first turned into an
    // index.
    if (VeloqErrorCode error = table->IndexOfType(formatId, &index))
        return error;
    return table->GetEntryText(index, name, false);
}

VeloqErrorCode FormatExtensionRange(CFilterTable* table, int formatId, int* first, int* count)
{
    if (!table || !first || !count)
        return VE_INVALID_PARAMETER;
    int end = 0;
    // The table answers with a start and an exclusive end, which becomes a count here: first 4 and
    // end 7 give 3 extensions, at 4, 5 and 6.
    if (VeloqErrorCode error = table->GetEntryRange(formatId, &end, first, nullptr))
        return error;
    *count = end - *first;
    return VE_SUCCESS;
}

VeloqErrorCode FormatExtensionAt(CFilterTable* table, int index, CString& extension)
{
    extension.Empty();
    return table ? table->GetExtensionRecord(index, nullptr, &extension, nullptr)
                 : VE_INVALID_PARAMETER;
}

VeloqErrorCode FormatKind(CFilterTable* table, int formatId, int* kind)
{
    return table ? table->GetEntryValue(formatId, kind) : VE_INVALID_PARAMETER;
}

VeloqErrorCode FilterModuleId(CFilterTable* table, int filterIndex, int* moduleId)
{
    if (!table || !moduleId)
        return VE_INVALID_PARAMETER;
    // Filter indices start at 0 and table entries at 1, so filter 0 reads entry 1.
    return table->TypeAtIndex(filterIndex + 1, moduleId);
}

VeloqErrorCode FilterExtension(CFilterTable* table, int filterIndex, char* extension)
{
    if (!table || !extension)
        return VE_INVALID_PARAMETER;
    extension[0] = '\0';
    CString text;
    if (VeloqErrorCode error = table->ExtensionAtIndex(filterIndex + 1, text))
        return error;
    // The caller's buffer holds six bytes, so five characters and the terminator fit: "jpeg" is
    // copied whole, a six-letter extension loses its last letter.
    size_t length =
        std::min<size_t>(static_cast<size_t>(text.GetLength()), kFilterExtensionBytes - 1);
    std::memcpy(extension, static_cast<const char*>(text), length);
    extension[length] = '\0';
    return VE_SUCCESS;
}

uint8_t FormatHasOptions(CFilterTable* table, int moduleId)
{
    return table ? table->GetEntryFlag(moduleId) : 0;
}

// The name is changed in place, so its buffer must hold kNameBufferBytes whatever the present
// length. On each failure the name is left as it was.
VeloqErrorCode ReplaceExtension(CFilterTable* table, char* name, int moduleId, int)
{
    if (!table || !name)
        return VE_INVALID_PARAMETER;
    CString extension;
    if (VeloqErrorCode error = table->ExtensionOfType(moduleId, extension))
        return error;
    if (extension.IsEmpty())
        return VE_INVALID_PARAMETER;
    std::string text(name, strnlen(name, kNameBufferBytes - 1));
    size_t part = text.find_last_of("/\\");
    size_t dot = text.rfind('.');
    // A dot counts only after the last separator. "C:\a.b\pic" keeps its folder and gains an
    // extension, while "C:\a.b\pic.bmp" loses ".bmp" first.
    if (dot != std::string::npos && (part == std::string::npos || dot > part))
        text.erase(dot);
    text += "." + std::string(extension);
    if (text.size() > kNameBufferBytes - 1)
        return VE_INVALID_PARAMETER;
    std::memcpy(name, text.c_str(), text.size() + 1);
    return VE_SUCCESS;
}

VeloqErrorCode FormatDefaultExtension(CFilterTable* table, int moduleId, CString& extension)
{
    extension.Empty();
    return table ? table->CopyExtension(moduleId, extension) : VE_INVALID_PARAMETER;
}

VeloqErrorCode BeginFormatEnumeration(CFilterTable* table, int selection, int* first, int* count)
{
    if (!table || !first || !count)
        return VE_INVALID_PARAMETER;
    // A selection of 0 or less starts at entry 1. With 10 entries, selection 3 gives first 3 and
    // count 8; an empty table fails the test below and reports zeros.
    int start = selection > 0 ? selection : 1;
    if (start > table->EntryCount()) {
        *first = 0;
        *count = 0;
        return VE_INVALID_PARAMETER;
    }
    *first = start;
    *count = table->EntryCount() - start + 1;
    return VE_SUCCESS;
}

VeloqErrorCode FormatEntryAt(CFilterTable* table, int index, CString& text, CString& extension,
                             uint8_t* flag)
{
    text.Empty();
    extension.Empty();
    if (!table)
        return VE_INVALID_PARAMETER;
    int type = 0;
    if (VeloqErrorCode error = table->TypeAtIndex(index, &type))
        return error;
    // Only the index lookup above decides the result. The answers of these two calls are not
    // checked, so success can come with an empty text or extension.
    table->GetEntryText(index, text, false);
    table->ExtensionOfType(type, extension);
    if (flag)
        *flag = table->GetEntryFlag(type);
    return VE_SUCCESS;
}

VeloqErrorCode ShowSaveOptions(CFilterTable* table, int moduleId, ModuleImageBlock* record, int,
                               bool show, int allowExtra)
{
    CFileTypeTable* types = TypeTable(table);
    if (!types || !record)
        return VE_INVALID_PARAMETER;
    // The nullptr in fourth place cannot convert to int, so this picks the other overload and does
    // not call itself.
    VeloqErrorCode answer =
        ShowSaveOptions(types->FolderSource(), moduleId, record, nullptr, show, allowExtra != 0);
    // The type is stored whatever the dialog call answered, so the record names this module after
    // a failure too.
    record->SetType(moduleId);
    return answer;
}

VeloqErrorCode CheckSaveFileName(const char* path)
{
    if (!path)
        return VE_FILE_NAME_REFUSED;
    std::string text(path);
    size_t separator = text.find_last_of("/\\");
    std::string name = separator == std::string::npos ? text : text.substr(separator + 1);
    // The separator stays with the folder, so "C:\pic.gif" checks "C:\" and not the current folder
    // of drive C. A bare name checks the current folder.
    std::string folder =
        separator == std::string::npos ? std::string(".") : text.substr(0, separator + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > kLongestNamePart)
        return VE_FILE_NAME_REFUSED;
    if (folder.empty())
        folder = "/";
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return VE_FILE_NAMES_UNREADABLE;
    // Writable is what matters, whoever the user is: a probe file made and removed says it.
    char probe[MAX_PATH + 16] = "";
    // With 0 as its number GetTempFileNameA creates the file as well as naming it, so success
    // proves that the folder can be written, and the file has to be deleted afterwards.
    if (folder.size() >= MAX_PATH || !GetTempFileNameA(folder.c_str(), "knm", 0, probe))
        return VE_FILE_NAMES_UNREADABLE;
    DeleteFileA(probe);
    return VE_SUCCESS;
}
