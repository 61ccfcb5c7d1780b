/*
 * Fills a CFrameSet with predictable values and turns any CFrameSet into text. Describe walks the
 * set from its header through palettes, frames, named entries and layers, and reduces each memory
 * block to a size and a hash. BuildAnimation goes the other way and derives many values from the
 * frame number, so a value that lands in the wrong frame tends to show. Vector objects stay
 * outside the set: CTestStore owns them under the set's address and frame number, and
 * CTestArchiver moves one object's data through a CArchive. The store has to be cleared before
 * another set can reuse that address.
 */
#pragma once
// Builders and a field-by-field description of animations for the own-file tests: an animation
// that sets every field the file carries, and a text of every value (pictures as size and hash)
// so that two animations compare in one EXPECT_EQ that shows where they differ.

#include "formats_test_support.h"

#include <formats/own_animation_format.h>

#include <model/adjustment_layer.h>
#include <model/frame_set.h>
#include <model/layer.h>
#include <model/layer_list.h>
#include <model/named_entries.h>
#include <model/vector_object.h>

#include <afxarch.h>

#include <palisk_guards.h>
#include <test_dibs.h>

#include <map>
#include <sstream>
#include <string>

namespace own_file_test {

using formats_test::Bytes;

// Mixes in one byte at a time, xor first and then a multiplication that wraps at 64 bits, so the
// order of the bytes counts as well as their values. Empty input returns the start value.
inline uint64_t Hash(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

// A null handle gives "none", while an empty block would still give "0:" and a hash, so the two
// stay apart in a comparison. The size is written before the switch to hex and is therefore
// decimal.
inline std::string BlockText(MemoryHandle handle)
{
    if (handle == nullptr)
        return "none";
    const std::vector<uint8_t> bytes = test_dibs::BlockBytes(handle);
    std::ostringstream out;
    out << bytes.size() << ":" << std::hex << Hash(bytes);
    return out.str();
}

inline std::string RectText(const RECT& r)
{
    std::ostringstream out;
    out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
    return out.str();
}

inline std::string PaletteText(const CPaletteBlock& palette)
{
    std::ostringstream out;
    // Room for 256 entries of three bytes. Only the first GetTableBytes() bytes are hashed, so
    // that count must not exceed 768.
    BYTE rgb[768] = {};
    palette.CopyTableOut(rgb);
    out << "use=" << palette.IsInUse() << " bytes=" << palette.GetTableBytes()
        << " rgb=" << std::hex << Hash(std::vector<uint8_t>(rgb, rgb + palette.GetTableBytes()))
        << std::dec << " bits=" << palette.GetTableBits()
        << " comment=" << int(palette.GetCommentFlag());
    return out.str();
}

inline std::string LayerText(const CLayer& layer)
{
    std::ostringstream out;
    // Both rectangle getters below share this variable. That works because << evaluates its
    // operands from left to right since C++17, so the position is already text when GetBounds
    // receives the same address.
    RECT rect;
    out << "  layer kind=" << layer.GetKind()
        << " name=" << static_cast<const char*>(layer.GetName())
        << " mode=" << int(layer.GetBlendMode()) << " opacity=" << int(layer.GetOpacity())
        << " visible=" << layer.GetVisible() << " flag=" << int(layer.GetFlag())
        << " keep=" << int(layer.GetKeepExtent()) << " pos=" << RectText(*layer.GetPosition(&rect))
        << " bounds=" << RectText(*layer.GetBounds(&rect)) << "\n";
    out << "   image=" << BlockText(layer.GetImage()) << " mask=" << BlockText(layer.GetMask())
        << " layermask=" << BlockText(layer.GetLayerMask());
    // These four values are printed only beside a layer mask. Two layers without one compare equal
    // even if they differ here.
    if (layer.GetLayerMask() != nullptr)
        out << " lmrect=" << RectText(layer.LayerMaskRect()) << " value=" << layer.GetValue()
            << " off=" << layer.GetLayerMaskOff() << " show=" << layer.GetShowOutside();
    out << " lmstate=" << layer.GetLayerMaskState() << " fit=" << layer.GetFitState()
        << " marker=" << layer.GetMarker() << "\n   ranges=" << layer.GetBlendRangeEnable();
    for (int i = 0; i < kBlendRangeSettings; ++i) {
        const BlendRangeSetting& s = layer.GetBlendRangeSetting(i);
        for (BYTE b : s.thisLayer)
            out << "," << int(b);
        for (BYTE b : s.below)
            out << "," << int(b);
    }
    const CLayerProperties& fill = layer.GetFill();
    out << "\n   fill active=" << fill.IsActive() << " colour=" << fill.GetColourRef()
        << " value=" << int(fill.GetValue()) << " mode=" << int(fill.GetBlendMode())
        << " pos=" << RectText(fill.GetPosition()) << " mask=" << BlockText(fill.GetMaskHandle());
    // Raster layers fail this cast and get no adjustment line, so a layer that comes back as the
    // wrong class changes the text even if its other fields agree.
    if (const auto* adjustment = dynamic_cast<const CAdjustmentLayer*>(&layer)) {
        // Zeroed first because the whole area is hashed: bytes that ExportAdjustment leaves alone
        // must not carry stack contents into the text.
        BYTE area[kLayerBlockAdjustmentBytes] = {};
        adjustment->ExportAdjustment(area);
        out << "\n   adjustment type=" << adjustment->GetType()
            << " enabled=" << adjustment->IsEnabled() << " depth=" << adjustment->GetCanvasDepth()
            << " area=" << std::hex << Hash(std::vector<uint8_t>(area, area + sizeof area))
            << std::dec;
    }
    out << "\n";
    return out.str();
}

// Goes through frames, entries and layers in index order, so a changed order shows as a difference
// just like a changed value. Hex output is switched back to decimal after each hash that uses it,
// because the setting sticks to the stream.
inline std::string Describe(const CFrameSet& set)
{
    std::ostringstream out;
    out << "size=" << set.GetWidth() << "x" << set.GetHeight() << " depth=" << set.GetBitDepth()
        << " grey=" << int(set.GetFormat().GetGreyFlag()) << " bg=" << set.GetBackgroundColour()
        << " transparent=" << int(set.GetTransparentFlag()) << " plays=" << set.GetPlayCount()
        << " mode=" << set.GetPaletteMode() << " extra=" << set.GetExtraValue()
        << " current=" << set.GetCurrentFrame() << "/" << set.GetCurrentLayer()
        << " frames=" << set.GetFrameCount() << "\n";
    out << "texts=[" << static_cast<const char*>(set.GetInfoText1()) << "|"
        << static_cast<const char*>(set.GetInfoText2()) << "|"
        << static_cast<const char*>(set.GetInfoText3()) << "]\n";
    const int entries = set.GetFormat().GetPaletteCount();
    const RGBQUAD* table = set.GetFormat().GetPaletteEntries();
    // An RGBQUAD is four bytes, so 16 entries hash 64 bytes, the reserved byte of each included.
    out << "format palette " << entries << " " << std::hex
        << Hash(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(table),
                                     reinterpret_cast<const uint8_t*>(table) + 4 * entries))
        << std::dec << "\n";
    const CAnimPalette& global = *set.GetGlobalPalette();
    out << "global " << PaletteText(global) << " index=" << global.GetBackgroundIndex()
        << " value=" << global.GetValue() << "\n";
    for (int f = 0; f < set.GetFrameCount(); ++f) {
        CAnimFrame* frame = set.GetFrame(f);
        const CPaletteImage& image = *frame->GetImage();
        // This local CString keeps the characters alive that text points to in the statement
        // below. The comment is printed as a hash and a byte count, which keeps long or multi-byte
        // comments out of the failure message.
        const CString comment = frame->GetComment();
        const char* text = static_cast<const char*>(comment);
        out << "frame " << f << " delay=" << frame->GetDelay()
            << " comment=" << Hash(std::vector<uint8_t>(text, text + comment.GetLength())) << "/"
            << comment.GetLength() << "\n image " << PaletteText(image)
            << " bgflag=" << image.GetBackgroundFlag() << " part=" << image.GetXOffset() << ","
            << image.GetYOffset() << "," << image.GetPartWidth() << "," << image.GetPartHeight()
            << " disposal=" << image.GetDisposal() << " tindex=" << image.GetTransparentIndex()
            << " bitmap=" << BlockText(image.GetBitmapHandle()) << "\n";
        CNamedEntryTables* tables = frame->GetNamedEntries();
        for (const CNamedEntryList* list : {&tables->GetFirstList(), &tables->GetSecondList()}) {
            out << " entries " << list->GetCount();
            for (int i = 0; i < list->GetCount(); ++i) {
                const CNamedEntry* e = list->GetAt(i);
                out << " [" << static_cast<const char*>(e->GetName()) << " " << e->GetValue() << " "
                    << e->GetFlag() << " " << BlockText(e->GetFirstHandle()) << " "
                    << BlockText(e->GetSecondHandle()) << "]";
            }
            out << "\n";
        }
        const CLayerList& layers = frame->GetLayers();
        out << " layers " << layers.GetCount() << " current " << layers.GetCurrent() << "\n";
        for (int l = 0; l < layers.GetCount(); ++l)
            out << LayerText(*layers.GetEntry(l));
    }
    return out.str();
}

// The salt goes into the noise for each pixel, so callers pass different salts to get pictures
// that can be told apart. Depths up to 8 bits get a grey colour table and pixel values from 0 to
// 255; 24 bits uses the low three bytes of the noise. The lambda captures by value, so it does not
// depend on this function's parameters staying alive.
inline MemoryHandle Picture(int width, int height, uint16_t bits, uint32_t salt)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    if (bits <= 8)
        spec.colours = test_dibs::GreyRamp();
    spec.pixel = [=](int64_t x, int64_t y) {
        const uint32_t n = test_dibs::Noise(x, y, salt);
        return bits == 24 ? n & 0xFFFFFF : n & 0xFF;
    };
    return test_dibs::MakeDib(spec);
}

