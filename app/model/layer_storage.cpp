// The two stored forms of a layer: its archive record and the packed property block, for
// raster layers and adjustment layers.

#include <model/adjustment_layer.h>
#include <model/layer.h>

#include <afxarch.h>
#include <palisk_guards.h>
#include <vdibcore/dib_layout.h>

#include "layer_support.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr const char* kUnit = "layer_storage";

// The largest picture block a record may carry; anything above it is taken for damage.
constexpr uint32_t kLargestStoredPicture = 0x40000000u;
// Picture bytes are read in steps of this size, so a size that the stream does not back is
// found before much memory is taken for it.
constexpr uint32_t kReadStep = 1u << 16;

// Block offsets.
constexpr size_t kName = 4;
// Includes the terminating zero, so a name has at most 255 bytes.
constexpr size_t kNameBytes = 256;
constexpr size_t kKind = 260;
constexpr size_t kImageHandle = 264;
constexpr size_t kMaskHandle = 268;
constexpr size_t kPosition = 272;
constexpr size_t kBounds = 288;
// Bit 0 says visible, bit 1 announces the layer mask fields.
constexpr size_t kFlags = 304;
constexpr size_t kMarker = 305;
constexpr size_t kOpacity = 306;
constexpr size_t kBlendMode = 307;
constexpr size_t kFlagByte = 308;
// Fields need not be aligned, as 309 shows, so they are reached by memcpy and not through a cast
// pointer.
constexpr size_t kLayerMaskHandle = 309;
constexpr size_t kLayerMaskRect = 313;
constexpr size_t kValue = 329;
constexpr size_t kLayerMaskOff = 330;
constexpr size_t kShowOutside = 331;
constexpr size_t kRangeEnable = 332;
constexpr size_t kRangeSettings = 334;
// The layer's fit state, followed by the states given out for its image and its layer mask.
constexpr size_t kFitState = 1587;
constexpr size_t kFitStateImage = 1591;
constexpr size_t kFitStateLayerMask = 1595;

void Put32(BYTE* block, size_t offset, uint32_t value)
{
    std::memcpy(block + offset, &value, 4);
}

uint32_t Get32(const BYTE* block, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, block + offset, 4);
    return value;
}

void PutRect(BYTE* block, size_t offset, const RECT& rect)
{
    const LONG values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int i = 0; i < 4; ++i)
        Put32(block, offset + 4 * i, static_cast<uint32_t>(values[i]));
}

RECT GetRect(const BYTE* block, size_t offset)
{
    return {static_cast<LONG>(Get32(block, offset)), static_cast<LONG>(Get32(block, offset + 4)),
            static_cast<LONG>(Get32(block, offset + 8)),
            static_cast<LONG>(Get32(block, offset + 12))};
}

