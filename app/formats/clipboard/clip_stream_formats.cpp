// The formats that carry the program's own animation file: the document (a container of frame
// records, each image a one-frame file), the two canvas formats and the memory document (one
// file with every layer of a frame). Also the dropped file list.
#include "clip_internal.h"

#include <clipboard/clip_formats.h>

#include <formats/own_animation_format.h>

#include <model/frame.h>
#include <model/layer.h>
#include <model/read_budget.h>

#include <palisk_guards.h>
#include <shellapi.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Frames are turned into byte blocks and back through the program's own animation reader and
// writer, and pictures are also loaded from files on disk. Writers serialise into a growing byte
// vector, copy it into a moveable block and hand that over with SetWritten. Readers check their
// bytes or names, build a local frame set and merge it into the caller's set last, through
// FinishBuilt. Picture bytes under a named format take a detour: they are saved to a temporary
// file, and the file list reader loads it with the clipboard host's help.
constexpr const char* kUnit = "clip_stream_formats.cpp";
// The top byte lies outside a 24-bit colour, so this mark cannot be mistaken for a background of
// the form 0x00BBGGRR.
constexpr uint32_t kTransparentBackground = 0xFF000000u;
constexpr uint32_t kMaxDroppedFiles = 10000;

// Lowest byte first, as clip::ReadU32 expects: 0x01020304 is stored as 04 03 02 01.
void AppendU32(std::vector<BYTE>* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(BYTE(value >> (8 * i)));
}

// Overwrites four bytes that must already exist; the vector does not grow here.
void PatchU32(std::vector<BYTE>* out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = BYTE(value >> (8 * i));
}

// A one-frame set of the frame with the source's settings.
VeloqErrorCode OneFrameSet(const CFrameSet& source, const CAnimFrame* frame, CFrameSet* one)
{
    if (VeloqErrorCode code = one->CopySettingsFrom(source); code != VE_SUCCESS)
        return code;
    return one->AppendCopyOfFrame(frame);
}

// Copies the bytes into a new block that the caller then owns. *out stays null on failure, and the
// block is unlocked before it is handed out.
VeloqErrorCode BytesToBlock(const std::vector<BYTE>& bytes, MemoryHandle* out)
{
    *out = nullptr;
    MemoryHandle block = palisk::Allocate(bytes.size(), palisk::kMoveable, kUnit);
    palisk::LockedBlock locked(block, kUnit);
    if (!locked) {
        palisk::Free(&block, kUnit);
        return VE_OUT_OF_MEMORY;
    }
    std::memcpy(locked.data(), bytes.data(), bytes.size());
    locked.Unlock();
    *out = block;
    return VE_SUCCESS;
}

// Without a host the default applies, so the reading options still have defined values.
int ProfileInt(const char* entry, int defaultValue)
{
    IClipboardHost* host = GetClipboardHost();
    return host != nullptr ? host->GetProfileInt(kClipboardSection, entry, defaultValue)
                           : defaultValue;
}

// One frame of a layered file: opaque layers unless their opacity is kept, then the whole
// canvas or its first layer flattened into one 24-bit picture.
VeloqErrorCode ReadCanvasBytes(const uint8_t* data, uint64_t size, CFrameSet* frames, int* readFlag,
                               int* frameCount)
{
    // The opacity and layer changes below touch only this local set, never the clipboard's bytes.
    CFrameSet one;
    if (VeloqErrorCode code = ReadOwnAnimation(&one, data, size_t(size), nullptr, TRUE);
        code != VE_SUCCESS)
        return code;
    if (one.GetFrameCount() == 0)
        return VE_INVALID_PARAMETER;
    // Charges the 24-bit picture that RenderToDib is about to make, before it is made.
    CReadBudget budget;
    if (VeloqErrorCode code =
            budget.ChargeImage(uint64_t(one.GetWidth()), uint64_t(one.GetHeight()), 24, 1);
        code != VE_SUCCESS)
        return code;
    CAnimFrame* frame = one.GetFrame(0);
    CLayerList& layers = frame->GetLayers();
    // With the default of 1 the stored opacities stay; only a 0 in the profile makes every layer
    // opaque.
    if (ProfileInt(kClipKeepOpacityEntry, 1) == 0)
        for (int i = 0; i < layers.GetCount(); ++i)
            if (CLayer* layer = layers.GetEntry(i))
                layer->SetOpacity(255);
    // Unless the entry is exactly 1, only the first layer survives: with 3 layers, RemoveRange(1,
    // 2) drops the other two. This has to happen before rendering, which composes whatever is
    // left.
    if (ProfileInt(kClipFlattenEntry, 0) != 1 && layers.GetCount() > 1)
        layers.RemoveRange(1, layers.GetCount() - 1);
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    if (VeloqErrorCode code = frame->RenderToDib(&image, &mask, nullptr); code != VE_SUCCESS) {
        palisk::Free(&image, kUnit);
        palisk::Free(&mask, kUnit);
        return code;
    }
    CFrameSet built;
    clip::PrepareBuilt(&built, *frames, {one.GetWidth(), one.GetHeight()});
    if (VeloqErrorCode code =
            clip::AddImageFrame(&built, &image, &mask, frame->GetDelay(), frame->GetComment());
        code != VE_SUCCESS)
        return code;
    return clip::FinishBuilt(&built, frames, readFlag, frameCount, 1);
}

} // namespace

