#pragma once
// What the document's open and save steps do with files: read a file into frames as a new
// document holds them, write them to a path as a type, and the small rules of the save commands.

#include <afxstr.h>
#include <veloq_error.h>

#include <memory>

class CFilterCatalogue;
class CFrameSet;
class StatusControlBlock;

inline constexpr char kImportSection[] = "Import";
inline constexpr char kInsertionModeEntry[] = "InsertionMode";
inline constexpr char kImportValueEntry[] = "LoadOption";

// The stored insertion mode of the open path (4, one frame keeping the layers, when missing or
// outside 0..4) and the stored import value (1).
int StoredInsertionMode();
int StoredImportValue();

// Reads path into the empty frames for a new document: the requested type (0: the name decides;
// the type read comes back in *type), the stored insertion mode and import value, messages shown;
// partial frames composed into full ones. A file without frames shows 5402 and answers
// VE_FILE_EMPTY. VE_SUCCESS when frames hold the animation.
VeloqErrorCode OpenAnimationFile(CFilterCatalogue* catalogue, const char* path, int requestedType,
                                 CFrameSet* frames, int* type, StatusControlBlock* progress);

// OpenAnimationFile through the running application: its catalogue and the type its open
// prompt asked for.
VeloqErrorCode OpenDocumentFrames(const char* path, CFrameSet* frames, int* type,
                                  StatusControlBlock* progress);

// Writes frames to path as the type; *reduced gets the colour-reduced copy that was written when
// a reduction ran (the document takes it as an undo step). Nothing at path changes on failure.
VeloqErrorCode SaveAnimationFile(CFilterCatalogue* catalogue, const char* path, CFrameSet* frames,
                                 int type, StatusControlBlock* progress,
                                 std::unique_ptr<CFrameSet>* reduced);

// The progress texts of the open and the save: string 5016 with the name part, string 5017
// followed by it.
CString OpeningText(const char* path);
CString SavingText(const char* path);

// The title as a proposed file name: cut at its first '/', '\' or control character.
CString TitleAsFileName(const CString& title);
// Whether the user may write the stored path (a missing path or a read-only file: no).
bool MayWritePath(const CString& path);
// Whether a save of the type must go through Save As (a type without writer: 107).
bool SaveNeedsNewName(int type);

// A new empty file of the user's own in the system's temporary folder, named "~KM" and a number:
// the storage handed to an external program. Empty when none can be made.
CString CreateExternalStorageFile();