// Handles are small table indexes and travel in the block's 32-bit fields as such.
uint32_t HandleIndex(MemoryHandle handle)
{
    // A value that does not fit 32 bits becomes 0, which TakeHandleField reads as no handle.
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    return value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

// The handle of a block field, or null when the field is 0 or names no live block.
MemoryHandle TakeHandleField(BYTE* block, size_t offset)
{
    uint32_t index = Get32(block, offset);
    // Cleared before the handle is checked, so the block stops naming it and a second import
    // cannot take the same handle again.
    Put32(block, offset, 0);
    if (index == 0)
        return nullptr;
    MemoryHandle handle = reinterpret_cast<MemoryHandle>(static_cast<uintptr_t>(index));
    return PLK_VerifyPLKHandle(handle, kUnit, __LINE__) ? handle : nullptr;
}

void StoreRect(CArchive& ar, const RECT& rect)
{
    ar << rect.left << rect.top << rect.right << rect.bottom;
}

RECT LoadRect(CArchive& ar)
{
    RECT rect;
    ar >> rect.left >> rect.top >> rect.right >> rect.bottom;
    return rect;
}

// Size, then the block's bytes (locked for the write); size 0 without a block.
void StorePicture(CArchive& ar, MemoryHandle handle)
{
    void* data = handle != nullptr ? PLK_GlobalLock(handle, kUnit, __LINE__) : nullptr;
    if (data == nullptr) {
        ar << static_cast<DWORD>(0);
        return;
    }
    DWORD size = static_cast<DWORD>(PLK_GlobalSize(handle, kUnit, __LINE__));
    // CArchive reports write errors by exception, and the lock has to be released on that path
    // too.
    try {
        ar << size;
        ar.Write(data, size);
    } catch (...) {
        PLK_GlobalUnlock(handle, kUnit, __LINE__);
        throw;
    }
    PLK_GlobalUnlock(handle, kUnit, __LINE__);
}

// A picture of the record: its bytes must all be in the stream and form a DIB whose header,
// table and rows lie inside them.
void LoadPicture(CArchive& ar, palisk::OwnedBlock* out)
{
    DWORD size = 0;
    ar >> size;
    if (size == 0)
        return;
    // Tested before any picture byte is read; exactly 1 GiB still passes.
    if (size > kLargestStoredPicture)
        throw VE_FILE_CORRUPTED;
    std::vector<BYTE> bytes;
    try {
        uint32_t got = 0;
        // A size of 150000 is read as 65536, 65536 and 18928 bytes. The vector grows along with
        // the data, so a false size fails at the first short read.
        while (got < size) {
            uint32_t step = std::min(kReadStep, size - got);
            bytes.resize(static_cast<size_t>(got) + step);
            if (ar.Read(bytes.data() + got, step) != step)
                throw VE_FILE_CORRUPTED;
            got += step;
        }
    } catch (const std::bad_alloc&) {
        // Translated into the kind of error code the loader throws elsewhere. The
        // VE_FILE_CORRUPTED of a short read is not a bad_alloc and passes this handler by.
        throw VE_OUT_OF_MEMORY;
    }
    DibLayout layout;
    // The length test must come first, because Get32 reads four bytes that a shorter vector might
    // not have.
    if (size < kDibHeaderBytes || Get32(bytes.data(), 0) != kDibHeaderBytes ||
        !ReadDibLayout(bytes.data(), size, DibCheck::Pixels, &layout))
        throw VE_FILE_CORRUPTED;
    if (layout.bits != 1 && layout.bits != 4 && layout.bits != 8 && layout.bits != 24)
        throw VE_FILE_CORRUPTED;
    MemoryHandle handle = PLK_GlobalAlloc(0x0042, size, kUnit, __LINE__);
    if (handle == nullptr)
        throw VE_OUT_OF_MEMORY;
    *out->place() = handle;
    // The handle is already in out, so a throw from here on does not leave it without an owner.
    void* data = PLK_GlobalLock(handle, kUnit, __LINE__);
    if (data == nullptr)
        throw VE_OUT_OF_MEMORY;
    std::memcpy(data, bytes.data(), size);
    PLK_GlobalUnlock(handle, kUnit, __LINE__);
}

} // namespace

