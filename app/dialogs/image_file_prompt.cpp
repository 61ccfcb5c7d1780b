/*
 * Asks the user for an image file to open or save through a replaceable IImageFileDialogs, and
 * returns 1 with the path filled in, or 0. PromptForImageFile collects title, folder, filter and
 * proposed name into a request, runs the dialog and reads the choice back from that same request.
 * A chosen file's folder goes to the profile as the next starting folder, along with the filter
 * position when saving. SetImageFileDialogs has to supply a dialog object first, or the prompt
 * returns 0.
 */
#include <dialogs/image_file_prompt.h>

#include <commdlg.h>
#include <formats/filter_catalogue.h>
#include <formats/module_image_block.h>
#include <formats/profile_settings.h>
#include <windows.h>

#include <cstring>

namespace {

IImageFileDialogs*& Dialogs()
{
    // Returned by reference so that SetImageFileDialogs can replace the pointer; it is null until
    // then.
    static IImageFileDialogs* dialogs = nullptr;
    return dialogs;
}

// Indexed by filter position minus 1. OpenFilterPositionOfType holds the inverse mapping, so the
// two have to change together: position 3 is type 104, and 104 gives 3.
constexpr int kOpenTypes[7] = {10, 106, 104, 105, 100, 109, 107};
constexpr size_t kNameBuffer = 640;
constexpr size_t kPathBuffer = 260;

std::string LoadResourceString(UINT id)
{
    char text[1024] = {};
    LoadStringA(nullptr, id, text, sizeof text);
    return text;
}

std::string FileNamePart(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The stored folder, else the default string formatted with the program's folder.
std::string StoredFolder(CProfileSettings* profile, const char* section, UINT defaultId)
{
    CString folder;
    if (profile)
        profile->GetProfileString(section, kImageFolderEntry, "", folder);
    if (!folder.IsEmpty())
        return std::string(folder);
    std::string format = LoadResourceString(defaultId);
    const std::string program = profile ? std::string(profile->GetProgramFolder()) : "";
    const size_t at = format.find("%s");
    // A plain text replacement of the first %s, so other percent signs in the resource string are
    // left as they are.
    if (at != std::string::npos)
        format.replace(at, 2, program);
    return format;
}

std::string WithExtension(CFileTypeTable& table, const std::string& name, int type, bool onlyIfNone)
{
    CString text = name.c_str();
    table.AddDefaultExtension(text, type, onlyIfNone);
    return std::string(text);
}

} // namespace

// The previous pointer is returned so that a caller can put it back; nothing is deleted here.
IImageFileDialogs* SetImageFileDialogs(IImageFileDialogs* dialogs)
{
    IImageFileDialogs* previous = Dialogs();
    Dialogs() = dialogs;
    return previous;
}

int TypeOfOpenFilterPosition(int position)
{
    return position >= 1 && position <= 7 ? kOpenTypes[position - 1] : 106;
}

int OpenFilterPositionOfType(int type)
{
    switch (type) {
    case 100:
        return 5;
    case 104:
        return 3;
    case 105:
        return 4;
    case 106:
        return 2;
    case 107:
        return 7;
    case 109:
        return 6;
    default:
        return 1;
    }
}

std::string OpenImageFilterText()
{
    std::string text;
    // The pieces are joined in id order, then each bar becomes the null character that separates
    // filter entries. The result has embedded nulls, so its length must be kept and not recomputed
    // from a C string.
    for (UINT id = 1892; id <= 1897; ++id)
        text += LoadResourceString(id);
    for (char& c : text) {
        if (c == '|')
            c = '\0';
    }
    return text;
}

std::string FolderOfPath(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    if (separator == std::string::npos)
        return "";
    std::string folder = path.substr(0, separator);
    for (char& c : folder) {
        if (c == '\\')
            c = '/';
    }
    // A separator at the very start leaves an empty folder, which means the root: "/x.png" gives
    // "/", while "x.png" has given "" above.
    return folder.empty() ? "/" : folder;
}

int PromptForImageFile(CString& path, UINT titleId, DWORD extraFlags, int form,
                       ModuleImageBlock* record, CFilterCatalogue* catalogue,
                       CProfileSettings* profile)
{
    if (!record || !catalogue || !Dialogs())
        return 0;
    ImageFileDialogRequest request;
    request.title = LoadResourceString(titleId);
    request.flags = extraFlags;
    std::string proposed(path);
    if (proposed.size() >= kNameBuffer)
        proposed.resize(kNameBuffer - 1);
    const bool save = form == 1;
    const char* section = save ? kSaveImageSection : kOpenImageSection;
    request.initialFolder = StoredFolder(profile, section, save ? 5283 : 5271);
    CFileTypeTable& table = save ? catalogue->SaveTable() : catalogue->OpenTable();
    // From here to Unlock there must be no return, or the table would stay locked.
    if (!table.Lock())
        return 0;
    bool chosen = false;
    if (save) {
        int index = 0;
        if (profile)
            profile->GetProfileInt(section, kImageFilterEntry, 0, index);
        // A stored -1 asks for the type 31 entry. A missing setting gives 0, which the check below
        // raises to 1, as filter positions start at 1.
        if (index == -1) {
            // Type 31 when the table lists it, else the first entry.
            int found = 0;
            index = table.IndexOfType(31, &found) == VE_SUCCESS ? found : 1;
        }
        if (index < 1)
            index = 1;
        request.filterIndex = index;
        request.filter = std::string(table.GetFilterString());
        for (char& c : request.filter) {
            if (c == '|')
                c = '\0';
        }
        int type = 0;
        std::string name = FileNamePart(proposed);
        if (table.TypeAtIndex(index, &type) == VE_SUCCESS)
            name = WithExtension(table, name, type, false);
        request.fileName = name.substr(0, kPathBuffer - 1);
        request.flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_SHOWHELP;
        // The save dialog works on a copy, so the caller's record changes only if a file was
        // chosen.
        ModuleImageBlock chosenRecord;
        std::memcpy(chosenRecord.bytes, record->bytes, ModuleImageBlock::kSize);
        request.record = &chosenRecord;
        chosen = Dialogs()->RunSaveDialog(request);
        if (chosen)
            std::memcpy(record->bytes, chosenRecord.bytes, ModuleImageBlock::kSize);
    } else {
        request.filter = OpenImageFilterText();
        int type = record->Type();
        // Type 107 is offered as 106, so the dialog opens at filter position 2 instead of 7.
        if (type == 107)
            type = 106;
        request.fileName =
            WithExtension(table, FileNamePart(proposed), type, false).substr(0, kPathBuffer - 1);
        request.filterIndex = OpenFilterPositionOfType(type);
        chosen = Dialogs()->RunOpenDialog(request);
        // The dialog can change the filter position, so the type is worked out again from the
        // request.
        const int back = TypeOfOpenFilterPosition(request.filterIndex);
        record->SetType(back);
        request.fileName = WithExtension(table, request.fileName, back, true);
    }
    table.Unlock();
    if (!chosen)
        return 0;
    path = request.fileName.c_str();
    if (profile) {
        profile->WriteProfileString(section, kImageFolderEntry,
                                    FolderOfPath(request.fileName).c_str());
        if (save)
            profile->WriteProfileInt(section, kImageFilterEntry, request.filterIndex);
    }
    return 1;
}
