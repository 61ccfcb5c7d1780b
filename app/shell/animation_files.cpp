/*
 * Reads animation files into a frame set and hands out the objects that write them. ReadAnimation
 * settles the type from the file name and the caller's request, then uses a CFormatReader or, for
 * types without a readable row in kTypes, loads the file through a catalogue module onto a
 * temporary canvas. MakeAnimationWriter is the matching entry for writing. A factory installed by
 * the two setters replaces the built-in readers or writers, but ReadAnimationPreview goes straight
 * to the formats. The path and outcome of the last read live in one shared g_state, which
 * ReadAnimation resets before it checks its arguments.
 */
#include <shell/animation_files.h>

#include <shell/file_messages.h>
#include <shell/frame_insertion.h>

#include <formats/ani_format.h>
#include <formats/avi_file.h>
#include <formats/catalogue_services.h>
#include <formats/filter_catalogue.h>
#include <formats/flc_format.h>
#include <formats/gif_format.h>
#include <formats/module_canvas_runner.h>
#include <formats/mpeg_format.h>
#include <formats/own_animation_format.h>
#include <formats/png_format.h>
#include <model/animated_cursor_converter.h>
#include <model/canvas_services.h>
#include <model/frame_canvas.h>
#include <model/frame_set.h>
#include <model/image_format.h>
#include <model/layer.h>
#include <vdibcore/dib_view.h>

#include <afxwin.h>

#include <cstring>

