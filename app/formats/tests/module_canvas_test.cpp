// The canvas runners over fake entries: a delivered picture becomes the caller's canvas's first
// layer (a mask made from the transparent colour), the convert flag raises a canvas below 24 bits,
// the refusals, and a frame canvas written through the save runner and the generic path.
#include "catalogue_test_support.h"
#include "formats_test_support.h"

#include <formats/filter_catalogue.h>
#include <formats/format_services.h>
#include <formats/module_jobs.h>
#include <model/canvas_services.h>
#include <model/frame_canvas.h>
#include <model/layer.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using test_dibs::DibSpec;

// What the fake reading entry hands the host.
struct Delivery
{
    // Defaults describe a plain 24-bit picture with no flag, no transparent colour and no
    // resolution, so a test sets only the fields it is about.
    uint16_t bits = 24;
    uint8_t flag = 0;
    // With -1 the load gives the layer no mask and leaves the canvas's transparent index at
    // 0xFFFF.
    int32_t transparent = -1;
    // When false, the entry still answers 0 but hands over no picture, which the runners must not
    // take for a load.
    bool image = true;
    double resolution = 0.0;
    int32_t unit = 0;
};
// The reading entry is a plain function that gets only the module record, so the tests steer it
// through this global. SetUp puts the defaults back before each test.
Delivery g_delivery;
std::vector<uint16_t> g_written; // depths the fake writer got

// A 3 x 2 picture: pixel value x + 10 y (24 bits: that blue), on a grey ramp below 24 bits.
MemoryHandle Picture(uint16_t bits)
{
    // The caller owns the returned block. Pixel (1, 1) is 1 + 10 = 11 at 8 and 24 bits, but (1 +
    // 1) & 15 = 2 at 4 bits, where a value must fit sixteen colours.
    DibSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.bits = bits;
    // Only depths up to 8 bits need a colour table: 8 bits take the grey ramp, so index 11 shows
    // grey level 11, while 4 bits get sixteen zeroed entries.
    if (bits <= 8)
        spec.colours = bits == 8 ? test_dibs::GreyRamp() : std::vector<RGBQUAD>(16);
    spec.pixel = [bits](int64_t x, int64_t y) {
        return uint32_t(bits == 4 ? (x + y) & 15 : x + 10 * y);
    };
    return test_dibs::MakeDib(spec);
}

VeloqErrorCode FakeRead(FormatModuleRecord* record)
{
    // Plays a module's reading conversation in order: the file's facts through entry 44, the
    // transparent colour through 42, the question of entry 4, and last the picture through 38. A
    // failing call ends it, and its code becomes the answer.
    ModuleFileBlock file{};
    file.sizeTag = ModuleFileBlock::kSize;
    file.width = 3;
    file.height = 2;
    file.bitsPerPixel = g_delivery.bits;
    file.flag = g_delivery.flag;
    file.resolution = g_delivery.resolution;
    file.resolutionUnit = g_delivery.unit;
    VeloqErrorCode code = CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&file));
    ModuleAuxBlock aux{};
    aux.sizeTag = ModuleAuxBlock::kSize;
    aux.transparent = g_delivery.transparent;
    if (code == VE_SUCCESS)
        code = CallModuleEntry(record, 42, reinterpret_cast<ModuleArg>(&aux));
    // Leaving here with code 0 is the case of an entry that succeeds without a picture. It happens
    // when the test asks for it or when the host answers zero to entry 4.
    if (code || !g_delivery.image || !AskModuleEntry(record, 4))
        return code;
    MemoryHandle image = Picture(g_delivery.bits);
    // A successful call passes the picture to the host. Only a refused one is still ours, so it
    // must be freed here and never after success.
    code = CallModuleEntry(record, 38, reinterpret_cast<ModuleArg>(image));
    if (code)
        PLK_GlobalFree(image, __FILE__, __LINE__);
    return code;
}

VeloqErrorCode FakeWrite(FormatModuleRecord* record)
{
    // Asks the host for the picture to be saved and records its depth alone. The handle is not
    // freed here, and no output file is written, so tests judge a save by g_written.
    MemoryHandle image = nullptr;
    VeloqErrorCode code = CallModuleEntry(record, 17, reinterpret_cast<ModuleArg>(&image));
    if (code == VE_SUCCESS)
        g_written.push_back(
            static_cast<uint16_t>(test_dibs::HeaderOf(test_dibs::BlockBytes(image)).biBitCount));
    return code;
}