// Written and compared without its terminating zero. Changing the text makes blocks written
// earlier fail with VE_FOREIGN_SIGNATURE.
const char kClipDocumentSignature[] = "Kinemo frame document 1";

VeloqErrorCode CClipStreamFormat::SetData(HANDLE handle)
{
    return CClipBlockFormat::SetData(handle);
}

// ---- the document ----

VeloqErrorCode CClipDocumentFormat::Write(CFrameSet* source)
{
    if (source == nullptr || source->GetFrameCount() == 0)
        return VE_NO_IMAGE;
    std::vector<BYTE> out;
    const size_t signature = sizeof kClipDocumentSignature - 1;
    // Only a first guess, a quarter of a byte per pixel: two frames of 640 by 480 reserve 153601
    // bytes. The vector still grows if the files need more.
    out.reserve(size_t(uint64_t(source->GetWidth()) * uint64_t(source->GetHeight()) *
                           uint64_t(source->GetFrameCount()) * 4 / 16 +
                       1));
    out.insert(out.end(), kClipDocumentSignature, kClipDocumentSignature + signature);
    AppendU32(&out, uint32_t(source->GetFrameCount()));
    AppendU32(&out, source->GetTransparentFlag() != 0 ? kTransparentBackground
                                                      : uint32_t(source->GetBackgroundColour()));
    for (int i = 0; i < source->GetFrameCount(); ++i) {
        const CAnimFrame* frame = source->GetFrame(i);
        // A position, not a pointer, since appending may move the vector's storage. Both links get
        // a placeholder now and are patched once the record's end is known.
        const size_t firstLink = out.size();
        AppendU32(&out, 0xFFFFFFFFu);
        AppendU32(&out, uint32_t(frame->GetDelay()));
        // Cut at 255 bytes, never inside a character, so the field always ends in a zero.
        const CString comment = frame->GetComment();
        const char* text = static_cast<LPCSTR>(comment);
        int length = comment.GetLength() < kClipCommentField - 1 ? comment.GetLength()
                                                                 : kClipCommentField - 1;
        // The test looks at the first byte that would be cut off. If a two-byte character fills
        // bytes 254 and 255, length starts at 255, sees a continuation byte and steps back to 254,
        // so the whole character is dropped.
        if (length < comment.GetLength())
            while (length > 0 && (BYTE(text[length]) & 0xC0) == 0x80)
                --length;
        const size_t field = out.size();
        // The zero fill gives every record a comment field of the same size, so Read can step over
        // it without knowing the text's length.
        out.resize(field + kClipCommentField, 0);
        std::memcpy(out.data() + field, text, size_t(length));
        const size_t secondLink = out.size();
        AppendU32(&out, 0xFFFFFFFFu);
        CFrameSet one;
        if (VeloqErrorCode code = OneFrameSet(*source, frame, &one); code != VE_SUCCESS)
            return code;
        if (VeloqErrorCode code = WriteOwnAnimation(one, &out, nullptr); code != VE_SUCCESS)
            return code;
        // Links are 32 bits wide, so an offset beyond that could not be stored.
        if (out.size() > 0xFFFFFFFFu)
            return VE_OUT_OF_MEMORY;
        // Both links hold the offset just past this record's file, which is where the next record
        // starts. Read takes the file's length from them and refuses a record whose links differ.
        PatchU32(&out, firstLink, uint32_t(out.size()));
        PatchU32(&out, secondLink, uint32_t(out.size()));
    }
    MemoryHandle block = nullptr;
    if (VeloqErrorCode code = BytesToBlock(out, &block); code != VE_SUCCESS)
        return code;
    SetWritten(block);
    return VE_SUCCESS;
}