namespace {

constexpr const char kUnit[] = "animation_files.cpp";

constexpr UINT kReadFailedText = 5089;
constexpr UINT kFrameSizeText = 5367;

// A type needs no row to be usable: without one it is read through its format module, has palette
// mode 0 and no export options, and counts as writable if its number is above zero. A type marked
// readable here must also have a case in MakeBuiltInReader, or ReadAnimation gets no reader and
// reports VE_OUT_OF_MEMORY.
const AnimationFileType kTypes[] = {
    // type, read, write, palette mode, size check, export options
    {kFileTypeGif, true, true, 0, false, true},   {kFileTypeAvi, true, true, 4, false, true},
    {kFileTypeFlc, true, true, 3, false, true},   {kFileTypeFli, true, true, 2, false, true},
    {kFileTypeMng, true, true, 0, true, true},    {kFileTypeMpeg, true, false, 0, false, true},
    {kFileTypeCursor, true, true, 5, true, true}, {kFileTypeOwn, true, true, 0, true, true},
};

AnimationFileState g_state;

// ---- The built-in readers ----------------------------------------------------------------------

class CGifReader : public CFormatReader
{
  public:
    // The two unnamed integers are the import values of ReadAnimation. The built-in readers ignore
    // them, so they matter only to readers from an installed factory.
    VeloqErrorCode Read(const char* fileName, CFrameSet* frames, int, int,
                        StatusControlBlock* progress, WORD* depth) override
    {
        int32_t animated = 0;
        return CGifFormat().Read(fileName, progress, frames, depth, &animated, FALSE, FALSE);
    }
};

class CAviReader : public CFormatReader
{
  public:
    VeloqErrorCode Read(const char* fileName, CFrameSet* frames, int, int,
                        StatusControlBlock* progress, WORD* depth) override
    {
        return CAviFrameSource().ReadAvi(fileName, progress, frames, depth, 0, FALSE);
    }
};

// Serves both FLC and FLI; only the writer has to be told which of the two is meant.
class CFlcReader : public CFormatReader
{
  public:
    VeloqErrorCode Read(const char* fileName, CFrameSet* frames, int, int,
                        StatusControlBlock* progress, WORD* depth) override
    {
        CFlcFormat format(frames);
        VeloqErrorCode code = format.Open(fileName, StreamMode::Reading, progress);
        if (code == VE_SUCCESS)
            code = format.Read();
        // Reached after a failed Open as well, so every path closes the format before the code is
        // returned.
        format.Close();
        // The depth is a fixed 8 and is set even when the read failed, so callers must look at the
        // code first.
        if (depth)
            *depth = 8;
        return code;
    }
};

class CMngReader : public CFormatReader
{
  public:
    VeloqErrorCode Read(const char* fileName, CFrameSet* frames, int, int,
                        StatusControlBlock* progress, WORD* depth) override
    {
        CPngFormat format(frames);
        VeloqErrorCode code = format.Open(fileName, StreamMode::Reading, progress);
        if (code == VE_SUCCESS)
            code = format.Read(depth);
        format.Close();
        return code;
    }
};

class CMpegReader : public CFormatReader
{
  public:
    VeloqErrorCode Read(const char* fileName, CFrameSet* frames, int, int,
                        StatusControlBlock* progress, WORD* depth) override
    {
        // The codec goes through four steps in a fixed order: create, read, finish, destroy. The
        // last two run whatever the read returned, and the read's code is kept for the caller.
        std::unique_ptr<CMpegFormat> codec = CreatePngCodecB();
        if (!codec)
            return VE_OUT_OF_MEMORY;
        VeloqErrorCode code = ReadCodecFramesB(codec.get(), frames, fileName,
                                               static_cast<int>(StreamMode::Reading), progress);
        FinishCodecFramesB(codec.get());
        DestroyPngCodecB(&codec);
        if (depth)
            *depth = 24;
        return code;
    }
};

class CCursorReader : public CFormatReader
{
  public:
    VeloqErrorCode Read(const char* fileName, CFrameSet* frames, int, int,
                        StatusControlBlock* progress, WORD* depth) override
    {
        return CAnimatedCursorConverter(NewAniFormat)
            .Import(fileName, progress, frames, depth, TRUE, FALSE);
    }
};

class COwnFileReader : public CFormatReader
{
  public:
    VeloqErrorCode Read(const char* fileName, CFrameSet* frames, int, int,
                        StatusControlBlock* progress, WORD* depth) override
    {
        VeloqErrorCode code = ReadOwnAnimationFile(frames, fileName, progress, FALSE);
        // ReadOwnAnimationFile hands back no depth, so it is taken from the frame set once the
        // frames are in.
        if (depth)
            *depth = frames->GetBitDepth();
        return code;
    }
};

// ---- The built-in writers ----------------------------------------------------------------------

// Each of these replaces its file through the formats' safe save itself.
class CGifWriter : public CFormatWriter
{
  public:
    VeloqErrorCode Write(const char* fileName, CFrameSet* frames,
                         StatusControlBlock* progress) override
    {
        return CGifFormat().SaveFile(fileName, progress, frames);
    }
};

// Holds the settings by pointer and doesn't own them: the caller's ExportSettings must stay alive
// until Write has returned. With a null pointer, Write falls back on default-constructed settings.
class CAviWriter : public CFormatWriter
{
  public:
    explicit CAviWriter(const ExportSettings* settings) : m_settings(settings) {}
    VeloqErrorCode Write(const char* fileName, CFrameSet* frames,
                         StatusControlBlock* progress) override
    {
        ExportSettings defaults;
        return WriteAvi(fileName, progress, frames, m_settings ? *m_settings : defaults);
    }

  private:
    const ExportSettings* m_settings;
};

class CFlcWriter : public CFormatWriter
{
  public:
    explicit CFlcWriter(bool fli) : m_fli(fli) {}
    VeloqErrorCode Write(const char* fileName, CFrameSet* frames,
                         StatusControlBlock* progress) override
    {
        CFlcFormat format(frames);
        // Has to come before SaveFile, as this flag is all that separates an FLI save from an FLC
        // one.
        format.SetFli(m_fli);
        return format.SaveFile(fileName, progress);
    }