// A canvas as the program's readers make one: a format owner of its own.
struct OwnedCanvas
{
    // The member initialisers have already made the canvas when this body runs, so the owner can
    // be set. The destructor deletes the canvas in its body, before the holder member goes, so the
    // canvas never outlives the owner it points to.
    OwnedCanvas() { canvas->SetOwner(&holder); }
    ~OwnedCanvas() { delete canvas; }
    CCanvasFormatHolder holder;
    CFrameCanvas* canvas = GetLayerFactory()->NewCanvas();
};

// Answers yes, converts nothing.
struct PassChecks final : ISaveChecks
{
    // Leaves the handle untouched, so the writer gets the picture in the depth the canvas gave it.
    VeloqErrorCode PrepareImageForSave(const Request&, MemoryHandle*) override
    {
        return VE_SUCCESS;
    }
    VeloqErrorCode Ask(int, int, int) override { return VE_SUCCESS; }
};

// The model's composer keeps one block for the process from its first flattening on; it is made
// before the fixture counts blocks.
void WarmUpComposer()
{
    // Called from each SetUp but does its work once for the process. The flag is set before the
    // work, so a failed attempt is not repeated.
    test_dibs::EnsurePalisk();
    static bool done = false;
    if (done)
        return;
    done = true;
    OwnedCanvas owned;
    // The format is given the size and depth of the picture added below, as no reader has filled
    // it in here.
    owned.holder.GetFormat().SetSize(3, 2);
    owned.holder.GetFormat().SetBitDepth(24);
    if (CParamBlockHost::AddLayer(owned.canvas, Picture(24), nullptr) != VE_SUCCESS)
        return;
    // Flattening is done only for its side effect on the composer. The two results belong to this
    // function, and either may be null.
    MemoryHandle image = nullptr, mask = nullptr;
    owned.canvas->Flatten(&image, &mask, nullptr);
    for (MemoryHandle h : {image, mask})
        if (h)
            PLK_GlobalFree(h, __FILE__, __LINE__);
}

class ModuleCanvas : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        // Has to come before the base class's SetUp. Otherwise the composer's lasting block would
        // first appear inside a test and count against it.
        WarmUpComposer();
        PaliskTest::SetUp();
        // The catalogue gets only a raw pointer to the profile, so the fixture keeps the profile
        // alive. It is declared before the catalogue and is therefore destroyed after it.
        m_profile = std::make_unique<formats_test::MemoryProfile>(m_folder.File(""));
        m_catalogue = std::make_unique<CAppFilterCatalogue>();
        ASSERT_EQ(m_catalogue->SetFolderSource(m_profile.get()), VE_SUCCESS);
        ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
        // Puts the two fakes in place of type 1's entries. SetFormatEntries hands back the earlier
        // set, which TearDown needs to restore.
        FormatEntrySet set;
        set.read = FakeRead;
        set.write = FakeWrite;
        m_saved = SetFormatEntries(1, &set);
        g_delivery = Delivery{};
        g_written.clear();
        m_file = m_folder.File("picture.bmp");
        // The fake reader never opens this file. It exists so that the runners have a real path to
        // work with.
        formats_test::WriteBytes(m_file, {'B', 'M', 0, 0});
    }
    void TearDown() override
    {
        // An earlier set without a reading entry is restored as null rather than as an empty set.
        // The catalogue is then released before the base class's TearDown, so its blocks are gone
        // by that point.
        SetFormatEntries(1, m_saved.read ? &m_saved : nullptr);
        m_catalogue.reset();
        PaliskTest::TearDown();
    }

    // Loads m_file as type 1 through the canvas runner. The byte at 640 works the other way round
    // from the parameter: 0 lets a canvas below 24 bits be raised, 1 keeps the depth delivered.
    VeloqErrorCode Load(CFrameCanvas* canvas, bool convert = true)
    {
        ModuleImageBlock block;
        block.Reset(1);
        block.SetU8(640, convert ? 0 : 1);
        return CFormatJobs(m_catalogue.get())
            .LoadIntoCanvas(m_file.c_str(), &block, canvas, false, false);
    }

    formats_test::TempFolder m_folder;
    std::unique_ptr<formats_test::MemoryProfile> m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
    FormatEntrySet m_saved;
    std::string m_file;
};

