#pragma once
// The program's own animation file (file type 109, ".kinemo"): every setting, frame, layer,
// named entry and vector object of a frame set, in the chunked layout of
// app/formats/own-file-format.md. Written and read on bytes in memory or on a file; a read
// fills the target only when the whole file was read.

#include <formats/buffered_file_stream.h>

#include <veloq_error.h>
#include <windef.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CArchive;
class CFrameSet;
class CGroupObject;
class CVectorObject;
class StatusControlBlock;

inline constexpr int kOwnAnimationFileType = 109;
inline constexpr const char* kOwnAnimationExtension = ".kinemo";
inline constexpr BYTE kOwnFileMagic[8] = {0x89, 'K', 'I', 'N', 'E', 'M', 'O', 0x0A};
inline constexpr uint16_t kOwnFileMajorVersion = 1;
inline constexpr uint16_t kOwnFileMinorVersion = 0;

// True when the bytes begin with the file's magic.
bool IsOwnAnimationData(const void* data, size_t size);

// The archive form of one kind of vector object (its own bytes, not its children's), installed
// by the drawing code. Load makes a new object whose parent is the given group (null at the top
// level); it throws as archive loading does (CArchiveException*, VeloqErrorCode).
class IVectorObjectArchiver
{
  public:
    virtual ~IVectorObjectArchiver() = default;
    virtual void Store(const CVectorObject& object, CArchive& ar) = 0;
    virtual CVectorObject* Load(CArchive& ar, CGroupObject* parent) = 0;
};
// Installs the archiver of a kind (null removes it) and answers the previous one. Groups (kinds
// 2 and 6) have the model's form unless an archiver is installed for them.
IVectorObjectArchiver* SetVectorObjectArchiver(int kind, IVectorObjectArchiver* archiver);

// Where a frame's top-level vector objects live (the drawing code's documents).
class IFrameObjectStore
{
  public:
    virtual ~IFrameObjectStore() = default;
    virtual int GetFrameObjectCount(const CFrameSet& set, int frame) = 0;
    virtual const CVectorObject* GetFrameObject(const CFrameSet& set, int frame, int index) = 0;
    // Forgets every object of the set (a read is about to fill it).
    virtual void RemoveObjects(CFrameSet& set) = 0;
    // Takes a top-level object read for the frame (flag 1, as every reader adds them); false
    // refuses it and the caller deletes it.
    virtual bool AddObject(CFrameSet& set, int frame, CVectorObject* object, int flag) = 0;
};
// Installs the store (null: none; frames then have no vector objects) and answers the previous.
IFrameObjectStore* SetFrameObjectStore(IFrameObjectStore* store);

// The whole file for the set, appended to bytes. Progress per frame: total 100, the position
// rising to 100, m_nFrameCount up by one; a callback answer of 1 stops with VE_CANCELLED.
VeloqErrorCode WriteOwnAnimation(const CFrameSet& set, std::vector<BYTE>* bytes,
                                 StatusControlBlock* status);
// Reads the bytes into target (emptied first): VE_SUCCESS with every frame, or a code with
// the target left empty. firstFrameOnly reads the first frame alone.
VeloqErrorCode ReadOwnAnimation(CFrameSet* target, const void* data, size_t size,
                                StatusControlBlock* status, BOOL firstFrameOnly);
// The same on a file: the frame set's file reader (FrameSetFileReader).
VeloqErrorCode ReadOwnAnimationFile(CFrameSet* target, const char* path, StatusControlBlock* status,
                                    BOOL firstFrameOnly);
// Makes ReadOwnAnimationFile the reader of CFrameSet::ReadFromFile.
void InstallOwnFileReader();

// The format object on the buffered file stream. Its read closes the file and lets the
// animation read itself (CFrameSet::ReadFromFile, first frame only in ReadingFirstFrame mode);
// its save writes the whole file beside the target and replaces the target only when all of it
// is written, keeping an existing target's permission bits.
class COwnAnimationFormat : public CBufferedFileStream
{
  public:
    explicit COwnAnimationFormat(CFrameSet* frames);
    ~COwnAnimationFormat() override;

    // Opens the file for Read in a reading mode; an empty name sets the refusal flag and
    // answers VE_INVALID_PARAMETER.
    VeloqErrorCode Open(const char* fileName, StreamMode mode,
                        StatusControlBlock* progress = nullptr);
    // VE_INVALID_PARAMETER while refused or without an open file; else ReadFromFile's answer.
    VeloqErrorCode Read();
    // The bound set into fileName. A failed or cancelled save leaves the old file as it was
    // and no temporary file.
    VeloqErrorCode SaveFile(const char* fileName, StatusControlBlock* progress = nullptr);
};