// Walks the records from link to link, decodes each image into its own set and collects them in
// built. CLIP_READ_FIRST stops after one record. Data that ends too early gives VE_OUT_OF_MEMORY,
// and a bad count or link gives VE_INVALID_PARAMETER.
VeloqErrorCode CClipDocumentFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                         int* extra, int mode)
{
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hData != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code;
    palisk::LockedBlock block(m_hData, kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    const uint8_t* data = block.data();
    const uint64_t size = block.size();
    const uint64_t signature = sizeof kClipDocumentSignature - 1;
    if (size < signature || std::memcmp(data, kClipDocumentSignature, signature) != 0)
        return VE_FOREIGN_SIGNATURE;
    uint64_t position = signature;
    // Written as a subtraction so that it cannot overflow; position never exceeds size, because
    // the signature check and the link check below both ensure it.
    if (size - position < 8)
        return VE_OUT_OF_MEMORY;
    const uint32_t count = clip::ReadU32(data + position);
    const uint32_t background = clip::ReadU32(data + position + 4);
    position += 8;
    if (count == 0 || count > uint32_t(CFrameSet::kFrameLimit))
        return VE_INVALID_PARAMETER;
    const uint32_t reading = mode == CLIP_READ_FIRST ? 1 : count;
    // One budget serves the whole loop, so the frames' charges add up.
    CReadBudget budget;
    CFrameSet built;
    for (uint32_t i = 0; i < reading; ++i) {
        if (size - position < 8)
            return VE_OUT_OF_MEMORY;
        const uint32_t firstLink = clip::ReadU32(data + position);
        // The mask clears the sign bit, so a stored delay never becomes negative: 0xFFFFFFFF reads
        // as 0x7FFFFFFF.
        const int delay = int(clip::ReadU32(data + position + 4) & 0x7FFFFFFF);
        position += 8;
        // A record that ends inside its comment field.
        if (size - position < uint64_t(kClipCommentField) + 4)
            return VE_OUT_OF_MEMORY;
        const char* text = reinterpret_cast<const char*>(data + position);
        // strnlen stops one byte before the field's end, so a field without a zero is still read
        // within its bounds.
        CString comment(text, int(strnlen(text, kClipCommentField - 1)));
        position += kClipCommentField;
        const uint32_t secondLink = clip::ReadU32(data + position);
        position += 4;
        // A link must lie past the current position and within the block. That gives the file at
        // least one byte and makes position move forward on every round.
        if (firstLink != secondLink || firstLink <= position || firstLink > size)
            return VE_INVALID_PARAMETER;
        CFrameSet one;
        if (VeloqErrorCode code = ReadOwnAnimation(&one, data + position,
                                                   size_t(firstLink - position), nullptr, TRUE);
            code != VE_SUCCESS)
            return code;
        if (one.GetFrameCount() == 0)
            return VE_INVALID_PARAMETER;
        if (VeloqErrorCode code =
                budget.ChargeImage(uint64_t(one.GetWidth()), uint64_t(one.GetHeight()), 24, 1);
            code != VE_SUCCESS)
            return code;
        // The first image sets the size and settings of the collection; later ones are resized to
        // match before they are merged.
        if (i == 0) {
            if (VeloqErrorCode code = built.CopySettingsFrom(one); code != VE_SUCCESS)
                return code;
        } else if (VeloqErrorCode code =
                       ResizeFramesTo(&one, {built.GetWidth(), built.GetHeight()}, TRUE);
                   code != VE_SUCCESS)
            return code;
        // The record's delay and comment replace whatever the embedded file carries.
        one.GetFrame(0)->SetDelay(delay);
        one.GetFrame(0)->SetComment(comment);
        if (VeloqErrorCode code = MergeReadFrames(&one, &built, 0, CLIP_MERGE_AT_END);
            code != VE_SUCCESS)
            return code;
        position = firstLink;
    }
    block.Unlock();
    // Noted before FinishBuilt adds frames. The stored background is applied only to a set that
    // was empty, so a set with frames keeps its own.
    const bool empty = frames->GetFrameCount() == 0;
    if (VeloqErrorCode code = clip::FinishBuilt(&built, frames, readFlag, frameCount, int(count));
        code != VE_SUCCESS)
        return code;
    if (empty) {
        if (background == kTransparentBackground)
            frames->SetTransparentFlag(1);
        else {
            frames->SetBackgroundColour(COLORREF(background & 0xFFFFFF));
            frames->SetTransparentFlag(0);
        }
    }
    return VE_SUCCESS;
}

// ---- the canvas formats ----

VeloqErrorCode CClipCanvasFormat::Write(CFrameSet* source)
{
    if (source == nullptr || source->GetFrameCount() == 0)
        return VE_NO_IMAGE;
    // Only frame 0 is written, with the source's settings, as a bare animation file without
    // signature or links.
    CFrameSet one;
    if (VeloqErrorCode code = OneFrameSet(*source, source->GetFrame(0), &one); code != VE_SUCCESS)
        return code;
    std::vector<BYTE> out;
    if (VeloqErrorCode code = WriteOwnAnimation(one, &out, nullptr); code != VE_SUCCESS)
        return code;
    MemoryHandle block = nullptr;
    if (VeloqErrorCode code = BytesToBlock(out, &block); code != VE_SUCCESS)
        return code;
    SetWritten(block);
    return VE_SUCCESS;
}

VeloqErrorCode CClipCanvasFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                       int* extra, int mode)
{
    (void)mode;
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hData != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code;
    // The lock lasts until ReadCanvasBytes returns, since that works directly on the block's
    // bytes.
    palisk::LockedBlock block(m_hData, kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    return ReadCanvasBytes(block.data(), block.size(), frames, readFlag, frameCount);
}

VeloqErrorCode CClipMemoryDocument::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                         int* extra, int mode)
{
    (void)mode;
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hBlock != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code;
    // m_nSize is the document's own length. The block may be larger, because an allocation can be
    // rounded up, so only m_nSize bytes are read and a length beyond the block is refused.
    if (m_nSize == 0)
        return VE_INVALID_PARAMETER;
    palisk::LockedBlock block(m_hBlock, kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    if (m_nSize > block.size())
        return VE_INVALID_PARAMETER;
    return ReadCanvasBytes(block.data(), m_nSize, frames, readFlag, frameCount);
}

// ---- the dropped file list ----

VeloqErrorCode CClipFileListFormat::SetData(HANDLE handle)
{
    // Cleared first and filled only when every name has been read, so after any failure the list
    // is empty and Read finds no data.
    m_names.clear();
    m_hDrop = static_cast<HDROP>(handle);
    if (m_hDrop == nullptr)
        return VE_FILE_NAMES_UNREADABLE;
    // The index 0xFFFFFFFF asks DragQueryFileA for the number of files instead of a name.
    const UINT count = ::DragQueryFileA(static_cast<HDROP>(m_hDrop), 0xFFFFFFFFu, nullptr, 0);
    if (count == 0 || count > kMaxDroppedFiles)
        return VE_FILE_NAMES_UNREADABLE;
    std::vector<CString> names;
    for (UINT i = 0; i < count; ++i) {
        const UINT length = ::DragQueryFileA(static_cast<HDROP>(m_hDrop), i, nullptr, 0);
        // The length excludes the terminating zero, so it must stay below the buffer size; a
        // longer name would be cut.
        if (length == 0 || length >= UINT(kClipMaxPath))
            return VE_FILE_NAMES_UNREADABLE;
        char name[kClipMaxPath] = {};
        // The second call must copy exactly the length the first one announced, otherwise the name
        // is incomplete.
        if (::DragQueryFileA(static_cast<HDROP>(m_hDrop), i, name, kClipMaxPath) != length)
            return VE_FILE_NAMES_UNREADABLE;
        names.emplace_back(name);
    }
    m_names = std::move(names);
    return VE_SUCCESS;
}

// Asks the host for each file's type, has it read the file, and joins the frames in list order.
// One unknown or failing file ends the whole read, while a file without frames is skipped. An
// out-of-memory answer from BeginRead is reported as VE_NO_IMAGE.
VeloqErrorCode CClipFileListFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                         int* extra, int mode)
{
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, !m_names.empty(), readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code == VE_OUT_OF_MEMORY ? VE_NO_IMAGE : code;
    IClipboardHost* host = GetClipboardHost();
    if (host == nullptr)
        return VE_OPERATION_FAILED;
    // Every file goes into a set of this reader's; the caller's set sees only a whole read.
    CFrameSet collected;
    int total = 0;
    // CLIP_READ_FIRST limits the number of files, not of frames: every frame of the first file is
    // still taken.
    const size_t reading = mode == CLIP_READ_FIRST ? 1 : m_names.size();
    try {
        for (size_t i = 0; i < reading; ++i) {
            const int type = host->FileTypeOfName(static_cast<LPCSTR>(m_names[i]));
            if (type == 0)
                return VE_UNKNOWN_FILE_TYPE;
            CFrameSet file;
            if (VeloqErrorCode code =
                    host->ReadFileOfType(type, static_cast<LPCSTR>(m_names[i]), &file);
                code != VE_SUCCESS)
                return code;
            if (file.GetFrameCount() == 0)
                continue;
            // Checked before the merge, so the collection never passes the frame limit.
            if (total + file.GetFrameCount() > CFrameSet::kFrameLimit)
                return VE_OUT_OF_MEMORY;
            // The first file that has frames sets the size, and later files are resized to it.
            if (collected.GetFrameCount() == 0) {
                if (VeloqErrorCode code = collected.CopySettingsFrom(file); code != VE_SUCCESS)
                    return code;
            } else if (VeloqErrorCode code = ResizeFramesTo(
                           &file, {collected.GetWidth(), collected.GetHeight()}, TRUE);
                       code != VE_SUCCESS)
                return code;
            total += file.GetFrameCount();
            if (VeloqErrorCode code = MergeReadFrames(&file, &collected, 0, CLIP_MERGE_AT_END);
                code != VE_SUCCESS)
                return code;
        }
    } catch (VeloqErrorCode code) {
        // A thrown VE_SUCCESS would look like a finished read, so it is turned into a failure.
        return code != VE_SUCCESS ? code : VE_OPERATION_FAILED;
    } catch (...) {
        return VE_OPERATION_FAILED;
    }
    if (collected.GetFrameCount() == 0)
        return VE_NO_IMAGE;
    return clip::FinishBuilt(&collected, frames, readFlag, frameCount, total);
}