TEST_F(ModuleCanvas, TheDeliveredPictureBecomesTheFirstLayer)
{
    // A colour carries blue in bits 16 to 23, while a 24-bit pixel has it in the low byte, so
    // pixel value 11 is matched by 11 << 16. The flagged 8-bit row gives the colour RGB(11, 11,
    // 11), which the grey ramp leads to index 11. The unflagged row gives 11 itself, which stays
    // an index and makes no mask. An index of 0xFFFF means none was set.
    struct Case
    {
        uint16_t bits;
        uint8_t flag;
        int32_t transparent;
        bool masked; // the layer's mask clears the transparent pixel
        uint16_t transparentIndex;
    };
    // Pixel (1, 1) is 11: as a 24-bit colour blue 11, on the grey ramp level 11.
    const Case cases[] = {
        {24, 0, 11 << 16, true, 0xFFFF},
        {24, 0, -1, false, 0xFFFF},
        {8, 1, RGB(11, 11, 11), true, 0xFFFF},
        // An unflagged 8-bit picture keeps the colour as the canvas's transparent index.
        {8, 0, 11, false, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, flag " << int(c.flag));
        g_delivery.bits = c.bits;
        g_delivery.flag = c.flag;
        g_delivery.transparent = c.transparent;
        OwnedCanvas owned;
        // Conversion is off so that the 8-bit rows stay at 8 bits and can be compared with c.bits.
        ASSERT_EQ(Load(owned.canvas, false), VE_SUCCESS);
        ASSERT_EQ(owned.canvas->GetLayerCount(), 1);
        EXPECT_EQ(owned.holder.GetFormat().GetWidth(), 3);
        EXPECT_EQ(owned.holder.GetFormat().GetBitDepth(), c.bits);
        EXPECT_EQ(owned.holder.GetTransparentIndex(), c.transparentIndex);
        CLayer* layer = owned.canvas->GetLayers().GetLayer(0);
        ASSERT_NE(layer->GetImage(), nullptr);
        const MemoryHandle mask = layer->GetMask();
        ASSERT_EQ(mask != nullptr, c.masked);
        if (mask) {
            const auto bytes = test_dibs::BlockBytes(mask);
            // The six pixel values 0, 1, 2, 10, 11 and 12 are all different, so only (1, 1) may be
            // cleared. Its neighbour (2, 1), value 12, shows that the match is exact.
            EXPECT_EQ(test_dibs::PixelAt(bytes, 1, 1), 0u);
            EXPECT_EQ(test_dibs::PixelAt(bytes, 0, 0), 255u);
            EXPECT_EQ(test_dibs::PixelAt(bytes, 2, 1), 255u);
        }
    }
}

TEST_F(ModuleCanvas, TheConvertFlagRaisesACanvasBelow24Bits)
{
    g_delivery.bits = 4;
    for (bool convert : {true, false}) {
        SCOPED_TRACE(convert ? "convert" : "keep");
        OwnedCanvas owned;
        ASSERT_EQ(Load(owned.canvas, convert), VE_SUCCESS);
        ASSERT_EQ(owned.canvas->GetLayerCount(), 1);
        const auto bytes = test_dibs::BlockBytes(owned.canvas->GetLayers().GetLayer(0)->GetImage());
        // The layer's picture and the canvas's format are checked separately, since raising one
        // without the other would leave them at odds.
        EXPECT_EQ(test_dibs::HeaderOf(bytes).biBitCount, convert ? 24 : 4);
        EXPECT_EQ(owned.holder.GetFormat().GetBitDepth(), convert ? 24 : 4);
    }
}

TEST_F(ModuleCanvas, ACanvasWithLayersGetsThePictureOnTop)
{
    OwnedCanvas owned;
    ASSERT_EQ(Load(owned.canvas), VE_SUCCESS);
    ASSERT_EQ(Load(owned.canvas), VE_SUCCESS);
    EXPECT_EQ(owned.canvas->GetLayerCount(), 2);
    // The newly loaded layer also becomes the current one: index 1 of two.
    EXPECT_EQ(owned.canvas->GetLayers().GetCurrent(), 1);
    // Its layers are no proof of a load.
    g_delivery.image = false;
    EXPECT_EQ(Load(owned.canvas), VE_UNKNOWN_FILE_TYPE);
    EXPECT_EQ(owned.canvas->GetLayerCount(), 2);
}

TEST_F(ModuleCanvas, ResolutionReachesTheCallersCanvas)
{
    g_delivery.resolution = 118.0;
    // The module's unit 2 arrives in the canvas as unit 1, while the value 118 passes through
    // unchanged. The two sides number their units differently.
    g_delivery.unit = 2;
    OwnedCanvas owned;
    ASSERT_EQ(Load(owned.canvas), VE_SUCCESS);
    EXPECT_DOUBLE_EQ(owned.holder.GetResolution(), 118.0);
    EXPECT_EQ(owned.holder.GetResolutionUnit(), 1);
}

TEST_F(ModuleCanvas, RefusalsLeaveTheCanvasAsItWas)
{
    CFormatJobs jobs(m_catalogue.get());
    OwnedCanvas owned;
    // The arguments are refused one at a time: no canvas, then an empty path, then a canvas
    // without an owner.
    EXPECT_EQ(jobs.LoadIntoCanvas(m_file.c_str(), nullptr, nullptr, false), VE_INVALID_PARAMETER);
    EXPECT_EQ(jobs.LoadIntoCanvas("", nullptr, owned.canvas, false), VE_INVALID_PARAMETER);
    // A canvas without a format owner has nowhere to keep the file's facts.
    CFrameCanvas* bare = GetLayerFactory()->NewCanvas();
    EXPECT_EQ(jobs.LoadIntoCanvas(m_file.c_str(), nullptr, bare, false), VE_INVALID_PARAMETER);
    // The refused canvas still belongs to the caller.
    delete bare;
    // An entry that answers 0 but delivers nothing is no load.
    g_delivery.image = false;
    EXPECT_EQ(Load(owned.canvas), VE_UNKNOWN_FILE_TYPE);
    EXPECT_EQ(owned.canvas->GetLayerCount(), 0);
}

TEST_F(ModuleCanvas, TheGenericPathReadsAndWritesACanvas)
{
    OwnedCanvas owned;
    // The last argument chooses the direction, false to read and true to write. This path returns
    // no code: it throws a VeloqErrorCode, so success is shown by the absence of an exception.
    ASSERT_NO_THROW(
        RunModuleWithParamBlock(m_catalogue.get(), owned.canvas, m_file.c_str(), 1, false));
    ASSERT_EQ(owned.canvas->GetLayerCount(), 1);
    const std::string out = m_folder.File("out.bmp");
    ASSERT_NO_THROW(RunModuleWithParamBlock(m_catalogue.get(), owned.canvas, out.c_str(), 1, true));
    // The braces make a list of one element, 24, not a vector of 24 elements: one write happened,
    // at 24 bits.
    EXPECT_EQ(g_written, std::vector<uint16_t>{24});
    // A type nothing writes is thrown as the failed write it is, never passed as saved.
    try {
        RunModuleWithParamBlock(m_catalogue.get(), owned.canvas, out.c_str(), 17, true);
        // Reached only if the call returns normally, which would mean a failed save had passed as
        // a good one.
        ADD_FAILURE() << "type 17 has no writer here";
    } catch (VeloqErrorCode code) {
        EXPECT_EQ(code, VE_FILE_WRITE);
    }
    g_delivery.image = false;
    OwnedCanvas empty;
    // A fresh canvas is used, so no layer from the earlier read can hide that nothing was
    // delivered.
    EXPECT_THROW(RunModuleWithParamBlock(m_catalogue.get(), empty.canvas, m_file.c_str(), 1, false),
                 VeloqErrorCode);
}

TEST_F(ModuleCanvas, TheSaveRunnerTakesACallersHostAndStream)
{
    OwnedCanvas owned;
    ASSERT_EQ(Load(owned.canvas), VE_SUCCESS);
    CFormatJobs jobs(m_catalogue.get());
    PassChecks checks;
    ModuleImageBlock block;
    block.Reset(1);
    // The host and stream are the caller's own, so the host can still be examined after the runner
    // returns.
    CFrameParamHostB host;
    CJobObjectStream stream;
    const std::string out = m_folder.File("out.bmp");
    EXPECT_EQ(jobs.SaveFrame(out.c_str(), "", &block, owned.canvas, &checks, nullptr, 1, 0, 1,
                             &stream, &host),
              VE_SUCCESS);
    EXPECT_EQ(g_written.size(), 1u);
    EXPECT_NE(host.ParamBlock(), nullptr) << "the caller's host was bound";
    // The shorter overload refuses a save without checks, and below one without a canvas, before
    // g_written could matter: the count was taken above.
    EXPECT_EQ(jobs.SaveFrame(out.c_str(), &block, owned.canvas, nullptr, nullptr),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(jobs.SaveFrame(out.c_str(), &block, nullptr, &checks, nullptr), VE_INVALID_PARAMETER);
}

// A layered file: two image layers row by row (the second with coverage), a page, a preview
// and, when asked, a colour-adjustment layer.
bool g_adjustment = false;
// Makes the layered reader announce one row more than the picture holds. SetUp does not reset it,
// so the test that sets it clears it again.
bool g_badRows = false;

uint32_t Block(size_t bytes, uint8_t value)
{
    // Returns a token, not a handle, because the module records carry their blocks as 32-bit
    // tokens. Every byte gets the same value, so a 24-bit pixel filled with 10 reads 0x0A0A0A. The
    // block is the caller's until an entry takes it.
    MemoryHandle handle = PLK_GlobalAlloc(0x42, bytes, __FILE__, __LINE__);
    std::memset(PLK_GlobalLock(handle, __FILE__, __LINE__), value, bytes);
    PLK_GlobalUnlock(handle, __FILE__, __LINE__);
    return ModuleTokenOf(handle);
}

VeloqErrorCode FakeLayeredRead(FormatModuleRecord* record)
{
    // After the file's facts, each image layer takes three calls: 51 begins it, 52 brings its rows
    // and 61 finishes it. The page (45) and the preview (50) follow. Once a call fails, no further
    // layer, page or preview is delivered.
    ModuleFileBlock file{};
    file.sizeTag = ModuleFileBlock::kSize;
    file.width = 4;
    file.height = 2;
    file.bitsPerPixel = 24;
    VeloqErrorCode code = CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&file));
    for (int i = 0; i < 2 && code == VE_SUCCESS; ++i) {
        ModuleLayerRecord layer{};
        layer.sizeTag = ModuleLayerRecord::kSize;
        std::snprintf(layer.name, sizeof layer.name, "layer %d", i);
        layer.right = 4;
        layer.bottom = 2;
        layer.opacity = 200;
        layer.visible = 1;
        // Only the first layer asks to be current, so the test can tell this request from the
        // usual outcome, where the last layer added is current.
        layer.makeCurrent = i == 0;
        code = CallModuleEntry(record, 51, reinterpret_cast<ModuleArg>(&layer));
        ModuleLayerRows rows{};
        rows.sizeTag = ModuleLayerRows::kSize;
        rows.firstRow = 0;
        rows.rowCount = g_badRows ? 3 : 2; // three rows do not fit a picture of two
        // A row is 4 pixels of 3 bytes, 12 in all and already a multiple of four, so the block
        // holds exactly two rows, 24 bytes. Three announced rows would need 36, so the host has to
        // refuse them before it copies.
        rows.pixels = Block(12 * 2, uint8_t(10 + i));
        // Coverage is one byte per pixel, 4 per row. A zero token means none, and that layer is
        // then expected to have a mask of 255.
        rows.coverage = i == 1 ? Block(4 * 2, 77) : 0;
        // The rows are handed over only if the layer was begun. After entry 52 has been called,
        // the tokens are not touched here even if it refused them; if it was not called, both are
        // freed here.
        if (code == VE_SUCCESS)
            code = CallModuleEntry(record, 52, reinterpret_cast<ModuleArg>(&rows));
        else {
            FreeModuleToken(rows.pixels);
            FreeModuleToken(rows.coverage);
        }
        if (code == VE_SUCCESS)
            code = CallModuleEntry(record, 61);
    }
    if (code == VE_SUCCESS && g_adjustment) {
        ModuleLayerRecord layer{};
        layer.sizeTag = ModuleLayerRecord::kSize;
        // The adjustment layer has no rows and no finishing call, yet the test counts it as a
        // third layer.
        layer.kind = 4;
        code = CallModuleEntry(record, 51, reinterpret_cast<ModuleArg>(&layer));
        // Rows are only for image layers.
        ModuleLayerRows rows{};
        rows.sizeTag = ModuleLayerRows::kSize;
        rows.rowCount = 1;
        rows.pixels = Block(12, 0);
        // Here the refusal is the right answer. If the host took rows for this layer, the code
        // turns into an error so that the whole load fails and the test notices.
        if (code == VE_SUCCESS &&
            CallModuleEntry(record, 52, reinterpret_cast<ModuleArg>(&rows)) != VE_INVALID_PARAMETER)
            code = VE_FILE_CORRUPTED;
    }
    ModulePageRecord page{};
    page.sizeTag = ModulePageRecord::kSize;
    // The block is made even after an earlier failure, in which case entry 45 is skipped and the
    // free at the end releases it.
    page.image = Block(64, 1);
    page.right = 4;
    if (code == VE_SUCCESS)
        code = CallModuleEntry(record, 45, reinterpret_cast<ModuleArg>(&page));
    ModulePreviewRecord preview{};
    preview.sizeTag = ModulePreviewRecord::kSize;
    preview.image = Block(32, 2);
    if (code == VE_SUCCESS)
        code = CallModuleEntry(record, 50, reinterpret_cast<ModuleArg>(&preview));
    // Runs on every path. Entry 45 sets the token to 0 when it takes the picture, so this frees
    // only a page that was not taken.
    FreeModuleToken(page.image);
    FreeModuleToken(preview.image);
    return code;
}

