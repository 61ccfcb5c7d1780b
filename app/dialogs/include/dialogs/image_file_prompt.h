#pragma once
// Asks the user for one image file: the save form over every type of the catalogue's save
// table in the format-aware save dialog, the open form over seven built-in types through fixed
// filters. The folder (and the save form's filter) are kept in the profile; the file type goes
// in and out through the caller's 641-byte image block.

#include <afxstr.h>
#include <windef.h>

#include <cstdint>
#include <string>

class CFilterCatalogue;
class CProfileSettings;
struct ModuleImageBlock;

inline constexpr const char kSaveImageSection[] = "Save Image";
inline constexpr const char kOpenImageSection[] = "Open Image";
inline constexpr const char kImageFilterEntry[] = "Filter";
inline constexpr const char kImageFolderEntry[] = "Folder";

// What a file dialog is given and gives back (OPENFILENAME's parts the prompt uses).
struct ImageFileDialogRequest
{
    std::string title;
    std::string filter;  // labels and patterns, each closed by a NUL
    int filterIndex = 1; // 1-based, in and out
    std::string initialFolder;
    std::string fileName; // in: the proposed name; out: the chosen path
    DWORD flags = 0;
    ModuleImageBlock* record = nullptr; // the save form's format record, in and out
};

// The dialogs the prompt runs: the format-aware save dialog and the plain open dialog. The shell
// installs the real ones; tests script them. Each answers true when the user chose a file.
class IImageFileDialogs
{
  public:
    virtual bool RunSaveDialog(ImageFileDialogRequest& request) = 0;
    virtual bool RunOpenDialog(ImageFileDialogRequest& request) = 0;

  protected:
    ~IImageFileDialogs() = default;
};
IImageFileDialogs* SetImageFileDialogs(IImageFileDialogs* dialogs);

// The open form's tables: a filter position (1 to 7) to the type given back, and a type to the
// position chosen first.
int TypeOfOpenFilterPosition(int position);
int OpenFilterPositionOfType(int type);
// The open form's filter text: strings 1892 to 1897 joined, every '|' a NUL.
std::string OpenImageFilterText();
// The folder of a path: up to the last '/' or '\', written with '/'; a file in the root gives
// "/"; a bare name gives "".
std::string FolderOfPath(const std::string& path);

// 1 when the user chose a file (path then holds it), else 0. form 1 is the save form.
int PromptForImageFile(CString& path, UINT titleId, DWORD extraFlags, int form,
                       ModuleImageBlock* record, CFilterCatalogue* catalogue,
                       CProfileSettings* profile);
