#pragma once
// What every still-image module shares: the file read whole and bounded, a packed DIB made
// within the pixel limit, the file block filled from an image's facts, and the hand-over of a
// decoded image to the host.

#include <formats/module_interface.h>

#include <cstdint>
#include <vector>

namespace modules {

// Pixels a module decodes into one image at most.
inline constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
// Bytes of a file a module reads at most.
inline constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;

// The whole file: 201 when it is no regular file or cannot be opened, 207 when empty, 102 above
// kMaxFileBytes, 202 when it cannot be read.
VeloqErrorCode ReadWholeFile(const char* path, std::vector<uint8_t>* bytes);

// A bottom-up packed DIB with a cleared colour table of `colours` entries: 101 for a depth
// other than 1, 4, 8, 24 or 32 or no size, 102 above kMaxPixels or without memory. *pixels
// points at the locked pixel rows (row 0 the bottom one) until Unlock.
class NewDib
{
  public:
    NewDib() = default;
    ~NewDib();
    NewDib(const NewDib&) = delete;
    NewDib& operator=(const NewDib&) = delete;

    VeloqErrorCode Create(int64_t width, int64_t height, int bits, int colours);
    uint8_t* Row(int64_t topDownRow) const; // rows counted from the top
    uint8_t* Colours() const;               // 4 bytes per entry: blue, green, red, 0
    uint64_t Stride() const { return m_stride; }
    void SetGreyColours();
    void SetResolution(int32_t xPerMetre, int32_t yPerMetre);
    // Unlocks and gives the handle away.
    MemoryHandle Release();

  private:
    MemoryHandle m_handle = nullptr;
    uint8_t* m_bytes = nullptr;
    uint64_t m_stride = 0;
    int64_t m_height = 0;
    int m_colours = 0;
};

struct ImageFacts
{
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 24;
    bool grey = false;
    double resolution = 0.0; // per unit, 0 when the file says nothing
    int32_t unit = 0;        // 1 per inch, 2 per centimetre, 0 none
    uint64_t fileBytes = 0;
    int32_t frames = 1;
};

void FillFileBlock(const ImageFacts& facts, ModuleFileBlock* block);

// Whether the host wants pixels (bound to an image destination) or only the file's facts.
bool WantsImage(const FormatModuleRecord* record);

// The file block to the host (entry 44), then, when wanted, the image (entry 38); the image is
// freed when the host does not take it.
VeloqErrorCode Deliver(FormatModuleRecord* record, const ImageFacts& facts, MemoryHandle image);

// The same with a mask (entry 39); both are freed when the host does not take them.
VeloqErrorCode DeliverWithMask(FormatModuleRecord* record, const ImageFacts& facts,
                               MemoryHandle image, MemoryHandle mask);

// The image a writing host hands over (entry 17), read in place: the host keeps it.
class SourceDib
{
  public:
    ~SourceDib();
    // 101 when the host has no image or it is no packed DIB of 1, 4, 8, 16, 24 or 32 bits.
    VeloqErrorCode Take(FormatModuleRecord* record);
    VeloqErrorCode Open(MemoryHandle image);
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    int Bits() const { return m_bits; }
    int Colours() const { return m_colours; }
    const uint8_t* Table() const { return m_table; } // blue, green, red, 0
    const uint8_t* Row(int32_t topDownRow) const;
    // A row as blue, green, red triples.
    void RowAsBgr(int32_t topDownRow, uint8_t* out) const;
    // The palette index of a pixel (0 above 8 bits).
    unsigned Index(const uint8_t* row, int32_t x) const;
    bool IsGrey() const; // 8 bits through a 256-level grey table
    int32_t XPerMetre() const { return m_xPerMetre; }

  private:
    MemoryHandle m_handle = nullptr;
    const uint8_t* m_bytes = nullptr;
    int32_t m_width = 0, m_height = 0, m_xPerMetre = 0;
    bool m_bottomUp = true;
    int m_bits = 0, m_colours = 0;
    const uint8_t* m_table = nullptr;
    const uint8_t* m_pixels = nullptr;
    uint64_t m_stride = 0;
};

// Writes the bytes over the path through the safe replace: the old file stays whole on failure.
VeloqErrorCode WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes);

// A 16-bit field of the job's image block (entry 21): 0 when the host has none.
int32_t ImageBlockField(const FormatModuleRecord* record, size_t offset, int width);

} // namespace modules
