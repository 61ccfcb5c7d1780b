// The archive record and the property block of raster and adjustment layers.

#include "canvas_fixture.h"

#include <model/adjustment_layer.h>

#include <afxarch.h>
#include <afxexcept.h>
#include <afxfile.h>
#include <afxgeom.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace canvas_test;
using Bytes = std::vector<BYTE>;

// Stores the layer through an archive into memory and answers a copy of the bytes, so tests can
// compare, cut or damage a record and hand it to Load.
Bytes Store(CRasterLayer& layer)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        layer.SerializeLayer(ar);
        // The archive buffers what it writes; it is closed before the length is taken below, or
        // the end of the record could still be missing from the file.
        ar.Close();
    }
    Bytes bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// Loads the bytes into the layer; answers the VeloqErrorCode thrown, -1 for an archive
// exception, 0 when the load went through.
int Load(CRasterLayer& layer, Bytes bytes)
{
    // The file attaches to the vector's own buffer without copying or owning it. The bytes came by
    // value, so they outlive file and archive.
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        layer.SerializeLayer(ar);
    } catch (VeloqErrorCode code) {
        return code;
    } catch (CArchiveException* e) {
        e->Delete();
        return -1;
    }
    return 0;
}

// Adds the value low byte first, as the archive writes it: 200 becomes C8 00 00 00.
void Append32(Bytes& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Copies four bytes out because the block's fields are packed: offsets such as 309 and 317 are not
// multiples of four. The caller keeps offset + 4 within the block.
uint32_t Word(const BYTE* block, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, block + offset, 4);
    return value;
}

// Cuts a handle down to the 32 bits the property block has for it, so it can be compared with a
// Word.
uint32_t IndexOf(MemoryHandle handle)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// Configure gives a layer known settings, and ExpectSameSettings compares them once they have
// travelled through an archive record or a property block.
class ModelLayerStorage : public model_test::ModelTest
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        // A fatal failure here leaves SetUp before the base part runs, and googletest then skips
        // the test body.
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        model_test::ModelTest::SetUp();
    }

    // Settings every record carries; pictures are added by the tests.
    static void Configure(CRasterLayer& layer)
    {
        layer.SetName("ab");
        layer.SetBlendMode(3);
        layer.SetOpacity(200);
        layer.SetVisible(1);
        layer.SetFlag(5);
        layer.SetKeepExtent(1);
        layer.SetPosition({1, 2, 3, 4});
        layer.SetBounds({5, 6, 7, 8});
        BlendRangeSetting settings[kBlendRangeSettings];
        for (int i = 0; i < kBlendRangeSettings; ++i) {
            BYTE bounds[4] = {0, 0, 255, 255};
            std::memcpy(settings[i].thisLayer, bounds, 4);
            std::memcpy(settings[i].below, bounds, 4);
        }
        // Setting 1 alone leaves the full range 0, 0, 255, 255. That makes the enable word nonzero
        // and lets a test tell the second record from its neighbours.
        settings[1].thisLayer[0] = 10;
        settings[1].thisLayer[1] = 20;
        layer.SetBlendRangeSettings(settings);
    }

    // Leaves out the pictures and the keep-extent flag: the property block does not carry the
    // flag, so the tests check it themselves.
    static void ExpectSameSettings(const CRasterLayer& a, const CRasterLayer& b)
    {
        EXPECT_EQ(a.GetName(), b.GetName());
        EXPECT_EQ(a.GetBlendMode(), b.GetBlendMode());
        EXPECT_EQ(a.GetOpacity(), b.GetOpacity());
        EXPECT_EQ(a.GetVisible(), b.GetVisible());
        EXPECT_EQ(a.GetFlag(), b.GetFlag());
        EXPECT_TRUE(CRect(a.Position()) == CRect(b.Position()));
        EXPECT_TRUE(CRect(a.Bounds()) == CRect(b.Bounds()));
        EXPECT_EQ(a.GetBlendRangeEnable(), b.GetBlendRangeEnable());
        for (int i = 0; i < kBlendRangeSettings; ++i)
            EXPECT_EQ(std::memcmp(&a.GetBlendRangeSetting(i), &b.GetBlendRangeSetting(i),
                                  sizeof(BlendRangeSetting)),
                      0);
    }
};

