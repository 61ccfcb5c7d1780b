#pragma once
// Frames through the clipboard and drag and drop: one small class per clipboard format that
// turns a clipboard handle into frames of a frame set (paste) or frames into a block the
// clipboard takes (copy). Every reader checks each size, count and offset against the block's
// real size before it copies, charges the read budget before it allocates a frame, builds in a
// set of its own and leaves the caller's set as it was on every failure.

#include <model/frame_set.h>

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <vector>

// What the clipboard readers ask of the application.
class IClipboardHost
{
  public:
    virtual ~IClipboardHost() = default;
    // The device context of the main window (released by ReleaseMainWindowDC), or null.
    virtual HDC GetMainWindowDC() = 0;
    virtual void ReleaseMainWindowDC(HDC dc) = 0;
    virtual int GetProfileInt(const char* section, const char* entry, int defaultValue) = 0;
    // The type of a file by its name (0 when the catalogue does not know it).
    virtual int FileTypeOfName(const char* path) = 0;
    // Reads the file with the reader of its type into the empty set.
    virtual VeloqErrorCode ReadFileOfType(int type, const char* path, CFrameSet* target) = 0;
};
// Installs the host (null: none) and answers the previous one.
IClipboardHost* SetClipboardHost(IClipboardHost* host);
IClipboardHost* GetClipboardHost();

// The five private formats, registered by name; their numbers come from the main frame.
enum EPrivateClipFormat : int
{
    CLIP_DOCUMENT = 0,
    CLIP_FRAME_LIST = 1,
    CLIP_CANVAS_B = 2,
    CLIP_CANVAS_A = 3,
    CLIP_IMAGE_MASK = 4,
};
inline constexpr int kPrivateClipFormatCount = 5;
void SetPrivateClipFormat(int which, UINT format);
UINT GetPrivateClipFormat(int which);

// The section of the canvas readers' two values: "Flatten" (default 0: only the first layer,
// 1: the whole canvas) and "KeepLayerOpacity" (default 1; 0 makes every layer opaque).
extern const char kClipboardSection[];
extern const char kClipFlattenEntry[];
extern const char kClipKeepOpacityEntry[];

// The signature in front of a document block.
extern const char kClipDocumentSignature[];
// The comment field of a document record; the text is cut to 255 bytes.
inline constexpr int kClipCommentField = 256;
// File names of a dropped list.
inline constexpr int kClipMaxPath = 260;
// The largest picture a reader accepts.
inline constexpr uint64_t kClipMaxPixels = uint64_t(1) << 26;

// An image format of 24 bits without a palette.
class CImageFormat24 : public CFrameSetFormat
{
  public:
    CImageFormat24() { SetBitDepth(24); }
};

// The reading modes of Read and MergeReadFrames.
enum EClipReadMode : int
{
    CLIP_MERGE_AT_START = 0,
    CLIP_MERGE_BEFORE = 1,
    CLIP_MERGE_LAYERS = 2,
    CLIP_MERGE_AFTER = 3,
    CLIP_MERGE_AT_END = 4,
    // Read: the Paste commands pass 2 (every frame), previews 4 (the first frame only).
    CLIP_READ_ALL = 2,
    CLIP_READ_FIRST = 4,
};

// The frames a reader built in source go to target by mode (EClipReadMode); source ends empty
// on success. Nothing moves on an error.
VeloqErrorCode MergeReadFrames(CFrameSet* source, CFrameSet* target, int index, int mode);
// Every frame's current layer re-framed to the size (centred or at the top-left); the set's own
// size answers 0 with nothing changed, a side of 0 or less 101.
VeloqErrorCode ResizeFramesTo(CFrameSet* set, SIZE size, BOOL centred);

class CClipFormat
{
  public:
    CClipFormat() = default;
    virtual ~CClipFormat() = default;
    CClipFormat(const CClipFormat&) = delete;
    CClipFormat& operator=(const CClipFormat&) = delete;

    // Takes the handle GetClipboardData (or a data object) answered; it stays its giver's.
    virtual VeloqErrorCode SetData(HANDLE handle) = 0;
    // The held data as frames of the set; readFlag and frameCount are 0 first, then 1 and the
    // frames the data held. mode 4 reads the first frame only.
    virtual VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                                int mode) = 0;
    // The payload of every frame of the set (the data source's own frames).
    virtual VeloqErrorCode Write(CFrameSet* source) = 0;
    // The payload as a handle the receiver owns; the data member is cleared.
    virtual HANDLE TakeData() = 0;

  protected:
    // Shared tail of every reader: the frames built go before the target's first one.
    static VeloqErrorCode FinishRead(CFrameSet* built, CFrameSet* target, int* readFlag,
                                     int* frameCount, int frames);
};

// A format whose data is a global block: a block given by SetData is adopted for reading and
// handed back unfreed; a block the leaf wrote is freed unless taken.
class CClipBlockFormat : public CClipFormat
{
  public:
    ~CClipBlockFormat() override;
    VeloqErrorCode SetData(HANDLE handle) override;
    HANDLE TakeData() override;
    MemoryHandle GetBlock() const { return m_hData; }
    // Takes a block written here (the payload).
    void SetWritten(MemoryHandle block);
    // Hands a written block over as it is (an adopted one is never handed over: null).
    MemoryHandle TakeBlock();

