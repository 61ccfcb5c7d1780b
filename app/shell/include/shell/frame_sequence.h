#pragma once
// Writing frames into a folder as a numbered sequence of pictures: each listed frame, flattened
// (or its current layer alone), through the format module of the chosen type (PNG unless told),
// each beside its target and renamed over it, named by BuildSequenceFileName over the stored
// sequence settings. The sequence command asks for the name and type, then for the range.

#include <dialogs/frame_range_dialog.h>
#include <formats/module_image_block.h>

#include <afxwin.h>
#include <veloq_error.h>

#include <functional>
#include <vector>

class CAnimationDoc;

// The format module type written when nothing else is chosen.
inline constexpr int kSequencePngType = 28;

struct FramesToFolderValues
{
    CString baseName;          // the name before the number
    CString extension = "png"; // without the dot
    ModuleImageBlock options;  // its type is the module's; PNG after Reset(kSequencePngType)
    SequenceNameFlags names;
    // The file name (a path) of number of total for the base path; empty: BuildSequenceFileName
    // with the flags above.
    std::function<CString(const CString& base, int number, int total, const CString& extension)>
        name;
    bool flatten = true; // false: each frame's current layer alone
    FramesToFolderValues();
};

// The k-th listed frame becomes file number startNumber + k of startNumber + n. Stops at the
// first failure (its code; files written stay); the progress shows string 5396.
VeloqErrorCode WriteFramesToFolder(CAnimationDoc* document, const CString& folder, int startNumber,
                                   const std::vector<int>& frames,
                                   const FramesToFolderValues& values,
                                   std::vector<CString>* written = nullptr);

// The frames of a range (1-based first and last, every step-th), as indices below count.
std::vector<int> FramesOfRange(int first, int last, int step, int count);
