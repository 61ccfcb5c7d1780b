#pragma once
// The frame the tool tests paint on: a set of one frame whose layer is white (24 bits, or 8 bits
// in grey) with an opaque mask, or none.

#include <model/frame.h>
#include <model/frame_set.h>

#include <test_dibs.h>

#include <gtest/gtest.h>

#include <memory>

namespace drawing_test {

inline void MakeWhiteFrame(std::unique_ptr<CFrameSet>* set, CAnimFrame** frame, int width,
                           int height, int bits = 24, bool mask = true)
{
    *set = std::make_unique<CFrameSet>();
    (*set)->SetSize(width, height);
    *frame = (*set)->InsertNewFrameAt(0);
    ASSERT_NE(*frame, nullptr);
    test_dibs::DibSpec image;
    image.width = width;
    image.height = height;
    image.bits = uint16_t(bits);
    if (bits == 8)
        image.colours = test_dibs::GreyRamp();
    image.pixel = [bits](int64_t, int64_t) { return bits == 24 ? 0xFFFFFFu : 255u; };
    ASSERT_EQ((*frame)->SetLayerImageHandle(test_dibs::MakeDib(image)), VE_SUCCESS);
    if (!mask) {
        (*frame)->SetLayerMaskHandle(nullptr);
        return;
    }
    test_dibs::DibSpec opaque;
    opaque.width = width;
    opaque.height = height;
    opaque.bits = 8;
    opaque.colours = test_dibs::GreyRamp();
    opaque.pixel = [](int64_t, int64_t) { return 255u; };
    ASSERT_EQ((*frame)->SetLayerMaskHandle(test_dibs::MakeDib(opaque)), VE_SUCCESS);
}

} // namespace drawing_test