// The modulo keeps low between 0 and 59 for a seed that is not negative, so low + 10 stays well
// under the upper pair. Seed 1 at i = 2 gives low = 15, hence 15, 25, 198, 248 for this layer and
// 7, 18, 192, 255 for the one below.
inline void SetRanges(CRasterLayer& layer, int seed)
{
    BlendRangeSetting settings[kBlendRangeSettings];
    for (int i = 0; i < kBlendRangeSettings; ++i) {
        const BYTE low = static_cast<BYTE>((seed + i * 7) % 60);
        settings[i] = {{low, BYTE(low + 10), BYTE(200 - i), BYTE(250 - i)},
                       {BYTE(low / 2), BYTE(low + 3), BYTE(190 + i), 255}};
    }
    layer.SetBlendRangeSettings(settings);
}

// A raster layer with every setting away from its default.
inline CLayer* RasterLayer(int width, int height, int seed, bool withMasks)
{
    // The layer is handed back as a raw pointer, and BuildAnimation passes it on to a frame. Salts
    // are spaced by 11 per seed, so the up to four pictures of one layer share no salt with those
    // of the next: seed 1 uses 12 to 15, seed 2 uses 23 to 26.
    CLayer* layer = new CLayer;
    layer->SetImage(Picture(width, height, 24, 11 * seed + 1));
    if (withMasks) {
        layer->SetMask(Picture(width, height, 8, 11 * seed + 2));
        // The rectangle has to match the mask picture made on the next line. For 12 by 9 it is
        // {1,2,11,9}, which is 10 by 7, the same as width - 2 by height - 2. Both sizes must
        // therefore be above 2.
        RECT lm = {1, 2, width - 1, height};
        layer->SetLayerMask(Picture(width - 2, height - 2, 8, 11 * seed + 3), &lm);
        layer->SetValue(seed + 2);
        layer->SetLayerMaskOff(seed % 2);
        layer->SetShowOutside(1);
        layer->SetLayerMaskState(CRasterLayer::kLayerMaskCropped);
        CLayerProperties& fill = layer->GetFill();
        fill.SetActive(true);
        fill.SetColour(RGB(10 + seed, 200, 30));
        fill.SetValue(static_cast<BYTE>(70 + seed));
        fill.SetBlendMode(3);
        // Picture and rectangle agree again: 12 by 9 gives a 7 by 5 mask placed at {2,3,9,8}.
        fill.SetMask(Picture(width / 2 + 1, height / 2 + 1, 8, 11 * seed + 4),
                     RECT{2, 3, 2 + width / 2 + 1, 3 + height / 2 + 1});
    }
    // The last two bytes are one UTF-8 character, so the name has more bytes than characters and a
    // length counted in characters would show.
    layer->SetName(("Layer " + std::to_string(seed) + " \xC3\xA4").c_str());
    layer->SetBlendMode(static_cast<BYTE>(seed % 20));
    layer->SetOpacity(static_cast<BYTE>(255 - seed));
    // Seeds divisible by 3 give a hidden layer. BuildAnimation passes f + 1, so the third frame is
    // the first to have one.
    layer->SetVisible(seed % 3 == 0 ? 0 : 1);
    layer->SetFlag(static_cast<BYTE>(seed & 1));
    layer->SetKeepExtent(1);
    // Keeps the picture's size but moves it right and up by the seed: seed 1 at 12 by 9 gives
    // {1,-1,13,8}. The negative top checks that coordinates keep their sign.
    layer->SetPosition(RECT{seed, -seed, seed + width, height - seed});
    layer->SetBounds(RECT{seed + 1, 0, seed + width - 1, height - seed});
    layer->SetFitState(CImageObject::kFitCropped);
    layer->SetMarker(0xC0DE0000u + seed);
    SetRanges(*layer, seed);
    // Bounds are the mask's content at the position, as every load computes them.
    layer->ComputeBounds();
    return layer;
}

