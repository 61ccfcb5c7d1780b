/*
 * Checks how a picture made of layers becomes frames of an animation. LayeredPicture builds a
 * canvas as a format module would, InsertCanvasFrames() turns it into frames in the way its mode
 * asks for, and ColourAt() reads the result back by colour. The last fixture begins one step
 * earlier, with a file that a module reads onto a canvas, and then runs both steps through
 * ReadAnimation(). Message boxes are caught and recorded, so tests can tell a reported error from
 * a returned one.
 */
#include <shell/animation_files.h>
#include <shell/frame_export.h>
#include <shell/frame_insertion.h>

#include "catalogue_test_support.h"
#include "document_test_support.h"
#include "shell_test_support.h"

#include <format_modules/still_image_modules.h>
#include <formats/filter_catalogue.h>
#include <formats/module_canvas_runner.h>
#include <formats/module_image_block.h>
#include <model/canvas_services.h>
#include <model/dib_operations.h>
#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/frame_set.h>
#include <model/image_format.h>
#include <model/layer.h>
#include <model/layer_library.h>
#include <vdibcore/packed_dib.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr LONG kWidth = 40;
constexpr LONG kHeight = 30;

// One layer of the picture: a solid rectangle of a colour, opaque where it lies.
struct LayerSpec
{
    RECT at;
    COLORREF colour;
};
// The first layer fills the 40 x 30 picture, and the other two lie on it without touching each
// other. Each layer therefore has points where its own colour is on top, such as (1, 1), (6, 5)
// and (30, 20).
const LayerSpec kLayers[3] = {
    {{0, 0, 40, 30}, RGB(200, 10, 10)},
    {{5, 4, 15, 12}, RGB(10, 200, 10)},
    {{20, 10, 36, 26}, RGB(10, 10, 200)},
};

// A picture of three layers, as a format module lays them on its canvas.
class LayeredPicture
{
  public:
    // At most three layers when pictures are wanted, since each takes its entry of kLayers. Zero
    // gives a canvas without layers, and `pictures` false gives layers that have neither image nor
    // mask.
    explicit LayeredPicture(int layers = 3, bool pictures = true)
    {
        shell_test::EnsureMemoryLibrary();
        m_holder.SetSize({kWidth, kHeight});
        m_holder.SetBitDepth(24);
        m_canvas.reset(GetLayerFactory()->NewCanvas());
        // The canvas only points to the holder, which carries the picture's size and depth.
        m_canvas->SetOwner(&m_holder);
        for (int i = 0; i < layers; ++i) {
            CLayer* layer = GetLayerFactory()->NewLayer();
            EXPECT_TRUE(m_canvas->AddLayer(layer));
            if (!pictures)
                continue;
            const LayerSpec& spec = kLayers[i];
            const LONG w = spec.at.right - spec.at.left;
            const LONG h = spec.at.bottom - spec.at.top;
            MemoryHandle image = nullptr;
            MemoryHandle mask = nullptr;
            EXPECT_EQ(NewDib(&image, WORD(w), WORD(h), 24, FALSE, GetRValue(spec.colour),
                             GetGValue(spec.colour), GetBValue(spec.colour), nullptr),
                      VE_SUCCESS);
            // Level 255 makes the mask opaque over the whole rectangle, so the layer fully hides
            // what lies beneath it.
            EXPECT_EQ(CreateMaskOfLevel(&mask, w, h, 255), VE_SUCCESS);
            layer->SetImage(image);
            layer->SetMask(mask);
            layer->SetPosition(spec.at);
            layer->ComputeBounds();
        }
    }
    CFrameCanvas* Canvas() { return m_canvas.get(); }

  private:
    // Declared before the canvas so that it is destroyed after it; the canvas refers to the holder
    // as its owner.
    CCanvasFormatHolder m_holder;
    std::unique_ptr<CFrameCanvas> m_canvas;
};

// The colour a frame shows at a point; 0 where it is transparent.
COLORREF ColourAt(CFrameSet& frames, int frame, int x, int y)
{
    // A missing frame gives 0xFFFFFFFF. An RGB colour has a zero top byte and transparent is 0, so
    // this value matches neither and the comparison fails instead of passing by chance.
    CAnimFrame* target = frames.GetFrame(frame);
    return target ? target->GetColourAt(x, y, nullptr, nullptr) : 0xFFFFFFFF;
}

