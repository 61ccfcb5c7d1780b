// GIF89a specification (CompuServe, 1990), appendix F: variable-length-code LZW compression.
#include <formats/lzw_codec.h>

#include <palisk_guards.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Compresses 8-bit images to GIF-style LZW codes and expands such codes into bytes, with one
// string table serving both directions. SetCodeSize must come before Reset or any coding, and
// Encode also needs SetImage, which for the decoders only limits how much is stored.
// DecodeReference is the plain decoder, and Decode gives the same results with faster bit reading
// and copying. Both start from the table as it stands and rebuild it at each clear code. Encode
// validates first, then builds its result in a memory handle the codec owns until the next encode,
// ReleaseOutput or destruction.
constexpr const char* kUnit = "formats/lzw";

// One more than 12-bit codes can address: Encode fills entry 4096 just before it sends the clear
// code, so the table needs room for it.
constexpr uint32_t kTableEntries = 4097; // codes 0..4096
constexpr uint32_t kLargestCode = 4095;
constexpr int kLargestWidth = 12;
constexpr uint16_t kEmptyCharacter = 0xFFFF;
constexpr uint16_t kNoLink = 0xFFFF;
// Marks "no previous code" right after a clear. It is larger than kLargestCode and every table
// index, so it must be tested before it is used to index the table.
constexpr uint32_t kNoCode = 0xFFFFFFFFu;
constexpr uint32_t kOutputStep = 0x100FF; // 65791 bytes
// Bytes that must remain free before a code is written. One code touches at most 3 bytes, so 8
// also leaves room for the byte that the final length rounds up to.
constexpr uint32_t kOutputSlack = 8;

// A string is stored as its last character plus a link to the entry of its prefix, so following
// the links gives the characters in reverse. That is why the decoders write each string from its
// end.
struct Entry
{
    uint16_t character; // last character of the string; kEmptyCharacter when unused
    uint16_t length;
    uint16_t link;  // entry of the string's prefix; kNoLink for single characters
    uint16_t first; // first character of the string, so that adding an entry walks nothing
};
static_assert(sizeof(Entry) == 8, "a table entry is 8 bytes");

// The encoder's index of (prefix, character) pairs: the table's strings are unique, so a hash
// finds the one entry that a linear search of the table would find.
constexpr uint32_t kHashSlots = 8192;
// No real key can equal this: a key is a 12-bit code at most, shifted by 8, plus a pixel byte, so
// at most 0xFFFFF.
constexpr uint32_t kHashEmpty = 0xFFFFFFFFu;

} // namespace

// The working state shared by encoder and decoders. A decode leaves its table, width and counters
// here, and the next decode does not empty the table by itself.
struct CLzwCodec::State
{
    Entry table[kTableEntries];
    int codeSize = 0;      // n
    // Codes are one bit wider than the code size at the start, so this begins equal to codeSize;
    // 11 stands for the 12-bit maximum.
    int widthMinusOne = 0; // current width - 1
    uint32_t firstFree = 0;
    // The entry the next string will take. It reaches 4096 when the table is full, and the
    // decoders then add nothing more until a clear code.
    uint32_t nextFree = 0;

    BITMAPINFOHEADER header{};
    bool hasImage = false;
    uint64_t stride = 0;

    // Position in the decoded stream, counting characters that were not stored too, so it can run
    // past the capacity; produced stops at the capacity.
    uint64_t writePosition = 0;
    uint32_t produced = 0;

    uint64_t bitPosition = 0;
    MemoryHandle output = nullptr;
    uint32_t capacity = 0;

    // The table is as InitTable left it for cleanCodeSize except entries [clear + 2, dirtyEnd);
    // a clear code then empties only those. -1: not known (the encoder writes entries too).
    int cleanCodeSize = -1;
    // One past the highest entry written since the last rebuild. Whoever adds entries must raise
    // it, or ReinitTable would leave stale strings that a later stream could refer to.
    uint32_t dirtyEnd = 0;