// Offsets the settings by the type, so layers of different types also differ in their values. Type
// 4 gives brightness 14, contrast -9, 8 posterize levels and threshold 104. The settings are
// written whatever the type is, through a reference into the layer itself. Even types are enabled
// and odd ones disabled.
inline CAdjustmentLayer* AdjustmentLayer(int width, int height, int type)
{
    CAdjustmentLayer* layer = new CAdjustmentLayer(width, height, 24);
    layer->SetType(type);
    AdjustmentSettings& s = layer->Settings();
    s.brightness = 10 + type;
    s.contrast = -5 - type;
    s.posterizeLevels = 4 + type;
    s.thresholdLevel = 100 + type;
    s.gammas[1] = 1.25 + type;
    s.midtone[2] = type - 3;
    s.ranges[2].bounds[3] = 40 + type;
    RECT lm = {0, 0, width, height};
    layer->SetLayerMask(Picture(width, height, 8, 300 + type), &lm);
    layer->SetEnabled(type % 2 == 0);
    layer->SetName(("Adjust " + std::to_string(type)).c_str());
    SetRanges(*layer, 40 + type);
    layer->ComputeBounds();
    return layer;
}

inline MemoryHandle BytesBlock(const std::vector<uint8_t>& bytes)
{
    return test_dibs::BlockOf(bytes);
}

