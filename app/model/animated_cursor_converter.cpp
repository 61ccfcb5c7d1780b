/*
 * Converts between animated cursor files and frame sets, in both directions. The reading and
 * writing of the file itself is left to an IAnimatedCursorFile that a factory makes. Import turns
 * a frame's image and 1-bit AND mask into a 24-bit or indexed colour block and an 8-bit coverage
 * block, then inserts them into the set with a delay. Export goes the other way, from coverage
 * back to AND bits, and writes the file last. Both check a DIB's layout against its real byte
 * count before the helpers index rows, because the helpers make no bounds checks of their own.
 */
#include <model/animated_cursor_converter.h>
#include <model/read_budget.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/placed_image.h>

#include <palisk_guards.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_index.h>
#include <vdibcore/status_control_block.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr const char* kUnit = "animated_cursor_converter";
constexpr int kLargestTableEntries = 256;

// Fallback for converters that have no factory of their own. While both are null, MakeFile returns
// null, and Import and Export answer VE_OUT_OF_MEMORY.
AnimatedCursorFileFactory g_pfnFactory = nullptr;

using Buffer = std::unique_ptr<BYTE[]>;

BITMAPINFOHEADER HeaderOf(const BYTE* dib)
{
    // Copied out rather than cast, so the bytes need no particular alignment.
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib, sizeof header);
    return header;
}

// The layout of a DIB the converter can work on: uncompressed, bottom-up, a table of at most 256
// entries, every row inside the available bytes.
bool UsableLayout(const BYTE* dib, uint64_t available, DibLayout* layout)
{
    // Callers rely on a true result to walk rows with pixelOffset and stride alone, so available
    // must be the real size of the buffer and not a size taken from the header.
    if (dib == nullptr || !ReadDibLayout(dib, available, DibCheck::Pixels, layout))
        return false;
    return layout->compression == 0 && layout->colours <= kLargestTableEntries;
}

uint64_t DibBytes(const DibLayout& layout)
{
    // For example, a 32 x 32 mask of 1 bit with a 40-byte header and two table entries takes 40 +
    // 8 + 32 * 4 = 176 bytes.
    return layout.pixelOffset + layout.imageBytes;
}

// A set bit means the picture does not cover that pixel: coverage becomes 0 on import, and the
// colour is cleared on export.
bool MaskBit(const BYTE* row, int64_t x)
{
    return vdibcore::ReadPackedIndex(row, x, 1) != 0;
}

// An uncompressed DIB header of the core's form.
BITMAPINFOHEADER MakeHeader(int64_t width, int64_t height, WORD bits, DWORD colours)
{
    // The zeroed start leaves biCompression at 0, which is uncompressed, and the resolution fields
    // at 0.
    BITMAPINFOHEADER h{};
    h.biSize = kDibHeaderBytes;
    h.biWidth = static_cast<LONG>(width);
    h.biHeight = static_cast<LONG>(height);
    h.biPlanes = 1;
    h.biBitCount = bits;
    // The cast keeps 32 bits only, so the size must be known to fit. The colour and coverage
    // makers get this from PackedDibBytes, whose 0 makes the block refuse before the header is
    // used.
    h.biSizeImage = static_cast<DWORD>(DibStride(static_cast<uint64_t>(width), bits) *
                                       static_cast<uint64_t>(height));
    h.biClrUsed = colours;
    h.biClrImportant = colours;
    return h;
}