    void EmptyTable()
    {
        for (Entry& entry : table)
            entry = Entry{kEmptyCharacter, 0, kNoLink, kEmptyCharacter};
        cleanCodeSize = -1;
    }
    // Single characters below the clear code, everything else empty.
    void InitTable()
    {
        // With code size 8 the clear code is 256, the end code 257, and the first string gets 258.
        // The entries of the two control codes stay empty.
        const uint32_t clear = 1u << codeSize;
        for (uint32_t code = 0; code < kTableEntries; ++code)
            table[code] = code < clear ? Entry{static_cast<uint16_t>(code), 1, kNoLink,
                                               static_cast<uint16_t>(code)}
                                       : Entry{kEmptyCharacter, 0, kNoLink, kEmptyCharacter};
        widthMinusOne = codeSize;
        firstFree = nextFree = clear + 2;
        cleanCodeSize = codeSize;
        dirtyEnd = firstFree;
    }
    // InitTable's result, writing only the entries added since it last ran.
    void ReinitTable()
    {
        // After the constructor or SetCodeSize the known clean size is -1, which matches no valid
        // code size, so the first clear code of a decode does the full rebuild.
        if (cleanCodeSize != codeSize) {
            InitTable();
            return;
        }
        const uint32_t clear = 1u << codeSize;
        for (uint32_t code = clear + 2; code < dirtyEnd; ++code)
            table[code] = Entry{kEmptyCharacter, 0, kNoLink, kEmptyCharacter};
        widthMinusOne = codeSize;
        firstFree = nextFree = clear + 2;
        dirtyEnd = firstFree;
    }
    // What both decoders check and set first; false when the decode is over before its first
    // code, with *answer. *storeLimit: the characters stored (the output, or the image once
    // SetImage gave one).
    bool BeginDecode(const BYTE* data, uint32_t length, const BYTE* output, uint32_t capacity,
                     uint32_t* producedOut, uint64_t* storeLimit, VeloqErrorCode* answer)
    {
        *answer = VE_INVALID_PARAMETER;
        if (producedOut == nullptr)
            return false;
        *producedOut = 0;
        produced = 0;
        writePosition = 0;
        *answer = VE_SUCCESS;
        // Tested before the data pointer and code size, so empty input succeeds with nothing
        // produced even when data is null or no code size was set.
        if (length == 0)
            return false;
        *answer = VE_INVALID_PARAMETER;
        // A null output is accepted only with zero capacity. The code size is still 0 until
        // SetCodeSize succeeds, so a decode before that is refused here.
        if (data == nullptr || (output == nullptr && capacity != 0) || codeSize < 2 ||
            codeSize > 11)
            return false;
        *storeLimit = capacity;
        if (hasImage) {
            // Negated in 64 bits because a top-down height may be the smallest 32-bit integer,
            // whose negation does not fit in 32 bits.
            const uint64_t height = header.biHeight < 0 ? uint64_t(-int64_t(header.biHeight))
                                                        : uint64_t(header.biHeight);
            *storeLimit = std::min<uint64_t>(*storeLimit, stride * height);
        }
        return true;
    }
    bool InUse(uint32_t code) const { return code < kTableEntries && table[code].length != 0; }
    // Finds the first character by walking the prefix links, which DecodeReference uses where
    // Decode reads the stored first field. Both must give the same character.
    uint16_t FirstCharacter(uint32_t code) const
    {
        // Links always point to lower codes, so the walk ends within the table's size.
        for (uint32_t steps = 0; table[code].link != kNoLink && steps < kTableEntries; ++steps)
            code = table[code].link;
        return table[code].character;
    }
};

CLzwCodec::CLzwCodec() : m_state(std::make_unique<State>())
{
    // Without a Reset, every entry has length 0, so a stream whose first code is neither clear nor
    // end is refused rather than decoded from uninitialised entries.
    m_state->EmptyTable();
}

CLzwCodec::~CLzwCodec()
{
    ReleaseOutput();
}