// Spells the record out byte by byte, which fixes the order and width of its fields. With five
// settings of eight bytes it comes to 100 bytes.
TEST_F(ModelLayerStorage, RecordWithoutPicturesHasFixedBytes)
{
    CLayer layer;
    Configure(layer);
    Bytes expected;
    Append32(expected, 1); // keep extent
    Append32(expected, 0); // no image
    // The name goes as a length byte and its characters without a terminator, then blend mode and
    // opacity take one byte each.
    expected.insert(expected.end(), {2, 'a', 'b', 3, 200});
    Append32(expected, 1); // visible
    expected.push_back(5);
    for (uint32_t v : {1, 2, 3, 4, 5, 6, 7, 8})
        Append32(expected, v);
    // Taken from the layer, not written as a number; the check at the end that it is not 0 keeps
    // two empty bytes from passing as the real word.
    uint16_t enable = layer.GetBlendRangeEnable();
    expected.push_back(static_cast<BYTE>(enable));
    expected.push_back(static_cast<BYTE>(enable >> 8));
    for (int i = 0; i < kBlendRangeSettings; ++i) {
        const BlendRangeSetting& s = layer.GetBlendRangeSetting(i);
        expected.insert(expected.end(), s.thisLayer, s.thisLayer + 4);
        expected.insert(expected.end(), s.below, s.below + 4);
    }
    Append32(expected, 0); // no layer mask, so no rectangle and flags
    Append32(expected, 0); // no mask
    EXPECT_EQ(Store(layer), expected);
    EXPECT_NE(enable, 0);
}

TEST_F(ModelLayerStorage, LayerMaskTailFollowsItsBytes)
{
    CLayer layer;
    MemoryHandle lm = Level8(1, 1, 77);
    RECT rect = {2, 3, 3, 4};
    ASSERT_TRUE(layer.SetLayerMask(lm, &rect));
    layer.SetValue(1);
    layer.SetLayerMaskOff(1);
    layer.SetShowOutside(1);
    Bytes bytes = Store(layer);
    Bytes dib = BlockBytes(lm);
    // keep, image size, name "", mode, opacity, visible, flag, 2 rects, enable, 40 setting bytes.
    size_t at = 4 + 4 + 1 + 1 + 1 + 4 + 1 + 32 + 2 + 40;
    // The sum above is 90 with an empty name. After the picture's size and bytes come 16 bytes of
    // rectangle, 12 of flags and the 4-byte size of the absent mask.
    ASSERT_EQ(bytes.size(), at + 4 + dib.size() + 16 + 12 + 4);
    EXPECT_EQ(Word(bytes.data(), at), dib.size());
    EXPECT_TRUE(std::equal(dib.begin(), dib.end(), bytes.begin() + at + 4));
    at += 4 + dib.size();
    for (uint32_t v : {2u, 3u, 3u, 4u, 1u, 1u, 1u, 0u}) {
        EXPECT_EQ(Word(bytes.data(), at), v) << at;
        at += 4;
    }
}

