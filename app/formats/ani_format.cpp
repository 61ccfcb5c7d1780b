// Animated cursor files: the RIFF form "ACON" (Microsoft Multimedia Programming Interface and
// Data Specifications 1.0 for RIFF and its INFO list; the "anih", "rate", "seq " and "fram"
// chunks of the animated cursor form as the Win32 documentation and its public write-ups
// describe them), whose frames are icon or cursor file images.
#include <formats/ani_format.h>

#include <formats/icon_directory.h>
#include <formats/icon_image.h>
#include <formats/riff_chunk.h>
#include <formats/riff_file.h>

#include <palisk_guards.h>

#include <vdibcore/dib_layout.h>

#include <cstring>
#include <new>

namespace {

// The name under which this code calls the palisk helpers.
constexpr const char* kUnit = "ani_format";

constexpr uint32_t kAconForm = MakeFourCC('A', 'C', 'O', 'N');
constexpr uint32_t kFramType = MakeFourCC('f', 'r', 'a', 'm');
constexpr uint32_t kInfoType = MakeFourCC('I', 'N', 'F', 'O');
constexpr uint32_t kIconId = MakeFourCC('i', 'c', 'o', 'n');
constexpr uint32_t kAnihId = MakeFourCC('a', 'n', 'i', 'h');
constexpr uint32_t kRateId = MakeFourCC('r', 'a', 't', 'e');
// The trailing space belongs to the id, which must have four characters.
constexpr uint32_t kSeqId = MakeFourCC('s', 'e', 'q', ' ');
constexpr uint32_t kTitleId = MakeFourCC('I', 'N', 'A', 'M');
constexpr uint32_t kArtistId = MakeFourCC('I', 'A', 'R', 'T');
constexpr uint32_t kThirdTextId = MakeFourCC('I', 'C', 'M', 'T');
// Nine DWORD fields of four bytes each.
constexpr uint32_t kAniHeaderBytes = 36;

// One slot each for the header, rates, sequence, frames, title, artist and third text; the size of
// State::chunks.
constexpr int kChunkKinds = 7;

// Builds the value byte by byte, so neither the alignment of p nor the host's byte order matters.
// The caller makes sure that four bytes are there: 24 00 00 00 (hex) gives 36.
uint32_t ReadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Fills the fields through a table of pointers in file order. The caller must have checked that 36
// bytes are present, as Prepare does.
AniHeader ParseAniHeader(const uint8_t* p)
{
    AniHeader h;
    DWORD* fields[] = {&h.cbSize,    &h.nFrames, &h.nSteps,    &h.iWidth,      &h.iHeight,
                       &h.iBitCount, &h.nPlanes, &h.iDispRate, &h.bfAttributes};
    for (int i = 0; i < 9; ++i)
        *fields[i] = ReadLE32(p + 4 * i);
    return h;
}

// The inverse of ParseAniHeader; the two field tables must keep the same order.
std::vector<uint8_t> AniHeaderBytes(const AniHeader& h)
{
    std::vector<uint8_t> out(kAniHeaderBytes);
    const DWORD fields[] = {h.cbSize,    h.nFrames, h.nSteps,    h.iWidth,      h.iHeight,
                            h.iBitCount, h.nPlanes, h.iDispRate, h.bfAttributes};
    for (int i = 0; i < 9; ++i)
        PutLE32(out.data() + 4 * i, fields[i]);
    return out;
}

// Serialises a rate or sequence table: {10, 5} becomes the eight bytes 0A 00 00 00 05 00 00 00
// (hex).
std::vector<uint8_t> TableBytes(const std::vector<DWORD>& table)
{
    std::vector<uint8_t> out(4 * table.size());
    for (size_t i = 0; i < table.size(); ++i)
        PutLE32(out.data() + 4 * i, table[i]);
    return out;
}

// Reports failure by throwing bad_alloc, like Adopt, so that trees can be built without checking
// each step. Callers need a try block that turns it into VE_OUT_OF_MEMORY.
std::unique_ptr<RiffChunk> LeafChunk(uint32_t id, const std::vector<uint8_t>& data)
{
    auto chunk = std::make_unique<RiffChunk>();
    chunk->SetId(id);
    if (chunk->SetData(data.data(), static_cast<uint32_t>(data.size())) != VE_SUCCESS)
        throw std::bad_alloc();
    return chunk;
}

std::unique_ptr<RiffChunk> ListChunk(uint32_t id, uint32_t type)
{
    auto chunk = std::make_unique<RiffChunk>();
    chunk->SetId(id);
    chunk->SetType(type);
    return chunk;
}

// Gives up the child's ownership to the parent.
void Adopt(RiffChunk& parent, std::unique_ptr<RiffChunk> child)
{
    if (parent.AddChild(child.release()) != VE_SUCCESS)
        throw std::bad_alloc();
}

// A packed DIB handed over by pointer alone: its size from a header that must be plausible.
uint64_t TrustedDibBytes(const BYTE* dib)
{
    // Copied out, because the pointer need not be aligned for a header.
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof h);
    // A result of 0 means refused. Only uncompressed DIBs with a positive width and height within
    // the icon limit pass, which keeps the size computed below small.
    if (h.biSize < kDibHeaderBytes || h.biWidth <= 0 || h.biHeight <= 0 ||
        h.biWidth > kLargestIconSide || h.biHeight > kLargestIconSide || h.biCompression != 0)
        return 0;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 24 &&
        h.biBitCount != 32)
        return 0;
    // Without an explicit count a palette has 2 to the power of the depth entries: 16 for 4 bits,
    // and none for 24 or 32 bits.
    const uint64_t colours =
        h.biClrUsed != 0 ? h.biClrUsed : (h.biBitCount <= 8 ? uint64_t{1} << h.biBitCount : 0);
    if (colours > 256)
        return 0;
    return PackedDibBytes(static_cast<uint64_t>(h.biWidth), static_cast<uint64_t>(h.biHeight),
                          h.biBitCount, colours);
}