// The order of the fields is the format: nothing in the record names them, so the storing and
// loading halves must change together. Loading works in two phases, reading into locals and then
// assigning, so that a damaged record throws before the layer's values are touched.
void CRasterLayer::SerializeLayer(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(m_bKeepExtent != 0 ? 1 : 0);
        StorePicture(ar, GetImage());
        ar << m_strName;
        ar << m_bBlendMode << m_bOpacity << static_cast<LONG>(m_nVisible) << m_bFlag;
        StoreRect(ar, m_rcPosition);
        StoreRect(ar, m_rcBounds);
        ar << static_cast<WORD>(m_nRangeEnable);
        // Eight bytes per setting, four bounds for this layer and four for the one below, sent as
        // two DWORDs without regard to their meaning.
        for (const BlendRangeSetting& setting : m_rangeSettings) {
            DWORD words[2];
            std::memcpy(words, &setting, sizeof words);
            ar << words[0] << words[1];
        }
        MemoryHandle layerMask = GetLayerMask();
        StorePicture(ar, layerMask);
        if (layerMask != nullptr && PLK_GlobalSize(layerMask, kUnit, __LINE__) != 0) {
            StoreRect(ar, m_rcLayerMask);
            ar << static_cast<LONG>(m_nValue) << static_cast<LONG>(m_nLayerMaskOff)
               << static_cast<LONG>(m_nShowOutside);
        }
        StorePicture(ar, GetMask());
        return;
    }

    // Everything is read and checked before the layer changes.
    LONG keep = 0, visible = 0, value = 0, off = 0, show = 0;
    // These hold the pictures until Release hands them to the layer, so a throw while reading does
    // not strand them.
    palisk::OwnedBlock image(kUnit), layerMask(kUnit), mask(kUnit);
    CString name;
    BYTE mode = 0, opacity = 0, flag = 0;
    WORD enable = 0;
    BlendRangeSetting settings[kBlendRangeSettings];
    RECT layerMaskRect = {};
    ar >> keep;
    LoadPicture(ar, &image);
    ar >> name;
    ar >> mode >> opacity >> visible >> flag;
    RECT position = LoadRect(ar);
    RECT bounds = LoadRect(ar);
    ar >> enable;
    for (BlendRangeSetting& setting : settings) {
        DWORD words[2];
        ar >> words[0] >> words[1];
        std::memcpy(&setting, words, sizeof words);
    }
    LoadPicture(ar, &layerMask);
    // The rectangle and the three values are in the record only behind a layer mask picture.
    // Reading them after a size of 0 would eat into the mask picture that follows.
    if (layerMask.get() != nullptr) {
        layerMaskRect = LoadRect(ar);
        ar >> value >> off >> show;
    }
    LoadPicture(ar, &mask);
    // Made ahead of the assignments, because this step can still fail and throw.
    if (layerMask.get() != nullptr && m_pLayerMask == nullptr) {
        m_pLayerMask = GetLayerFactory()->NewMaskHolder();
        if (m_pLayerMask == nullptr)
            throw VE_OUT_OF_MEMORY;
    }

    m_bKeepExtent = keep != 0 ? 1 : 0;
    // An empty picture in the record leaves the layer's present image in place; the layer mask and
    // the mask below are treated the same way.
    if (image.get() != nullptr)
        SetImage(image.Release());
    m_strName = name;
    m_bBlendMode = mode;
    m_bOpacity = opacity;
    m_nVisible = visible;
    m_bFlag = flag;
    SetPosition(position);
    SetBounds(bounds);
    m_nRangeEnable = enable;
    std::memcpy(m_rangeSettings, settings, sizeof m_rangeSettings);
    if (layerMask.get() != nullptr) {
        // No rectangle is passed along here; SetLayerMaskRect supplies it below, once the mask is
        // in place.
        SetLayerMask(layerMask.Release(), nullptr);
        m_nValue = value;
        m_nLayerMaskOff = off;
        m_nShowOutside = show;
        SetLayerMaskRect(layerMaskRect.left, layerMaskRect.top, layerMaskRect.right,
                         layerMaskRect.bottom);
    }
    if (mask.get() != nullptr)
        SetMask(mask.Release());
    // The compiled tables derive from the range settings just loaded and would otherwise still
    // describe the old ones.
    CompileBlendRanges();
    Deactivate();
}

// Names longer than 255 bytes are cut. Clearing the field first puts a zero behind the text and
// removes the rest of a longer earlier name. The flag byte lies outside the name field but travels
// with it here and in ImportName.
void CRasterLayer::ExportName(BYTE* block) const
{
    size_t length = std::min<size_t>(static_cast<size_t>(m_strName.GetLength()), kNameBytes - 1);
    std::memset(block + kName, 0, kNameBytes);
    std::memcpy(block + kName, static_cast<LPCSTR>(m_strName), length);
    block[kFlagByte] = m_bFlag;
}

void CRasterLayer::ImportName(const BYTE* block)
{
    // The field is read no further than its own bytes, terminated or not.
    const char* text = reinterpret_cast<const char*>(block + kName);
    size_t length = 0;
    // Stops at the first zero or after 255 bytes, the same limit ExportName writes by.
    while (length < kNameBytes - 1 && text[length] != '\0')
        ++length;
    m_strName = CString(text, static_cast<int>(length));
    m_bFlag = block[kFlagByte];
}

// The block gets the index of the layer's own mask handle, not of a copy. The rectangle and the
// two switches are written even without a mask.
void CRasterLayer::ExportLayerMask(BYTE* block) const
{
    Put32(block, kLayerMaskHandle, m_pLayerMask != nullptr ? HandleIndex(GetLayerMask()) : 0);
    PutRect(block, kLayerMaskRect, m_rcLayerMask);
    block[kValue] = m_nValue != 0 ? 1 : 0;
    block[kLayerMaskOff] = m_nLayerMaskOff != 0 ? 1 : 0;
}

// Moves the handle from the block to the layer together with its rectangle. If SetLayerMask
// refuses it, it must be freed here, since the block field that named it has already been cleared.
void CRasterLayer::TakeBlockLayerMask(BYTE* block)
{
    MemoryHandle handle = TakeHandleField(block, kLayerMaskHandle);
    RECT rect = GetRect(block, kLayerMaskRect);
    if (!SetLayerMask(handle, &rect) && handle != nullptr)
        PLK_GlobalFree(handle, kUnit, __LINE__);
}