std::vector<std::string> g_notices;
void RecordNotice(const char* text)
{
    // Stores a copy, so the text need not outlive the call.
    g_notices.push_back(text);
}

TEST_F(ModuleCanvas, ALayeredFileArrivesLayerByLayer)
{
    FormatEntrySet set;
    set.read = FakeLayeredRead;
    // The returned set is the fixture's own fakes and can be dropped; m_saved still holds the one
    // from before the test.
    SetFormatEntries(1, &set);
    const auto previous = CFrameParamHost::SetNoticeSeam(RecordNotice);
    for (bool adjustment : {false, true}) {
        SCOPED_TRACE(adjustment ? "with an adjustment layer" : "image layers");
        g_adjustment = adjustment;
        g_notices.clear();
        OwnedCanvas owned;
        ASSERT_EQ(Load(owned.canvas), VE_SUCCESS);
        ASSERT_EQ(owned.canvas->GetLayerCount(), adjustment ? 3 : 2);
        EXPECT_EQ(owned.canvas->GetLayers().GetCurrent(), 0);
        for (int i = 0; i < 2; ++i) {
            CLayer* layer = owned.canvas->GetLayers().GetLayer(i);
            EXPECT_EQ(std::string(static_cast<const char*>(layer->GetName())),
                      "layer " + std::to_string(i));
            EXPECT_EQ(layer->GetOpacity(), 200);
            const auto image = test_dibs::BlockBytes(layer->GetImage());
            // Pixel (3, 1) is the last of the last row, so it shows that both rows arrived in
            // full: 0x0A0A0A for layer 0 and 0x0B0B0B for layer 1.
            EXPECT_EQ(test_dibs::PixelAt(image, 3, 1), uint32_t(0x010101 * (10 + i)));
            EXPECT_EQ(test_dibs::PixelAt(test_dibs::BlockBytes(layer->GetMask()), 2, 0),
                      i == 1 ? 77u : 255u);
        }
        // The adjustment layer brings exactly one notice to the user; plain image layers bring
        // none.
        EXPECT_EQ(g_notices.size(), adjustment ? 1u : 0u);
    }
    // Rows past the layer's picture are refused; nothing of the file is kept.
    g_adjustment = false;
    g_badRows = true;
    OwnedCanvas owned;
    // The first layer has already been begun when its rows are refused, so the zero count below
    // shows that a half-read layer is dropped too.
    EXPECT_EQ(Load(owned.canvas), VE_INVALID_PARAMETER);
    EXPECT_EQ(owned.canvas->GetLayerCount(), 0);
    g_badRows = false;
    CFrameParamHost::SetNoticeSeam(previous);
    SetFormatEntries(1, m_saved.read ? &m_saved : nullptr);
}

