// The chooser's decisions without a window: step count, allowed-option walk, one-input
// exclusion, thumbnail fit, source documents, frame sources, Customize records and the call.

#include "effecthost_fixture.h"

#include <effecthost/effect_choice.h>
#include <effecthost/effect_list.h>
#include <effects/catalogue_reader.h>

#include <model/layer.h>

#include <cstring>
#include <string>

namespace {

using namespace effecthost_test;

TEST(EffectChoice, StepCountAndProfileValues)
{
    struct Case
    {
        int rate, duration, steps, delay;
    };
    // Steps are rate * duration / 10 in whole numbers after both values were brought into range,
    // and the delay is 100 / rate in hundredths of a second. For 3 and 10 that gives 3 steps and
    // 100 / 3 = 33. For -3 and -7 both count as 1, so 1 * 1 / 10 = 0 is raised to one step.
    const Case cases[] = {
        {10, 20, 20, 10},                        // the defaults
        {1, 5, 1, 100},                          // 0.5 s at one frame per second: at least one step
        {0, 20, 2, 100},                         // a stored rate of 0 counts as 1
        {50, 100, 500, 2}, {5000, 1000, 500, 2}, // hand-edited values brought into range
        {-3, -7, 1, 100},  {3, 10, 3, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " fps, " << c.duration << " tenths");
        EXPECT_EQ(ComputeStepCount(c.rate, c.duration), c.steps);
        EXPECT_EQ(RenderedFrameDelay(c.rate), c.delay);
    }
    EXPECT_EQ(ClampRate(0), 1);
    EXPECT_EQ(ClampDuration(101), 100);
}

TEST(EffectChoice, ProfileSettingsAreBroughtIntoRange)
{
    FakeHost host;
    // Nothing has been stored yet, so this reads the defaults. The values set on the host
    // afterwards show up only in a new read.
    ChooserSettings defaults = ReadChooserSettings(0);
    EXPECT_EQ(defaults.framesPerSecond, 10);
    EXPECT_EQ(defaults.duration, 20);
    EXPECT_EQ(defaults.colourA, RGB(0, 0, 0));
    EXPECT_EQ(defaults.colourB, RGB(255, 255, 255));
    EXPECT_EQ(defaults.showPreview, 1);
    host.profile["Effects/FramesPerSecond"] = 0;
    host.profile["Effects/Duration"] = 100000;
    host.profile["Effects/ColourB"] = -1;
    host.profile["Effects/FirstSource"] = 7;
    host.profile["Effects/LastImageEffect"] = 40;
    ChooserSettings stored = ReadChooserSettings(2);
    EXPECT_EQ(stored.framesPerSecond, 1);
    EXPECT_EQ(stored.duration, 100);
    // The stored -1 has all 32 bits set; only the 24 colour bits are kept.
    EXPECT_EQ(stored.colourB, 0xFFFFFFu);
    EXPECT_EQ(stored.first, 7); // the dialog disables the group for it
    // The index comes back as stored, because the number of effects is not known at this point.
    // ClampIndex limits it once there is a count: 40 among 7 effects becomes 6.
    EXPECT_EQ(stored.lastEffect, 40);
    EXPECT_EQ(ReadChooserSettings(1).lastEffect, 40); // categories 1 and 2 share one
    EXPECT_EQ(ReadChooserSettings(3).lastEffect, 0);
    EXPECT_EQ(ClampIndex(40, 7), 6);
    EXPECT_EQ(ClampIndex(-2, 7), 0);
    // With no effects at all the answer is 0, which is not a valid index either, so the caller
    // must look at the count first.
    EXPECT_EQ(ClampIndex(3, 0), 0);
    EXPECT_EQ(LastEffectGroup(0), 0);
    EXPECT_EQ(LastEffectGroup(4), 2);
}

// Options are 0 for the animation's frame, 1 background, 2 colour and 3 none. The kind words allow
// them by the bits 0x01, 0x02, 0x08 and 0x10, so 0x1B allows all four. An option that is not
// allowed, or whose frame does not exist, gives way to the next one that fits.
TEST(EffectChoice, AllowedOptionWalk)
{
    const uint32_t all = 0x1B;
    struct Case
    {
        const char* what;
        // In order: the kind words of both frames, whether frame A and frame B exist, whether the
        // effect has one input, and the two options asked for.
        OptionWalkInput in;
        // The checked values are radio ids: 1208 plus the option for the first frame, 1212 plus
        // the option for the second, and 0 when the option is none and no radio is marked.
        int first, second, checkedFirst, checkedSecond;
        bool secondFrameRadio, secondOtherRadios;
    };
    const Case cases[] = {
        {"all allowed keeps the options",
         {all, all, true, true, false, 1, 2},
         1,
         2,
         1209,
         1214,
         true,
         true},
        {"two inputs reset none to 0",
         {all, all, true, true, false, 3, 3},
         0,
         0,
         1208,
         1212,
         true,
         true},
        {"kind word a of 1 forces 0",
         {0x01, all, true, true, false, 2, 0},
         0,
         0,
         1208,
         1212,
         true,
         true},
        {"stored 7 counts as 3, then 0",
         {all, all, true, true, false, 7, 7},
         0,
         0,
         1208,
         1212,
         true,
         true},
        {"no frame B passes over 0 and disables 1212",
         {all, all, true, false, false, 0, 0},
         0,
         1,
         1208,
         1213,
         false,
         true},
        {"no frame A walks to the background",
         {all, all, false, true, false, 0, 0},
         1,
         0,
         1209,
         1212,
         true,
         true},
        {"colour only", {0x08, 0x08, true, true, false, 0, 0}, 2, 2, 1210, 1214, false, true},
        {"one input: first 0, second none",
         {0x1B, 0x10, true, true, true, 2, 1},
         0,
         3,
         1208,
         0,
         false,
         false},
        {"one input keeps both none",
         {0x10, 0x10, true, true, true, 3, 3},
         3,
         3,
         0,
         0,
         false,
         false},
        {"nothing allowed leaves no source",
         {0, 0, true, true, false, 1, 1},
         3,
         3,
         0,
         0,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionWalkResult r = WalkAllowedOptions(c.in);
        EXPECT_EQ(r.first, c.first);
        EXPECT_EQ(r.second, c.second);
        EXPECT_EQ(r.checkedFirst, c.checkedFirst);
        EXPECT_EQ(r.checkedSecond, c.checkedSecond);
        EXPECT_EQ(r.secondFrameRadioEnabled, c.secondFrameRadio);
        EXPECT_EQ(r.secondOtherRadiosEnabled, c.secondOtherRadios);
        // The flag must be set exactly when an option differs from the one put in, so a stored 7
        // that ends as 0 counts as a change.
        EXPECT_EQ(r.changed, r.first != c.in.first || r.second != c.in.second);
    }
}

// With one input exactly one side has a source. Choosing a source on one side sets the other to 3,
// none; choosing none on one side gives the other option 0. So with first 3 and second 1, setting
// the second to none leads to first 0 and second 3.
TEST(EffectChoice, OneInputExclusion)
{
    struct Case
    {
        int which, option, first, second, firstAfter, secondAfter;
    };
    const Case cases[] = {
        {0, 1, 3, 0, 1, 3}, {1, 2, 0, 3, 3, 2}, {0, 3, 0, 3, 3, 0},
        {1, 3, 3, 1, 0, 3}, {1, 3, 0, 1, 0, 3},
    };
    for (const Case& c : cases) {
        int first = c.first, second = c.second;
        ExcludeOneInput(c.which, c.option, &first, &second);
        EXPECT_EQ(first, c.firstAfter) << c.which << " " << c.option;
        EXPECT_EQ(second, c.secondAfter) << c.which << " " << c.option;
    }
}

// A margin of 3 pixels is kept on each side, so a control of 106 leaves 100. A frame of 200 x 100
// is halved to 100 x 50 and centred: top is 3 + (100 - 50) / 2 = 28. In a width of 107 the free
// space is 101 - 10 = 91, half of it truncates to 45, and left is 48. A control of 6 has no space
// left and yields an empty rectangle.
TEST(EffectChoice, ThumbnailFit)
{
    struct Case
    {
        const char* what;
        int fw, fh, cw, ch;
        RECT expected;
    };
    const Case cases[] = {
        {"wide frame fits the width", 200, 100, 106, 106, {3, 28, 103, 78}},
        {"tall frame fits the height", 100, 200, 106, 106, {28, 3, 78, 103}},
        {"small frame is never enlarged", 20, 10, 106, 106, {43, 48, 63, 58}},
        {"exact fit", 100, 100, 106, 106, {3, 3, 103, 103}},
        {"odd space truncates", 10, 10, 107, 21, {48, 5, 58, 15}},
        {"empty frame", 0, 10, 106, 106, {0, 0, 0, 0}},
        {"control too small", 10, 10, 6, 40, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT r = FitThumbnail(c.fw, c.fh, c.cw, c.ch);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// Owns the two documents that the preparation hands out and frees them before the base class
// counts the live blocks.
class SourceDocumentsTest : public EffectHostTest
{
  protected:
    void FreeDocuments()
    {
        for (CFrameSet* set : {documents.source, documents.result}) {
            if (set != nullptr) {
                set->DeleteAllFrames();
                delete set;
            }
        }
        // Clearing the pointers lets TearDown call this again after a test has already freed its
        // documents.
        documents = {};
    }
    void TearDown() override
    {
        FreeDocuments();
        animation.DeleteAllFrames();
        EffectHostTest::TearDown();
    }
    CFrameSet animation;
    SourceDocuments documents;
};

TEST_F(SourceDocumentsTest, CurrentFrameAndTheNext)
{
    const COLORREF red = RGB(200, 0, 0), green = RGB(0, 200, 0), blue = RGB(0, 0, 200);
    BuildAnimation(animation, {red, green, blue});
    animation.SetTransparentFlag(1);
    struct Case
    {
        int current;
        bool frameA, frameB;
        COLORREF a, b; // 0xFFFFFFFF: an empty frame
        int delayA, delayB;
    };
    // The animation's delays are 5, 6 and 7. With the last frame current there is no next one, so
    // B is empty and takes A's 7. With no current frame the next one is frame 0, and both sides
    // get its 5.
    const Case cases[] = {
        {0, true, true, red, green, 5, 6},
        {1, true, true, green, blue, 6, 7},
        {2, true, false, blue, 0xFFFFFFFF, 7, 7}, // the last frame: B empty, A's delay
        {-1, false, true, 0xFFFFFFFF, red, 5, 5}, // no current frame: A empty, frame 0's delay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        ASSERT_EQ(PrepareSourceDocuments(&animation, c.current, &documents), VE_SUCCESS);
        CFrameSet* source = documents.source;
        ASSERT_NE(source, nullptr);
        ASSERT_NE(documents.result, nullptr);
        // The result document starts without frames; only the source is filled here.
        EXPECT_EQ(documents.result->GetFrameCount(), 0);
        EXPECT_EQ(source->GetFrameCount(), 2);
        EXPECT_EQ(source->GetWidth(), 8);
        EXPECT_EQ(source->GetBackgroundColour(), RGB(1, 2, 3));
        EXPECT_EQ(source->GetTransparentFlag(), 1);
        EXPECT_EQ(source->GetPaletteMode(), 0xFFFF);
        EXPECT_EQ(documents.frameAExists, c.frameA);
        EXPECT_EQ(documents.frameBExists, c.frameB);
        EXPECT_EQ(source->GetFrame(0)->GetDelay(), c.delayA);
        EXPECT_EQ(source->GetFrame(1)->GetDelay(), c.delayB);
        // Of an empty frame only the existence flag and the delay are checked, not its pixels.
        if (c.a != 0xFFFFFFFF) {
            EXPECT_EQ(FirstPixel(source->GetFrameImageHandle(0)), c.a);
        }
        if (c.b != 0xFFFFFFFF) {
            EXPECT_EQ(FirstPixel(source->GetFrameImageHandle(1)), c.b);
        }
        // The next round overwrites both pointers, so the documents have to be freed in each
        // round.
        FreeDocuments();
    }
}

TEST_F(SourceDocumentsTest, FailingCopyLeavesNoDocumentAndNoBlock)
{
    // The current frame is the last: the empty frame B needs a new layer, which is refused.
    BuildAnimation(animation, {RGB(1, 1, 1), RGB(2, 2, 2)});
    // Counted after the animation was built, so that the difference below is due to the
    // preparation alone.
    int before = test_dibs::LiveBlocks();
    class Refusing : public CLayerFactory
    {
      public:
        // With a budget of n the first n layers succeed. At 0 the very first request is refused,
        // and so is each one after it, since the budget goes on falling below zero.
        CLayer* NewLayer() override { return budget-- > 0 ? CLayerFactory::NewLayer() : nullptr; }
        int budget = 0;
    } factory;
    CLayerFactory* previous = SetLayerFactory(&factory);
    VeloqErrorCode code = PrepareSourceDocuments(&animation, 1, &documents);
    // The factory is a local object, so the previous one is put back before the checks and well
    // before it goes out of scope.
    SetLayerFactory(previous);
    EXPECT_NE(code, VE_SUCCESS);
    EXPECT_EQ(documents.source, nullptr);
    EXPECT_EQ(documents.result, nullptr);
    EXPECT_EQ(test_dibs::LiveBlocks(), before);
}

TEST_F(SourceDocumentsTest, FrameSources)
{
    BuildAnimation(animation, {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)});
    ASSERT_EQ(PrepareSourceDocuments(&animation, 1, &documents), VE_SUCCESS);
    CFrameSet* source = documents.source;
    const COLORREF colour = RGB(9, 8, 7);
    // The arguments after the animation are its current frame, 1, and the side to fill, 0 for A
    // and 1 for B. Side A therefore maps to animation frame 1 and side B to frame 2.
    ASSERT_EQ(ApplyFrameSource(source, &animation, 1, 0, kSourceColour, colour), VE_SUCCESS);
    EXPECT_EQ(FirstPixel(source->GetFrameImageHandle(0)), colour);
    ASSERT_NE(source->GetFrameMaskHandle(0), nullptr);
    // A mask value of 255 is full cover: a plain colour fills its frame without transparency.
    EXPECT_EQ(FirstPixel(source->GetFrameMaskHandle(0)), 255u);
    ASSERT_EQ(ApplyFrameSource(source, &animation, 1, 1, kSourceBackground, 0), VE_SUCCESS);
    // RGB(1, 2, 3) is the background colour that the built animation carries.
    EXPECT_EQ(FirstPixel(source->GetFrameImageHandle(1)), RGB(1, 2, 3));
    ASSERT_EQ(ApplyFrameSource(source, &animation, 1, 0, kSourceAnimationFrame, 0), VE_SUCCESS);
    EXPECT_EQ(FirstPixel(source->GetFrameImageHandle(0)), RGB(40, 50, 60));
    ASSERT_EQ(ApplyFrameSource(source, &animation, 1, 1, kSourceAnimationFrame, 0), VE_SUCCESS);
    EXPECT_EQ(FirstPixel(source->GetFrameImageHandle(1)), RGB(70, 80, 90));
    // With frame 2 current, side B would need a frame 3 that the animation does not have, so the
    // call is refused.
    EXPECT_EQ(ApplyFrameSource(source, &animation, 2, 1, kSourceAnimationFrame, 0),
              VE_INVALID_PARAMETER);
}

TEST_F(SourceDocumentsTest, CustomizeRecordForms)
{
    BuildAnimation(animation, {RGB(10, 20, 30), RGB(40, 50, 60)});
    ASSERT_EQ(PrepareSourceDocuments(&animation, 0, &documents), VE_SUCCESS);
    CFrameSet* source = documents.source;
    source->SetBackgroundColour(RGB(5, 6, 7));
    source->SetTransparentFlag(1);
    // Both frames get a mask, so a null mask in the record means that the form leaves it out and
    // not that there was none.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(source->GetFrame(i)->EnsureLayerMask(), VE_SUCCESS);
    EffectCatalogueEntry entry{};
    entry.variant = 42;
    LOGFONTA font{};
    // The whole field is filled without a terminator, so copying the face name has to be bounded
    // by the field and to add the end itself.
    std::memset(font.lfFaceName, 'F', sizeof(font.lfFaceName));
    font.lfHeight = -12;
    std::string longText(300, 'T');
    struct Case
    {
        ECustomizeForm form;
        int32_t stamp;
        bool maskA, imageB, maskB;
        size_t locks;
    };
    // The locks match the blocks handed over: two images and two masks, one image alone, or two
    // images without masks for the text form.
    const Case cases[] = {
        {kCustomizeTwoFrame, 69, true, true, true, 4},
        {kCustomizeOneFrame, 69, false, false, false, 1},
        {kCustomizeText, 404, false, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.form));
        CustomizeRecordValues values;
        values.form = c.form;
        values.stepCount = 17;
        values.entry = &entry;
        // A made-up handle that is only compared, not used as a window.
        values.window = reinterpret_cast<HWND>(0x1234);
        values.mmx = true;
        values.text = longText.c_str();
        values.font = &font;
        values.textWidth = 30;
        values.textHeight = 40;
        TextEffectRecord record;
        // Filled with a pattern first, so a field that the function forgot would not happen to
        // read as zero or null.
        std::memset(&record, 0xCC, sizeof(record));
        {
            // The guard lives in a block of its own. The record's pointers are valid only inside
            // it, and the checks after the block see the blocks unlocked.
            CRecordLocks locks;
            FillCustomizeRecord(values, source, &locks, &record);
            EXPECT_EQ(locks.GetCount(), c.locks);
            const HostEffectRecord& host = record.host;
            EXPECT_EQ(host.cbSize, c.stamp);
            // The record holds locked addresses; going back from the address to its handle shows
            // which frame the pointer belongs to.
            EXPECT_EQ(PLK_GlobalHandle(host.imageA, __FILE__, __LINE__),
                      source->GetFrameImageHandle(0));
            EXPECT_EQ(host.maskA != nullptr, c.maskA);
            EXPECT_EQ(host.imageB != nullptr, c.imageB);
            EXPECT_EQ(host.maskB != nullptr, c.maskB);
            if (c.imageB) {
                EXPECT_EQ(PLK_GlobalHandle(host.imageB, __FILE__, __LINE__),
                          source->GetFrameImageHandle(1));
            }
            EXPECT_EQ(host.stepCount, 17);
            EXPECT_EQ(host.stepIndex, 0);
            EXPECT_EQ(host.variant, 42);
            EXPECT_EQ(host.hwndParent, values.window);
            EXPECT_EQ(host.hResource, nullptr);
            EXPECT_EQ(host.stepContext, 0u);
            EXPECT_EQ(host.outputImage, nullptr);
            EXPECT_EQ(host.useMmx, 1u);
            EXPECT_EQ(host.sourceValue, RGB(5, 6, 7));
            EXPECT_EQ(host.sourceFlag, 1);
            if (c.form == kCustomizeText) {
                // The text of 300 characters is cut to 256, and the face name of 32 to 31, each
                // with its terminator.
                EXPECT_EQ(std::strlen(record.text), 256u);
                EXPECT_EQ(record.logFont.lfHeight, -12);
                EXPECT_EQ(std::strlen(record.logFont.lfFaceName), 31u);
                // The text's size is passed on, but its image is not, even though the form is the
                // one for text effects.
                EXPECT_EQ(record.textImage, nullptr);
                EXPECT_EQ(record.textWidth, 30);
                EXPECT_EQ(record.textHeight, 40);
            }
        }
        // Every lock is undone when the guard goes.
        EXPECT_TRUE(test_dibs::IsUnlocked(source->GetFrameImageHandle(0)));
        EXPECT_TRUE(test_dibs::IsUnlocked(source->GetFrameMaskHandle(1)));
    }
}

TEST(EffectChoice, ResourceModuleByLibraryFileName)
{
    // Made-up handles that serve only to tell the two answers apart.
    HINSTANCE a = reinterpret_cast<HINSTANCE>(0xA);
    HINSTANCE b = reinterpret_cast<HINSTANCE>(0xB);
    struct Case
    {
        const char* path;
        HINSTANCE expected;
    };
    // Only the last part of the path counts, after a slash or a backslash and without regard to
    // case. It must match as a whole, so a further suffix or a folder of the right name finds
    // nothing. An empty or null path gives null.
    const Case cases[] = {
        {"/opt/kinemo/effects/Tessary.so", a},
        {"/opt/kinemo/effects/orrelis.SO", b},
        {"TESSARY.SO", a},
        {"C:\\kinemo\\Orrelis.so", b},
        {"/x/Tessary.so.1", nullptr},
        {"/x/tessary/other.so", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectResourceModule(c.path, a, b), c.expected) << (c.path ? c.path : "null");
}

TEST(EffectChoice, CallCustomizeThroughTheList)
{
    FakeHost host;
    CEffectList list;
    list.Load(EFFECTHOST_FIXTURE_FOLDER);
    // An ASSERT, because the library of record 0 is used on the next line.
    ASSERT_EQ(list.GetCount(), 6);
    // The fixture library remembers the colours and the resource module of its last call; this
    // export reads them back.
    auto lastCall = reinterpret_cast<void (*)(COLORREF*, void**)>(
        GetProcAddress(list.GetLibrary(0)->module, "FixtureLastCall"));
    ASSERT_NE(lastCall, nullptr);
    HINSTANCE a = reinterpret_cast<HINSTANCE>(0xA), b = reinterpret_cast<HINSTANCE>(0xB);
    HostEffectRecord record{};
    // Starts as a real-looking value, so the null seen below proves that CallCustomize has
    // overwritten it.
    record.hResource = a;
    // Customize answers 0x10000: confirmed once masked to 16 bits. The fixture's file name is
    // neither library's: no resource module, and Customize still runs.
    EXPECT_EQ(CallCustomize(list, 0, &record, a, b), 0);
    COLORREF swatches[2] = {};
    void* resource = a;
    lastCall(swatches, &resource);
    EXPECT_EQ(swatches[0], RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(swatches[1], RGB(0xA0, 0xB0, 0xC0));
    EXPECT_EQ(resource, nullptr);
    // No Customize (empty name, or a name the library lacks): 1, the colours still handed over.
    host.foreground[0] = 0x55;
    EXPECT_EQ(CallCustomize(list, 1, &record, a, b), 1);
    EXPECT_EQ(CallCustomize(list, 2, &record, a, b), 1);
    lastCall(swatches, &resource);
    EXPECT_EQ(swatches[0], RGB(0x55, 0x20, 0x30));
    // A library without SetColorSwatches.
    EXPECT_EQ(CallCustomize(list, 3, &record, a, b), 0);
    // An index beyond the list is answered like an effect without Customize.
    EXPECT_EQ(CallCustomize(list, 99, &record, a, b), 1);
}

TEST(EffectChoice, ResourceModulesLoadAsDataOrNotAtAll)
{
    // An empty, null or missing path gives null without any error to handle, so callers must
    // expect to go on without a resource module.
    EXPECT_EQ(LoadResourceModule(""), nullptr);
    EXPECT_EQ(LoadResourceModule(nullptr), nullptr);
    EXPECT_EQ(LoadResourceModule("/nowhere/missing.kres"), nullptr);
    // A code module is refused as a data file.
    EXPECT_EQ(LoadResourceModule(EFFECTHOST_TESSARY_PATH), nullptr);
}

} // namespace
