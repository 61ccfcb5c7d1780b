// The lane path's forms: every form the processor runs gives the plain path's pictures over a
// table of sizes, deviations and rectangles, and the row routines agree with the plain one on
// random rows, bases and weights up to the lanes' limit, at every length around the vector
// widths.
#include "vdib_fixture.h"

#include <vdib/cpu_features.h>
#include <vdib/gaussian_blur.h>
#include <vdib/gaussian_blur_forms.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace test_dibs;
using namespace vdib_tests;

constexpr GaussianSumForm kForms[] = {GaussianSumForm::Plain, GaussianSumForm::Sse2,
                                      GaussianSumForm::Avx2};

const char* NameOf(GaussianSumForm form)
{
    switch (form) {
    case GaussianSumForm::Plain:
        return "plain";
    case GaussianSumForm::Sse2:
        return "SSE2";
    case GaussianSumForm::Avx2:
        return "AVX2";
    }
    return "?";
}

class GaussianBlurFormsTest : public VdibTest
{
};

TEST_F(GaussianBlurFormsTest, TheProcessorRunsWhatTheDispatchChooses)
{
    EXPECT_TRUE(GaussianSumFormRuns(GaussianSumForm::Plain));
#if defined(__x86_64__)
    EXPECT_TRUE(GaussianSumFormRuns(GaussianSumForm::Sse2));
#endif
    EXPECT_EQ(GaussianSumFormRuns(GaussianSumForm::Avx2), IsAvx2Available());
    const GaussianSumForm chosen = ChosenGaussianSumForm();
    EXPECT_TRUE(GaussianSumFormRuns(chosen));
    // The fastest form the processor runs.
    for (GaussianSumForm form : kForms) {
        if (GaussianSumFormRuns(form)) {
            EXPECT_GE(static_cast<int>(chosen), static_cast<int>(form)) << NameOf(form);
        }
    }
}