// ---- pictures under their MIME names ----

const char kClipMimeGif[] = "image/gif";
const char kClipMimePng[] = "image/png";

// Windows gives the same number for the same name in every program of the session, and 0 when
// registration fails.
UINT ClipMimeFormat(const char* name)
{
    return ::RegisterClipboardFormatA(name);
}

namespace {

// A private temporary file (0600, made exclusively) renamed to carry the extension; both names
// are removed when it goes.
class CNamedTempFile
{
  public:
    explicit CNamedTempFile(const CString& extension)
    {
        char folder[MAX_PATH] = {};
        char made[MAX_PATH] = {};
        const DWORD length = ::GetTempPathA(MAX_PATH, folder);
        // With a unique number of 0, GetTempFileNameA creates the file itself, which reserves the
        // name.
        if (length == 0 || length >= MAX_PATH || ::GetTempFileNameA(folder, "kmd", 0, made) == 0)
            return;
        // Set before the rename, so the destructor removes the file if the rename fails. GetPath
        // stays empty in that case, which is how a caller sees the failure.
        m_strMade = made;
        // The extension is appended as it stands, so a file kmd1A2B.tmp with .gif becomes
        // kmd1A2B.tmp.gif.
        CString named = m_strMade + extension;
        // Without a replace flag the move fails when the longer name already exists, so no other
        // file is overwritten.
        if (!::MoveFileExA(made, named, 0))
            return;
        m_strMade.Empty();
        m_strPath = named;
    }
    ~CNamedTempFile()
    {
        if (!m_strMade.IsEmpty())
            ::DeleteFileA(m_strMade);
        if (!m_strPath.IsEmpty())
            ::DeleteFileA(m_strPath);
    }
    // A copy would delete the file while the other object still refers to it.
    CNamedTempFile(const CNamedTempFile&) = delete;
    CNamedTempFile& operator=(const CNamedTempFile&) = delete;
    const CString& GetPath() const { return m_strPath; }

