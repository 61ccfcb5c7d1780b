/*
 * Makes and combines DIB pictures and 8-bit masks: filled pictures, a picture laid over a plain
 * colour, an index painted under a mask, and a mask of the pixels in which two pictures differ.
 * The functions that combine holders lock them through a LockChain, read each layout into a
 * HeldDib, check that depths and sizes agree, and only then walk the rows from the top. A holder's
 * new block is built apart and handed over with Take at the end, so an earlier failure leaves the
 * old block in place. PaintUnderMask works on bare handles and writes straight into the image.
 */
#include <model/frame_pictures.h>

#include <model/dib_operations.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/packed_index.h>

#include <algorithm>
#include <cstring>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

using vdibcore::DibView;
using vdibcore::ReadPackedIndex;
using vdibcore::WritePackedIndex;

namespace {

constexpr const char* kUnit = "frame_pictures.cpp";

// Sides are passed on as WORD, so 65536 would arrive as 0.
bool ValidSide(int side)
{
    return side >= 1 && side <= 0xFFFF;
}

// The layout of a holder's block while the holder keeps it locked.
struct HeldDib
{
    BYTE* data = nullptr;
    DibLayout layout;

    // Row and Table may be used only after this has returned true, and only while the holder stays
    // locked, because data points into the locked block.
    bool Read(CHandleHolder* holder, void* locked)
    {
        data = static_cast<BYTE*>(locked);
        return data != nullptr && ReadDibLayout(data, holder->GetSize(), DibCheck::Pixels, &layout);
    }
    // Row y counted from the top.
    BYTE* Row(int64_t y) const
    {
        // Rows are stored from the bottom up: in a picture of 10 rows the top one is stored as row
        // 9, at pixelOffset + 9 * stride.
        return data + layout.pixelOffset + uint64_t(layout.height - 1 - y) * layout.stride;
    }
    const RGBQUAD* Table() const { return DibColours(data); }
};

// Locks holders in order and unlocks them in reverse order.
class LockChain
{
  public:
    ~LockChain()
    {
        for (int i = m_nCount - 1; i >= 0; --i)
            m_holders[i]->Unlock();
    }
    // False when the holder holds a block that cannot be locked (the lock is still undone).
    bool Lock(CHandleHolder* holder, void** data)
    {
        *data = nullptr;
        // A missing holder counts as success with null data, so optional masks can go through the
        // same loop as the pictures.
        if (holder == nullptr)
            return true;
        // Entered before the lock is tried, so that the destructor also undoes a failed one.
        m_holders[m_nCount++] = holder;
        *data = holder->Lock();
        return *data != nullptr;
    }

  private:
    // Five is the largest number of holders that one function here locks; a longer chain needs a
    // larger array.
    CHandleHolder* m_holders[5] = {};
    int m_nCount = 0;
};

// DivisionQuotient relies on the shared table, so this has to succeed before colours are mixed.
bool EnsureQuotients()
{
    return DivisionTables.quotients != nullptr || InitDivisionTables() == VE_SUCCESS;
}

// Coverage is judged before colour, and a missing mask counts as 255. Coverages of 128 and 127
// mark the pixel even if the colours match. Where both are 0 nothing is seen, so the colours
// beneath do not count.
void CompareTrueColour(const HeldDib& out, const HeldDib& a, const HeldDib& b, const HeldDib* ma,
                       const HeldDib* mb)
{
    for (int64_t y = 0; y < a.layout.height; ++y) {
        BYTE* o = out.Row(y);
        const BYTE* pa = a.Row(y);
        const BYTE* pb = b.Row(y);
        const BYTE* rowA = ma ? ma->Row(y) : nullptr;
        const BYTE* rowB = mb ? mb->Row(y) : nullptr;
        for (int64_t x = 0; x < a.layout.width; ++x, pa += 3, pb += 3) {
            BYTE coverageA = rowA ? rowA[x] : 255;
            BYTE coverageB = rowB ? rowB[x] : 255;
            if (coverageA != coverageB)
                o[x] = 0xFF;
            else if (coverageA == 0)
                o[x] = 0;
            else
                o[x] = (pa[0] == pb[0] && pa[1] == pb[1] && pa[2] == pb[2]) ? 0 : 0xFF;
        }
    }
}

// Meant for pictures with equal tables, where the same index is the same colour. Two different
// indices are marked even if the table holds one colour twice.
void CompareIndices(const HeldDib& out, const HeldDib& a, const HeldDib& b)
{
    uint32_t bits = a.layout.bits;
    for (int64_t y = 0; y < a.layout.height; ++y) {
        BYTE* o = out.Row(y);
        const BYTE* pa = a.Row(y);
        const BYTE* pb = b.Row(y);
        for (int64_t x = 0; x < a.layout.width; ++x)
            o[x] = ReadPackedIndex(pa, x, bits) == ReadPackedIndex(pb, x, bits) ? 0 : 0xFF;
    }
}

// Compares what the indices stand for, so index 2 in one picture matches index 5 in the other when
// both entries have the same blue, green and red. The reserved byte is ignored.
void CompareColours(const HeldDib& out, const HeldDib& a, const HeldDib& b)
{
    uint32_t bits = a.layout.bits;
    const RGBQUAD* tableA = a.Table();
    const RGBQUAD* tableB = b.Table();
    for (int64_t y = 0; y < a.layout.height; ++y) {
        BYTE* o = out.Row(y);
        const BYTE* pa = a.Row(y);
        const BYTE* pb = b.Row(y);
        for (int64_t x = 0; x < a.layout.width; ++x) {
            uint64_t ia = ReadPackedIndex(pa, x, bits);
            uint64_t ib = ReadPackedIndex(pb, x, bits);
            bool same;
            // Tables come from files and may be shorter than the depth allows.
            if (ia >= a.layout.colours || ib >= b.layout.colours) {
                // An index past the end of its table has no colour and equals only the same index
                // past the end of the other table. With tables of 16 and 256 entries, index 20 in
                // both pictures counts as different.
                same = ia == ib && ia >= a.layout.colours && ib >= b.layout.colours;
            } else {
                const RGBQUAD& ca = tableA[ia];
                const RGBQUAD& cb = tableB[ib];
                same = ca.rgbBlue == cb.rgbBlue && ca.rgbGreen == cb.rgbGreen &&
                       ca.rgbRed == cb.rgbRed;
            }
            o[x] = same ? 0 : 0xFF;
        }
    }
}

} // namespace

