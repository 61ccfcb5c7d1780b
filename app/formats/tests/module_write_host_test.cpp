// The writing host's write mode: type x layer count x canvas format x flags bits 2 and 4 x field
// 625 x may-ask -> mode, several-layers flag, flattened byte and the questions asked in order.
#include "formats_test_support.h"

#include <formats/module_host.h>
#include <formats/module_write_host.h>
#include <model/canvas_services.h>
#include <model/frame_canvas.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the user: each question is written down as text and answered with the current
// reply. Preparing an image succeeds and leaves the handle it is given unwritten.
struct RecordingChecks final : ISaveChecks
{
    VeloqErrorCode PrepareImageForSave(const Request&, MemoryHandle*) override
    {
        return VE_SUCCESS;
    }
    VeloqErrorCode Ask(int a, int b, int c) override
    {
        // The three arguments are joined in call order, so Ask(60, 42, 0) is recorded as
        // "60/42/0", the form used in the expected lists below.
        asked.push_back(std::to_string(a) + "/" + std::to_string(b) + "/" + std::to_string(c));
        return reply;
    }
    std::vector<std::string> asked;
    // Read afresh at each question, so a test can change the answer between two calls of Bind on
    // the same object.
    VeloqErrorCode reply = VE_SUCCESS;
};

// The size must agree with the 4 x 3 that Canvas gives the holder's format. The pixel value x * 50
// + y differs at each position and reaches at most 3 * 50 + 2 = 152.
MemoryHandle Picture()
{
    test_dibs::DibSpec spec;
    spec.width = 4;
    spec.height = 3;
    spec.bits = 24;
    spec.pixel = [](int64_t x, int64_t y) { return uint32_t(x * 50 + y); };
    return test_dibs::MakeDib(spec);
}

class ModuleWriteHost : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        // The model's composer keeps one block for the process from its first flattening on.
        test_dibs::EnsurePalisk();
        // The static flag limits the warm-up to the first test of this fixture in the process;
        // later tests skip straight to the base class.
        static bool warm = false;
        if (!warm) {
            warm = true;
            CCanvasFormatHolder holder;
            CFrameCanvas* canvas = Canvas(holder, 24, false, 1);
            MemoryHandle image = nullptr, mask = nullptr;
            canvas->Flatten(&image, &mask, nullptr);
            // Either handle may still be null after Flatten, and those that are set belong to the
            // caller and are freed here.
            for (MemoryHandle h : {image, mask})
                if (h)
                    PLK_GlobalFree(h, __FILE__, __LINE__);
            delete canvas;
        }
        // The base set-up comes last, so that the block the composer keeps already exists when the
        // base class starts its own work.
        PaliskTest::SetUp();
    }

    // The canvas is given a pointer to the holder, so the holder must outlive it, and the caller
    // deletes the canvas. The bits argument changes the canvas format alone: the layers added are
    // 24-bit pictures whatever it says.
    static CFrameCanvas* Canvas(CCanvasFormatHolder& holder, int bits, bool flag, int layers)
    {
        CFrameCanvas* canvas = GetLayerFactory()->NewCanvas();
        canvas->SetOwner(&holder);
        holder.GetFormat().SetSize(4, 3);
        holder.GetFormat().SetBitDepth(uint16_t(bits));
        holder.GetFormat().SetGreyFlag(flag ? 1 : 0);
        for (int i = 0; i < layers; ++i)
            EXPECT_EQ(CParamBlockHost::AddLayer(canvas, Picture(), nullptr), VE_SUCCESS);
        return canvas;
    }
};

