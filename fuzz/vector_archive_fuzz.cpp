// libFuzzer target: any record of a drawing kind, read back; what reads is dashed, stroked and
// filled into a 64 x 64 target (a text object draws its glyph). The first byte chooses the kind.
// Reading, dashing, stroking and drawing must end in bounded time and memory on any input.
// Links: kinemo_drawing kinemo_model common_ui Palisk platform
#include <drawing/path_stroker.h>
#include <drawing/text_object.h>
#include <drawing/vector_archive.h>
#include <drawing/vector_shapes.h>

#include <palisk.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 64;
// Dash chains grow with the segments' pixel lengths: far-reaching paths are stroked undashed.
constexpr LONG kLargestDashedExtent = 4096;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PLK_Initialize(0, 1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const int32_t kinds[5] = {kTypePathShape, kTypeRectangle, kTypeEllipse, kTypePicture,
                              VECTOR_KIND_TEXT};
    const int32_t kind = kinds[data[0] % 5];
    CVectorObject* read = nullptr;
    int32_t link = 0;
    if (ReadVectorRecord(data + 1, size - 1, kind, nullptr, &read, &link) != 0)
        return 0;
    std::unique_ptr<CVectorObject> object(read);
    RECT bounds;
    object->GetBounds(&bounds, true);
    if (int64_t(bounds.right) - bounds.left > kLargestDashedExtent ||
        int64_t(bounds.bottom) - bounds.top > kLargestDashedExtent) {
        CLineStyle style = object->GetLineStyle();
        style.dashes.clear();
        object->SetLineStyle(style);
    }
    if (auto* shape = dynamic_cast<CShapeObject*>(object.get())) {
        std::unique_ptr<CVectorPath> path = shape->BuildDrawnPath();
        if (path) {
            const CLineStyle style = object->GetLineStyle();
            CPathStroker stroker(object->GetLineWidth() / 100.0, 0, &style);
            std::unique_ptr<CVectorPath> dashed(stroker.BuildOutline(path.get(), true));
        }
    }
    std::vector<BYTE> image(kSide * kSide * 3, 0);
    std::vector<BYTE> mask(kSide * kSide, 0);
    CVectorDrawTarget target;
    target.image = image.data();
    target.imageStride = kSide * 3;
    target.mask = mask.data();
    target.maskStride = kSide;
    target.width = kSide;
    target.height = kSide;
    object->Draw(&target, false);
    std::vector<uint8_t> again;
    WriteVectorRecord(*object, link, &again);
    return 0;
}