// The range settings are written even when the enable word is 0, although ImportSettings then
// ignores them.
void CRasterLayer::ExportSettings(BYTE* block) const
{
    block[kOpacity] = m_bOpacity;
    block[kBlendMode] = m_bBlendMode;
    block[kMarker] = m_nMarker != 0 ? 1 : 0;
    block[kShowOutside] = m_nShowOutside != 0 ? 1 : 0;
    uint16_t enable = m_nRangeEnable;
    std::memcpy(block + kRangeEnable, &enable, 2);
    std::memcpy(block + kRangeSettings, m_rangeSettings, sizeof m_rangeSettings);
}

// With an enable word of 0 the layer keeps the range settings it has. The tables are compiled in
// both cases, because the enable word itself may have changed.
void CRasterLayer::ImportSettings(const BYTE* block)
{
    m_bOpacity = block[kOpacity];
    m_bBlendMode = block[kBlendMode];
    m_nMarker = block[kMarker];
    m_nShowOutside = block[kShowOutside];
    uint16_t enable;
    std::memcpy(&enable, block + kRangeEnable, 2);
    m_nRangeEnable = enable;
    if (enable != 0)
        std::memcpy(m_rangeSettings, block + kRangeSettings, sizeof m_rangeSettings);
    CompileBlendRanges();
}

// A nonzero clear starts from a zeroed block; otherwise bytes not written here, such as the kind
// field, keep the caller's content. Image and mask go out as indexes of the layer's own handles,
// so block and layer then name the same memory.
void CRasterLayer::ExportProperties(BYTE* block, void*, BYTE clear) const
{
    if (block == nullptr)
        return;
    if (clear != 0) {
        std::memset(block, 0, kLayerPropertyBlockBytes);
        Put32(block, 0, 4);
    }
    ExportName(block);

    Put32(block, kImageHandle, HandleIndex(GetImage()));
    Put32(block, kMaskHandle, HandleIndex(GetMask()));
    PutRect(block, kPosition, m_rcPosition);
    PutRect(block, kBounds, m_rcBounds);
    // A state outside 1 to 3 is stored as 0.
    int32_t fit = m_nFitState >= 1 && m_nFitState <= 3 ? m_nFitState : 0;
    Put32(block, kFitState, static_cast<uint32_t>(fit));
    // The image field carries the state when there is no image or when a mask exists. For state 3
    // with an image, a layer mask and no mask, the three fit fields become 3, 0 and 0.
    Put32(block, kFitStateImage,
          GetImage() == nullptr || GetMask() != nullptr ? static_cast<uint32_t>(fit) : 0);
    BYTE flags = m_nVisible != 0 ? 1 : 0;

    ExportLayerMask(block);
    Put32(block, kFitStateLayerMask, 0);
    if (HasLayerMask()) {
        flags |= 2;
        // State 3 is not passed on to the layer mask, whose field keeps the 0 written above.
        if (fit == 1 || fit == 2)
            Put32(block, kFitStateLayerMask, static_cast<uint32_t>(fit));
    }
    block[kFlags] = flags;
    ExportSettings(block);
}

// Consumes the block: handles move into the layer and their fields become 0, so importing the same
// block again brings no pictures. A field without a live handle passes null to SetImage or
// SetMask. The block must therefore be writable, unlike the one ImportName and ImportSettings
// take.
void CRasterLayer::ImportProperties(BYTE* block)
{
    if (block == nullptr)
        return;
    ImportName(block);
    SetImage(TakeHandleField(block, kImageHandle));
    SetMask(TakeHandleField(block, kMaskHandle));
    SetPosition(GetRect(block, kPosition));
    SetBounds(GetRect(block, kBounds));
    m_nVisible = block[kFlags] & 1;
    if (block[kFlags] & 2)
        TakeBlockLayerMask(block);
    // These two are taken from the block even when the flags announce no layer mask.
    m_nValue = block[kValue];
    m_nLayerMaskOff = block[kLayerMaskOff];
    // A layer-mask handle the flags do not announce is not taken and not kept in the block.
    Put32(block, kLayerMaskHandle, 0);
    ImportSettings(block);
}

// Adjustment layers ---------------------------------------------------------------------------

namespace {

// Offsets such as 5, 17 and 29 are not multiples of four, so the integers are copied as bytes.
void PutInts(BYTE* area, size_t offset, const int32_t* values, int count)
{
    std::memcpy(area + offset, values, sizeof(int32_t) * count);
}

void GetInts(const BYTE* area, size_t offset, int32_t* values, int count)
{
    std::memcpy(values, area + offset, sizeof(int32_t) * count);
}

} // namespace

