// The canvas check and the format holder of free-standing canvases.
#include "frame_fixture.h"

#include <model/canvas_services.h>

#include <memory>
#include <vector>

namespace {

using namespace model_test;

// Checks canvases against the format their owner holds, together with the helpers that fill the
// two. A CCanvasFormatHolder is set as owner of a CFrameCanvas, and the canvas then answers the
// holder's own format object, so later changes to size, depth or palette reach the canvas at once.
// The tests therefore run as a sequence of states: each check depends on the holder and layer
// changes made before it. The settings block lives in the canvas and needs no owner, and the last
// test uses a holder without a canvas.
class ModelCanvasServices : public FrameModelTest
{
};

TEST_F(ModelCanvasServices, ValidCanvasesPassTheCheck)
{
    CFrameCanvas canvas;
    // The two failures differ: a canvas without an owner reports VE_NO_IMAGE, while a null canvas
    // is a bad parameter.
    EXPECT_EQ(CanvasIsValid(&canvas), VE_NO_IMAGE);
    EXPECT_EQ(CanvasIsValid(nullptr), VE_INVALID_PARAMETER);
    CCanvasFormatHolder holder;
    canvas.SetOwner(&holder);
    // An owner alone is not enough. Its format has neither size nor depth yet, and the check
    // refuses it until both are set below.
    EXPECT_EQ(CanvasIsValid(&canvas), VE_INVALID_PARAMETER);
    holder.SetSize({4, 3});
    holder.SetBitDepth(24);
    EXPECT_EQ(CanvasIsValid(&canvas), VE_SUCCESS);
    ASSERT_EQ(AddLayerFromFormat(&canvas), VE_SUCCESS);
    ASSERT_EQ(AddLayerFromFormat(&canvas), VE_SUCCESS);
    EXPECT_EQ(CanvasIsValid(&canvas), VE_SUCCESS);
    // The pointers are compared, not the contents: the canvas must hand out the holder's format
    // itself, which is why the depth changes below need no second SetOwner.
    EXPECT_EQ(canvas.GetImageFormat(), &holder.GetFormat());
    EXPECT_EQ(canvas.GetOwnerValue(), reinterpret_cast<LONG_PTR>(&holder));

    // A palette larger than the depth allows, and a layer out of place.
    holder.SetBitDepth(1);
    std::vector<RGBQUAD> colours(4);
    ASSERT_EQ(holder.GetFormat().SetPalette(colours.data(), 4), VE_SUCCESS);
    EXPECT_EQ(CanvasIsValid(&canvas), VE_INVALID_PARAMETER);
    // The same four entries exceed the 2 colours of a 1-bit canvas but fit the 256 of an 8-bit
    // one, so raising the depth makes the canvas valid again.
    holder.SetBitDepth(8);
    EXPECT_EQ(CanvasIsValid(&canvas), VE_SUCCESS);
    canvas.GetLayers().GetEntry(1)->SetIndex(5);
    EXPECT_EQ(CanvasIsValid(&canvas), VE_INVALID_PARAMETER);
    holder.SetBitDepth(16);
    EXPECT_EQ(CanvasIsValid(&canvas), VE_INVALID_PARAMETER);
}

TEST_F(ModelCanvasServices, PaletteIsReadFromAnImage)
{
    CFrameCanvas canvas;
    CCanvasFormatHolder holder;
    holder.SetSize({2, 2});
    holder.SetBitDepth(8);
    canvas.SetOwner(&holder);
    std::vector<RGBQUAD> colours(16);
    colours[3] = {1, 2, 3, 0};
    MemoryHandle image = MakeDib({.width = 2, .height = 2, .bits = 8, .colours = colours});
    ASSERT_EQ(ReadPaletteFromDib(&canvas, image, 0), VE_SUCCESS);
    EXPECT_EQ(holder.GetFormat().GetPaletteCount(), 16);
    // RGBQUAD stores blue, green, red, so the entry {1, 2, 3, 0} has red 3. Swapped channels would
    // give 1.
    EXPECT_EQ(holder.GetFormat().GetPaletteEntries()[3].rgbRed, 3);
    EXPECT_EQ(ReadPaletteFromDib(nullptr, image, 0), VE_INVALID_PARAMETER);
    FreeBlock(image);
}

TEST_F(ModelCanvasServices, SettingsBlockIsReplacedWhole)
{
    CFrameCanvas canvas;
    std::vector<BYTE> block(CFrameCanvas::kSettingsBlockBytes, 0x5A);
    ASSERT_EQ(ReplaceCanvasSettingsBlock(&canvas, block.data(), block.size()), VE_SUCCESS);
    EXPECT_EQ(canvas.GetSettingsBlock()[2963], 0x5A);
    // The length has to match exactly; a block one byte short is refused.
    EXPECT_EQ(ReplaceCanvasSettingsBlock(&canvas, block.data(), block.size() - 1),
              VE_INVALID_PARAMETER);
}

TEST_F(ModelCanvasServices, HolderKeepsTheHostProperties)
{
    CCanvasFormatHolder holder;
    EXPECT_EQ(holder.GetTransparentIndex(), 0xFFFF);
    holder.SetMultiFrameFlag(1);
    holder.SetTransparentIndex(7);
    holder.SetResolution(300.0, 2);
    holder.SetElementCount(3);
    MemoryHandle data = PlainBlock(16);
    holder.SetPlacementAndData(9, 1.5, -2.5, 1, {16, data});
    EXPECT_EQ(holder.GetMultiFrameFlag(), 1);
    EXPECT_EQ(holder.GetTransparentIndex(), 7);
    EXPECT_DOUBLE_EQ(holder.GetResolution(), 300.0);
    EXPECT_EQ(holder.GetResolutionUnit(), 2);
    EXPECT_EQ(holder.GetElementCount(), 3);
    EXPECT_EQ(holder.GetPlacementValue(), 9);
    EXPECT_DOUBLE_EQ(holder.GetPlacementY(), -2.5);
    EXPECT_EQ(holder.GetData().handle, data);
    // The record's block stays the caller's.
    FreeBlock(data);
}

} // namespace