// The frame's colour image: a 32-bit image loses its alpha (which the mask takes), the others are
// copied as they are (the frame set raises them to 24 bits).
VeloqErrorCode MakeColourHandle(const BYTE* image, const DibLayout& layout, MemoryHandle* result)
{
    if (layout.bits != 32)
        return CAnimatedCursorConverter::CopyDibToHandle(image, result);
    BITMAPINFOHEADER header = MakeHeader(layout.width, layout.height, 24, 0);
    // 0 (refused by the block) when the made image would pass the 32-bit sizes.
    palisk::ScratchBlock block(
        PackedDibBytes(uint64_t(layout.width), uint64_t(layout.height), 24, 0), kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    std::memcpy(block.data(), &header, sizeof header);
    // Rows are padded to four bytes, so the two strides differ by more than the pixel size: 5
    // pixels take 20 bytes at 32 bits and 16, not 15, at 24 bits.
    const uint64_t stride = DibStride(static_cast<uint64_t>(layout.width), 24);
    for (int64_t y = 0; y < layout.height; ++y) {
        const BYTE* from = image + layout.pixelOffset + static_cast<uint64_t>(y) * layout.stride;
        BYTE* to = block.data() + kDibHeaderBytes + static_cast<uint64_t>(y) * stride;
        // Pixels are stored blue, green, red, alpha, so copying the first three bytes of four
        // drops the alpha and keeps the colour order.
        for (int64_t x = 0; x < layout.width; ++x)
            std::memcpy(to + 3 * x, from + 4 * x, 3);
    }
    *result = block.Release();
    return VE_SUCCESS;
}

// A 32-bit image whose fourth bytes are all 0 counts as having no alpha. Taking those zeros as
// coverage would make the whole frame invisible, so the AND mask decides instead. One non-zero
// byte anywhere is enough to settle it.
bool HasAlpha(const BYTE* image, const DibLayout& layout)
{
    if (layout.bits != 32)
        return false;
    for (int64_t y = 0; y < layout.height; ++y) {
        const BYTE* row = image + layout.pixelOffset + static_cast<uint64_t>(y) * layout.stride;
        for (int64_t x = 0; x < layout.width; ++x) {
            if (row[4 * x + 3] != 0)
                return true;
        }
    }
    return false;
}

// The frame's 8-bit mask: the alpha of a 32-bit image that carries one (its AND mask is only what
// readers without alpha show), else 0 under AND bits of 1 and 255 elsewhere.
VeloqErrorCode MakeCoverageHandle(const BYTE* image, const DibLayout& imageLayout,
                                  const BYTE* andMask, const DibLayout& maskLayout,
                                  MemoryHandle* result)
{
    // Decided once for the whole image, so alpha and AND bits are never mixed within one frame.
    const bool alpha = HasAlpha(image, imageLayout);
    BITMAPINFOHEADER header = MakeHeader(imageLayout.width, imageLayout.height, 8, 256);
    const uint64_t tableBytes = 4 * 256;
    // An 8-bit mask of a 1-bit image is eight times its size: 0 when it would pass 32 bits.
    palisk::ScratchBlock block(
        PackedDibBytes(uint64_t(imageLayout.width), uint64_t(imageLayout.height), 8, 256), kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    std::memcpy(block.data(), &header, sizeof header);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(block.data() + kDibHeaderBytes);
    // A grey ramp, so that index and brightness are the same number and a coverage value can be
    // stored directly as the pixel's index.
    for (int i = 0; i < 256; ++i)
        table[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    const uint64_t stride = DibStride(static_cast<uint64_t>(imageLayout.width), 8);
    // Image and mask are walked with the same x and y, which needs equal width and height; Import
    // has checked that before the call. The three strides are separate because the bit depths
    // differ.
    for (int64_t y = 0; y < imageLayout.height; ++y) {
        const BYTE* bits =
            andMask + maskLayout.pixelOffset + static_cast<uint64_t>(y) * maskLayout.stride;
        const BYTE* colour =
            image + imageLayout.pixelOffset + static_cast<uint64_t>(y) * imageLayout.stride;
        BYTE* to = block.data() + kDibHeaderBytes + tableBytes + static_cast<uint64_t>(y) * stride;
        for (int64_t x = 0; x < imageLayout.width; ++x) {
            if (alpha)
                to[x] = colour[4 * x + 3];
            else
                to[x] = MaskBit(bits, x) ? 0 : 255;
        }
    }
    *result = block.Release();
    return VE_SUCCESS;
}

// A 1-bit AND mask of that size with every bit 0 (everything opaque).
Buffer MakeOpaqueAndMask(int64_t width, int64_t height)
{
    // At 1 bit per pixel the rows are never longer than those of the image whose size is passed
    // in, so this size stays within what that image already takes.
    BITMAPINFOHEADER header = MakeHeader(width, height, 1, 2);
    const uint64_t size = kDibHeaderBytes + 8 + header.biSizeImage;
    // The trailing parentheses zero the buffer. That gives both the opaque bits and the black
    // table entry 0, so only the header and entry 1 are left to write.
    Buffer mask(new (std::nothrow) BYTE[size]());
    if (!mask)
        return mask;
    std::memcpy(mask.get(), &header, sizeof header);
    const RGBQUAD white = {255, 255, 255, 0};
    std::memcpy(mask.get() + kDibHeaderBytes + 4, &white, sizeof white);
    return mask;
}

// Reports the position through the caller's callback and takes a non-zero answer as the wish to
// stop. Without a status block or a callback nothing is reported and the work can't be cancelled.
bool Cancelled(StatusControlBlock* status, int position)
{
    if (status == nullptr || status->m_pfnProgress == nullptr)
        return false;
    status->m_nPosition = position;
    return status->m_pfnProgress(status) != 0;
}

} // namespace

// Returns the factory that was set before, so a caller can put it back afterwards. Null is
// accepted and removes the fallback.
AnimatedCursorFileFactory SetAnimatedCursorFileFactory(AnimatedCursorFileFactory factory)
{
    AnimatedCursorFileFactory previous = g_pfnFactory;
    g_pfnFactory = factory;
    return previous;
}

// The converter's own factory goes before the shared one. The caller owns the object and must
// delete it, which Import and Export do through a unique_ptr.
IAnimatedCursorFile* CAnimatedCursorConverter::MakeFile() const
{
    AnimatedCursorFileFactory factory = m_pfnFactory != nullptr ? m_pfnFactory : g_pfnFactory;
    return factory != nullptr ? factory() : nullptr;
}

// Works out how many bytes a packed DIB takes from its header. The real buffer size isn't known
// here, so the result is what the header claims, and a caller must already know that the buffer
// holds that much. Import and Export run UsableLayout on a buffer before passing it to anything
// that relies on this.
VeloqErrorCode CAnimatedCursorConverter::GetDibSize(const BYTE* dib, DWORD* size)
{
    if (dib == nullptr || size == nullptr)
        return VE_INVALID_PARAMETER;
    *size = 0;
    // The header alone tells the size; the rows are not looked at.
    DibLayout layout;
    // kLargestDibBytes stands in for the available size, and the total is held against the same
    // limit before it is narrowed to a DWORD.
    if (!ReadDibLayout(dib, kLargestDibBytes, DibCheck::ColourTable, &layout) ||
        layout.compression != 0 || layout.colours > kLargestTableEntries ||
        DibBytes(layout) > kLargestDibBytes)
        return VE_INVALID_DIB;
    *size = static_cast<DWORD>(DibBytes(layout));
    return VE_SUCCESS;
}

// Copies exactly the bytes the header accounts for, so anything after the last row of the source
// is left behind. On success the caller owns the handle; on failure it is null.
VeloqErrorCode CAnimatedCursorConverter::CopyDibToHandle(const BYTE* dib, MemoryHandle* handle)
{
    if (handle == nullptr)
        return VE_INVALID_PARAMETER;
    *handle = nullptr;
    DWORD size = 0;
    VeloqErrorCode code = GetDibSize(dib, &size);
    if (code != VE_SUCCESS)
        return code;
    palisk::ScratchBlock block(size, kUnit);
    if (!block)
        return VE_OUT_OF_MEMORY;
    std::memcpy(block.data(), dib, size);
    *handle = block.Release();
    return VE_SUCCESS;
}

// The copy is made with new[], so the caller must free it with delete[]. Buffer and size are
// cleared before the handle is looked at, which lets Export put the pointer into a Buffer before
// it checks the code.
VeloqErrorCode CAnimatedCursorConverter::CopyHandleToBuffer(MemoryHandle handle, BYTE** buffer,
                                                            DWORD* size)
{
    if (buffer == nullptr)
        return VE_INVALID_PARAMETER;
    *buffer = nullptr;
    if (size != nullptr)
        *size = 0;
    if (handle == nullptr)
        return VE_INVALID_PARAMETER;
    // The size is that of the memory block, not one computed from a DIB header, so it can serve as
    // the bound for UsableLayout.
    const unsigned long bytes = PLK_GlobalSize(handle, kUnit, __LINE__);
    if (bytes == 0)
        return VE_INVALID_PARAMETER;
    const BYTE* data = static_cast<const BYTE*>(PLK_GlobalLock(handle, kUnit, __LINE__));
    if (data == nullptr)
        return VE_OUT_OF_MEMORY;
    BYTE* copy = new (std::nothrow) BYTE[bytes];
    if (copy != nullptr)
        std::memcpy(copy, data, bytes);
    // Unlocked before the allocation is checked, so the lock is given back on the failing path
    // too.
    PLK_GlobalUnlock(handle, kUnit, __LINE__);
    if (copy == nullptr)
        return VE_OUT_OF_MEMORY;
    *buffer = copy;
    if (size != nullptr)
        *size = static_cast<DWORD>(bytes);
    return VE_SUCCESS;
}

// Turns a mask of 1, 4 or 8 bits into a 1-bit AND mask, the reverse of MakeCoverageHandle: low
// coverage becomes a set bit. The result is made with new[] and belongs to the caller. The pixel's
// index alone counts as its coverage; the colour table isn't consulted.
VeloqErrorCode CAnimatedCursorConverter::MakeAndMask(const BYTE* mask, BYTE** andMask)
{
    if (mask == nullptr || andMask == nullptr)
        return VE_INVALID_PARAMETER;
    *andMask = nullptr;
    DWORD size = 0;
    VeloqErrorCode code = GetDibSize(mask, &size);
    if (code != VE_SUCCESS)
        return code;
    const BITMAPINFOHEADER source = HeaderOf(mask);
    const WORD bits = source.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8)
        return VE_INVALID_DIB;
    // A 1-bit mask is taken to hold AND bits already and is copied without inverting.
    if (bits == 1) {
        BYTE* copy = new (std::nothrow) BYTE[size];
        if (copy == nullptr)
            return VE_OUT_OF_MEMORY;
        std::memcpy(copy, mask, size);
        *andMask = copy;
        return VE_SUCCESS;
    }
    DibLayout layout;
    ReadDibLayout(mask, size, DibCheck::Pixels, &layout);
    // Starting from the source keeps its width, height and resolution. biSize is set anew because
    // the table is written directly after a header of kDibHeaderBytes, whatever length the
    // source's header had.
    BITMAPINFOHEADER header = source;
    header.biSize = kDibHeaderBytes;
    header.biBitCount = 1;
    header.biClrUsed = header.biClrImportant = 2;
    const uint64_t stride = DibStride(static_cast<uint64_t>(layout.width), 1);
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<uint64_t>(layout.height));
    const uint64_t bytes = kDibHeaderBytes + 8 + uint64_t{header.biSizeImage};
    // Zeroed, so every pixel starts opaque and the loop has to write only the set bits.
    BYTE* made = new (std::nothrow) BYTE[bytes]();
    if (made == nullptr)
        return VE_OUT_OF_MEMORY;
    std::memcpy(made, &header, sizeof header);
    static constexpr RGBQUAD kTable[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(made + kDibHeaderBytes, kTable, sizeof kTable);
    const unsigned largest = (1u << bits) - 1;
    for (int64_t y = 0; y < layout.height; ++y) {
        const BYTE* from = mask + layout.pixelOffset + static_cast<uint64_t>(y) * layout.stride;
        BYTE* to = made + kDibHeaderBytes + 8 + static_cast<uint64_t>(y) * stride;
        for (int64_t x = 0; x < layout.width; ++x) {
            // The index is scaled to 0..255 and split at 128. At 4 bits, index 7 gives 7 * 255 /
            // 15 = 119 and a set bit, while 8 gives 136 and stays opaque. At 8 bits the split lies
            // between 127 and 128.
            if (vdibcore::ReadPackedIndex(from, x, bits) * 255 / largest < 128)
                vdibcore::WritePackedIndex(to, x, 1, 1);
        }
    }
    *andMask = made;
    return VE_SUCCESS;
}

// Sets the colour to 0 in place wherever the AND bit is 1. A cursor drawn by AND and then XOR
// would otherwise mix leftover colour into the screen at pixels meant to be transparent. At 32
// bits the alpha byte is cleared as well.
void CAnimatedCursorConverter::ClearMaskedPixels(BYTE* image, const BYTE* andMask)
{
    DWORD imageSize = 0;
    DWORD maskSize = 0;
    if (GetDibSize(image, &imageSize) != VE_SUCCESS || GetDibSize(andMask, &maskSize) != VE_SUCCESS)
        return;
    DibLayout picture;
    DibLayout bits;
    ReadDibLayout(image, imageSize, DibCheck::Pixels, &picture);
    ReadDibLayout(andMask, maskSize, DibCheck::Pixels, &bits);
    // Indexed images are left as they are, since index 0 need not be black in their table. Equal
    // sizes are needed because both are walked with the same x and y.
    if ((picture.bits != 24 && picture.bits != 32) || bits.bits != 1 ||
        picture.width != bits.width || picture.height != bits.height)
        return;
    const int64_t pixelBytes = picture.bits / 8;
    for (int64_t y = 0; y < picture.height; ++y) {
        BYTE* row = image + picture.pixelOffset + static_cast<uint64_t>(y) * picture.stride;
        const BYTE* maskRow = andMask + bits.pixelOffset + static_cast<uint64_t>(y) * bits.stride;
        for (int64_t x = 0; x < picture.width; ++x) {
            if (MaskBit(maskRow, x))
                std::memset(row + pixelBytes * x, 0, static_cast<size_t>(pixelBytes));
        }
    }
}

// Reads the texts, then the rates, then the frames, and stops at the first error. Frames are
// inserted one by one, so those added before an error or a cancel stay in the set. depth is
// cleared first and filled only when sizeFromFile is set and a first frame passes its checks.
VeloqErrorCode CAnimatedCursorConverter::Import(const char* fileName, StatusControlBlock* status,
                                                CFrameSet* frames, WORD* depth, BOOL sizeFromFile,
                                                BOOL firstFrameOnly)
{
    if (depth != nullptr)
        *depth = 0;
    if (fileName == nullptr || *fileName == '\0' || frames == nullptr)
        return VE_INVALID_PARAMETER;
    std::unique_ptr<IAnimatedCursorFile> file(MakeFile());
    if (!file)
        return VE_OUT_OF_MEMORY;
    try {
        int count = 0;
        VeloqErrorCode code = file->Open(fileName, &count);
        if (code != VE_SUCCESS)
            return code;
        // A negative count is treated as no frames, and the import then succeeds with the texts
        // alone.
        count = std::max(count, 0);
        if (status != nullptr && status->m_pfnProgress != nullptr)
            status->m_nTotal = count;

        // The texts come first, so that they are read whatever the frames bring.
        const struct
        {
            VeloqErrorCode (IAnimatedCursorFile::*get)(const char**, int*) const;
            void (CFrameSet::*set)(CString);
        } texts[] = {{&IAnimatedCursorFile::GetTitle, &CFrameSet::SetInfoText1},
                     {&IAnimatedCursorFile::GetAuthor, &CFrameSet::SetInfoText2},
                     {&IAnimatedCursorFile::GetThirdText, &CFrameSet::SetInfoText3}};
        // Pairs of member pointers let one loop carry a getter's result to its setter. A missing
        // or empty text leaves the set's own text untouched.
        for (const auto& text : texts) {
            const char* value = nullptr;
            int length = 0;
            code = (file.get()->*text.get)(&value, &length);
            if (code != VE_SUCCESS)
                return code;
            if (value == nullptr || length <= 0)
                continue;
            // The length may include the terminator, and the text may lack one. Six bytes holding
            // "Title" and a zero give 5, and the std::string built from them supplies the
            // terminator CString needs.
            const size_t used = strnlen(value, static_cast<size_t>(length));
            if (used == 0)
                continue;
            (frames->*text.set)(CString(std::string(value, used).c_str()));
        }

        int rateCount = 0;
        const DWORD* rates = nullptr;
        code = file->GetRates(&rateCount, &rates);
        if (code != VE_SUCCESS)
            return code;
        // Without a table every frame falls back to the default rate, whatever count was reported.
        if (rates == nullptr)
            rateCount = 0;
        int defaultRate = 0;
        code = file->GetDefaultRate(&defaultRate);
        if (code != VE_SUCCESS)
            return code;

        const int wanted = firstFrameOnly ? std::min(count, 1) : count;
        // One budget serves the whole loop, and a frame is charged before its blocks are made, so
        // a refusal comes before that memory is taken.
        CReadBudget budget;
        for (int i = 0; i < wanted; ++i) {
            BYTE* imageBytes = nullptr;
            BYTE* maskBytes = nullptr;
            DWORD imageSize = 0;
            DWORD maskSize = 0;
            code = file->GetFrame(i, &imageBytes, &maskBytes, &imageSize, &maskSize);
            // Both buffers are taken into ownership before the code is checked, so whatever a
            // failing GetFrame handed out is freed as well.
            Buffer image(imageBytes);
            Buffer mask(maskBytes);
            if (code != VE_SUCCESS)
                return code;
            DibLayout imageLayout;
            DibLayout maskLayout;
            // Both layouts are checked against the sizes GetFrame reported. The makers below
            // depend on this, as well as on the mask having 1 bit and the image's dimensions.
            if (!UsableLayout(image.get(), imageSize, &imageLayout) ||
                !UsableLayout(mask.get(), maskSize, &maskLayout) || maskLayout.bits != 1 ||
                maskLayout.width != imageLayout.width || maskLayout.height != imageLayout.height)
                return VE_INVALID_DIB;
            // A set without a size of its own takes the first frame's.
            if (i == 0 && (sizeFromFile || frames->GetWidth() <= 0 || frames->GetHeight() <= 0))
                frames->SetSize(static_cast<LONG>(imageLayout.width),
                                static_cast<LONG>(imageLayout.height));
            // This is the depth found in the file, such as 32, even though the frame is stored
            // with 24 bits.
            if (i == 0 && sizeFromFile && depth != nullptr)
                *depth = static_cast<WORD>(imageLayout.bits);

            // Each frame becomes a 24-bit picture and an 8-bit coverage mask.
            code = budget.ChargeImage(uint64_t(imageLayout.width), uint64_t(imageLayout.height), 24,
                                      1);
            if (code != VE_SUCCESS)
                return code;
            MemoryHandle colour = nullptr;
            MemoryHandle coverage = nullptr;
            code = MakeColourHandle(image.get(), imageLayout, &colour);
            if (code == VE_SUCCESS)
                code =
                    MakeCoverageHandle(image.get(), imageLayout, mask.get(), maskLayout, &coverage);
            // The file's buffers aren't read again, so they go before the frame is placed rather
            // than being held alongside the new blocks.
            image.reset();
            mask.reset();
            CPlacedImage placed;
            if (code == VE_SUCCESS)
                code = placed.SetImageHandle(&colour);
            if (code == VE_SUCCESS)
                code = placed.SetMaskHandle(&coverage);
            // The handles were passed by address, and one that is still non-null here is freed. A
            // handle the placed image takes over must therefore come back as null, and a failure
            // between the two calls leaks neither.
            if (colour != nullptr)
                PLK_GlobalFree(colour, kUnit, __LINE__);
            if (coverage != nullptr)
                PLK_GlobalFree(coverage, kUnit, __LINE__);
            if (code != VE_SUCCESS)
                return code;
            CAnimFrame* frame = nullptr;
            code = frames->InsertFrameFromPlacedImage(&placed, -1, PLACE_AT_ORIGIN, FALSE, FALSE,
                                                      &frame);
            if (code != VE_SUCCESS)
                return code;
            // Steps past a short table take the default rate; no delay is shorter than 1.
            const int64_t rate = i < rateCount ? int64_t{rates[i]} : int64_t{defaultRate};
            // Doubled in 64 bits so that a large rate can't wrap: 3 gives 6, 0 gives 1, and
            // 4294967295 is held at INT_MAX. A negative default rate also ends at 1.
            frame->SetDelay(static_cast<int>(std::clamp<int64_t>(2 * rate, 1, INT_MAX)));
            if (Cancelled(status, i))
                return VE_CANCELLED;
        }
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    } catch (...) {
        return VE_FILE_READ;
    }
    return VE_SUCCESS;
}

// Collects texts, frames and rates in the file object and calls Write only at the end, so an error
// or a cancel on the way returns before Write is reached. The frames' own blocks are only read;
// changes are made on copies.
VeloqErrorCode CAnimatedCursorConverter::Export(const char* fileName, StatusControlBlock* status,
                                                CFrameSet* frames)
{
    if (fileName == nullptr || *fileName == '\0' || frames == nullptr)
        return VE_INVALID_PARAMETER;
    std::unique_ptr<IAnimatedCursorFile> file(MakeFile());
    if (!file)
        return VE_OUT_OF_MEMORY;
    try {
        VeloqErrorCode code = VE_SUCCESS;
        if (frames->GetGlobalPalette()->GetEntryKind() == 1) {
            // Each text to its own entry, so that none overwrites another.
            const struct
            {
                CString text;
                VeloqErrorCode (IAnimatedCursorFile::*set)(const char*, int);
            } texts[] = {{frames->GetInfoText1(), &IAnimatedCursorFile::SetTitle},
                         {frames->GetInfoText2(), &IAnimatedCursorFile::SetAuthor},
                         {frames->GetInfoText3(), &IAnimatedCursorFile::SetThirdText}};
            for (const auto& text : texts) {
                if (text.text.GetLength() == 0)
                    continue;
                // The length includes the terminator, which Import drops again with strnlen.
                code = (file.get()->*text.set)(text.text, text.text.GetLength() + 1);
                if (code != VE_SUCCESS)
                    return code;
            }
        }

        const int count = frames->GetFrameCount();
        std::vector<DWORD> rates(static_cast<size_t>(count));
        if (status != nullptr && status->m_pfnProgress != nullptr)
            status->m_nTotal = count;
        for (int i = 0; i < count; ++i) {
            CAnimFrame* frame = frames->GetFrame(i);
            MemoryHandle imageHandle = frame != nullptr ? frame->GetLayerImageHandle() : nullptr;
            if (imageHandle == nullptr)
                return VE_NO_IMAGE;
            // The reverse of the doubling in Import. An odd delay loses its half step: 5 is stored
            // as 2 and reads back as 4. A negative delay is stored as 0, which reads back as 1.
            rates[static_cast<size_t>(i)] = static_cast<DWORD>(std::max(frame->GetDelay(), 0) / 2);

            BYTE* bytes = nullptr;
            DWORD imageSize = 0;
            code = CopyHandleToBuffer(imageHandle, &bytes, &imageSize);
            Buffer image(bytes);
            if (code != VE_SUCCESS)
                return code;
            DibLayout imageLayout;
            if (!UsableLayout(image.get(), imageSize, &imageLayout))
                return VE_INVALID_DIB;

            Buffer andMask;
            if (MemoryHandle maskHandle = frame->GetLayerMaskHandle()) {
                DWORD maskSize = 0;
                // The pointer can be reused because image already owns the first buffer. The same
                // holds below, where mask owns this one before MakeAndMask writes a new address.
                code = CopyHandleToBuffer(maskHandle, &bytes, &maskSize);
                Buffer mask(bytes);
                if (code != VE_SUCCESS)
                    return code;
                DibLayout maskLayout;
                // The mask's depth isn't tested here, as MakeAndMask refuses anything but 1, 4 or
                // 8 bits.
                if (!UsableLayout(mask.get(), maskSize, &maskLayout) ||
                    maskLayout.width != imageLayout.width ||
                    maskLayout.height != imageLayout.height)
                    return VE_INVALID_DIB;
                code = MakeAndMask(mask.get(), &bytes);
                andMask.reset(bytes);
                if (code != VE_SUCCESS)
                    return code;
            } else {
                // A layer without a mask is opaque everywhere.
                andMask = MakeOpaqueAndMask(imageLayout.width, imageLayout.height);
                if (!andMask)
                    return VE_OUT_OF_MEMORY;
            }
            // Runs on the copy, so the picture in the frame set keeps its colours under the mask.
            ClearMaskedPixels(image.get(), andMask.get());
            code = file->AddFrame(i, 0, image.get(), andMask.get());
            if (code != VE_SUCCESS)
                return code;
            if (Cancelled(status, i))
                return VE_CANCELLED;
        }
        // Handed over after the loop, once the table has an entry for every frame.
        code = file->SetRates(count, rates.data());
        if (code != VE_SUCCESS)
            return code;
        return file->Write(fileName);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
}