  private:
    bool m_fli;
};

class CMngWriter : public CFormatWriter
{
  public:
    VeloqErrorCode Write(const char* fileName, CFrameSet* frames,
                         StatusControlBlock* progress) override
    {
        return CPngFormat(frames).SaveFile(fileName, progress);
    }
};

class CCursorWriter : public CFormatWriter
{
  public:
    VeloqErrorCode Write(const char* fileName, CFrameSet* frames,
                         StatusControlBlock* progress) override
    {
        return CAnimatedCursorConverter(NewAniFormat).Export(fileName, progress, frames);
    }
};

class COwnFileWriter : public CFormatWriter
{
  public:
    VeloqErrorCode Write(const char* fileName, CFrameSet* frames,
                         StatusControlBlock* progress) override
    {
        return COwnAnimationFormat(frames).SaveFile(fileName, progress);
    }
};

// Null means the built-in classes are used. An installed factory is asked for every type and its
// answer is final: a null from it doesn't fall back to the built-in class.
FormatReaderFactory g_readerFactory = nullptr;
FormatWriterFactory g_writerFactory = nullptr;

std::unique_ptr<CFormatReader> MakeReader(int type)
{
    return g_readerFactory ? g_readerFactory(type) : MakeBuiltInReader(type);
}

// ---- The generic path --------------------------------------------------------------------------

// The file through its format module onto a temporary canvas, which the insertion routine of the
// mode turns into frames; *depth gets the file's depth.
VeloqErrorCode ReadThroughModule(CFilterCatalogue* catalogue, const char* fileName,
                                 CFrameSet* frames, int insertionMode, bool quiet, WORD* depth)
{
    if (insertionMode < kInsertLayersAsFrames || insertionMode > kInsertKeepingLayers)
        return VE_SUCCESS;
    // Declared ahead of the canvas because it becomes the canvas's owner and has to outlive it;
    // the canvas is deleted below while the holder still exists.
    CCanvasFormatHolder holder;
    CFrameCanvas* canvas = nullptr;
    try {
        // The factory may report failure by throwing a VeloqErrorCode. That is turned into a null
        // canvas here, so a throw and a null return both end as VE_OUT_OF_MEMORY.
        canvas = GetLayerFactory()->NewCanvas();
    } catch (VeloqErrorCode) {
        canvas = nullptr;
    }
    if (!canvas)
        return VE_OUT_OF_MEMORY;
    // Must be done before the load, since the file's depth is read from the holder's format
    // afterwards.
    canvas->SetOwner(&holder);
    VeloqErrorCode code = LoadFileIntoCanvas(catalogue, fileName, canvas);
    if (code == VE_SUCCESS) {
        *depth = holder.GetFormat().GetBitDepth();
        code = InsertCanvasFrames(frames, canvas, insertionMode, fileName, quiet);
    }
    // Deleted after a failed load or insertion too; the frames must not rely on the canvas beyond
    // InsertCanvasFrames.
    delete canvas;
    return code;
}

// Checks the image and the mask of each frame against the size of the set. In a 32 by 32 set, one
// mask of 32 by 16 is enough to fail it, and so is a handle that gives no valid view. A set
// without frames passes.
bool FramesHaveAnimationSize(const CFrameSet& frames)
{
    for (int i = 0; i < frames.GetFrameCount(); ++i) {
        for (MemoryHandle handle : {frames.GetFrameImageHandle(i), frames.GetFrameMaskHandle(i)}) {
            vdibcore::DibView view(handle, kUnit, DibCheck::ColourTable);
            if (!view || view.layout().width != frames.GetWidth() ||
                view.layout().height != frames.GetHeight())
                return false;
        }
    }
    return true;
}

} // namespace

// The result points into the static table, so it stays valid and must not be freed. Null means the
// type has no row, which the callers treat as a case of its own rather than as an error.
const AnimationFileType* FindAnimationFileType(int type)
{
    for (const AnimationFileType& row : kTypes)
        if (row.type == type)
            return &row;
    return nullptr;
}

bool HasExportOptions(int type)
{
    const AnimationFileType* row = FindAnimationFileType(type);
    return row && row->hasExportOptions;
}

// A result of 0 doesn't tell a listed type from an unlisted one: GIF has mode 0 in its row, and a
// type without a row gets 0 as well.
int PaletteModeOfType(int type)
{
    const AnimationFileType* row = FindAnimationFileType(type);
    return row ? row->paletteMode : 0;
}

// MPEG is the one listed type that gives false. For an unlisted type the sign decides: a positive
// number is taken as writable, zero or less is not.
bool IsWritableType(int type)
{
    const AnimationFileType* row = FindAnimationFileType(type);
    return row ? row->writable : type > 0;
}

// Returns the factory that was in place, so a caller can put it back later. Passing null returns
// to the built-in readers.
FormatReaderFactory SetFormatReaderFactory(FormatReaderFactory factory)
{
    FormatReaderFactory previous = g_readerFactory;
    g_readerFactory = factory;
    return previous;
}

