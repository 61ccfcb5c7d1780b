#pragma once
// The chunk encodings of the FLIC animation format (Autodesk Animator FLI, Animator Pro FLC):
// colour chunks 4 (256 levels) and 11 (64 levels), black 13, byte run 15, copy 16, line delta 12
// and word delta 7, on one 8-bit working image of width x height pixels, rows from the top and no
// padding. The decoders read only inside their chunk's data and write only inside the image:
// skips, counts, lines and packets that pass the image are clipped; data that ends before its
// chunk says is VE_NOT_FLC.

#include <veloq_error.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flc {

enum ChunkType : uint16_t
{
    kColour256 = 4,
    kWordDelta = 7,
    kColour64 = 11,
    kLineDelta = 12,
    kBlack = 13,
    kByteRun = 15,
    kCopy = 16,
};

struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // width x height, rows from the top
    uint8_t* Row(uint32_t y) { return pixels.data() + size_t(y) * width; }
    const uint8_t* Row(uint32_t y) const { return pixels.data() + size_t(y) * width; }
};

// 256 red, green, blue triples.
using Palette = std::vector<uint8_t>;

// Applies one sub-chunk's data (after its 6-byte header) to the image or the palette. Unknown
// types change nothing.
VeloqErrorCode DecodeChunk(uint16_t type, const uint8_t* data, uint32_t size, Image* image,
                           Palette* palette);

// Each encoder appends a chunk's data (without its header) to out.
void EncodeByteRun(const Image& image, std::vector<uint8_t>* out);
void EncodeLineDelta(const Image& previous, const Image& image, std::vector<uint8_t>* out);
void EncodeWordDelta(const Image& previous, const Image& image, std::vector<uint8_t>* out);
void EncodeColour256(const Palette& palette, std::vector<uint8_t>* out);
// The 64-level chunk: one packet of all 256 entries, each level shifted right by 2.
void EncodeColour64(const Palette& palette, std::vector<uint8_t>* out);

} // namespace flc