// Remembers the image layout for later calls; the pixels themselves come with each call to Encode.
// The image stays set until another one replaces it.
VeloqErrorCode CLzwCodec::SetImage(const BITMAPINFOHEADER* header)
{
    if (header == nullptr || header->biSize != 40)
        return VE_INVALID_PARAMETER;
    State& s = *m_state;
    s.header = *header;
    s.hasImage = true;
    // A width of zero or less gives stride 0. The decoders then store nothing but still count
    // characters, while Encode refuses the image.
    const uint64_t width = header->biWidth > 0 ? uint64_t(header->biWidth) : 0;
    // Rows are padded to whole 32-bit words: 5 pixels of 8 bits make 40 bits, (40 + 31) / 32 = 2
    // words, so 8 bytes.
    s.stride = (uint64_t(header->biBitCount) * width + 31) / 32 * 4;
    return VE_SUCCESS;
}

VeloqErrorCode CLzwCodec::SetCodeSize(int codeSize)
{
    if (codeSize < 2 || codeSize > 11)
        return VE_INVALID_PARAMETER;
    m_state->codeSize = codeSize;
    m_state->widthMinusOne = codeSize;
    // Entries below a new clear code may be rewritten: the next clear rebuilds the whole table.
    m_state->cleanCodeSize = -1;
    return VE_SUCCESS;
}

// Puts the table in its starting state, so that a stream without a leading clear code can be
// decoded. Fails until SetCodeSize has succeeded.
VeloqErrorCode CLzwCodec::Reset()
{
    State& s = *m_state;
    if (s.widthMinusOne < 2 || s.widthMinusOne > 11 || s.codeSize < 2 || s.codeSize > 12)
        return VE_INVALID_PARAMETER;
    s.InitTable();
    return VE_SUCCESS;
}

namespace {

// The w bits at bitPosition, least significant first; bytes past the data read as 0, which is
// what a zero-filled buffer with slack behind the data would give.
uint32_t ReadCode(const BYTE* data, uint32_t length, uint64_t bitPosition, int width)
{
    // Three bytes are always enough: a code of at most 12 bits starting at most 7 bits into a byte
    // ends within 19 bits.
    const uint64_t byte = bitPosition / 8;
    uint32_t bits = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        if (byte + i < length)
            bits |= uint32_t(data[byte + i]) << (8 * i);
    }
    return (bits >> (bitPosition % 8)) & ((1u << width) - 1);
}

} // namespace