FormatWriterFactory SetFormatWriterFactory(FormatWriterFactory factory)
{
    FormatWriterFactory previous = g_writerFactory;
    g_writerFactory = factory;
    return previous;
}

std::unique_ptr<CFormatReader> MakeBuiltInReader(int type)
{
    switch (type) {
    case kFileTypeGif:
        return std::make_unique<CGifReader>();
    case kFileTypeAvi:
        return std::make_unique<CAviReader>();
    case kFileTypeFlc:
    case kFileTypeFli:
        return std::make_unique<CFlcReader>();
    case kFileTypeMng:
        return std::make_unique<CMngReader>();
    case kFileTypeMpeg:
        return std::make_unique<CMpegReader>();
    case kFileTypeCursor:
        return std::make_unique<CCursorReader>();
    case kFileTypeOwn:
        return std::make_unique<COwnFileReader>();
    default:
        return nullptr;
    }
}

// Has no MPEG case, in line with that type's row in kTypes, so MPEG yields null like an unknown
// type. Callers must test the result.
std::unique_ptr<CFormatWriter> MakeBuiltInWriter(int type)
{
    switch (type) {
    case kFileTypeGif:
        return std::make_unique<CGifWriter>();
    case kFileTypeAvi:
        // No settings are available here, so the AVI is written with the defaults;
        // MakeAnimationWriter handles AVI itself when there are settings to pass.
        return std::make_unique<CAviWriter>(nullptr);
    case kFileTypeFlc:
        return std::make_unique<CFlcWriter>(false);
    case kFileTypeFli:
        return std::make_unique<CFlcWriter>(true);
    case kFileTypeMng:
        return std::make_unique<CMngWriter>();
    case kFileTypeCursor:
        return std::make_unique<CCursorWriter>();
    case kFileTypeOwn:
        return std::make_unique<COwnFileWriter>();
    default:
        return nullptr;
    }
}

std::unique_ptr<CFormatWriter> MakeAnimationWriter(int type, const ExportSettings* aviSettings)
{
    // An installed factory comes first even for AVI, and the settings are not passed on to it.
    if (g_writerFactory)
        return g_writerFactory(type);
    if (type == kFileTypeAvi)
        return std::make_unique<CAviWriter>(aviSettings);
    return MakeBuiltInWriter(type);
}

// Gives a reference to the live state, not a copy: the next read or noted path changes what the
// caller sees.
const AnimationFileState& LastAnimationFile()
{
    return g_state;
}

void NoteAnimationFilePath(const char* fileName)
{
    std::memset(g_state.path, 0, sizeof g_state.path);
    if (fileName)
        std::strncpy(g_state.path, fileName, sizeof g_state.path - 1);
}