TEST_F(ModelLayerStorage, RoundTripsKeepEveryField)
{
    for (int pictures = 0; pictures < 3; ++pictures) {
        CLayer layer;
        Configure(layer);
        if (pictures >= 1) {
            layer.SetImage(Solid24(3, 2, 0x123456));
            // The bytes run 0, 40, 80 and 1, 41, 81: all different, so a swapped row or column
            // shows.
            layer.SetMask(Grey8(3, 2, [](int64_t x, int64_t y) { return 40 * x + y; }));
        }
        if (pictures == 2) {
            RECT rect = {0, 0, 2, 2};
            ASSERT_TRUE(layer.SetLayerMask(Level8(2, 2, 99), &rect));
            // A fresh layer starts with 1, so a 0 after loading can only come from the record.
            layer.SetValue(0);
            layer.SetLayerMaskOff(1);
            layer.SetShowOutside(1);
        }
        Bytes bytes = Store(layer);
        CLayer loaded;
        ASSERT_EQ(Load(loaded, bytes), 0) << pictures;
        ExpectSameSettings(layer, loaded);
        EXPECT_EQ(loaded.GetKeepExtent(), 1);
        EXPECT_EQ(loaded.GetImage() != nullptr, pictures >= 1);
        if (pictures >= 1) {
            EXPECT_EQ(BlockBytes(loaded.GetImage()), BlockBytes(layer.GetImage()));
            EXPECT_EQ(BlockBytes(loaded.GetMask()), BlockBytes(layer.GetMask()));
        }
        EXPECT_EQ(loaded.GetLayerMask() != nullptr, pictures == 2);
        if (pictures == 2) {
            EXPECT_EQ(BlockBytes(loaded.GetLayerMask()), BlockBytes(layer.GetLayerMask()));
            EXPECT_TRUE(CRect(loaded.LayerMaskRect()) == CRect(layer.LayerMaskRect()));
            EXPECT_EQ(loaded.GetValue(), 0);
            EXPECT_EQ(loaded.GetLayerMaskOff(), 1);
            EXPECT_EQ(loaded.GetShowOutside(), 1);
        }
        // Storing again catches a field that the comparisons above do not name.
        EXPECT_EQ(Store(loaded), bytes);
    }
}

TEST_F(ModelLayerStorage, DamagedRecordsAreRefusedAndChangeNothing)
{
    CLayer source;
    Configure(source);
    source.SetImage(Solid24(3, 2, 0x123456));
    source.SetMask(Level8(3, 2, 9));
    const Bytes good = Store(source);
    // The image size follows the four bytes of the keep-extent flag; the bitmap comes next, then
    // the name.
    const size_t imageAt = 4;
    const size_t dibBytes = Word(good.data(), imageAt);

    struct Damage
    {
        const char* what;
        Bytes bytes;
        int code;
    };
    Bytes truncatedPicture(good.begin(), good.begin() + imageAt + 4 + dibBytes / 2);
    // Two bytes past the bitmap leave the name's length, 2, and only its first letter, so the read
    // of a plain field runs dry and the archive itself throws.
    Bytes truncatedField(good.begin(), good.begin() + imageAt + 4 + dibBytes + 2);
    Bytes inflated = good;
    // Sizes are stored low byte first, so the fourth byte is the top one and the word becomes at
    // least 0x7F000000.
    inflated[imageAt + 3] = 0x7F; // image size about 2 GiB
    Bytes beyond = good;
    // A size the stream does not hold, below the cap.
    const uint32_t large = 0x00100000;
    std::memcpy(beyond.data() + imageAt, &large, 4);
    Bytes badHeader = good;
    badHeader[imageAt + 4] = 12; // biSize 12
    Bytes badDepth = good;
    // biBitCount sits 14 bytes into the header, after biSize, biWidth, biHeight and biPlanes; 24
    // becomes 16.
    badDepth[imageAt + 4 + 14] = 16;
    // biHeight is at offset 8. A row of three 24-bit pixels is 9 bytes padded to 12, so the block
    // holds 24 bytes of rows where 50 rows need 600.
    Bytes shortRows = good;
    // A height that the rows in the block do not cover.
    shortRows[imageAt + 4 + 8] = 50;
    const Damage cases[] = {
        {"picture cut off", truncatedPicture, VE_FILE_CORRUPTED},
        {"field cut off", truncatedField, -1},
        {"size above the cap", inflated, VE_FILE_CORRUPTED},
        {"size beyond the stream", beyond, VE_FILE_CORRUPTED},
        {"header size", badHeader, VE_FILE_CORRUPTED},
        {"depth", badDepth, VE_FILE_CORRUPTED},
        {"rows", shortRows, VE_FILE_CORRUPTED},
    };
    for (const Damage& c : cases) {
        CLayer layer;
        // The name has to survive even where the record breaks behind its picture, so loading may
        // change the layer only once the whole record has been read.
        layer.SetName("kept");
        EXPECT_EQ(Load(layer, c.bytes), c.code) << c.what;
        EXPECT_EQ(layer.GetName(), CString("kept")) << c.what;
        EXPECT_EQ(layer.GetImage(), nullptr) << c.what;
        EXPECT_EQ(layer.GetMask(), nullptr) << c.what;
    }
}

