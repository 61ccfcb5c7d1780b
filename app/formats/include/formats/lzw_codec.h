#pragma once
// The variable-width LZW code stream of GIF (GIF89a specification, section 22 and appendix F):
// codes packed least significant bit first, clear code 2^n, end code 2^n + 1, widths from n + 1
// up to 12 bits. Decode turns a code stream (without its code-size byte and without sub-block
// lengths) into 8-bit indices; Encode turns an 8-bit image into such a stream.
//
// Use: SetImage, SetCodeSize, Reset, then Decode or Encode. One object serves one image.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <memory>

class CLzwCodec
{
  public:
    CLzwCodec();
    ~CLzwCodec();
    CLzwCodec(const CLzwCodec&) = delete;
    CLzwCodec& operator=(const CLzwCodec&) = delete;

    // biSize must be 40 (else VE_INVALID_PARAMETER); the header is copied and the row stride
    // computed.
    VeloqErrorCode SetImage(const BITMAPINFOHEADER* header);
    // n in 2..11, else VE_INVALID_PARAMETER and nothing changes.
    VeloqErrorCode SetCodeSize(int codeSize);
    // The table of single characters 0..2^n - 1, every other entry empty; VE_INVALID_PARAMETER
    // without a code size.
    VeloqErrorCode Reset();

    // Decodes length bytes of code stream into output. *produced counts every character that
    // lands inside the output's capacity; characters past the image size (stride x height, once
    // SetImage gave one) are counted but not stored. Decoding ends with 0 at the end code, when
    // the data runs out or when the output is full; VE_INVALID_PARAMETER for a code that cannot be
    // resolved. Nothing is ever written outside output[0, capacity) nor read outside data[0,
    // length).
    VeloqErrorCode Decode(const BYTE* data, uint32_t length, uint32_t reserved, BYTE* output,
                          uint32_t capacity, uint32_t* produced);
    // Decode's plain form, one code and one character at a time: the same output, the same
    // answer and the same table afterwards. Kept to test Decode against.
    VeloqErrorCode DecodeReference(const BYTE* data, uint32_t length, uint32_t reserved,
                                   BYTE* output, uint32_t capacity, uint32_t* produced);

    // Encodes the 8-bit image set by SetImage from pixels (its rows as a packed DIB stores
    // them, pixelBytes long) into the codec's output block; *outputLength is the stream's length
    // in bytes. VE_OPERATION_FAILED without an 8-bit image or a code size, or for a pixel of 2^n or
    // more; VE_INVALID_PARAMETER when pixelBytes is short; VE_OUT_OF_MEMORY when the output cannot
    // be allocated or grown.
    VeloqErrorCode Encode(const BYTE* pixels, uint32_t pixelBytes, uint32_t* outputLength);
    // The output block of the last Encode; the codec keeps it until ReleaseOutput.
    MemoryHandle GetOutput() const;
    VeloqErrorCode ReleaseOutput();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};
