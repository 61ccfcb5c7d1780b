#pragma once
// Bitmap, icon and cursor files turned into their resources. A .bmp loses its 14-byte file
// header. An .ico or .cur file becomes one RT_ICON or RT_CURSOR resource per image (a cursor
// image is led by its hot spot, two 16-bit words) and one group directory (GRPICONDIR and
// 14-byte entries naming the images by ordinal).

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace rc {

class FormatError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> BitmapResource(const std::vector<uint8_t>& file);

struct IconResources
{
    std::vector<std::vector<uint8_t>> images; // image k gets ordinal firstId + k
    std::vector<uint8_t> group;
};

enum class IconKind
{
    Icon,
    Cursor
};

IconResources SplitIconFile(const std::vector<uint8_t>& file, IconKind kind, uint16_t firstId);

} // namespace rc