  protected:
    void Clear();
    MemoryHandle m_hData = nullptr;
    bool m_bAdopted = false;
};

class CClipDibFormat : public CClipBlockFormat
{
  public:
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    VeloqErrorCode Write(CFrameSet* source) override;
};

class CClipFrameListFormat : public CClipBlockFormat
{
  public:
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    VeloqErrorCode Write(CFrameSet* source) override;
};

class CClipImageMaskFormat : public CClipBlockFormat
{
  public:
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    VeloqErrorCode Write(CFrameSet* source) override;
};
inline constexpr uint32_t kImageMaskHeaderBytes = 40;
inline constexpr uint32_t kImageMaskTailBytes = 8;

// CF_METAFILEPICT: a block holding a METAFILEPICT. The writer records the first frame as a
// metafile of one StretchDIBits in MM_ANISOTROPIC, its extents in 0.01 mm at 96 dots an inch.
class CClipMetafileFormat : public CClipBlockFormat
{
  public:
    ~CClipMetafileFormat() override;
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    VeloqErrorCode Write(CFrameSet* source) override;
    HANDLE TakeData() override;
};
// The frame size of a picture's extents in its mapping mode; false outside the model's sides.
bool MetafileFrameSize(LONG mappingMode, LONG xExtent, LONG yExtent, SIZE* size);

// CF_BITMAP: a device-dependent bitmap; a bitmap made by Write is deleted unless taken.
class CClipBitmapFormat : public CClipFormat
{
  public:
    ~CClipBitmapFormat() override;
    VeloqErrorCode SetData(HANDLE handle) override;
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    VeloqErrorCode Write(CFrameSet* source) override;
    HANDLE TakeData() override;

  private:
    HBITMAP m_hBitmap = nullptr;
    bool m_bMade = false;
};

// The formats carrying the program's own animation file in a block: the document (every frame
// in a container of records) and the two canvas formats (one frame with its layers).
class CClipStreamFormat : public CClipBlockFormat
{
  public:
    VeloqErrorCode SetData(HANDLE handle) override;
};

class CClipDocumentFormat : public CClipStreamFormat
{
  public:
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    VeloqErrorCode Write(CFrameSet* source) override;
};

class CClipCanvasFormat : public CClipStreamFormat
{
  public:
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    VeloqErrorCode Write(CFrameSet* source) override;
};
class CClipCanvasFormatA : public CClipCanvasFormat
{
};
class CClipCanvasFormatB : public CClipCanvasFormat
{
};

// CF_HDROP: the names of dropped files, each read by its type's reader.
class CClipFileListFormat : public CClipFormat
{
  public:
    VeloqErrorCode SetData(HANDLE handle) override;
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    // A file list is read only.
    VeloqErrorCode Write(CFrameSet*) override { return VE_INVALID_PARAMETER; }
    HANDLE TakeData() override { return nullptr; }
    void SetNames(std::vector<CString> names) { m_names = std::move(names); }
    const std::vector<CString>& GetNames() const { return m_names; }

  protected:
    HANDLE m_hDrop = nullptr;
    std::vector<CString> m_names;
};

// A picture file of another program handed over under its MIME name ("image/gif",
// "image/png"): the bytes are read by that type's reader through a private temporary file, so
// an animation keeps its frames.
class CClipNamedFileFormat : public CClipBlockFormat
{
  public:
    // The extension by which the catalogue knows the type (".gif").
    explicit CClipNamedFileFormat(const char* extension) : m_strExtension(extension) {}
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
    VeloqErrorCode Write(CFrameSet*) override { return VE_INVALID_PARAMETER; }

  private:
    CString m_strExtension;
};
extern const char kClipMimeGif[];
extern const char kClipMimePng[];
// The format numbers of the two names (registered on first use).
UINT ClipMimeFormat(const char* name);

// A block of the program's own animation file handed over in memory.
class CClipMemorySource : public CClipFormat
{
  public:
    ~CClipMemorySource() override;
    VeloqErrorCode SetSize(uint32_t bytes);
    uint32_t GetSize() const { return m_nSize; }
    VeloqErrorCode SetBlock(MemoryHandle block);
    MemoryHandle TakeBlock();

    VeloqErrorCode SetData(HANDLE) override { return VE_INVALID_PARAMETER; }
    VeloqErrorCode Read(CFrameSet*, int*, int*, int*, int) override { return VE_INVALID_PARAMETER; }
    VeloqErrorCode Write(CFrameSet*) override { return VE_INVALID_PARAMETER; }
    HANDLE TakeData() override { return nullptr; }

  protected:
    uint32_t m_nSize = 0;
    MemoryHandle m_hBlock = nullptr;
};

// The layered document of a memory source, read as the canvas formats read.
class CClipMemoryDocument : public CClipMemorySource
{
  public:
    VeloqErrorCode Read(CFrameSet* frames, int* readFlag, int* frameCount, int* extra,
                        int mode) override;
};

// The reader of a clipboard format number (the five private ones by their registered numbers);
// null for a format no leaf reads.
CClipFormat* CreateClipFormat(UINT format);