VeloqErrorCode FakeWideLayerRead(FormatModuleRecord* record)
{
    // Edges from one end of the range to the other: each side is near 2^32.
    ModuleLayerRecord layer{};
    layer.sizeTag = ModuleLayerRecord::kSize;
    // The width is INT32_MAX - INT32_MIN = 4294967295, which does not fit a signed 32-bit number
    // and would read as -1 if cut to one. The sides must be worked out in a wider type before they
    // are judged.
    layer.left = INT32_MIN;
    layer.top = INT32_MIN;
    layer.right = INT32_MAX;
    layer.bottom = INT32_MAX;
    return CallModuleEntry(record, 51, reinterpret_cast<ModuleArg>(&layer));
}

TEST_F(ModuleCanvas, ALayerOfSidesNearTheRangeIsRefused)
{
    FormatEntrySet set;
    set.read = FakeWideLayerRead;
    SetFormatEntries(1, &set);
    OwnedCanvas owned;
    EXPECT_EQ(Load(owned.canvas), VE_INVALID_PARAMETER);
    EXPECT_EQ(owned.canvas->GetLayerCount(), 0);
    SetFormatEntries(1, m_saved.read ? &m_saved : nullptr);
}

TEST_F(ModuleCanvas, PagesPreviewPaletteAndOutputImage)
{
    ModuleImageBlock block;
    block.Reset(1);
    OwnedCanvas owned;
    CFrameParamHost host;
    // No reading entry runs in this test. The host is bound to the canvas directly, and the test
    // makes the module's calls itself through a record built on the host's table.
    ASSERT_EQ(host.LoadIntoCanvas(&block, owned.canvas, false), VE_SUCCESS);
    FormatModuleRecord record;
    ASSERT_EQ(InitFormatModuleRecord(&record, host.Table(), nullptr), VE_SUCCESS);
    auto call = [&](int entry, auto* arg) {
        return CallModuleEntry(&record, entry, reinterpret_cast<ModuleArg>(arg));
    };
    // An unnamed page is named by text 6 and its number.
    ModulePageRecord page{};
    page.sizeTag = ModulePageRecord::kSize;
    page.image = ModuleTokenOf(Picture(24));
    page.right = 3;
    page.bottom = 2;
    ASSERT_EQ(call(45, &page), VE_SUCCESS);
    // The zeroed token shows that the host took the picture. The unary plus gives the macro a copy
    // of the value instead of a reference to the record's field.
    EXPECT_EQ(+page.image, 0u);
    ASSERT_EQ(host.Pages().size(), 1u);
    char text[64] = {};
    LoadText(6, text, sizeof text);
    EXPECT_EQ(host.Pages()[0].name, std::string(text) + "1");
    page.sizeTag = 280;
    // The token is already 0 from the first call, so this refusal leaves nothing to free.
    EXPECT_EQ(call(45, &page), VE_INVALID_PARAMETER);
    // The palette record's picture gives the canvas its colours and is freed.
    ModuleHandleRecord palette{ModuleHandleRecord::kSize, 5, ModuleTokenOf(Picture(8)), 0};
    EXPECT_EQ(call(47, &palette), VE_SUCCESS);
    EXPECT_EQ(+palette.image, 0u);
    // The 256 colours come from the grey ramp of the 8-bit picture.
    EXPECT_EQ(owned.holder.GetFormat().GetPaletteCount(), 256);
    // Without an output variable the output image is freed.
    ModuleHandleRecord output{ModuleHandleRecord::kSize, 0, ModuleTokenOf(Picture(24)),
                              ModuleTokenOf(Picture(8))};
    EXPECT_EQ(call(49, &output), VE_SUCCESS);
    ModulePreviewRecord preview{
        ModulePreviewRecord::kSize, 0, ModuleTokenOf(Picture(24)), 0, 0, 3, 2};
    EXPECT_EQ(call(50, &preview), VE_SUCCESS);
    RECT rect{};
    // Taking the preview passes the block to the caller, which is why it is freed below.
    MemoryHandle shown = host.TakePreview(&rect);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(rect.right, 3);
    PLK_GlobalFree(shown, __FILE__, __LINE__);
    // Frames: the first joins the canvas, a frame that cannot be made a layer is freed.
    EXPECT_EQ(CallModuleEntry(&record, 46, reinterpret_cast<ModuleArg>(Picture(24))), VE_SUCCESS);
    // One layer in all: the page, palette, output image and preview before it added none.
    EXPECT_EQ(owned.canvas->GetLayerCount(), 1);
    EXPECT_EQ(CallModuleEntry(&record, 46, 0), VE_INVALID_PARAMETER);
    // Finishing a layer that was never begun.
    EXPECT_EQ(CallModuleEntry(&record, 61), VE_INVALID_PARAMETER);
    // The page left with the host goes with it.
}