// Stores the type plus one, which leaves 0 free to mean no adjustment, then the fields of that
// type from offset 4 on. The offsets must stay the same as in ImportAdjustment. A type out of
// range writes nothing, so the caller's area keeps its content.
void CAdjustmentLayer::ExportAdjustment(BYTE* area) const
{
    const AdjustmentSettings& s = m_settings;
    if (s.type < kAdjustLevels || s.type > kAdjustPosterize)
        return;
    Put32(area, 0, static_cast<uint32_t>(s.type + 1));
    switch (s.type) {
    case kAdjustLevels:
        std::memcpy(area + 4, s.gammas, sizeof s.gammas);
        // The gammas have the 32 bytes from 4 to 35. Four arrays of four integers follow in steps
        // of 16 bytes, the last one ending at byte 99.
        PutInts(area, 36, s.inputWhite, 4);
        PutInts(area, 52, s.inputBlack, 4);
        PutInts(area, 68, s.outputWhite, 4);
        PutInts(area, 84, s.outputBlack, 4);
        break;
    case kAdjustCurves:
        std::memcpy(area + 4, s.curves, sizeof s.curves);
        break;
    case kAdjustBrightnessContrast:
        Put32(area, 4, static_cast<uint32_t>(s.brightness));
        Put32(area, 8, static_cast<uint32_t>(s.contrast));
        break;
    case kAdjustColourBalance:
        // The one-byte flag pushes the integers to offset 5; three groups of 12 bytes then start
        // at 5, 17 and 29.
        area[4] = s.preserveLuminosity != 0 ? 1 : 0;
        PutInts(area, 5, s.whitePoint, 3);
        PutInts(area, 17, s.midtone, 3);
        PutInts(area, 29, s.blackPoint, 3);
        break;
    case kAdjustHueSaturation:
        area[4] = s.colorize != 0 ? 1 : 0;
        PutInts(area, 5, s.masterChange, 3);
        PutInts(area, 17, s.colorizeValues, 3);
        // Six records of 28 bytes follow the two groups of integers: the first at 29, the last at
        // 29 + 140 = 169, ending at byte 196.
        for (int r = 0; r < 6; ++r)
            std::memcpy(area + 29 + 28 * r, &s.ranges[r], 28);
        break;
    case kAdjustChannelMixer:
        area[4] = s.monochrome != 0 ? 1 : 0;
        // Three rows of four integers, 16 bytes each, at offsets 5, 21 and 37.
        for (int g = 0; g < 3; ++g)
            PutInts(area, 5 + 16 * g, s.mixer[g], 4);
        break;
    // Has no parameters, so the type code alone describes it.
    case kAdjustNegative:
        break;
    case kAdjustThreshold:
        Put32(area, 4, static_cast<uint32_t>(s.thresholdLevel));
        break;
    case kAdjustPosterize:
        Put32(area, 4, static_cast<uint32_t>(s.posterizeLevels));
        break;
    }
}

// Fills the fields of the stored type and leaves those of other types as they were. BuildTables
// runs last, once the settings are in place, and its result is returned. A code of 0 or above 9
// returns before that, with the type set to -1.
VeloqErrorCode CAdjustmentLayer::ImportAdjustment(const BYTE* area)
{
    AdjustmentSettings& s = m_settings;
    uint32_t code = Get32(area, 0);
    // No adjustment, or one this program does not know: the layer stays without a type.
    if (code == 0 || code > 9) {
        s.type = -1;
        return VE_INVALID_PARAMETER;
    }
    // Codes 1 to 9 become types 0 to 8, undoing the step in ExportAdjustment.
    s.type = static_cast<int32_t>(code) - 1;
    switch (s.type) {
    case kAdjustLevels:
        std::memcpy(s.gammas, area + 4, sizeof s.gammas);
        GetInts(area, 36, s.inputWhite, 4);
        GetInts(area, 52, s.inputBlack, 4);
        GetInts(area, 68, s.outputWhite, 4);
        GetInts(area, 84, s.outputBlack, 4);
        break;
    case kAdjustCurves:
        std::memcpy(s.curves, area + 4, sizeof s.curves);
        break;
    case kAdjustBrightnessContrast:
        s.brightness = static_cast<int32_t>(Get32(area, 4));
        s.contrast = static_cast<int32_t>(Get32(area, 8));
        break;
    case kAdjustColourBalance:
        s.preserveLuminosity = area[4];
        GetInts(area, 5, s.whitePoint, 3);
        GetInts(area, 17, s.midtone, 3);
        GetInts(area, 29, s.blackPoint, 3);
        break;
    case kAdjustHueSaturation:
        s.colorize = area[4];
        GetInts(area, 5, s.masterChange, 3);
        GetInts(area, 17, s.colorizeValues, 3);
        for (int r = 0; r < 6; ++r)
            std::memcpy(&s.ranges[r], area + 29 + 28 * r, 28);
        break;
    case kAdjustChannelMixer:
        s.monochrome = area[4];
        for (int g = 0; g < 3; ++g)
            GetInts(area, 5 + 16 * g, s.mixer[g], 4);
        break;
    case kAdjustThreshold:
        s.thresholdLevel = static_cast<int32_t>(Get32(area, 4));
        break;
    case kAdjustPosterize:
        s.posterizeLevels = static_cast<int32_t>(Get32(area, 4));
        break;
    // kAdjustNegative ends up here, as it has no fields to read.
    default:
        break;
    }
    return BuildTables();
}

