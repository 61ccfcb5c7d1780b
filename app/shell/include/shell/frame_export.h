#pragma once
// Exporting selected frames to picture files, one numbered file per frame: the name of each file,
// the question asked when one is already there (CQuestionDlg) and its standing answers, and the
// write of each frame through its format module. Every file is written beside its target and put
// in place only when complete, so a failed write leaves an old file as it was.

#include <veloq_error.h>

#include <afxwin.h>

#include <functional>
#include <vector>

class CAnimationDoc;
class CFilterCatalogue;
class CFrameSet;
struct ModuleImageBlock;
struct SaveTypeChoice;

// The folder (without the last separator), the base name (up to the last dot) and the
// extension (after it) of a chosen name; '/' and '\\' both separate.
void SplitExportName(const CString& path, CString* folder, CString* base, CString* extension);

struct FrameExportPlan
{
    std::vector<int> frames; // the selected frame indices in order
    CString folder;
    // The file name (without the folder) of the frame at an index.
    std::function<CString(int index)> name;
    // The question: CQuestionDlg's answers.
    std::function<int(const CString& folder, const CString& name)> ask;
    // Writes the frame at an index to a path; VE_SUCCESS or the failure (shown already).
    std::function<VeloqErrorCode(int index, const CString& path)> write;
};

struct FrameExportResult
{
    VeloqErrorCode code = VE_SUCCESS; // VE_CANCELLED when the question was cancelled
    std::vector<CString> written;
    std::vector<CString> skipped;
};

// Runs the plan: an existing file is asked about unless the standing answer is yes or no to
// all; the answer stands for the next frame only when it is one of those two. A failed write
// ends the export; files already written stay.
FrameExportResult ExportFrameFiles(const FrameExportPlan& plan);

// What of a frame is written: all its layers composed, or its current layer alone.
enum class EFrameImage
{
    Flattened,
    CurrentLayer,
};

// Whether the dialog's choice can be written. All selected frames as layers of layered files
// (option 1689 with type 31) cannot: no module is handed layers to write. That choice shows a
// message naming the file and answers false; nothing is written.
bool LayeredExportPossible(bool layered, const char* path);

// One frame, composed, through the format module of the options' type, beside the target and
// renamed over it when complete.
VeloqErrorCode WriteFrameFile(CFilterCatalogue* catalogue, const char* fileName,
                              const ModuleImageBlock& options, CFrameSet* frames, int index,
                              EFrameImage what = EFrameImage::Flattened);

// The picture types of the save dialog's list that a format module writes.
std::vector<SaveTypeChoice> WritablePictureChoices(CFilterCatalogue* catalogue);

// The application's file-type catalogue; the process's without the application.
CFilterCatalogue* AppCatalogue();

// The command: the numbered save dialog over the document's selected frames, then the export.
void ExportSelectedFrames(CAnimationDoc* document);