TEST_F(ModuleCanvas, AVariableKeepsTheFirstFrameOnly)
{
    MemoryHandle image = nullptr;
    ModuleImageBlock block;
    block.Reset(1);
    CFrameParamHost host;
    // Bound to an image variable instead of a canvas, the host has room for a single picture.
    ASSERT_EQ(host.Bind(&block, nullptr, &image, nullptr, nullptr, false, nullptr), VE_SUCCESS);
    FormatModuleRecord record;
    ASSERT_EQ(InitFormatModuleRecord(&record, host.Table(), nullptr), VE_SUCCESS);
    MemoryHandle first = Picture(24);
    EXPECT_EQ(CallModuleEntry(&record, 46, reinterpret_cast<ModuleArg>(first)), VE_SUCCESS);
    // The extra frame is accepted with success although it is not kept, so a file of several
    // frames does not fail here.
    EXPECT_EQ(CallModuleEntry(&record, 46, reinterpret_cast<ModuleArg>(Picture(8))), VE_SUCCESS);
    EXPECT_EQ(image, first);
    // An output image for a host bound to a destination with an output variable.
    ModuleImageDescription description;
    ASSERT_EQ(DescribeImageFormat(&description, 24), VE_SUCCESS);
    MemoryHandle out = nullptr;
    CFrameParamHost second;
    ASSERT_EQ(second.Bind(&block, nullptr, &image, &out, nullptr, false, &description), VE_SUCCESS);
    FormatModuleRecord record2;
    // A record speaks to the host whose table it was made from, so the second host needs its own.
    ASSERT_EQ(InitFormatModuleRecord(&record2, second.Table(), nullptr), VE_SUCCESS);
    ModuleHandleRecord output{ModuleHandleRecord::kSize, 0, ModuleTokenOf(Picture(24)), 0};
    EXPECT_EQ(CallModuleEntry(&record2, 49, reinterpret_cast<ModuleArg>(&output)), VE_SUCCESS);
    ASSERT_NE(out, nullptr);
    // The first token was given away with the call above, so the second attempt needs a new
    // picture.
    output.image = ModuleTokenOf(Picture(24));
    EXPECT_EQ(CallModuleEntry(&record2, 49, reinterpret_cast<ModuleArg>(&output)),
              VE_INVALID_PARAMETER)
        << "the output variable holds one already";
    // What the hosts put in the variables belongs to the caller, and both pictures are freed here.
    PLK_GlobalFree(out, __FILE__, __LINE__);
    PLK_GlobalFree(image, __FILE__, __LINE__);
}

} // namespace