TEST_F(ModelLayerStorage, PropertyBlockOffsets)
{
    CLayer layer;
    Configure(layer);
    // The name field is the 256 bytes from 4 to 259: 300 characters are cut to 255 and a
    // terminator.
    layer.SetName(CString('n', 300));
    layer.SetImage(Solid24(2, 2, 0x010203));
    layer.SetMask(Level8(2, 2, 128));
    RECT rect = {0, 1, 2, 3};
    ASSERT_TRUE(layer.SetLayerMask(Level8(2, 2, 255), &rect));
    layer.SetFitState(2);
    layer.SetMarker(9);
    BYTE block[kLayerPropertyBlockBytes];
    // A nonzero fill shows which bytes the export leaves unwritten; the zeros expected at 374 to
    // 382 must be written ones.
    std::memset(block, 0xEE, sizeof block);
    layer.ExportProperties(block, nullptr, 1);
    EXPECT_EQ(Word(block, 0), 4u);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(block + 4)), 255u);
    EXPECT_EQ(Word(block, 260), 0u);
    EXPECT_EQ(Word(block, 264), IndexOf(layer.GetImage()));
    EXPECT_EQ(Word(block, 268), IndexOf(layer.GetMask()));
    EXPECT_EQ(Word(block, 309), IndexOf(layer.GetLayerMask()));
    // Position and bounds fill 272 to 303; the left edge of the one and the bottom edge of the
    // other mark both ends.
    EXPECT_EQ(Word(block, 272), 1u);
    EXPECT_EQ(Word(block, 300), 8u);
    EXPECT_EQ(block[304], 3); // visible, layer mask
    EXPECT_EQ(block[305], 1);
    EXPECT_EQ(block[306], 200);
    EXPECT_EQ(block[307], 3);
    EXPECT_EQ(block[308], 5);
    EXPECT_EQ(Word(block, 317), 1u);
    EXPECT_EQ(block[329], 1);
    // Records are eight bytes each: the first starts at 334, the second at 342, and the fifth ends
    // at 373.
    EXPECT_EQ(block[342], 10); // second setting record
    EXPECT_EQ(block[343], 20);
    for (int i = 374; i < 383; ++i)
        EXPECT_EQ(block[i], 0) << i;
    EXPECT_EQ(Word(block, 1587), 2u);
    EXPECT_EQ(Word(block, 1591), 2u);
    EXPECT_EQ(Word(block, 1595), 2u);
}

TEST_F(ModelLayerStorage, RasterImportTakesTheHandles)
{
    CLayer source;
    Configure(source);
    source.SetImage(Solid24(2, 2, 0x010203));
    source.SetMask(Level8(2, 2, 128));
    RECT rect = {0, 0, 2, 2};
    ASSERT_TRUE(source.SetLayerMask(Level8(2, 2, 50), &rect));
    BYTE block[kLayerPropertyBlockBytes];
    source.ExportProperties(block, nullptr, 1);
    MemoryHandle image = source.GetImage();
    // The block hands the handles over: the source gives them up without freeing them.
    source.DetachImage();
    source.DetachMask();
    source.DetachLayerMask();

    CLayer target;
    target.ImportProperties(block);
    // Import zeroes the handle words it takes, which leaves the target as the one owner.
    EXPECT_EQ(Word(block, 264), 0u);
    EXPECT_EQ(Word(block, 268), 0u);
    EXPECT_EQ(Word(block, 309), 0u);
    EXPECT_EQ(target.GetImage(), image);
    EXPECT_NE(target.GetMask(), nullptr);
    EXPECT_NE(target.GetLayerMask(), nullptr);
    ExpectSameSettings(source, target);
    EXPECT_EQ(target.GetKeepExtent(), 0); // not in the block
    // A second import of the emptied block takes nothing twice.
    CLayer again;
    again.ImportProperties(block);
    EXPECT_EQ(again.GetImage(), nullptr);
}

