/*
 * Opens and saves animation files for the document and prepares the texts and names that go with
 * them. Opening runs from the application's catalogue and requested type through ReadAnimation,
 * with the import choices stored in the profile, to the building of full frames. Saving hands a
 * set that has frames to WriteAnimation. The remaining helpers work on paths and titles and keep
 * no state.
 */
#include <shell/document_files.h>

#include <shell/animation_files.h>
#include <shell/animation_save.h>
#include <shell/file_messages.h>
#include <shell/kinemo_app.h>

#include "resources/file_commands_ids.h"

#include <model/frame_set.h>

#include <afxwin.h>
#include <windows.h>

#include <algorithm>

int StoredInsertionMode()
{
    CWinApp* app = AfxGetApp();
    int mode = app ? static_cast<int>(app->GetProfileInt(kImportSection, kInsertionModeEntry,
                                                         kInsertKeepingLayers))
                   : kInsertKeepingLayers;
    // A stored value outside the known range, as from an edited profile, falls back to keeping
    // layers. The test relies on the two constants being the lowest and highest mode.
    return mode < kInsertLayersAsFrames || mode > kInsertKeepingLayers ? kInsertKeepingLayers
                                                                       : mode;
}

int StoredImportValue()
{
    CWinApp* app = AfxGetApp();
    return app ? static_cast<int>(app->GetProfileInt(kImportSection, kImportValueEntry, 1)) : 1;
}

VeloqErrorCode OpenAnimationFile(CFilterCatalogue* catalogue, const char* path, int requestedType,
                                 CFrameSet* frames, int* type, StatusControlBlock* progress)
{
    if (!frames || !path)
        return VE_INVALID_PARAMETER;
    int chosen = requestedType;
    VeloqErrorCode code = ReadAnimation(catalogue, path, progress, frames, &chosen,
                                        StoredInsertionMode(), StoredImportValue(), 2, false);
    // Reported before the code is checked, so the caller learns the type even when reading failed.
    if (type)
        *type = chosen;
    if (code != VE_SUCCESS)
        return code;
    code = frames->BuildFullFrames(progress);
    // A stop while full frames are built is not a failure: the frames already read are kept and
    // the document opens, provided there is at least one.
    if (code != VE_SUCCESS && code != VE_CANCELLED) {
        ShowFileMessage(IDS_FILE_READ_FAILED, path, MB_ICONSTOP);
        return code;
    }
    if (frames->GetFrameCount() == 0) {
        ShowFileMessage(IDS_FILE_NO_FRAMES, path, MB_ICONSTOP);
        return VE_FILE_EMPTY;
    }
    return VE_SUCCESS;
}

VeloqErrorCode OpenDocumentFrames(const char* path, CFrameSet* frames, int* type,
                                  StatusControlBlock* progress)
{
    CWinApp* app = AfxGetApp();
    // The catalogue and the requested type live in the application object, so its class is checked
    // before the cast.
    CKinemoApp* kinemo =
        app && app->IsKindOf(RUNTIME_CLASS(CKinemoApp)) ? static_cast<CKinemoApp*>(app) : nullptr;
    if (!kinemo)
        return VE_INVALID_PARAMETER;
    return OpenAnimationFile(&kinemo->Catalogue(), path, kinemo->GetRequestedOpenType(), frames,
                             type, progress);
}

VeloqErrorCode SaveAnimationFile(CFilterCatalogue* catalogue, const char* path, CFrameSet* frames,
                                 int type, StatusControlBlock* progress,
                                 std::unique_ptr<CFrameSet>* reduced)
{
    if (!frames || frames->GetFrameCount() == 0)
        return VE_INVALID_PARAMETER;
    return WriteAnimation(catalogue, path, nullptr, frames, type, progress, reduced);
}

namespace {

CString NamePart(const char* path)
{
    CString text = path ? path : "";
    // ReverseFind gives -1 when nothing is found, so the later separator of either kind wins and a
    // bare name is kept whole. In "C:\a/b.gif" the cut is 4 and "b.gif" remains.
    int cut = std::max(text.ReverseFind('/'), text.ReverseFind('\\'));
    return text.Mid(cut + 1);
}

} // namespace

CString OpeningText(const char* path)
{
    CString format;
    if (!format.LoadString(IDS_FILE_OPENING))
        format = "Opening %s";
    int at = format.Find("%s");
    // The name is spliced in rather than formatted, so a percent sign in the text or the name has
    // no effect. A text without the placeholder gets the name at its end.
    return at < 0 ? format + NamePart(path) : format.Left(at) + NamePart(path) + format.Mid(at + 2);
}

CString SavingText(const char* path)
{
    CString text;
    if (!text.LoadString(IDS_FILE_SAVING))
        text = "Saving ";
    return text + NamePart(path);
}

CString TitleAsFileName(const CString& title)
{
    for (int i = 0; i < title.GetLength(); ++i) {
        // The unsigned cast keeps characters from 0x80 up from looking negative and being taken
        // for control characters.
        unsigned char c = static_cast<unsigned char>(title[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return title.Left(i);
    }
    return title;
}

bool MayWritePath(const CString& path)
{
    if (path.IsEmpty())
        return false;
    // A path that does not exist yet has no attributes and yields false too, so true means an
    // existing file without the read-only flag.
    DWORD attributes = ::GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool SaveNeedsNewName(int type)
{
    return !IsWritableType(type);
}
