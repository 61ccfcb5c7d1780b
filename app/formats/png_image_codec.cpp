// One PNG image in and out: the codec object, its state and what it read last. Reading is in
// png_image_reader.cpp, writing in png_image_writer.cpp.
#include <formats/png_image_codec.h>

#include "png_codec_internal.h"

#include <palisk_guards.h>

#include <cstring>

namespace {

// Holds one codec's state between calls: the stream is opened here, a read fills the state, and
// the getters report from it. Image and mask belong to the state until a Take call hands them
// over; whatever is left is freed on release or destruction. Switches and the budget act only on
// reads or writes that consult them later.
constexpr const char* kUnit = "formats/png";

} // namespace

void CPngImageCodec::State::Release()
{
    palisk::Free(&image, kUnit);
    palisk::Free(&mask, kUnit);
}

CPngImageCodec::CPngImageCodec() : m_state(std::make_unique<State>()) {}

CPngImageCodec::~CPngImageCodec()
{
    m_state->Release();
}

VeloqErrorCode CPngImageCodec::Open(const char* fileName, StreamMode mode,
                                    StatusControlBlock* progress)
{
    if (fileName == nullptr || *fileName == '\0')
        return VE_INVALID_PARAMETER;
    return OpenFile(fileName, mode, CompressionMethod::Zlib, ChecksumMethod::Crc, progress);
}

// ---------------------------------------------------------------------------------------------
// The image read last

uint32_t CPngImageCodec::GetWidth() const
{
    return m_state->width;
}

uint32_t CPngImageCodec::GetHeight() const
{
    return m_state->height;
}

int CPngImageCodec::GetBitDepth() const
{
    // The file's sample depth, not the image's: a finished read leaves 24 bits per pixel.
    return m_state->bitDepth;
}

int CPngImageCodec::GetColourType() const
{
    return m_state->colourType;
}

bool CPngImageCodec::IsInterlaced() const
{
    return m_state->interlaceMethod == 1;
}

MemoryHandle CPngImageCodec::TakeImage()
{
    // Clearing the member passes ownership to the caller; otherwise the destructor would free the
    // same block.
    MemoryHandle image = m_state->image;
    m_state->image = nullptr;
    return image;
}

MemoryHandle CPngImageCodec::TakeMask()
{
    // Null when the image has neither alpha nor transparent colours, which means wholly opaque.
    MemoryHandle mask = m_state->mask;
    m_state->mask = nullptr;
    return mask;
}

int CPngImageCodec::GetPalette(BYTE* rgb) const
{
    // Null asks for the count alone; 256 entries need 768 bytes, in red, green, blue order.
    if (rgb)
        std::memcpy(rgb, m_state->palette, 3 * m_state->paletteCount);
    return m_state->paletteCount;
}

const CString& CPngImageCodec::GetComment() const
{
    return m_state->comment;
}

void CPngImageCodec::ReleaseImage()
{
    m_state->Release();
}

void CPngImageCodec::SetPlainDecoding(bool plain)
{
    m_state->plainDecoding = plain;
}

void CPngImageCodec::SetPlainEncoding(bool plain)
{
    m_state->plainEncoding = plain;
}

void CPngImageCodec::SetReadBudget(CReadBudget* budget)
{
    // Not owned; ReadHeader charges it before allocating the image, and null skips the charge.
    m_state->budget = budget;
}
