#pragma once
// The catalogue as the application shell and the model reach it: thin forwards onto the
// catalogue, its tables and the save options, in the forms those callers use, and the save
// dialog's name check.

#include <afxstr.h>
#include <veloq_error.h>

#include <cstdint>

class CFilterCatalogue;
class CFilterTable;
struct ModuleImageBlock;

// The type of a file (0 when it is not recognised) through the catalogue's open table.
int FileTypeOfName(CFilterCatalogue* catalogue, const char* name, int hint);
// The readable name of a type into a 513-byte buffer; no failure is reported.
void DescribeFileType(CFilterCatalogue* catalogue, char* text, int type, int reserved);

CFilterTable* GetFirstFilterTable(CFilterCatalogue* catalogue);
CFilterTable* GetSecondFilterTable(CFilterCatalogue* catalogue);
bool LockFilterTable(CFilterTable* table);
void UnlockFilterTable(CFilterTable* table);

// Queries of a table, each 0 on success.
VeloqErrorCode FormatIdAtIndex(CFilterTable* table, int index, int* formatId);
VeloqErrorCode CanWriteFormat(CFilterTable* table, int formatId, bool* canWrite);
VeloqErrorCode FormatDisplayName(CFilterTable* table, int formatId, CString& name);
VeloqErrorCode FormatExtensionRange(CFilterTable* table, int formatId, int* first, int* count);
VeloqErrorCode FormatExtensionAt(CFilterTable* table, int index, CString& extension);
VeloqErrorCode FormatKind(CFilterTable* table, int formatId, int* kind);
// A file dialog's filter (index from 0, in the table's order) and its module id, the type.
VeloqErrorCode FilterModuleId(CFilterTable* table, int filterIndex, int* moduleId);
// The filter's first extension into a 6-character buffer.
VeloqErrorCode FilterExtension(CFilterTable* table, int filterIndex, char* extension);
uint8_t FormatHasOptions(CFilterTable* table, int moduleId);
// Rewrites the name's extension (a 513-character buffer) with the module's first extension.
VeloqErrorCode ReplaceExtension(CFilterTable* table, char* name, int moduleId, int reserved);
VeloqErrorCode FormatDefaultExtension(CFilterTable* table, int moduleId, CString& extension);

// The entries from the 1-based index of the type selection (0: from the first), for the filter
// list: BeginFormatEnumeration gives the first index and the count; FormatEntryAt each
// entry's label, first extension and save-options flag.
VeloqErrorCode BeginFormatEnumeration(CFilterTable* table, int selection, int* first, int* count);
VeloqErrorCode FormatEntryAt(CFilterTable* table, int index, CString& text, CString& extension,
                             uint8_t* flag);

// The save options of a module through the table's profile; record's type field is set.
VeloqErrorCode ShowSaveOptions(CFilterTable* table, int moduleId, ModuleImageBlock* record,
                               int reserved, bool show, int allowExtra);

// The save dialog's check of a chosen path: 210 for a name part ".", ".." or longer than 255
// bytes (or none), 211 when its folder is missing or cannot be written, else 0.
VeloqErrorCode CheckSaveFileName(const char* path);