  private:
    CString m_strMade;
    CString m_strPath;
};

} // namespace

// Saves the block under a name with the format's extension and lets the file list reader load it,
// so the host picks the file type from the name.
VeloqErrorCode CClipNamedFileFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                          int* extra, int mode)
{
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hData != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code;
    // The file list reader needs the host too; asking here avoids writing a temporary file for
    // nothing.
    IClipboardHost* host = GetClipboardHost();
    if (host == nullptr)
        return VE_OPERATION_FAILED;
    // Lives until the function returns, so the file still exists during files.Read and is deleted
    // afterwards.
    CNamedTempFile file(m_strExtension);
    if (file.GetPath().IsEmpty())
        return VE_FILE_NOT_ACCESSIBLE;
    {
        palisk::LockedBlock block(m_hData, kUnit);
        if (!block)
            return VE_OUT_OF_MEMORY;
        std::ofstream out(static_cast<LPCSTR>(file.GetPath()), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        // Closing flushes the last bytes, so the state is tested only after it; a full disk may
        // show up no earlier. The file is also closed before it is opened for reading.
        out.close();
        if (!out)
            return VE_FILE_NOT_ACCESSIBLE;
    }
    CClipFileListFormat files;
    files.SetNames({file.GetPath()});
    return files.Read(frames, readFlag, frameCount, extra, mode);
}