class FrameInsertion : public ::testing::Test
{
  protected:
    std::vector<std::string> m_messages;
    // Answers each message box with OK, so a test does not hang on one, and keeps its text for the
    // checks.
    kinemo::testing::ScopedMessageBoxResponder m_boxes{
        [this](const kinemo::testing::MessageBoxCall& call) {
            m_messages.push_back(call.text);
            return IDOK;
        }};
};

TEST_F(FrameInsertion, EachModeMakesItsFramesOfAThreeLayerPicture)
{
    struct Case
    {
        int mode;
        int frames;
        // Whether each frame shows its layer where the layer lies (else at the top-left corner).
        bool atPosition;
    };
    // All three modes make one frame for each layer. They differ in where the layer lands and in
    // whether the picture keeps its images.
    for (const Case& c : {Case{kInsertLayersAsFrames, 3, true}, Case{kInsertLayerCopies, 3, false},
                          Case{kInsertLayersOnFullFrames, 3, true}}) {
        SCOPED_TRACE(c.mode);
        LayeredPicture picture;
        CFrameSet frames;
        ASSERT_EQ(InsertCanvasFrames(&frames, picture.Canvas(), c.mode, "three.tif", false),
                  VE_SUCCESS);
        ASSERT_EQ(frames.GetFrameCount(), c.frames);
        // The animation had no size: it takes the picture's.
        EXPECT_EQ(frames.GetWidth(), kWidth);
        EXPECT_EQ(frames.GetHeight(), kHeight);
        for (int i = 0; i < 3; ++i) {
            const RECT at = kLayers[i].at;
            // The probe is one pixel inside the layer's corner. Layer 1 starts at (5, 4), so it is
            // read at (6, 5) when it keeps its position and at (1, 1) when it is moved to the
            // corner.
            const POINT inside = c.atPosition ? POINT{at.left + 1, at.top + 1} : POINT{1, 1};
            EXPECT_EQ(ColourAt(frames, i, inside.x, inside.y), kLayers[i].colour) << i;
            EXPECT_EQ(frames.GetFrame(i)->GetDelay(), 10);
        }
        // The small layers leave the rest of their frames transparent.
        const POINT outside = c.atPosition ? POINT{1, 1} : POINT{38, 28};
        // Frame 0 is left out because its layer covers everything. The other layers measure 10 x 8
        // and 16 x 16, so at the corner they do not reach (38, 28), and at their own positions
        // they do not cover (1, 1).
        EXPECT_EQ(ColourAt(frames, 1, outside.x, outside.y), 0u);
        EXPECT_EQ(ColourAt(frames, 2, outside.x, outside.y), 0u);
        // Mode 0 takes the layers' own pictures; the copying modes leave the picture whole.
        const bool taken = c.mode == kInsertLayersAsFrames;
        // A caller that still needs the canvas afterwards must not use the mode that takes the
        // images, since its layers are then left without them.
        EXPECT_EQ(picture.Canvas()->GetLayers().GetEntry(1)->GetImage() == nullptr, taken);
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(FrameInsertion, ComposedAndLayerKeepingModesMakeOneFrame)
{
    {
        LayeredPicture picture;
        CFrameSet frames;
        ASSERT_EQ(InsertCanvasFrames(&frames, picture.Canvas(), kInsertComposed, "a.tif", false),
                  VE_SUCCESS);
        ASSERT_EQ(frames.GetFrameCount(), 1);
        EXPECT_EQ(frames.GetFrame(0)->GetDelay(), 10);
        EXPECT_EQ(frames.GetFrame(0)->GetLayerCount(), 1);
        // Every layer in one picture, the upper over the lower.
        EXPECT_EQ(ColourAt(frames, 0, 1, 1), kLayers[0].colour);
        // Layer 0 also covers this point, so its colour here would mean that the layers were put
        // together in the wrong order.
        EXPECT_EQ(ColourAt(frames, 0, 6, 5), kLayers[1].colour);
        EXPECT_EQ(ColourAt(frames, 0, 30, 20), kLayers[2].colour);
    }
    {
        LayeredPicture picture;
        CFrameSet frames;
        // A size alone does not make the set count as started. It has no frames yet, so its 7 x 7
        // gives way to the picture's 40 x 30.
        frames.SetSize(7, 7);
        ASSERT_EQ(
            InsertCanvasFrames(&frames, picture.Canvas(), kInsertKeepingLayers, "a.tif", false),
            VE_SUCCESS);
        ASSERT_EQ(frames.GetFrameCount(), 1);
        EXPECT_EQ(frames.GetWidth(), kWidth);
        EXPECT_EQ(frames.GetHeight(), kHeight);
        EXPECT_EQ(frames.GetBackgroundColour(), RGB(255, 255, 255));
        CAnimFrame* frame = frames.GetFrame(0);
        EXPECT_EQ(frame->GetDelay(), 10);
        ASSERT_EQ(frame->GetLayerCount(), 3);
        for (int i = 0; i < 3; ++i) {
            CLayer* layer = frame->GetLayers().GetEntry(i);
            // Here the layers stay separate and keep their rectangles, while in the composed mode
            // they are merged into one.
            EXPECT_TRUE(EqualRect(&layer->Position(), &kLayers[i].at)) << i;
            // The copied layer must refer to its new frame and no longer to the picture's canvas,
            // which is destroyed before the frames are.
            EXPECT_EQ(layer->GetCanvas(), frame);
            // Copies: the picture keeps its own.
            EXPECT_NE(layer->GetImage(), picture.Canvas()->GetLayers().GetEntry(i)->GetImage());
        }
        EXPECT_EQ(ColourAt(frames, 0, 30, 20), kLayers[2].colour);
        // A second picture joins the animation without changing its size.
        LayeredPicture small(2);
        ASSERT_EQ(InsertCanvasFrames(&frames, small.Canvas(), kInsertKeepingLayers, "b.tif", false),
                  VE_SUCCESS);
        EXPECT_EQ(frames.GetFrameCount(), 2);
        EXPECT_EQ(frames.GetFrame(1)->GetLayerCount(), 2);
    }
}

TEST_F(FrameInsertion, MissingArgumentsAndEmptyPicturesAreRefused)
{
    // Counting from the first mode to the last relies on the mode values being consecutive.
    for (int mode = kInsertLayersAsFrames; mode <= kInsertKeepingLayers; ++mode) {
        SCOPED_TRACE(mode);
        LayeredPicture picture;
        LayeredPicture empty(0);
        CFrameSet frames;
        EXPECT_EQ(InsertCanvasFrames(nullptr, picture.Canvas(), mode, "a.tif", false),
                  VE_INVALID_PARAMETER);
        EXPECT_EQ(InsertCanvasFrames(&frames, nullptr, mode, "a.tif", false), VE_INVALID_PARAMETER);
        EXPECT_EQ(InsertCanvasFrames(&frames, empty.Canvas(), mode, "a.tif", false),
                  VE_INVALID_PARAMETER);
        // Refused calls must leave the set untouched, without a half-made frame.
        EXPECT_EQ(frames.GetFrameCount(), 0);
    }
    // Outside 0..4 nothing is inserted.
    LayeredPicture picture;
    CFrameSet frames;
    // An unknown mode counts as success although it adds nothing, so a caller cannot conclude from
    // VE_SUCCESS that there are new frames.
    EXPECT_EQ(InsertCanvasFrames(&frames, picture.Canvas(), 12, "a.tif", false), VE_SUCCESS);
    EXPECT_EQ(frames.GetFrameCount(), 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(FrameInsertion, LayersWithoutPicturesMakeNoFrameAndSaySo)
{
    // The canvas does have two layers, so it is not refused as empty; the call fails because no
    // layer has an image to make a frame of.
    LayeredPicture blank(2, false);
    CFrameSet frames;
    // The last argument decides who reports the error. With true the plain code comes back and no
    // box appears; with false the box is shown and VE_ALREADY_REPORTED tells the caller not to
    // report it again.
    EXPECT_EQ(
        InsertCanvasFrames(&frames, blank.Canvas(), kInsertLayersAsFrames, "/pics/blank.tif", true),
        VE_NO_IMAGE);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(InsertCanvasFrames(&frames, blank.Canvas(), kInsertLayersAsFrames, "/pics/blank.tif",
                                 false),
              VE_ALREADY_REPORTED);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("/pics/blank.tif"), std::string::npos) << m_messages[0];
    EXPECT_EQ(frames.GetFrameCount(), 0);
}

// The generic read: a picture file through its module onto a canvas, then the mode's routine.
class ModuleRead : public shell_test::CatalogueTest
{
  protected:
    void SetUp() override
    {
        // The base class comes first because the write below uses its catalogue.
        CatalogueTest::SetUp();
        InstallStillImageModules();
        CFrameSet source;
        shell_test::MakeFrames(source, 1, 24, 16);
        ModuleImageBlock options;
        options.Reset(kPngType);
        m_folder = shell_test::ScratchFolder("frame_insertion");
        m_path = m_folder + "picture.png";
        // The file to read is made by the exporter, so the tests need no stored picture. If this
        // write fails, the test body does not run.
        ASSERT_EQ(WriteFrameFile(&m_catalogue, m_path.c_str(), options, &source, 0), VE_SUCCESS);
    }
    static constexpr int kPngType = 28;
    std::string m_folder;
    std::string m_path;
};

TEST_F(ModuleRead, APictureFileBecomesALayerAndThenFrames)
{
    // The holder starts without a size. The read fills in its format through the canvas, which is
    // how the 24 x 16 of the file is found below.
    CCanvasFormatHolder holder;
    std::unique_ptr<CFrameCanvas> canvas(GetLayerFactory()->NewCanvas());
    canvas->SetOwner(&holder);
    ASSERT_EQ(LoadFileIntoCanvas(&m_catalogue, m_path.c_str(), canvas.get()), VE_SUCCESS);
    ASSERT_EQ(canvas->GetLayerCount(), 1);
    EXPECT_EQ(holder.GetFormat().GetWidth(), 24);
    EXPECT_EQ(holder.GetFormat().GetHeight(), 16);
    CLayer* layer = canvas->GetLayers().GetEntry(0);
    EXPECT_EQ(GetDibSizeFromHandle(layer->GetImage()).cx, 24);
    // The frame was opaque on its left half only: the file's alpha is the layer's mask.
    ASSERT_NE(layer->GetMask(), nullptr);

    EXPECT_EQ(LoadFileIntoCanvas(&m_catalogue, nullptr, canvas.get()), VE_INVALID_PARAMETER);
    // A canvas without an owner has nowhere to put the picture's format and is refused. The test
    // deletes it itself, as the factory hands over a plain pointer.
    CFrameCanvas* ownerless = GetLayerFactory()->NewCanvas();
    EXPECT_EQ(LoadFileIntoCanvas(&m_catalogue, m_path.c_str(), ownerless), VE_INVALID_PARAMETER);
    delete ownerless;
    const std::string bad = m_folder + "bad.png";
    // The file begins with a correct PNG signature and breaks off after it, so it can be
    // recognised as a PNG but not decoded.
    shell_test::WriteFileBytes(bad, "\x89PNG\r\n\x1a\n broken");
    CCanvasFormatHolder other;
    std::unique_ptr<CFrameCanvas> second(GetLayerFactory()->NewCanvas());
    second->SetOwner(&other);
    // Any error code will do, but the canvas must be left without a layer.
    EXPECT_NE(LoadFileIntoCanvas(&m_catalogue, bad.c_str(), second.get()), VE_SUCCESS);
    EXPECT_EQ(second->GetLayerCount(), 0);

    // Through ReadAnimation, by mode.
    for (int mode : {kInsertLayersAsFrames, kInsertComposed, kInsertKeepingLayers}) {
        SCOPED_TRACE(mode);
        CFrameSet frames;
        int type = 0;
        AnimationFileInfo info;
        ASSERT_EQ(ReadAnimation(&m_catalogue, m_path.c_str(), nullptr, &frames, &type, mode, 1, 2,
                                false, &info),
                  VE_SUCCESS);
        EXPECT_EQ(type, kPngType);
        // The file yields a single layer, so the mode that makes a frame of each layer also ends
        // up with one frame.
        ASSERT_EQ(frames.GetFrameCount(), 1);
        EXPECT_EQ(info.width, 24);
        EXPECT_EQ(info.height, 16);
        // Opaque on the left, clear on the right, whatever the mode.
        EXPECT_NE(ColourAt(frames, 0, 2, 2), 0u);
        // The picture is 24 wide and its opaque half ends at 12, so x = 2 lies in the opaque part
        // and x = 20 in the clear one. Transparency must survive writing, reading and each way of
        // inserting.
        EXPECT_EQ(ColourAt(frames, 0, 20, 2), 0u);
    }
    EXPECT_TRUE(m_messages.empty());
}

} // namespace
