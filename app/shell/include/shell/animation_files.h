#pragma once
// Reading a file into a frame set and writing a frame set to a file: one table of the file types
// the editor tells apart, one reader and one writer object per type, and the two entry points
// that choose them and turn their failures into codes and messages. Every other type goes
// through the catalogue's format modules.

#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <memory>

class CFilterCatalogue;
class CFrameSet;
class StatusControlBlock;

// The built-in types (the catalogue's codes); 1..39 are format modules, 500 and up filters.
enum AnimationFileTypeCode : int
{
    kFileTypeGif = 10,
    kFileTypeAvi = 100,
    kFileTypeFlc = 104,
    kFileTypeFli = 105,
    kFileTypeMng = 106,
    kFileTypeMpeg = 107,
    kFileTypeCursor = 108,
    kFileTypeOwn = 109,
};

// One row of the type table.
struct AnimationFileType
{
    int type;
    bool readable;
    bool writable;
    // The palette mode the writer needs (0: none).
    int paletteMode;
    // Every frame's image and mask must have the animation's size after a read.
    bool sizeCheck;
    bool hasExportOptions;
};

// The row of a built-in type; null for the module and filter types.
const AnimationFileType* FindAnimationFileType(int type);
bool HasExportOptions(int type);
int PaletteModeOfType(int type);
// Whether a type has a writer: every built-in type but 107, every module type.
bool IsWritableType(int type);

// The objects the dispatch creates per call; each answers a code (VE_CANCELLED when stopped).
class CFormatReader
{
  public:
    virtual ~CFormatReader() = default;
    // *depth receives the colour depth the file holds.
    virtual VeloqErrorCode Read(const char* fileName, CFrameSet* frames, int importValue,
                                int secondValue, StatusControlBlock* progress, WORD* depth) = 0;
};

class CFormatWriter
{
  public:
    virtual ~CFormatWriter() = default;
    // Writes the whole file; the old one stays as it was on every failure.
    virtual VeloqErrorCode Write(const char* fileName, CFrameSet* frames,
                                 StatusControlBlock* progress) = 0;
};

// The reader and writer of a built-in type (null for 107's writer and for other types). Tests
// install their own factories; null restores the built-in ones. Each answers the one before.
using FormatReaderFactory = std::unique_ptr<CFormatReader> (*)(int type);
using FormatWriterFactory = std::unique_ptr<CFormatWriter> (*)(int type);
FormatReaderFactory SetFormatReaderFactory(FormatReaderFactory factory);
FormatWriterFactory SetFormatWriterFactory(FormatWriterFactory factory);
std::unique_ptr<CFormatReader> MakeBuiltInReader(int type);
std::unique_ptr<CFormatWriter> MakeBuiltInWriter(int type);

// What a read tells of the file.
struct AnimationFileInfo
{
    LONG width = 0;
    LONG height = 0;
    int depth = 0;
    int frameCount = 0;
};

// The path being read or written last and whether the last read succeeded.
struct AnimationFileState
{
    char path[513] = {};
    bool lastReadSucceeded = false;
};
const AnimationFileState& LastAnimationFile();

// Insertion modes of a picture read through a format module (the generic path).
enum InsertionMode : int
{
    kInsertLayersAsFrames = 0,
    kInsertComposed = 1,
    kInsertLayerCopies = 2,
    kInsertLayersOnFullFrames = 3,
    kInsertKeepingLayers = 4,
};

// The writer of a type for a save (the installed factory's, else the built-in one; AVI with
// the settings).
struct ExportSettings;
std::unique_ptr<CFormatWriter> MakeAnimationWriter(int type, const ExportSettings* aviSettings);
// Records the path a read or write works on.
void NoteAnimationFilePath(const char* fileName);

// Reads fileName into frames. *type 0: the name decides and the type found is handed back; a
// given type the name contradicts is VE_UNKNOWN_FILE_TYPE (103). quiet: no message of its own.
// 0 means frames hold the animation.
VeloqErrorCode ReadAnimation(CFilterCatalogue* catalogue, const char* fileName,
                             StatusControlBlock* progress, CFrameSet* frames, int* type,
                             int insertionMode, int importValue, int secondValue, bool quiet,
                             AnimationFileInfo* info = nullptr);

// The first frame (GIF: the screen only) of a file of a built-in type into frames, asking the user
// nothing: what the open dialog shows of a selection. VE_UNKNOWN_FILE_TYPE for other types.
VeloqErrorCode ReadAnimationPreview(int type, const char* fileName, CFrameSet* frames);