VeloqErrorCode ReadAnimation(CFilterCatalogue* catalogue, const char* fileName,
                             StatusControlBlock* progress, CFrameSet* frames, int* type,
                             int insertionMode, int importValue, int secondValue, bool quiet,
                             AnimationFileInfo* info)
{
    // Cleared first and filled only on success, so after any failure the caller finds a default
    // record and no values from an earlier read.
    if (info)
        *info = AnimationFileInfo{};
    g_state.lastReadSucceeded = false;
    NoteAnimationFilePath(fileName);
    if (!frames || !fileName || !*fileName)
        return VE_INVALID_PARAMETER;

    // Without a catalogue the name yields type 0, so a request for a specific type then fails the
    // comparison below.
    int nameType = catalogue ? FileTypeOfName(catalogue, fileName, 0) : 0;
    int chosen = type ? *type : 0;
    // Type 0 asks for detection, and the type found is handed back even if the read fails later.
    // Any other value is a demand: asking for GIF with a name that maps to AVI ends in
    // VE_UNKNOWN_FILE_TYPE, with no message and before the file is read.
    if (chosen == 0) {
        chosen = nameType;
        if (type)
            *type = chosen;
    } else if (nameType != chosen) {
        return VE_UNKNOWN_FILE_TYPE;
    }

    VeloqErrorCode code = VE_SUCCESS;
    WORD depth = 0;
    const AnimationFileType* row = FindAnimationFileType(chosen);
    if (row && row->readable) {
        std::unique_ptr<CFormatReader> reader = MakeReader(chosen);
        if (!reader)
            return VE_OUT_OF_MEMORY;
        code = reader->Read(fileName, frames, importValue, secondValue, progress, &depth);
        // The reader is released before the size check, so it is no longer alive while a message
        // box may be waiting for the user.
        reader.reset();
        // Only rows with the size check set come here: MNG, cursor and the own type. Returning at
        // once skips the general message below, so the user sees one message, and
        // lastReadSucceeded stays false. The frames already read remain in the set for the caller
        // to discard.
        if (code == VE_SUCCESS && row->sizeCheck && !FramesHaveAnimationSize(*frames)) {
            if (!quiet)
                ShowFileMessage(kFrameSizeText, fileName, MB_ICONSTOP);
            return VE_FILE_READ;
        }
    } else if (chosen == 0) {
        code = VE_UNKNOWN_FILE_TYPE;
    } else {
        // This path alone uses the insertion mode; the readers above decide for themselves how
        // frames are built.
        code = ReadThroughModule(catalogue, fileName, frames, insertionMode, quiet, &depth);
    }

    if (code == VE_SUCCESS) {
        g_state.lastReadSucceeded = true;
        if (info) {
            info->width = frames->GetWidth();
            info->height = frames->GetHeight();
            info->depth = depth;
            info->frameCount = frames->GetFrameCount();
        }
    } else if (code != VE_CANCELLED && code != VE_ALREADY_REPORTED && !quiet) {
        // A cancelled read needs no message, and VE_ALREADY_REPORTED means the user has had one.
        // The code is returned in every case, so a quiet caller can still act on it.
        ShowFileMessage(kReadFailedText, fileName, MB_ICONSTOP);
    }
    return code;
}

// Fetches a reduced read for a preview. It shows no message or progress, leaves g_state untouched,
// takes the type as given without checking it against the name, and drops the depth.
VeloqErrorCode ReadAnimationPreview(int type, const char* fileName, CFrameSet* frames)
{
    if (!fileName || !frames)
        return VE_INVALID_PARAMETER;
    WORD depth = 0;
    switch (type) {
    case kFileTypeGif: {
        int32_t animated = 0;
        // The first of the two closing flags is what differs from CGifReader, which passes FALSE
        // for both. For AVI, cursor and own files it is the last argument that changes.
        return CGifFormat().Read(fileName, nullptr, frames, &depth, &animated, TRUE, FALSE);
    }
    case kFileTypeAvi:
        return CAviFrameSource().ReadAvi(fileName, nullptr, frames, &depth, 0, TRUE);
    case kFileTypeFlc:
    case kFileTypeFli: {
        CFlcFormat format(frames);
        // The open mode carries the preview request for FLC, MNG and MPEG; the rest of the
        // sequence is that of the full readers, including the close after a failed Open.
        VeloqErrorCode code = format.Open(fileName, StreamMode::ReadingFirstFrame);
        if (code == VE_SUCCESS)
            code = format.Read();
        format.Close();
        return code;
    }
    case kFileTypeMng: {
        CPngFormat format(frames);
        VeloqErrorCode code = format.Open(fileName, StreamMode::ReadingFirstFrame);
        if (code == VE_SUCCESS)
            code = format.Read(&depth);
        format.Close();
        return code;
    }
    case kFileTypeMpeg: {
        std::unique_ptr<CMpegFormat> codec = CreatePngCodecB();
        if (!codec)
            return VE_OUT_OF_MEMORY;
        VeloqErrorCode code =
            ReadCodecFramesB(codec.get(), frames, fileName,
                             static_cast<int>(StreamMode::ReadingFirstFrame), nullptr);
        FinishCodecFramesB(codec.get());
        DestroyPngCodecB(&codec);
        return code;
    }
    case kFileTypeCursor:
        return CAnimatedCursorConverter(NewAniFormat)
            .Import(fileName, nullptr, frames, &depth, TRUE, TRUE);
    case kFileTypeOwn:
        return ReadOwnAnimationFile(frames, fileName, nullptr, TRUE);
    // Types read through a format module have no preview here, though ReadAnimation can load them.
    default:
        return VE_UNKNOWN_FILE_TYPE;
    }
}