// The walk test fills this by position, as in {2, 12, 9, 2, true, 40}, so the order of the fields
// is part of its interface.
struct AnimationOptions
{
    int frames = 2;
    // Width and height must both be above 2, because the layer mask of the raster layer is two
    // pixels smaller each way.
    int width = 12;
    int height = 9;
    // Layers per frame beyond the first raster layer: adjustment layers of the types in turn.
    int adjustmentLayers = 1;
    bool globalPalette = true;
    // Length of each frame comment in bytes, not characters. Zero still yields one byte.
    size_t commentBytes = 40;
};

// An animation that touches every field the file carries.
inline void BuildAnimation(CFrameSet& set, const AnimationOptions& options)
{
    // Frames are appended and none are removed, so the caller passes a freshly made set.
    set.SetSize(options.width, options.height);
    set.SetBitDepth(24);
    set.SetBackgroundColour(RGB(1, 2, 3));
    set.SetTransparentFlag(0);
    set.SetPlayCount(7);
    set.SetExtraValue(-42);
    set.SetInfoText1("Title \xE2\x98\x85");
    set.SetInfoText2("Author");
    set.SetInfoText3("Line one\r\nLine two");
    RGBQUAD formatTable[16];
    for (int i = 0; i < 16; ++i)
        formatTable[i] = {BYTE(i * 16), BYTE(255 - i), BYTE(i * 3), 0};
    set.GetFormat().SetPalette(formatTable, 16);
    CAnimPalette& global = *set.GetGlobalPalette();
    // 48 bytes are 16 entries of three, and the largest value, 47 * 5 = 235, still fits a byte.
    // CopyTableIn takes no length, so the byte count is set before the copy, here and for the
    // frame palettes below.
    BYTE rgb[48];
    for (int i = 0; i < 48; ++i)
        rgb[i] = static_cast<BYTE>(i * 5);
    global.SetTableBytes(48);
    global.CopyTableIn(rgb);
    global.SetTableBits(4);
    global.SetCommentFlag(0);
    global.SetBackgroundIndex(3);
    global.SetValue(99);
    if (options.globalPalette)
        global.Reset(TRUE);
    set.SetPaletteMode(5);

    for (int f = 0; f < options.frames; ++f) {
        CAnimFrame* frame = new CAnimFrame;
        frame->SetOwner(&set);
        frame->SetDelay(f * 3 + 1);
        // For a one-digit frame number this start is 14 bytes long, with a two-byte and a
        // three-byte character in it. Letters then fill it up to commentBytes; at 40 they run from
        // 'o' to 'n'. A length under 14 cuts the start instead, so stay at 14 or more to keep the
        // characters whole.
        std::string comment = "Frame " + std::to_string(f) + " \xC3\xBC\xE2\x82\xAC ";
        while (comment.size() < options.commentBytes)
            comment += static_cast<char>('a' + comment.size() % 26);
        comment.resize(std::max(options.commentBytes, size_t(1)));
        frame->SetComment(comment.c_str());
        CPaletteImage& image = *frame->GetImage();
        // Four entries of three bytes. The last byte is the frame number, so no two of the first
        // 256 frames share a palette.
        BYTE local[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, BYTE(f)};
        image.SetTableBytes(12);
        image.CopyTableIn(local);
        image.SetTableBits(2);
        image.SetBackgroundFlag(1);
        image.SetXOffset(f);
        image.SetYOffset(1);
        image.SetPartWidth(options.width - 1);
        image.SetPartHeight(options.height - 2);
        image.SetDisposal(2);
        // The modulo keeps the index inside the four local entries.
        image.SetTransparentIndex(f % 4);
        // Odd frames stay without a bitmap, so two frames are enough to cover both the present and
        // the missing case.
        if (f % 2 == 0)
            image.ReplaceDib(Picture(5, 4, 8, 500 + f));
        if (options.globalPalette)
            image.Reset(TRUE);
        frame->AddLayer(RasterLayer(options.width, options.height, f + 1, true));
        // Types wrap within 0 to 8 and start at the frame number: frame 1 with two such layers
        // gets types 1 and 2.
        for (int a = 0; a < options.adjustmentLayers; ++a)
            frame->AddLayer(AdjustmentLayer(options.width, options.height, (f + a) % 9));
        frame->GetLayers().SetCurrent(frame->GetLayerCount() - 1);
        // Only the first frame has named entries, which leaves the others to cover empty lists.
        // Between them the two entries cover a null second handle, a negative value and a changed
        // flag.
        if (f == 0) {
            frame->GetNamedEntries()->AppendFirst(
                new CNamedEntry("first", BytesBlock({1, 2, 3}), nullptr, 17));
            CNamedEntry* second =
                new CNamedEntry("second", BytesBlock({9}), BytesBlock({4, 5, 6, 7}), -3);
            second->SetFlag(0);
            frame->GetNamedEntries()->AppendSecond(second);
        }
        set.AppendFrame(frame);
    }
    set.SetCurrentLayer(1);
    // Without frames this would select frame -1.
    if (options.frames > 0)
        set.SetCurrentFrame(options.frames - 1);
}