// Uses the same block as a raster layer, but image, mask, position and bounds go out empty. The
// kind field marks the block as an adjustment, and the settings follow at
// kLayerBlockAdjustmentOffset.
void CAdjustmentLayer::ExportProperties(BYTE* block, void*, BYTE clear) const
{
    if (block == nullptr)
        return;
    if (clear != 0) {
        std::memset(block, 0, kLayerPropertyBlockBytes);
        Put32(block, 0, 4);
    }
    ExportName(block);
    Put32(block, kImageHandle, 0);
    Put32(block, kMaskHandle, 0);
    PutRect(block, kPosition, RECT{});
    PutRect(block, kBounds, RECT{});
    ExportLayerMask(block);
    // Bit 1 is set without asking whether a mask exists, so the byte is 3 for a visible layer and
    // 2 for a hidden one.
    block[kFlags] = static_cast<BYTE>((m_nVisible != 0 ? 1 : 0) | 2);
    ExportSettings(block);
    Put32(block, kKind, static_cast<uint32_t>(kKindAdjustment));
    ExportAdjustment(block + kLayerBlockAdjustmentOffset);
}

// The image and mask fields are not read. The layer mask is taken without a look at bit 1 of the
// flags, unlike in the raster import.
void CAdjustmentLayer::ImportProperties(BYTE* block)
{
    if (block == nullptr)
        return;
    ImportName(block);
    TakeBlockLayerMask(block);
    m_nValue = block[kValue];
    m_nLayerMaskOff = block[kLayerMaskOff];
    m_nVisible = block[kFlags] & 1;
    // The position comes from the layer mask rectangle and not from the block's position field,
    // which the export leaves empty. The layer mask must therefore be taken before this, and the
    // bounds computed after it.
    SetPosition(m_rcLayerMask);
    ComputeBounds();
    ImportSettings(block);
    // The result is not passed on: a block with an unknown type code leaves the layer with type
    // -1.
    ImportAdjustment(block + kLayerBlockAdjustmentOffset);
}

// Appends to the raster record the enabled switch, the canvas depth and an area of fixed length in
// the layout of the property block. The raster part must be read first, since it comes first in
// the stream.
void CAdjustmentLayer::SerializeLayer(CArchive& ar)
{
    if (ar.IsStoring()) {
        CRasterLayer::SerializeLayer(ar);
        // Zeroed because ExportAdjustment writes just the fields of the current type, and nothing
        // for a layer without one. Such a layer is stored with code 0 and gets type -1 when
        // loaded.
        BYTE area[kLayerBlockAdjustmentBytes] = {};
        ExportAdjustment(area);
        ar << static_cast<LONG>(m_nEnabled) << static_cast<WORD>(m_nCanvasDepth);
        ar.Write(area, sizeof area);
        return;
    }
    CRasterLayer::SerializeLayer(ar);
    LONG enabled = 1;
    WORD depth = 0;
    BYTE area[kLayerBlockAdjustmentBytes];
    ar >> enabled >> depth;
    // The area has the same length for every type, so fewer bytes mean a damaged record.
    if (ar.Read(area, sizeof area) != sizeof area)
        throw VE_FILE_CORRUPTED;
    m_nEnabled = enabled != 0 ? 1 : 0;
    // The depth travels as a WORD and is cast back to signed, so -1 is stored as 65535 and returns
    // as -1.
    m_nCanvasDepth = static_cast<int16_t>(depth);
    ImportAdjustment(area);
}