// Ends with success at the end code, when the input runs out or when the output is full. On a bad
// code it fails, but *produced still tells how much was decoded before it.
VeloqErrorCode CLzwCodec::DecodeReference(const BYTE* data, uint32_t length, uint32_t reserved,
                                          BYTE* output, uint32_t capacity, uint32_t* produced)
{
    State& s = *m_state;
    uint64_t storeLimit = 0;
    VeloqErrorCode answer = VE_SUCCESS;
    if (!s.BeginDecode(data, length, output, capacity, produced, &storeLimit, &answer))
        return answer;

    const int n = s.codeSize;
    const uint32_t clear = 1u << n;
    const uint32_t end = clear + 1;
    int width = n + 1;
    s.nextFree = s.firstFree = clear + 2;

    // Writes the string of code backwards from its last character, storing only what falls
    // inside the image and counting only what falls inside the output.
    auto produce = [&](uint32_t code) {
        const uint32_t stringLength = s.table[code].length;
        const uint64_t start = s.writePosition;
        uint64_t position = start + stringLength;
        for (uint32_t entry = code; position > start && entry != kNoLink;
             entry = s.table[entry].link) {
            --position;
            if (position < storeLimit)
                output[position] = static_cast<BYTE>(s.table[entry].character);
        }
        // With capacity 10, a string of 5 starting at 8 counts 2 characters, yet the position
        // moves on to 13, which ends the decode.
        const uint64_t counted =
            start >= capacity ? 0 : std::min<uint64_t>(stringLength, capacity - start);
        s.produced += static_cast<uint32_t>(counted);
        s.writePosition = start + stringLength;
    };

    uint64_t bitPosition = 0;
    uint32_t previous = kNoCode;
    bool plain = true;
    VeloqErrorCode result = VE_SUCCESS;
    while (bitPosition / 8 < length) {
        uint32_t code = ReadCode(data, length, bitPosition, width);
        bitPosition += width;
        if (code == end)
            break;
        if (code == clear) {
            s.InitTable();
            width = n + 1;
            previous = kNoCode;
            plain = true;
            continue;
        }
        // A code beyond the next free entry cannot have been defined yet. It is replaced by the
        // previous code, and is an error only when there is none, as directly after a clear.
        if (code > s.nextFree) {
            code = previous;
            if (previous == kNoCode || previous > kLargestCode || code > s.nextFree) {
                result = VE_INVALID_PARAMETER;
                break;
            }
        }
        // The first code after a clear only outputs its string: there is no previous string to
        // extend, so no entry is added.
        if (plain) {
            if (!s.InUse(code)) {
                result = VE_INVALID_PARAMETER;
                break;
            }
            produce(code);
            plain = false;
        } else {
            // A full table stays as it is until the stream clears it (GIF's deferred clear).
            if (s.nextFree <= kLargestCode) {
                // A code equal to nextFree names the entry being added now, which is the previous
                // string plus its own first character. With code size 2, codes 1 then 6 add entry
                // 6 as "1 1" and output it. The entry must therefore be added before the code is
                // checked and produced.
                const uint32_t base = code == s.nextFree ? previous : code;
                if (!s.InUse(base) || !s.InUse(previous)) {
                    result = VE_INVALID_PARAMETER;
                    break;
                }
                Entry& added = s.table[s.nextFree];
                added.character = s.FirstCharacter(base);
                added.link = static_cast<uint16_t>(previous);
                added.length = static_cast<uint16_t>(s.table[previous].length + 1);
                added.first = s.table[previous].first;
                ++s.nextFree;
                s.dirtyEnd = std::max(s.dirtyEnd, s.nextFree);
            }
            if (!s.InUse(code)) {
                result = VE_INVALID_PARAMETER;
                break;
            }
            produce(code);
        }
        // The width grows once the next entry no longer fits. With code size 2, three codes after
        // a clear add entries 6 and 7, nextFree becomes 8, and the fourth code is read with 4
        // bits. Encode must widen after the same code.
        if (s.nextFree >= (1u << width) && width < kLargestWidth)
            ++width;
        s.widthMinusOne = width - 1;
        previous = code;
        // A full output ends the decode without waiting for an end code, so anything left in the
        // input is not looked at.
        if (s.writePosition >= capacity)
            break;
    }
    *produced = s.produced;
    return result;
}