// ---------------------------------------------------------------------------------------------
// Vector objects: a test kind with its archiver, and a store of frames' top-level objects.

constexpr int kTestKind = 77;

// A test object: its kind and one number.
class CTestObject : public CVectorObject
{
  public:
    CTestObject(CGroupObject* parent, LONG number) : CVectorObject(parent), m_nNumber(number)
    {
        // Must equal the kind that CTestArchiver is registered under, or the objects would not
        // reach it.
        m_nKind = kTestKind;
    }
    LONG m_nNumber;
};

// Store and Load must handle the same fields in the same order, number first and then name. Store
// casts without a check, so it may only be registered for kTestKind.
class CTestArchiver : public IVectorObjectArchiver
{
  public:
    void Store(const CVectorObject& object, CArchive& ar) override
    {
        ar << static_cast<const CTestObject&>(object).m_nNumber << object.GetName();
    }
    CVectorObject* Load(CArchive& ar, CGroupObject* parent) override
    {
        // Both values are read before the object is created, so a read that throws leaves nothing
        // to free.
        LONG number = 0;
        CString name;
        ar >> number >> name;
        auto* object = new CTestObject(parent, number);
        object->SetName(name);
        return object;
    }
};

// Owns the objects it holds: an added pointer is deleted by RemoveObjects, by Clear or by the
// destructor, and must not be deleted elsewhere.
class CTestStore : public IFrameObjectStore
{
  public:
    ~CTestStore() override { Clear(); }
    int GetFrameObjectCount(const CFrameSet& set, int frame) override
    {
        // The map's [] adds an empty list for an unknown key, so a frame without objects counts as
        // 0.
        return static_cast<int>(m_objects[{&set, frame}].size());
    }
    const CVectorObject* GetFrameObject(const CFrameSet& set, int frame, int index) override
    {
        // There is no bounds check; the index must be below the count for that frame.
        return m_objects[{&set, frame}][index];
    }
    void RemoveObjects(CFrameSet& set) override
    {
        // erase hands back the next position, so the iterator advances by hand only when nothing
        // was erased.
        for (auto it = m_objects.begin(); it != m_objects.end();) {
            if (it->first.first == &set) {
                for (CVectorObject* o : it->second)
                    delete o;
                it = m_objects.erase(it);
            } else {
                ++it;
            }
        }
    }
    bool AddObject(CFrameSet& set, int frame, CVectorObject* object, int flag) override
    {
        EXPECT_EQ(flag, 1);
        m_objects[{&set, frame}].push_back(object);
        return true;
    }
    // Emptying the map after the deletes makes a second call harmless, which the destructor relies
    // on after a test has cleared the store itself.
    void Clear()
    {
        for (auto& entry : m_objects)
            for (CVectorObject* o : entry.second)
                delete o;
        m_objects.clear();
    }
    std::map<std::pair<const CFrameSet*, int>, std::vector<CVectorObject*>> m_objects;
};

} // namespace own_file_test