// Sizes around the vector widths (16 and 32 bytes: 5, 10 and 11 pixels of three bytes), odd
// widths whose rows have padding, rectangles that start inside a row, and kernels wider than
// the image.
TEST_F(GaussianBlurFormsTest, EveryFormGivesThePlainPathsPictures)
{
    struct Size
    {
        int width;
        int height;
    };
    const Size sizes[] = {{1, 1},   {1, 40}, {2, 3},  {5, 7},  {10, 2},
                          {11, 11}, {17, 5}, {33, 9}, {64, 3}, {97, 31}};
    struct Area
    {
        LONG left, top, right, bottom;
    };
    int compared = 0;
    for (GaussianSumForm form : kForms) {
        if (!GaussianSumFormRuns(form))
            continue;
        for (double sigma : {0.3, 1.0, 2.0, 3.7, 10.0, 40.0}) {
            for (Size size : sizes) {
                const std::vector<uint8_t> input =
                    NoiseDib(size.width, size.height, 24,
                             static_cast<uint32_t>(size.width * 7 + size.height));
                for (Area area : {Area{0, 0, 0, 0}, Area{size.width / 3, size.height / 4,
                                                         size.width, size.height / 2 + 1}}) {
                    SCOPED_TRACE(testing::Message()
                                 << NameOf(form) << " sigma " << sigma << " " << size.width << " x "
                                 << size.height << " from " << area.left << ", " << area.top);
                    Outcome plain = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                        return GaussianBlurDib(nullptr, image, result, area.left, area.top,
                                               area.right, area.bottom, sigma, FALSE);
                    });
                    Outcome fast = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
                        return GaussianBlurDibUsing(form, nullptr, image, result, area.left,
                                                    area.top, area.right, area.bottom, sigma);
                    });
                    ASSERT_EQ(plain.code, VE_SUCCESS);
                    ASSERT_EQ(fast.code, VE_SUCCESS);
                    ASSERT_EQ(fast.bytes, plain.bytes);
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

// 8-bit images take the plain path whichever form is asked for.
TEST_F(GaussianBlurFormsTest, GreyImagesTakeThePlainPath)
{
    const std::vector<uint8_t> input = NoiseDib(13, 6, 8, 3);
    Outcome plain = RunOn(input, [](MemoryHandle image, MemoryHandle* result) {
        return GaussianBlurDib(nullptr, image, result, 0, 0, 0, 0, 2.0, FALSE);
    });
    for (GaussianSumForm form : kForms) {
        if (!GaussianSumFormRuns(form))
            continue;
        Outcome fast = RunOn(input, [&](MemoryHandle image, MemoryHandle* result) {
            return GaussianBlurDibUsing(form, nullptr, image, result, 0, 0, 0, 0, 2.0);
        });
        ASSERT_EQ(plain.code, VE_SUCCESS);
        EXPECT_EQ(fast.bytes, plain.bytes) << NameOf(form);
    }
}

// The row routines directly: random samples, random bases and weights up to 32767 (the largest a
// 16-bit lane takes), every length from 0 to 100 bytes, so that each vector loop meets every
// tail.
TEST_F(GaussianBlurFormsTest, TheRowRoutinesAgreeOnRandomRows)
{
    std::mt19937 random(58);
    const GaussianFoldedSums plain = GaussianFoldedSumsOf(GaussianSumForm::Plain);
    ASSERT_NE(plain, nullptr);
    for (int round = 0; round < 40; ++round) {
        const int32_t taps = static_cast<int32_t>(random() % 9);
        std::vector<int32_t> weights(static_cast<size_t>(taps) + 1);
        for (int32_t& weight : weights)
            weight = round % 4 == 0 ? 32767 : static_cast<int32_t>(random() % 32768);
        std::vector<uint32_t> packed(static_cast<size_t>(taps) / 2 + 1, 0);
        for (size_t t = 0; t < weights.size(); ++t)
            packed[t / 2] |= static_cast<uint32_t>(weights[t]) << (t % 2 == 0 ? 0 : 16);
        // The smallest shift that leaves every sum a byte, as a kernel's power-of-two sum does.
        uint64_t largest = (1u << 30) + 255u * static_cast<uint64_t>(weights[0]);
        for (size_t t = 1; t < weights.size(); ++t)
            largest += 510u * static_cast<uint64_t>(weights[t]);
        int32_t shift = 0;
        while ((largest >> shift) > 255)
            ++shift;
        const GaussianFoldedKernel kernel{weights.data(), packed.data(), taps, shift};
        constexpr size_t kLongest = 100;
        std::vector<std::vector<BYTE>> rows(2 * static_cast<size_t>(taps) + 1,
                                            std::vector<BYTE>(kLongest));
        for (std::vector<BYTE>& row : rows) {
            for (BYTE& sample : row)
                sample = round % 4 == 1 ? 255 : static_cast<BYTE>(random());
        }
        std::vector<const BYTE*> pairs;
        for (size_t k = 1; k < rows.size(); ++k)
            pairs.push_back(rows[k].data());
        std::vector<uint32_t> base(kLongest);
        for (uint32_t& value : base)
            value = static_cast<uint32_t>(random() % (1u << 30));
        for (GaussianSumForm form : kForms) {
            const GaussianFoldedSums routine = GaussianFoldedSumsOf(form);
            if (routine == nullptr)
                continue;
            for (size_t bytes = 0; bytes <= kLongest; ++bytes) {
                for (const uint32_t* withBase : {static_cast<const uint32_t*>(nullptr),
                                                 static_cast<const uint32_t*>(base.data())}) {
                    std::vector<BYTE> expected(kLongest + 1, 0xA5);
                    std::vector<BYTE> actual(kLongest + 1, 0xA5);
                    plain(kernel, rows[0].data(), pairs.data(), withBase, bytes, expected.data());
                    routine(kernel, rows[0].data(), pairs.data(), withBase, bytes, actual.data());
                    ASSERT_EQ(actual, expected) << NameOf(form) << ", " << bytes << " bytes, "
                                                << taps << " taps, round " << round;
                }
            }
        }
    }
}

} // namespace