// Copies a block into a new[] array that the caller must release with delete[]. On failure neither
// output is written; size may be null.
VeloqErrorCode HandleToBuffer(MemoryHandle handle, BYTE** buffer, DWORD* size)
{
    const uint32_t bytes = palisk::SizeOf(handle, kUnit);
    palisk::LockedBlock locked(handle, kUnit);
    if (!locked || bytes == 0)
        return VE_OUT_OF_MEMORY;
    BYTE* copy = new (std::nothrow) BYTE[bytes];
    if (copy == nullptr)
        return VE_OUT_OF_MEMORY;
    std::memcpy(copy, locked.data(), bytes);
    *buffer = copy;
    if (size)
        *size = bytes;
    return VE_SUCCESS;
}

} // namespace

// Holds the same animation in up to three forms: the chunks as stored in the file, the parsed
// frames and tables that the getters use, and the tables given for writing. Prepare goes from
// chunks to parsed data, Sync from given data back to chunks.
struct CAniFormat::State
{
    // Indexed by AniChunk.
    std::unique_ptr<RiffChunk> chunks[kChunkKinds];
    // One directory for each icon chunk. Steps refer to these by index, so several steps can show
    // the same frame.
    std::vector<std::unique_ptr<CIconDirectory>> frames;
    // What was read: the frame of every step, the rates of the steps, the header.
    std::vector<DWORD> stepFrames;
    // May hold fewer entries than there are steps, but not more.
    std::vector<DWORD> rates;
    AniHeader header;
    // What was given for writing.
    std::vector<DWORD> writeRates;
    std::vector<DWORD> writeSequence;
    // The flags tell "not given" from "given as empty": an empty table that was given removes its
    // chunk at the next Sync.
    bool framesChanged = false;
    bool ratesGiven = false;
    bool sequenceGiven = false;

    std::unique_ptr<RiffChunk>& Chunk(AniChunk which) { return chunks[static_cast<int>(which)]; }
    const RiffChunk* Get(AniChunk which) const { return chunks[static_cast<int>(which)].get(); }

    // Resets all three forms together, so that nothing of an earlier file or of pending changes
    // mixes with a new read.
    void Clear()
    {
        for (auto& chunk : chunks)
            chunk.reset();
        frames.clear();
        stepFrames.clear();
        rates.clear();
        header = AniHeader();
        writeRates.clear();
        writeSequence.clear();
        framesChanged = ratesGiven = sequenceGiven = false;
    }
};

CAniFormat::CAniFormat() : m_state(std::make_unique<State>()) {}

CAniFormat::~CAniFormat() = default;

// Drops the old content before reading. A failure clears again, because TakeTree may have stored
// some chunks by then; after an error the object is empty.
VeloqErrorCode CAniFormat::Read(const char* path)
{
    if (path == nullptr)
        return VE_INVALID_PARAMETER;
    m_state->Clear();
    std::unique_ptr<RiffChunk> root;
    VeloqErrorCode code = ReadRiffFile(path, &root, kAconForm);
    if (code == VE_SUCCESS)
        code = TakeTree(*root);
    if (code != VE_SUCCESS)
        m_state->Clear();
    return code;
}

// Does for bytes in memory what Read does for a file, with the same clearing before and after a
// failure.
VeloqErrorCode CAniFormat::ReadMemory(const uint8_t* bytes, uint64_t size)
{
    m_state->Clear();
    std::unique_ptr<RiffChunk> root;
    VeloqErrorCode code = ReadRiffMemory(bytes, size, &root, kAconForm);
    if (code == VE_SUCCESS)
        code = TakeTree(*root);
    if (code != VE_SUCCESS)
        m_state->Clear();
    return code;
}