VeloqErrorCode CLzwCodec::Decode(const BYTE* data, uint32_t length, uint32_t reserved, BYTE* output,
                                 uint32_t capacity, uint32_t* produced)
{
    // DecodeReference step for step, with the codes taken from a 64-bit buffer refilled once per
    // several codes, an entry's first character kept in the entry, and a string that fits
    // written backwards without a check per byte.
    State& s = *m_state;
    uint64_t storeLimit = 0;
    VeloqErrorCode answer = VE_SUCCESS;
    if (!s.BeginDecode(data, length, output, capacity, produced, &storeLimit, &answer))
        return answer;

    const int n = s.codeSize;
    const uint32_t clear = 1u << n;
    const uint32_t end = clear + 1;
    int width = n + 1;
    // Kept in a local during the loop, so it has to be copied to the state before ReinitTable and
    // after the loop.
    uint32_t nextFree = clear + 2;
    s.firstFree = clear + 2;
    const uint64_t unchecked = std::min<uint64_t>(storeLimit, capacity);
    Entry* const table = s.table;

    uint64_t writePosition = 0;
    uint32_t count = 0;
    auto produce = [&](uint32_t code) {
        const uint32_t stringLength = table[code].length;
        const uint64_t start = writePosition;
        // The whole string fits, so a single test replaces the one per character. Strings crossing
        // the limit take the slower branch, which stores and counts as DecodeReference does.
        if (start + stringLength <= unchecked) {
            BYTE* to = output + start + stringLength;
            uint32_t entry = code;
            for (uint32_t i = stringLength; i != 0 && entry != kNoLink; --i) {
                *--to = static_cast<BYTE>(table[entry].character);
                entry = table[entry].link;
            }
            count += stringLength;
        } else {
            uint64_t position = start + stringLength;
            for (uint32_t entry = code; position > start && entry != kNoLink;
                 entry = table[entry].link) {
                --position;
                if (position < storeLimit)
                    output[position] = static_cast<BYTE>(table[entry].character);
            }
            if (start < capacity)
                count += static_cast<uint32_t>(std::min<uint64_t>(stringLength, capacity - start));
        }
        writePosition = start + stringLength;
    };

    const uint64_t totalBits = uint64_t(length) * 8;
    uint64_t bitPosition = 0;
    uint64_t bits = 0;
    int buffered = 0;
    uint64_t nextByte = 0;
    auto refill = [&] {
        if (nextByte + 8 <= length) {
            uint64_t word;
            std::memcpy(&word, data + nextByte, sizeof word);
            if constexpr (std::endian::native == std::endian::big)
                word = __builtin_bswap64(word);
            // Bits above the buffered count repeat bytes a later refill ORs in again.
            bits |= word << buffered;
            // Advances by the whole bytes that fit above the buffered bits. With 5 bits buffered,
            // (63 - 5) >> 3 is 7 bytes and 5 | 56 is 61 bits; with 11 it is 6 bytes and 59 bits.
            nextByte += uint64_t(63 - buffered) >> 3;
            buffered |= 56;
        } else {
            // Fewer than 8 bytes are left, so an 8-byte load would read past the data. Single
            // bytes are taken instead, and zeros after the end, as ReadCode does.
            for (; buffered <= 56; buffered += 8, ++nextByte)
                bits |= uint64_t(nextByte < length ? data[nextByte] : 0) << buffered;
        }
    };

    uint32_t previous = kNoCode;
    bool plain = true;
    VeloqErrorCode result = VE_SUCCESS;
    // Counts the bits consumed, not those buffered, because the buffer also holds zeros from
    // beyond the input. A last code that starts inside the data may still end outside it.
    while (bitPosition < totalBits) {
        if (buffered < width)
            refill();
        uint32_t code = static_cast<uint32_t>(bits) & ((1u << width) - 1);
        bits >>= width;
        buffered -= width;
        bitPosition += width;
        if (code == end)
            break;
        if (code == clear) {
            // ReinitTable empties entries only up to dirtyEnd, so the strings added since the last
            // clear must be recorded before it runs.
            s.dirtyEnd = std::max(s.dirtyEnd, nextFree);
            s.ReinitTable();
            nextFree = s.nextFree;
            width = n + 1;
            previous = kNoCode;
            plain = true;
            continue;
        }
        if (code > nextFree) {
            code = previous;
            if (previous == kNoCode || previous > kLargestCode || code > nextFree) {
                result = VE_INVALID_PARAMETER;
                break;
            }
        }
        if (plain) {
            if (table[code].length == 0) {
                result = VE_INVALID_PARAMETER;
                break;
            }
            produce(code);
            plain = false;
        } else {
            if (nextFree <= kLargestCode) {
                const uint32_t base = code == nextFree ? previous : code;
                if (table[base].length == 0 || table[previous].length == 0) {
                    result = VE_INVALID_PARAMETER;
                    break;
                }
                Entry& added = table[nextFree];
                // Read from base, which is the previous string when the code names the entry being
                // added, since that entry has no contents yet.
                added.character = table[base].first;
                added.link = static_cast<uint16_t>(previous);
                added.length = static_cast<uint16_t>(table[previous].length + 1);
                added.first = table[previous].first;
                ++nextFree;
            }
            if (table[code].length == 0) {
                result = VE_INVALID_PARAMETER;
                break;
            }
            produce(code);
        }
        if (nextFree >= (1u << width) && width < kLargestWidth)
            ++width;
        s.widthMinusOne = width - 1;
        previous = code;
        if (writePosition >= capacity)
            break;
    }
    // Also reached after an error, so the table's extent is recorded and a later clear code
    // empties every entry this call added.
    s.nextFree = nextFree;
    s.dirtyEnd = std::max(s.dirtyEnd, nextFree);
    s.writePosition = writePosition;
    s.produced = count;
    *produced = count;
    return result;
}