namespace {

// A 3 x 2 picture handed over with a mask of 1 x 1.
VeloqErrorCode FakeSmallMaskRead(FormatModuleRecord* record)
{
    ModuleFileBlock file{};
    file.sizeTag = ModuleFileBlock::kSize;
    file.width = 3;
    file.height = 2;
    file.bitsPerPixel = 24;
    VeloqErrorCode code = CallModuleEntry(record, 44, reinterpret_cast<ModuleArg>(&file));
    if (code)
        return code;
    DibSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    // A mask of 255 hides nothing, so its size is the only thing wrong with it.
    spec.pixel = [](int64_t, int64_t) { return 255u; };
    MemoryHandle image = Picture(24);
    MemoryHandle mask = test_dibs::MakeDib(spec);
    code = CallModuleEntry(record, 39, reinterpret_cast<ModuleArg>(image),
                           reinterpret_cast<ModuleArg>(mask));
    // Entry 39 takes the picture and its mask together or not at all, so after a refusal both are
    // still ours to free.
    if (code) {
        PLK_GlobalFree(image, __FILE__, __LINE__);
        PLK_GlobalFree(mask, __FILE__, __LINE__);
    }
    return code;
}

TEST_F(ModuleCanvas, AMaskOfAnotherSizeIsRefused)
{
    // A 3 x 2 picture with a 1 x 1 mask: no layer the canvas could compose.
    FormatEntrySet set;
    set.read = FakeSmallMaskRead;
    SetFormatEntries(1, &set);
    OwnedCanvas owned;
    // The code is the one entry 39 gave the reader, passed on unchanged by the runner.
    EXPECT_EQ(Load(owned.canvas), VE_INVALID_PARAMETER);
    EXPECT_EQ(owned.canvas->GetLayerCount(), 0);
    SetFormatEntries(1, m_saved.read ? &m_saved : nullptr);
}

} // namespace