// Collects the chunks first and interprets them afterwards, so their order in the file does not
// matter. A root that is not an ACON form is left untouched and reported as success.
VeloqErrorCode CAniFormat::TakeTree(const RiffChunk& root)
{
    if (root.Id() != kRiffId || root.Type() != kAconForm)
        return VE_SUCCESS;
    VeloqErrorCode code = TakeChildren(root);
    return code != VE_SUCCESS ? code : Prepare();
}

// The reader bounds the nesting, and with it this recursion.
VeloqErrorCode CAniFormat::TakeChildren(const RiffChunk& list)
{
    State& s = *m_state;
    for (int i = 0; i < list.ChildCount(); ++i) {
        RiffChunk* child = nullptr;
        list.ChildAt(i, &child);
        const uint32_t id = child->Id();
        const bool container = id == kRiffId || id == kListId;
        VeloqErrorCode code = VE_SUCCESS;
        // The frame list is accepted as LIST or as RIFF; the copy is given the LIST id, so the
        // rest of the class sees one form.
        if (container && child->Type() == kFramType) {
            code = RiffChunk::Clone(*child, &s.Chunk(AniChunk::Frames));
            if (code == VE_SUCCESS) {
                s.Chunk(AniChunk::Frames)->SetId(kListId);
                s.Chunk(AniChunk::Frames)->SetType(kFramType);
            }
        } else if (id == kListId) {
            // Other lists, such as INFO, are searched as if their children stood at this level.
            // That is how the texts are found.
            code = TakeChildren(*child);
        } else if (!container) {
            // Maps the ids of plain chunks to their slots; a chunk with any other id is passed
            // over.
            const struct
            {
                uint32_t id;
                AniChunk which;
            } kept[] = {{kAnihId, AniChunk::Header},   {kRateId, AniChunk::Rate},
                        {kSeqId, AniChunk::Sequence},  {kTitleId, AniChunk::Title},
                        {kArtistId, AniChunk::Artist}, {kThirdTextId, AniChunk::ThirdText}};
            for (const auto& k : kept) {
                if (k.id == id)
                    code = RiffChunk::Clone(*child, &s.Chunk(k.which));
            }
        }
        if (code != VE_SUCCESS)
            return code;
    }
    return VE_SUCCESS;
}

// Checks the collected chunks against each other and fills the header, step, rate and frame
// tables. It may return with these half filled; Read and ReadMemory then clear the state.
VeloqErrorCode CAniFormat::Prepare()
{
    State& s = *m_state;
    const RiffChunk* header = s.Get(AniChunk::Header);
    // A longer header is accepted, and only its first 36 bytes are used.
    if (header == nullptr || header->DataSize() < kAniHeaderBytes)
        return VE_FILE_CORRUPTED;
    s.header = ParseAniHeader(header->Data());
    // Frames stored as raw bitmaps rather than icon file images are not read.
    if ((s.header.bfAttributes & kAniFramesAreIcons) == 0)
        return VE_INVALID_ICON;

    std::vector<const RiffChunk*> icons;
    if (const RiffChunk* list = s.Get(AniChunk::Frames)) {
        for (int i = 0; i < list->ChildCount(); ++i) {
            RiffChunk* child = nullptr;
            list->ChildAt(i, &child);
            // Other children of the frame list are ignored and do not count as frames.
            if (child->Id() != kIconId || child->IsContainer())
                continue;
            if (icons.size() >= static_cast<size_t>(kLargestAniFrames))
                return VE_OUT_OF_MEMORY;
            icons.push_back(child);
        }
    }
    // The header may promise fewer frames than the list holds, but not more. The number found is
    // what counts from here on: with nFrames 2 and three icons, steps may use all three.
    if (s.header.nFrames > icons.size())
        return VE_FILE_CORRUPTED;
    const DWORD frames = static_cast<DWORD>(icons.size());

    if (const RiffChunk* sequence = s.Get(AniChunk::Sequence)) {
        if (sequence->DataSize() % 4 != 0)
            return VE_FILE_CORRUPTED;
        const DWORD entries = sequence->DataSize() / 4;
        // A step count of 0 means the whole table. For a table of 24 bytes, which is 6 entries,
        // nSteps 4 uses the first four and nSteps 8 is an error.
        const DWORD steps = s.header.nSteps != 0 ? s.header.nSteps : entries;
        if (steps > entries)
            return VE_FILE_CORRUPTED;
        // Checked before the resize, so a huge count in the file cannot cause a huge allocation.
        if (steps > static_cast<DWORD>(kLargestAniFrames))
            return VE_OUT_OF_MEMORY;
        s.stepFrames.resize(steps);
        for (DWORD i = 0; i < steps; ++i) {
            s.stepFrames[i] = ReadLE32(sequence->Data() + 4 * i);
            // GetFrame and GetHotSpot index the frames with these values without checking them
            // again.
            if (s.stepFrames[i] >= frames)
                return VE_FILE_CORRUPTED;
        }
    } else {
        // Without a sequence each frame is one step, in stored order, whatever nSteps says.
        s.stepFrames.resize(frames);
        for (DWORD i = 0; i < frames; ++i)
            s.stepFrames[i] = i;
    }

    if (const RiffChunk* rate = s.Get(AniChunk::Rate)) {
        if (rate->DataSize() % 4 != 0)
            return VE_FILE_CORRUPTED;
        // Entries beyond the last step are dropped, and a short table stays short.
        const size_t entries = std::min<size_t>(rate->DataSize() / 4, s.stepFrames.size());
        s.rates.resize(entries);
        for (size_t i = 0; i < entries; ++i)
            s.rates[i] = ReadLE32(rate->Data() + 4 * i);
    }

    s.frames.reserve(icons.size());
    // One icon that cannot be parsed fails the whole read.
    for (const RiffChunk* icon : icons) {
        auto directory = std::make_unique<CIconDirectory>();
        VeloqErrorCode code = directory->ReadFileImage(icon->Data(), icon->DataSize());
        if (code != VE_SUCCESS)
            return code;
        s.frames.push_back(std::move(directory));
    }
    return VE_SUCCESS;
}