TEST_F(ModuleWriteHost, TheWriteModeFollowsTypeLayersFormatAndFlags)
{
    // The first members are what goes into the binding; mode, several, flattened and asked are
    // what must come out of it.
    struct Case
    {
        const char* name;
        int type;
        int field625;
        uint8_t byte44;
        int layers;
        int bits;
        bool flag;
        uint32_t flags;
        uint8_t mayAsk;
        int mode;
        int several;
        int flattened;
        std::vector<std::string> asked;
    };
    // Neighbouring rows mostly differ in one input. With type 30 and two layers, going from 24 to
    // 4 bits turns mode 2 with question 60 into mode 3 with question 19. Taking away the right to
    // ask keeps mode 2 but empties the list. With type 31 and field 3, flag 4 gives mode 3, flag 2
    // gives mode 2 and no flag gives mode 1 with no question.
    const Case cases[] = {
        {"30 one layer", 30, 0, 0, 1, 24, false, 2, 1, 1, 1, 0, {}},
        {"30 layers, colour", 30, 0, 0, 2, 24, false, 2, 1, 2, 1, 0, {"60/42/0"}},
        {"30 layers, flagged 8", 30, 0, 0, 2, 8, true, 2, 1, 2, 1, 0, {"60/42/0"}},
        {"30 layers, 4 bits", 30, 0, 0, 2, 4, false, 2, 1, 3, 1, 0, {"19/42/0"}},
        {"30 without bit 2", 30, 0, 0, 2, 24, false, 0, 1, 1, 1, 0, {}},
        {"30 bit-4 rule off", 30, 0, 0, 2, 24, false, 6, 1, 2, 1, 0, {"60/42/0"}},
        {"30 may not ask", 30, 0, 0, 2, 24, false, 2, 0, 2, 1, 0, {}},
        {"31/3 bit 4", 31, 3, 0, 2, 24, false, 4, 1, 3, 0, 0, {"19/42/0"}},
        {"31/3 bit 2", 31, 3, 0, 2, 24, false, 2, 1, 2, 0, 0, {"59/42/0"}},
        {"31/3 no bits", 31, 3, 0, 2, 24, false, 0, 1, 1, 0, 0, {}},
        {"31/3 one layer", 31, 3, 0, 1, 24, false, 6, 1, 1, 0, 0, {}},
        {"31/4 layers", 31, 4, 0, 2, 24, false, 2, 1, 1, 1, 0, {"60/42/0"}},
        {"31/4 one layer", 31, 4, 0, 1, 24, false, 2, 1, 1, 0, 0, {"60/42/0"}},
        {"31/1 layers", 31, 1, 0, 2, 24, false, 2, 1, 1, 1, 0, {}},
        {"7 flattened", 7, 0, 1, 2, 24, false, 2, 1, 1, 1, 1, {}},
        {"37 without byte 44", 37, 0, 0, 2, 24, false, 2, 1, 0, 1, 0, {}},
        {"7 without bit 2", 7, 0, 1, 2, 24, false, 0, 1, 0, 1, 0, {}},
        {"17 layers", 17, 0, 0, 2, 24, false, 6, 1, 0, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCanvasFormatHolder holder;
        CFrameCanvas* canvas = Canvas(holder, c.bits, c.flag, c.layers);
        ModuleImageBlock block;
        block.Reset(c.type);
        block.SetU16(625, uint16_t(c.field625));
        block.SetU8(44, c.byte44);
        RecordingChecks checks;
        {
            // The inner scope destroys the host before the canvas it was bound to is deleted.
            CFrameParamHostB host;
            // The flags go in before Bind, because the questions that depend on them are asked
            // during that call.
            host.SetWriteFlags(c.flags);
            EXPECT_EQ(host.Bind(&checks, &block, canvas, 0, nullptr, 0, c.mayAsk), VE_SUCCESS);
            EXPECT_EQ(host.WriteMode(), c.mode);
            EXPECT_EQ(host.SeveralLayers(), c.several);
            EXPECT_EQ(host.Flattened(), c.flattened);
            // Whole lists are compared, so a missing, extra or reordered question fails the case.
            EXPECT_EQ(checks.asked, c.asked);
        }
        delete canvas;
    }
}

// Two layers, type 30 and flag 2 are the inputs that raise question 60 in the table above, so the
// refusal is sure to be met. Bind must hand the answer back as its own result.
TEST_F(ModuleWriteHost, AQuestionAnsweredNoEndsTheBinding)
{
    CCanvasFormatHolder holder;
    CFrameCanvas* canvas = Canvas(holder, 24, false, 2);
    ModuleImageBlock block;
    block.Reset(30);
    RecordingChecks checks;
    checks.reply = VE_CANCELLED;
    {
        CFrameParamHostB host;
        host.SetWriteFlags(2);
        EXPECT_EQ(host.Bind(&checks, &block, canvas, 0, nullptr, 0, 1), VE_CANCELLED);
        // Missing checks are refused even on a host that has been through a Bind before.
        EXPECT_EQ(host.Bind(nullptr, &block, canvas, 0, nullptr, 0, 1), VE_INVALID_PARAMETER);
        // Bound again, the host keeps one parameter block (the leak check sees a second).
        checks.reply = VE_SUCCESS;
        EXPECT_EQ(host.Bind(&checks, &block, canvas, 0, nullptr, 0, 1), VE_SUCCESS);
    }
    // This host is never given a canvas, so it may still exist when the canvas is deleted below.
    CFrameParamHostB host;
    EXPECT_EQ(host.Bind(&checks, &block, nullptr, 0, nullptr, 0, 1), VE_INVALID_PARAMETER);
    delete canvas;
}

} // namespace