VeloqErrorCode CDibHandle::CreateFilled(int width, int height, COLORREF colour)
{
    if (!ValidSide(width) || !ValidSide(height))
        return VE_INVALID_PARAMETER;
    MemoryHandle made = nullptr;
    VeloqErrorCode code = NewDib(&made, WORD(width), WORD(height), 24, FALSE, GetRValue(colour),
                                 GetGValue(colour), GetBValue(colour), nullptr);
    if (code != VE_SUCCESS)
        return code;
    return Take(&made);
}

// Makes an 8-bit grey DIB filled with 0, which as a mask means that nothing is covered.
VeloqErrorCode CMaskHandle::CreateEmpty(SIZE size)
{
    if (!ValidSide(size.cx) || !ValidSide(size.cy))
        return VE_INVALID_PARAMETER;
    MemoryHandle made = nullptr;
    VeloqErrorCode code = NewDib(&made, WORD(size.cx), WORD(size.cy), 8, TRUE, 0, 0, 0, nullptr);
    if (code != VE_SUCCESS)
        return code;
    return Take(&made);
}

// Needs a 24-bit picture and an 8-bit mask of the same size, held by holders other than this one.
// Mask value 255 shows the picture, and 0 the plain colour.
VeloqErrorCode CDibHandle::ComposeOverColour(CHandleHolder* image, CHandleHolder* mask,
                                             COLORREF colour)
{
    if (image == nullptr || mask == nullptr || image == this || mask == this)
        return VE_INVALID_PARAMETER;
    if (!EnsureQuotients())
        return VE_OUT_OF_MEMORY;
    CDibHandle result;
    {
        // The scope unlocks the holders before the result is detached. The result is declared
        // outside it because the chain still has to unlock that holder at the end.
        LockChain locks;
        void* imageData = nullptr;
        void* maskData = nullptr;
        if (!locks.Lock(image, &imageData) || !locks.Lock(mask, &maskData))
            return VE_INVALID_PARAMETER;
        HeldDib source;
        HeldDib coverage;
        if (!source.Read(image, imageData) || !coverage.Read(mask, maskData) ||
            source.layout.bits != 24 || coverage.layout.bits != 8 ||
            source.layout.width != coverage.layout.width ||
            source.layout.height != coverage.layout.height)
            return VE_INVALID_PARAMETER;
        VeloqErrorCode code =
            result.CreateFilled(int(source.layout.width), int(source.layout.height), colour);
        if (code != VE_SUCCESS)
            return code;
        void* resultData = nullptr;
        if (!locks.Lock(&result, &resultData))
            return VE_OUT_OF_MEMORY;
        HeldDib target;
        if (!target.Read(&result, resultData))
            return VE_OUT_OF_MEMORY;
        // In the byte order of the pixels, so that one channel index serves both.
        const BYTE background[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
        for (int64_t y = 0; y < source.layout.height; ++y) {
            const BYTE* c = source.Row(y);
            const BYTE* m = coverage.Row(y);
            BYTE* t = target.Row(y);
            for (int64_t x = 0; x < source.layout.width; ++x) {
                uint32_t value = m[x];
                for (int channel = 0; channel < 3; ++channel) {
                    BYTE pixel = c[3 * x + channel];
                    // The two weights add up to 255. A channel of 200 over 100 at mask value 128
                    // gives 200 * 128 + 100 * 127 = 38300, which is about 150 after division by
                    // 255. Full coverage takes the pixel unchanged and needs no division.
                    t[3 * x + channel] =
                        value == 255
                            ? pixel
                            : DivisionQuotient(pixel * value + background[channel] * (255 - value));
                }
            }
        }
    }
    // Detach gives up the block, so that the destructor of result does not free what is handed to
    // Take.
    MemoryHandle made = result.Detach();
    return Take(&made);
}

VeloqErrorCode CDibHandle::ConvertInPlace(StatusControlBlock* status)
{
    if (IsEmpty())
        return VE_INVALID_PARAMETER;
    MemoryHandle converted = nullptr;
    VeloqErrorCode code = EnsureDib24(GetHandle(), &converted, status);
    // Success without a new handle means there is nothing to replace, and the present block stays.
    if (code != VE_SUCCESS || converted == nullptr)
        return code;
    return Take(&converted);
}

// Writes value as a palette index where the mask is below the threshold: 128 repaints mask values
// 0 to 127 and keeps 128 and above. Depths other than 1, 4 and 8 are left unchanged and still give
// true; false means that a DIB could not be viewed or the mask is not 8-bit.
bool PaintUnderMask(MemoryHandle image, MemoryHandle mask, int threshold, int value)
{
    DibView picture(image, kUnit);
    DibView coverage(mask, kUnit);
    if (!picture || !coverage || coverage.bits() != 8)
        return false;
    const uint32_t bits = picture.bits();
    if (bits != 1 && bits != 4 && bits != 8)
        return true;
    // Sizes may differ; the part common to both is painted, counted from the top left.
    const int64_t width = std::min(picture.width(), coverage.width());
    const int64_t height = std::min(picture.height(), coverage.height());
    // A 1-bit image takes any value other than 0 as its set bit.
    const uint32_t written = bits == 1 ? (value != 0 ? 1 : 0) : uint32_t(value);
    for (int64_t y = 0; y < height; ++y) {
        BYTE* row = picture.RowFromTop(y);
        const BYTE* m = coverage.RowFromTop(y);
        for (int64_t x = 0; x < width; ++x) {
            if (m[x] < threshold)
                WritePackedIndex(row, x, bits, written);
        }
    }
    return true;
}

// Writes 0xFF where the pictures differ and 0 where they match. The output must already hold an
// 8-bit DIB of the same size, and both pictures need the same depth. The masks are optional and
// play a part for 24-bit pictures only, yet a mask that cannot be locked fails the call at any
// depth.
VeloqErrorCode MakeDifferenceMask(CHandleHolder* output, CHandleHolder* imageA,
                                  CHandleHolder* imageB, CHandleHolder* maskA, CHandleHolder* maskB)
{
    if (output == nullptr || imageA == nullptr || imageB == nullptr)
        return VE_INVALID_PARAMETER;
    LockChain locks;
    void* data[5] = {};
    CHandleHolder* order[5] = {output, imageA, imageB, maskA, maskB};
    for (int i = 0; i < 5; ++i) {
        if (!locks.Lock(order[i], &data[i]))
            return VE_OUT_OF_MEMORY;
    }
    HeldDib out;
    HeldDib a;
    HeldDib b;
    HeldDib ma;
    HeldDib mb;
    if (!out.Read(output, data[0]) || !a.Read(imageA, data[1]) || !b.Read(imageB, data[2]))
        return VE_INVALID_PARAMETER;
    auto fits = [&](const DibLayout& layout) {
        return layout.width == a.layout.width && layout.height == a.layout.height;
    };
    if (out.layout.bits != 8 || !fits(out.layout) || !fits(b.layout) ||
        a.layout.bits != b.layout.bits)
        return VE_INVALID_PARAMETER;
    switch (a.layout.bits) {
    case 24: {
        bool haveA = maskA != nullptr;
        bool haveB = maskB != nullptr;
        if ((haveA && (!ma.Read(maskA, data[3]) || ma.layout.bits != 8 || !fits(ma.layout))) ||
            (haveB && (!mb.Read(maskB, data[4]) || mb.layout.bits != 8 || !fits(mb.layout))))
            return VE_INVALID_PARAMETER;
        CompareTrueColour(out, a, b, haveA ? &ma : nullptr, haveB ? &mb : nullptr);
        break;
    }
    case 1:
    case 4:
    case 8: {
        // The table sizes of the one reading rule, so that a table of biClrUsed 0 is compared
        // in full rather than not at all.
        bool sameTables = a.layout.colours == b.layout.colours &&
                          std::memcmp(a.Table(), b.Table(), 4 * a.layout.colours) == 0;
        // With equal tables comparing indices is enough. The memcmp includes the reserved bytes,
        // so tables that differ only there go to CompareColours, which ignores them.
        if (sameTables)
            CompareIndices(out, a, b);
        else
            CompareColours(out, a, b);
        break;
    }
    default:
        return VE_INVALID_PARAMETER;
    }
    return VE_SUCCESS;
}