// Greedy LZW: extends the current string while the table knows it, otherwise sends its code, adds
// the string plus the new pixel, and starts again from that pixel. All argument checks come before
// the old output is released, so a refused call leaves that output in place, though *outputLength
// is already 0.
VeloqErrorCode CLzwCodec::Encode(const BYTE* pixels, uint32_t pixelBytes, uint32_t* outputLength)
{
    if (outputLength == nullptr)
        return VE_INVALID_PARAMETER;
    *outputLength = 0;
    State& s = *m_state;
    // Non-zero width and height guarantee at least one pixel, which the first pixelAt(0) relies
    // on.
    if (!s.hasImage || s.header.biBitCount != 8 || s.header.biWidth <= 0 ||
        s.header.biHeight == 0 || s.widthMinusOne < 2 || s.widthMinusOne > 11 || s.codeSize < 2 ||
        s.codeSize > 11)
        return VE_OPERATION_FAILED;
    const uint64_t width = uint64_t(s.header.biWidth);
    const bool bottomUp = s.header.biHeight > 0;
    const uint64_t height =
        bottomUp ? uint64_t(s.header.biHeight) : uint64_t(-int64_t(s.header.biHeight));
    if (pixels == nullptr || s.stride * height > pixelBytes)
        return VE_INVALID_PARAMETER;

    const int n = s.codeSize;
    const uint32_t clear = 1u << n;
    const uint32_t end = clear + 1;
    for (uint64_t i = 0; i < height; ++i) {
        const BYTE* row = pixels + i * s.stride;
        // Pixel values at or above the clear code would be read as control codes or strings. With
        // code size 4, only 0 to 15 can be encoded. The padding after each row is not checked.
        if (std::any_of(row, row + width, [clear](BYTE pixel) { return pixel >= clear; }))
            return VE_OPERATION_FAILED;
    }

    ReleaseOutput();
    // The memory has to start as zeros because putCode ORs its bits into it.
    s.output = palisk::Allocate(kOutputStep, palisk::kMoveableZeroed, kUnit);
    if (s.output == nullptr)
        return VE_OUT_OF_MEMORY;
    s.capacity = kOutputStep;
    s.bitPosition = 0;
    s.InitTable();

    auto* hashKeys = new (std::nothrow) uint32_t[kHashSlots];
    auto* hashCodes = new (std::nothrow) uint16_t[kHashSlots];
    std::unique_ptr<uint32_t[]> keysOwner(hashKeys);
    std::unique_ptr<uint16_t[]> codesOwner(hashCodes);
    if (hashKeys == nullptr || hashCodes == nullptr) {
        ReleaseOutput();
        return VE_OUT_OF_MEMORY;
    }
    auto clearHash = [&] { std::fill(hashKeys, hashKeys + kHashSlots, kHashEmpty); };
    auto slotOf = [&](uint32_t key) {
        // The product's top 13 bits pick one of the 8192 slots, and collisions move to the next
        // slot. At most 4091 strings are added between clears, so an empty slot always exists and
        // the search ends.
        uint32_t slot = (key * 2654435761u) >> 19;
        while (hashKeys[slot] != kHashEmpty && hashKeys[slot] != key)
            slot = (slot + 1) & (kHashSlots - 1);
        return slot;
    };
    clearHash();

    uint8_t* data = static_cast<uint8_t*>(PLK_GlobalLock(s.output, kUnit, __LINE__));
    if (data == nullptr) {
        ReleaseOutput();
        return VE_OUT_OF_MEMORY;
    }
    bool failed = false;
    // Appends a code with its lowest bit first, growing the buffer when needed. On failure it sets
    // failed, and data is null so that the cleanup does not unlock a block that is not locked.
    auto putCode = [&](uint32_t code, int codeWidth) {
        if (s.capacity - s.bitPosition / 8 < kOutputSlack) {
            PLK_GlobalUnlock(s.output, kUnit, __LINE__);
            MemoryHandle grown = ReallocHandle(s.output, s.capacity + kOutputStep,
                                               palisk::kMoveableZeroed, kUnit, __LINE__);
            // s.output still holds the earlier handle here, which ReleaseOutput frees at the end.
            if (grown == nullptr) {
                data = nullptr;
                failed = true;
                return;
            }
            s.output = grown;
            s.capacity += kOutputStep;
            // The block may have moved, so the old pointer must not be used after a reallocation.
            data = static_cast<uint8_t*>(PLK_GlobalLock(s.output, kUnit, __LINE__));
            if (data == nullptr) {
                failed = true;
                return;
            }
        }
        uint64_t byte = s.bitPosition / 8;
        uint32_t bits = code << (s.bitPosition % 8);
        // Stopping early at zero bits is fine because the untouched bytes are already zero;
        // bitPosition advances by the full width regardless.
        for (int i = 0; i < 3 && bits != 0; ++i, bits >>= 8)
            data[byte + i] |= static_cast<uint8_t>(bits);
        s.bitPosition += codeWidth;
    };

    int codeWidth = n + 1;
    // The stream opens with a clear code, so a decoder builds its table whatever it held before.
    putCode(clear, codeWidth);
    auto pixelAt = [&](uint64_t index) {
        const uint64_t row = index / width;
        // Pixels are sent from the top row down. In a bottom-up image 3 rows high, row 0 is
        // therefore read from memory row 2. Row padding is never sent.
        const uint64_t memoryRow = bottomUp ? height - 1 - row : row;
        return pixels[memoryRow * s.stride + index % width];
    };
    const uint64_t count = width * height;
    uint32_t current = pixelAt(0);
    for (uint64_t index = 1; index < count && !failed; ++index) {
        const uint32_t pixel = pixelAt(index);
        const uint32_t key = current << 8 | pixel;
        const uint32_t slot = slotOf(key);
        if (hashKeys[slot] == key) {
            current = hashCodes[slot];
            continue;
        }
        const uint32_t added = s.nextFree;
        s.table[added] =
            Entry{static_cast<uint16_t>(pixel), static_cast<uint16_t>(s.table[current].length + 1),
                  static_cast<uint16_t>(current), s.table[current].first};
        s.dirtyEnd = std::max(s.dirtyEnd, added + 1);
        hashKeys[slot] = key;
        hashCodes[slot] = static_cast<uint16_t>(added);
        putCode(current, codeWidth);
        current = pixel;
        ++s.nextFree;
        // True when the entry just added is a power of two. With code size 8, codes widen to 10
        // bits after entry 512 is added. The decoder is one entry behind, so its nextFree is 512
        // at that same code and both widen together.
        if ((added & (added - 1)) == 0)
            ++codeWidth;
        // Entry 4096 would call for 13-bit codes, so the table is cleared instead. The clear code
        // still goes out at 12 bits, the width the decoder is reading.
        if (codeWidth > kLargestWidth) {
            putCode(clear, kLargestWidth);
            s.InitTable();
            // The hash must be emptied together with the table, or it would return codes of
            // strings that no longer exist. The pixel in current is kept and starts the first
            // string after the clear.
            clearHash();
            codeWidth = n + 1;
        }
    }
    if (!failed)
        putCode(current, codeWidth);
    if (!failed)
        putCode(end, codeWidth);
    if (failed) {
        if (data)
            PLK_GlobalUnlock(s.output, kUnit, __LINE__);
        ReleaseOutput();
        return VE_OUT_OF_MEMORY;
    }
    PLK_GlobalUnlock(s.output, kUnit, __LINE__);
    *outputLength = static_cast<uint32_t>(s.bitPosition / 8 + 1);
    return VE_SUCCESS;
}

// The codec keeps ownership, and the block is left unlocked, so a caller locks it to read. It is
// larger than the encoded data; the length comes from Encode.
MemoryHandle CLzwCodec::GetOutput() const
{
    return m_state->output;
}

// Also called when no output exists, as by the destructor of a codec that never encoded.
VeloqErrorCode CLzwCodec::ReleaseOutput()
{
    palisk::Free(&m_state->output, kUnit);
    m_state->capacity = 0;
    return VE_SUCCESS;
}