// Assembles a complete RIFF tree from copies of the chunks, so the object keeps its own and can be
// written again. The root is handed over only at the end; on any failure it stays null.
VeloqErrorCode CAniFormat::BuildTree(std::unique_ptr<RiffChunk>* root) const
{
    if (root == nullptr)
        return VE_INVALID_PARAMETER;
    root->reset();
    const State& s = *m_state;
    const RiffChunk* frames = s.Get(AniChunk::Frames);
    const RiffChunk* sequence = s.Get(AniChunk::Sequence);
    const RiffChunk* rate = s.Get(AniChunk::Rate);
    // With neither header nor frames there is nothing to write. Past this point frames is not null
    // whenever the header is missing, which the code making a new header relies on.
    if (s.Get(AniChunk::Header) == nullptr && frames == nullptr)
        return VE_ALREADY_REPORTED;
    try {
        std::unique_ptr<RiffChunk> header;
        // A header that was read or set is written as it stands; Sync removes it when frames,
        // rates or sequence change, which leads to the other branch.
        if (const RiffChunk* kept = s.Get(AniChunk::Header)) {
            header = std::make_unique<RiffChunk>(*kept);
        } else {
            AniHeader made;
            made.cbSize = kAniHeaderBytes;
            made.nFrames = static_cast<DWORD>(frames->ChildCount());
            // The step count is the number of sequence entries, or one step for each frame without
            // a sequence.
            made.nSteps = sequence ? sequence->DataSize() / 4 : made.nFrames;
            RiffChunk* first = nullptr;
            // Size and depth are taken from the first frame only, and only if it has room for the
            // icon header and one directory entry.
            if (frames->ChildAt(0, &first) == VE_SUCCESS && !first->IsContainer() &&
                first->DataSize() >= kIconHeaderBytes + kIconEntryBytes) {
                const uint8_t* data = first->Data();
                // Width and height are single bytes in an icon entry, where 0 stands for 256.
                made.iWidth = data[6] == 0 ? 256 : data[6];
                made.iHeight = data[7] == 0 ? 256 : data[7];
                // A cursor's entry holds its hot spot where an icon's holds its depth: the
                // depth comes from the bitmap.
                const uint64_t offset = ReadLE32(data + 18);
                // The entry starts at byte 6 and keeps its image offset at 12, hence the 18 above;
                // the depth is at byte 14 of the bitmap header. The offset is held in 64 bits, so
                // this sum cannot wrap.
                if (offset + kDibHeaderBytes <= first->DataSize())
                    made.iBitCount = static_cast<DWORD>(data[offset + 14] | data[offset + 15] << 8);
            }
            made.nPlanes = 1;
            // The first step's rate also serves as the default for the whole file.
            made.iDispRate =
                rate && rate->DataSize() >= 4 ? ReadLE32(rate->Data()) : kDefaultAniRate;
            made.bfAttributes = kAniFramesAreIcons | (sequence ? kAniHasSequence : 0);
            header = LeafChunk(kAnihId, AniHeaderBytes(made));
        }
        // SetChunk accepts a chunk with any id, so the proper one is set on every copy before it
        // is written.
        header->SetId(kAnihId);
        header->SetType(0);

        // The header first and the texts last: the desktop's image loader refuses a file whose
        // first chunk is the INFO list, and one with a description before the frames.
        auto tree = ListChunk(kRiffId, kAconForm);
        Adopt(*tree, std::move(header));
        if (rate)
            Adopt(*tree, std::make_unique<RiffChunk>(*rate));
        if (sequence)
            Adopt(*tree, std::make_unique<RiffChunk>(*sequence));
        if (frames) {
            auto copy = std::make_unique<RiffChunk>(*frames);
            // The same holds for the frames: each child is written as a plain icon chunk.
            for (int i = 0; i < copy->ChildCount(); ++i) {
                RiffChunk* child = nullptr;
                copy->ChildAt(i, &child);
                child->SetId(kIconId);
                child->SetType(0);
            }
            copy->SetId(kListId);
            copy->SetType(kFramType);
            Adopt(*tree, std::move(copy));
        }
        // The INFO list is added only if it will have at least one child.
        if (s.Get(AniChunk::Title) || s.Get(AniChunk::Artist) || s.Get(AniChunk::ThirdText)) {
            auto info = ListChunk(kListId, kInfoType);
            const std::pair<AniChunk, uint32_t> texts[] = {{AniChunk::Title, kTitleId},
                                                           {AniChunk::Artist, kArtistId},
                                                           {AniChunk::ThirdText, kThirdTextId}};
            for (const auto& [which, id] : texts) {
                if (const RiffChunk* text = s.Get(which)) {
                    auto copy = std::make_unique<RiffChunk>(*text);
                    copy->SetId(id);
                    Adopt(*info, std::move(copy));
                }
            }
            Adopt(*tree, std::move(info));
        }
        *root = std::move(tree);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

// Takes the sizes from the memory blocks themselves and leaves the rest to SetFrameBytes. The
// handles remain the caller's.
VeloqErrorCode CAniFormat::SetFrame(int index, MemoryHandle image, MemoryHandle mask, WORD type)
{
    if (image == nullptr || mask == nullptr)
        return VE_INVALID_PARAMETER;
    const uint32_t imageSize = palisk::SizeOf(image, kUnit);
    const uint32_t maskSize = palisk::SizeOf(mask, kUnit);
    palisk::LockedBlock imageBytes(image, kUnit);
    palisk::LockedBlock maskBytes(mask, kUnit);
    if (!imageBytes || !maskBytes)
        return VE_INVALID_PARAMETER;
    return SetFrameBytes(index, imageBytes.data(), imageSize, maskBytes.data(), maskSize, type);
}

// An index below FrameCount replaces that frame, an index equal to it appends one, and anything
// higher is refused, so no gaps can arise. The change reaches the chunks only at the next Sync.
VeloqErrorCode CAniFormat::SetFrameBytes(int index, const void* image, uint64_t imageSize,
                                         const void* mask, uint64_t maskSize, WORD type)
{
    State& s = *m_state;
    if (index < 0 || index > FrameCount() || (type != kIconType && type != kCursorType))
        return VE_INVALID_PARAMETER;
    // Replaces image 0 inside the existing directory; its other images stay.
    if (index < FrameCount() && s.frames[static_cast<size_t>(index)]->ImageCount() > 0) {
        CIconDirectory& directory = *s.frames[static_cast<size_t>(index)];
        CIconImage* existing = nullptr;
        directory.ImageAt(0, &existing);
        VeloqErrorCode code = existing->SetFromDibs(image, imageSize, mask, maskSize);
        if (code != VE_SUCCESS)
            return code;
        directory.SetType(type);
        s.framesChanged = true;
        return VE_SUCCESS;
    }
    // The limit concerns appending only; replacing stays possible when the table is full.
    if (index == FrameCount() && FrameCount() >= kLargestAniFrames)
        return VE_OUT_OF_MEMORY;
    try {
        auto made = std::make_unique<CIconImage>();
        VeloqErrorCode code = made->SetFromDibs(image, imageSize, mask, maskSize);
        if (code != VE_SUCCESS)
            return code;
        auto directory = std::make_unique<CIconDirectory>();
        code = directory->AddImage(made.release());
        if (code != VE_SUCCESS)
            return code;
        // Clears the two entry words that hold the hot spot of a cursor; AddFrame fills them
        // afterwards.
        directory->SetEntryWord4(0, 0);
        directory->SetEntryWord6(0, 0);
        directory->SetType(type);
        if (index < FrameCount())
            s.frames[static_cast<size_t>(index)] = std::move(directory);
        else
            s.frames.push_back(std::move(directory));
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    s.framesChanged = true;
    return VE_SUCCESS;
}

// The pointer is borrowed and null for an empty slot. It must not be used after the slot is
// replaced or the object reads another file.
const RiffChunk* CAniFormat::GetChunk(AniChunk which) const
{
    return m_state->Get(which);
}

// Stores a copy, or empties the slot for null. The parsed frames, steps and rates are not updated.
// A header set here is lost if frames, rates or a sequence are also set before writing, since Sync
// then discards it.
VeloqErrorCode CAniFormat::SetChunk(AniChunk which, const RiffChunk* chunk)
{
    if (static_cast<int>(which) < 0 || static_cast<int>(which) >= kChunkKinds)
        return VE_INVALID_PARAMETER;
    if (chunk == nullptr) {
        m_state->Chunk(which).reset();
        return VE_SUCCESS;
    }
    return RiffChunk::Clone(*chunk, &m_state->Chunk(which));
}

int CAniFormat::FrameCount() const
{
    return static_cast<int>(m_state->frames.size());
}

// Takes the index of a stored frame, unlike GetFrame and GetHotSpot, which take a step.
const CIconDirectory* CAniFormat::FrameDirectory(int frame) const
{
    if (frame < 0 || frame >= FrameCount())
        return nullptr;
    return m_state->frames[static_cast<size_t>(frame)].get();
}

// The count is that of the steps, not of the stored frames: three frames with the sequence 0, 1,
// 2, 1 give 4.
VeloqErrorCode CAniFormat::Open(const char* fileName, int* frameCount)
{
    if (fileName == nullptr || *fileName == '\0' || frameCount == nullptr)
        return VE_INVALID_PARAMETER;
    *frameCount = 0;
    VeloqErrorCode code = Read(fileName);
    if (code == VE_SUCCESS)
        *frameCount = static_cast<int>(m_state->stepFrames.size());
    return code;
}

// Returns the picture of one step as two packed DIBs, each in its own buffer that the caller frees
// with delete[]. Both pointers are null after a failure once the arguments have passed the null
// check.
VeloqErrorCode CAniFormat::GetFrame(int index, BYTE** image, BYTE** mask, DWORD* imageSize,
                                    DWORD* maskSize) const
{
    if (image == nullptr || mask == nullptr)
        return VE_INVALID_PARAMETER;
    *image = nullptr;
    *mask = nullptr;
    const State& s = *m_state;
    // Only Prepare fills the step table, so frames added through the setters cannot be fetched
    // here before the file is written and read back.
    if (index < 0 || static_cast<size_t>(index) >= s.stepFrames.size())
        return VE_INVALID_PARAMETER;
    const CIconDirectory& directory = *s.frames[s.stepFrames[static_cast<size_t>(index)]];
    CIconImage* picture = nullptr;
    if (directory.ImageAt(directory.FrameImageIndex(), &picture) != VE_SUCCESS)
        return VE_NO_IMAGE;
    MemoryHandle colour = nullptr;
    MemoryHandle bits = nullptr;
    VeloqErrorCode code = picture->SplitToDibs(&colour, &bits);
    if (code != VE_SUCCESS)
        return code;
    // These take over the two handles, so that each return below releases them.
    palisk::OwnedBlock colourBlock(colour, kUnit);
    palisk::OwnedBlock bitsBlock(bits, kUnit);
    BYTE* colourCopy = nullptr;
    // Kept in a local until the mask is copied too, so the caller never receives one buffer
    // without the other.
    code = HandleToBuffer(colour, &colourCopy, imageSize);
    if (code != VE_SUCCESS)
        return code;
    code = HandleToBuffer(bits, mask, maskSize);
    if (code != VE_SUCCESS) {
        delete[] colourCopy;
        return code;
    }
    *image = colourCopy;
    return VE_SUCCESS;
}

// An icon has no hot spot: it reports 0, 0 and success.
VeloqErrorCode CAniFormat::GetHotSpot(int index, int* x, int* y) const
{
    if (x == nullptr || y == nullptr)
        return VE_INVALID_PARAMETER;
    *x = *y = 0;
    const State& s = *m_state;
    if (index < 0 || static_cast<size_t>(index) >= s.stepFrames.size())
        return VE_INVALID_PARAMETER;
    const CIconDirectory& directory = *s.frames[s.stepFrames[static_cast<size_t>(index)]];
    WORD type = 0;
    CIconImage* picture = nullptr;
    directory.GetType(&type);
    if (type == kCursorType && directory.ImageAt(directory.FrameImageIndex(), &picture) == 0) {
        // A cursor's directory entry keeps the hot spot where an icon's keeps planes and bit
        // count, so x and y come from those two fields.
        IconDirEntry entry;
        picture->GetEntry(&entry);
        *x = entry.wPlanes;
        *y = entry.wBitCount;
    }
    return VE_SUCCESS;
}

// Hands out a pointer into the object's own table, valid until the next read, or null when the
// file had no rates. These are the rates read, not those given to SetRates.
VeloqErrorCode CAniFormat::GetRates(int* count, const DWORD** rates) const
{
    if (count == nullptr || rates == nullptr)
        return VE_INVALID_PARAMETER;
    *count = static_cast<int>(m_state->rates.size());
    *rates = m_state->rates.empty() ? nullptr : m_state->rates.data();
    return VE_SUCCESS;
}

// The header's rate is unsigned; values above 0x7FFFFFFF are cut to it so that the result cannot
// turn negative.
VeloqErrorCode CAniFormat::GetDefaultRate(int* rate) const
{
    if (rate == nullptr)
        return VE_INVALID_PARAMETER;
    *rate = static_cast<int>(std::min<DWORD>(m_state->header.iDispRate, 0x7FFFFFFF));
    return VE_SUCCESS;
}

// A missing or empty chunk gives "" with length 0 and success. Otherwise the pointer leads into
// the chunk and ends with it; the length excludes the terminator, so a chunk of "Bob" and a zero
// byte gives 3.
VeloqErrorCode CAniFormat::GetText(AniChunk which, const char** text, int* length) const
{
    if (text == nullptr || length == nullptr)
        return VE_INVALID_PARAMETER;
    *text = "";
    *length = 0;
    const RiffChunk* chunk = m_state->Get(which);
    if (chunk == nullptr || chunk->DataSize() == 0)
        return VE_SUCCESS;
    const char* data = reinterpret_cast<const char*>(chunk->Data());
    const void* end = std::memchr(data, 0, chunk->DataSize());
    // A text without its terminator ends with its chunk; the getter hands out a terminated one.
    if (end == nullptr)
        return VE_FILE_CORRUPTED;
    *text = data;
    *length = static_cast<int>(static_cast<const char*>(end) - data);
    return VE_SUCCESS;
}

VeloqErrorCode CAniFormat::GetTitle(const char** text, int* length) const
{
    return GetText(AniChunk::Title, text, length);
}

VeloqErrorCode CAniFormat::GetAuthor(const char** text, int* length) const
{
    return GetText(AniChunk::Artist, text, length);
}

VeloqErrorCode CAniFormat::GetThirdText(const char** text, int* length) const
{
    return GetText(AniChunk::ThirdText, text, length);
}

// Receives bare pointers without sizes, so the lengths are worked out from the DIB headers. The
// hot spot has x in its low word and y in its high word: 0x00050003 means x 3, y 5. The frame is
// stored as a cursor, the type for which GetHotSpot reads these words.
VeloqErrorCode CAniFormat::AddFrame(int index, DWORD hotSpot, const BYTE* image, const BYTE* mask)
{
    if (image == nullptr || mask == nullptr)
        return VE_INVALID_PARAMETER;
    const uint64_t imageSize = TrustedDibBytes(image);
    const uint64_t maskSize = TrustedDibBytes(mask);
    if (imageSize == 0 || maskSize == 0)
        return VE_INVALID_DIB;
    VeloqErrorCode code = SetFrameBytes(index, image, imageSize, mask, maskSize, kCursorType);
    if (code != VE_SUCCESS)
        return code;
    CIconDirectory& directory = *m_state->frames[static_cast<size_t>(index)];
    directory.SetEntryWord4(0, static_cast<WORD>(hotSpot & 0xFFFF));
    return directory.SetEntryWord6(0, static_cast<WORD>(hotSpot >> 16));
}

// Only keeps the table; Sync fits it to the number of steps when the file is written. A count of 0
// removes the rates.
VeloqErrorCode CAniFormat::SetRates(int count, const DWORD* rates)
{
    if (count < 0 || (count > 0 && rates == nullptr))
        return VE_INVALID_PARAMETER;
    if (count > kLargestAniFrames)
        return VE_OUT_OF_MEMORY;
    try {
        m_state->writeRates.assign(rates, rates + count);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    m_state->ratesGiven = true;
    return VE_SUCCESS;
}

// The frame numbers are checked in Sync, not here, so a sequence may be given before its frames
// are added. A count of 0 removes the sequence.
VeloqErrorCode CAniFormat::SetSequence(int count, const DWORD* frames)
{
    if (count < 0 || (count > 0 && frames == nullptr))
        return VE_INVALID_PARAMETER;
    if (count > kLargestAniFrames)
        return VE_OUT_OF_MEMORY;
    try {
        m_state->writeSequence.assign(frames, frames + count);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    m_state->sequenceGiven = true;
    return VE_SUCCESS;
}

// Writes straight to the chunk slot, without waiting for Sync, so changing a text does not discard
// a header that was read.
VeloqErrorCode CAniFormat::SetText(AniChunk which, const char* text, int size)
{
    if (text == nullptr || size <= 0)
        return VE_INVALID_PARAMETER;
    // Size is an upper limit: the text ends at its first zero byte or after size characters. An
    // empty text removes the chunk.
    const size_t length = strnlen(text, static_cast<size_t>(size));
    if (length == 0) {
        m_state->Chunk(which).reset();
        return VE_SUCCESS;
    }
    const uint32_t ids[kChunkKinds] = {kTitleId, kArtistId, kThirdTextId};
    try {
        std::vector<uint8_t> data(text, text + length);
        // GetText refuses a chunk without a terminator, so one is always stored.
        data.push_back(0);
        m_state->Chunk(which) = LeafChunk(ids[static_cast<int>(which)], data);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CAniFormat::SetTitle(const char* text, int size)
{
    return SetText(AniChunk::Title, text, size);
}

VeloqErrorCode CAniFormat::SetAuthor(const char* text, int size)
{
    return SetText(AniChunk::Artist, text, size);
}

VeloqErrorCode CAniFormat::SetThirdText(const char* text, int size)
{
    return SetText(AniChunk::ThirdText, text, size);
}

// Turns what the setters were given into the chunks BuildTree writes.
VeloqErrorCode CAniFormat::Sync()
{
    State& s = *m_state;
    // With nothing given, the chunks that were read, header included, are written unchanged.
    if (!s.framesChanged && !s.ratesGiven && !s.sequenceGiven)
        return VE_SUCCESS;
    const size_t frames = s.frames.size();
    // Checked before anything is built, so a wrong frame number leaves the chunks as they were.
    for (DWORD frame : s.writeSequence) {
        if (frame >= frames)
            return VE_INVALID_PARAMETER;
    }
    try {
        // All new chunks are built in locals and moved into their slots together at the end; an
        // error on the way leaves the old ones and the flags in place.
        std::unique_ptr<RiffChunk> list;
        if (s.framesChanged) {
            if (frames != 0) {
                list = ListChunk(kListId, kFramType);
                for (const auto& directory : s.frames) {
                    std::vector<uint8_t> image;
                    VeloqErrorCode code = directory->BuildFileImage(&image);
                    if (code != VE_SUCCESS)
                        return code;
                    Adopt(*list, LeafChunk(kIconId, image));
                }
            }
        }
        // There is one step for each sequence entry given, otherwise one for each frame.
        const size_t steps =
            s.sequenceGiven && !s.writeSequence.empty() ? s.writeSequence.size() : frames;
        std::unique_ptr<RiffChunk> rate;
        if (s.ratesGiven && !s.writeRates.empty() && steps != 0) {
            // Makes one rate for every step: missing ones take the first rate, surplus ones are
            // dropped, and 0 is raised to 1. Rates {5, 0} for four steps become 5, 1, 5, 5.
            std::vector<DWORD> table(steps, std::max<DWORD>(s.writeRates[0], 1));
            for (size_t i = 0; i < steps && i < s.writeRates.size(); ++i)
                table[i] = std::max<DWORD>(s.writeRates[i], 1);
            rate = LeafChunk(kRateId, TableBytes(table));
        }
        std::unique_ptr<RiffChunk> sequence;
        if (s.sequenceGiven && !s.writeSequence.empty())
            sequence = LeafChunk(kSeqId, TableBytes(s.writeSequence));

        // A local that is still null here empties its slot, which is how an empty table removes
        // its chunk.
        if (s.framesChanged)
            s.Chunk(AniChunk::Frames) = std::move(list);
        if (s.ratesGiven)
            s.Chunk(AniChunk::Rate) = std::move(rate);
        if (s.sequenceGiven)
            s.Chunk(AniChunk::Sequence) = std::move(sequence);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    // The header is made anew for what will be written.
    s.Chunk(AniChunk::Header).reset();
    // A second write without new changes skips the work and reuses these chunks.
    s.framesChanged = s.ratesGiven = s.sequenceGiven = false;
    return VE_SUCCESS;
}

// Sync must come before BuildTree, which sees only the chunks. An object without header and frames
// passes on VE_ALREADY_REPORTED and writes nothing.
VeloqErrorCode CAniFormat::WriteMemory(std::vector<uint8_t>* bytes)
{
    if (bytes == nullptr)
        return VE_INVALID_PARAMETER;
    VeloqErrorCode code = Sync();
    std::unique_ptr<RiffChunk> root;
    if (code == VE_SUCCESS)
        code = BuildTree(&root);
    if (code == VE_SUCCESS)
        code = WriteRiffMemory(*root, bytes);
    return code;
}

// Follows the same steps as WriteMemory. The file is touched only after the whole tree has been
// built, so an error before that leaves an existing file alone.
VeloqErrorCode CAniFormat::Write(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
        return VE_INVALID_PARAMETER;
    VeloqErrorCode code = Sync();
    std::unique_ptr<RiffChunk> root;
    if (code == VE_SUCCESS)
        code = BuildTree(&root);
    if (code == VE_SUCCESS)
        code = WriteRiffFile(fileName, *root);
    return code;
}

// The caller owns the new object; null means that there was no memory for it.
IAnimatedCursorFile* NewAniFormat()
{
    return new (std::nothrow) CAniFormat();
}