TEST_F(ModelLayerStorage, AdjustmentBlockByType)
{
    CAdjustmentLayer none;
    BYTE block[kLayerPropertyBlockBytes];
    none.ExportProperties(block, nullptr, 1);
    EXPECT_EQ(Word(block, 383), 0u);
    EXPECT_EQ(Word(block, 260), 4u);
    EXPECT_EQ(block[304] & 2, 2);

    CAdjustmentLayer threshold;
    threshold.SetType(kAdjustThreshold);
    threshold.Settings().thresholdLevel = 140;
    threshold.ExportProperties(block, nullptr, 1);
    EXPECT_EQ(Word(block, 383), 8u);
    EXPECT_EQ(Word(block, 383 + 4), 140u);

    // Levels through the block: doubles at unaligned offsets.
    CAdjustmentLayer levels;
    levels.SetType(kAdjustLevels);
    levels.Settings().gammas[2] = 1.5;
    levels.Settings().inputBlack[3] = 30;
    levels.SetName("levels");
    RECT rect = {1, 1, 3, 3};
    ASSERT_TRUE(levels.SetLayerMask(Level8(2, 2, 255), &rect));
    levels.ExportProperties(block, nullptr, 1);
    // The handle in the block now belongs to whoever imports it; a layer mask still held here
    // would be freed twice.
    levels.DetachLayerMask();
    CAdjustmentLayer loaded;
    loaded.ImportProperties(block);
    EXPECT_EQ(loaded.GetType(), kAdjustLevels);
    EXPECT_EQ(loaded.Settings().gammas[2], 1.5);
    EXPECT_EQ(loaded.Settings().inputBlack[3], 30);
    EXPECT_EQ(loaded.GetName(), CString("levels"));
    EXPECT_TRUE(CRect(loaded.Position()) == CRect(rect));
    EXPECT_TRUE(CRect(loaded.Bounds()) == CRect(rect));
    // The import has built the tables too: with a black point of 30, level 30 goes to 0.
    ASSERT_NE(loaded.Tables().channel[0], nullptr);
    EXPECT_EQ(loaded.Tables().channel[0][30], 0);
    EXPECT_EQ(Word(block, 309), 0u);

    // A posterize count below 2 from a block builds nothing.
    CAdjustmentLayer posterize;
    // A bare adjustment area: the type in the first word, the settings from byte 4.
    BYTE area[kLayerBlockAdjustmentBytes] = {};
    area[0] = 9;
    area[4] = 1;
    EXPECT_EQ(posterize.ImportAdjustment(area), VE_INVALID_PARAMETER);
    EXPECT_EQ(posterize.Tables().single, nullptr);
    area[0] = 12;
    EXPECT_EQ(posterize.ImportAdjustment(area), VE_INVALID_PARAMETER);
    EXPECT_EQ(posterize.GetType(), -1);
}

TEST_F(ModelLayerStorage, AdjustmentArchiveRecordKeepsTheAdjustment)
{
    CAdjustmentLayer layer;
    layer.SetType(kAdjustBrightnessContrast);
    layer.Settings().contrast = -50;
    layer.SetCanvasDepth(24);
    layer.SetEnabled(false);
    Bytes bytes = Store(layer);
    CAdjustmentLayer loaded;
    ASSERT_EQ(Load(loaded, bytes), 0);
    EXPECT_EQ(loaded.GetType(), kAdjustBrightnessContrast);
    EXPECT_EQ(loaded.GetCanvasDepth(), 24);
    EXPECT_FALSE(loaded.IsEnabled());
    ASSERT_NE(loaded.Tables().single, nullptr);
    // A contrast of -50 halves the distance to the middle: level 0 moves up to 64, half way to
    // 128.
    EXPECT_EQ(loaded.Tables().single[0], 64);
    ASSERT_GT(bytes.size(), 10u);
    // A record cut ten bytes from its end is refused with an error code, where the cut name field
    // above gave an archive exception.
    bytes.erase(bytes.end() - 10, bytes.end());
    CAdjustmentLayer cut;
    EXPECT_EQ(Load(cut, bytes), VE_FILE_CORRUPTED);
}

} // namespace
