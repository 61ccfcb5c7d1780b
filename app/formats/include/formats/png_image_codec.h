#pragma once
// One PNG image (Portable Network Graphics Specification, Second Edition, W3C / ISO/IEC
// 15948:2003) read into the program's form, a 24-bit packed DIB with an 8-bit mask, and written
// from it. Chunks go through the buffered stream: image data and compressed text through its
// zlib object, chunk checksums from its CRC-32. The base of the MNG and PNG file format object,
// which reads every embedded image with ReadImage and writes every frame with WriteImage.

#include <formats/buffered_file_stream.h>

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <memory>

class StatusControlBlock;

// What WriteImage writes: the frame's image and mask and what the animation says about them.
struct PngWriteSource
{
    // A packed DIB: 24-bit, or 1, 4 or 8 bits with its colour table.
    MemoryHandle image = nullptr;
    // An 8-bit mask of the image's size (0 transparent, 255 opaque), or null.
    MemoryHandle mask = nullptr;
    // UTF-8; written as the "Comment" text.
    const char* comment = nullptr;
    // The palette in file order (red, green, blue), 3 bytes per colour; null or 0 for none.
    const BYTE* palette = nullptr;
    int paletteBytes = 0;
    // The animation's colour-table size in bits: below 24 an indexed or grey image.
    int tableBits = 24;
};

class CReadBudget;

class CPngImageCodec : public CBufferedFileStream
{
  public:
    // The keyword whose text becomes the comment as it stands; other keywords are prefixed.
    static constexpr const char* kCommentKeyword = "Comment";
    // Between texts of the comment, and between a keyword and its text.
    static constexpr const char* kCommentSeparator = "\r\n";
    static constexpr const char* kKeywordJoin = ": ";

    CPngImageCodec();
    ~CPngImageCodec() override;

    // Opens the stream on the file with zlib and CRC-32; VE_INVALID_PARAMETER for an empty name.
    VeloqErrorCode Open(const char* fileName, StreamMode mode,
                        StatusControlBlock* progress = nullptr);
    // A PNG file: the signature (VE_NOT_PNG when it differs) and its image.
    VeloqErrorCode ReadPng();
    // A PNG file: the signature and the image.
    VeloqErrorCode WritePng(const PngWriteSource& source);

    // Reads the chunks of one image up to its IEND. With headerAlreadyRead the caller has read
    // the IHDR chunk's length (headerLength) and type, and its data comes next. On success the
    // image, mask, palette and comment wait to be taken; on failure nothing is kept.
    VeloqErrorCode ReadImage(bool headerAlreadyRead, uint32_t headerLength = 13);
    // Writes one image, IHDR to IEND.
    VeloqErrorCode WriteImage(const PngWriteSource& source);
    // Length, type, data (deflated with compress, the length patched afterwards) and the CRC of
    // type and data. VE_DATA_ERROR without a four-letter type.
    VeloqErrorCode WriteChunk(const char* type, const void* data, uint32_t length, bool compress);
    // The IDAT chunk of the rows, deflated; filtered rows with zlib's filtered strategy.
    VeloqErrorCode WriteImageDataChunk(const void* rows, uint32_t length, bool filtered);
    // A tEXt chunk, or a zTXt chunk from 1024 characters of text on; nothing for an empty
    // text; VE_INVALID_PARAMETER for a keyword of 0 or more than 79 characters. UTF-8 in, Latin-1
    // in the file; the text's lines are cut into parts of at most 79 characters, each ending in CR
    // LF.
    VeloqErrorCode WriteTextChunk(const char* keyword, const char* text);

    // The image read last.
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    int GetBitDepth() const;
    int GetColourType() const;
    bool IsInterlaced() const;
    // Hand the 24-bit image and the 8-bit mask to the caller, who frees them.
    MemoryHandle TakeImage();
    MemoryHandle TakeMask();
    // The palette colours (red, green, blue) into rgb (768 bytes); answers their count.
    int GetPalette(BYTE* rgb) const;
    const CString& GetComment() const;
    // Frees what was read and not taken.
    void ReleaseImage();
    // The budget each image's blocks are charged to before they are made (null: none). The
    // caller keeps it for the length of the read.
    void SetReadBudget(CReadBudget* budget);
    // With plain, image data is inflated whole and then unfiltered byte by byte, instead of row
    // by row in a small buffer straight into the image: the same image, mask and answers, kept
    // to test the row-by-row form against.
    void SetPlainDecoding(bool plain);
    // With plain, each row's filter is chosen by filtering the row with every filter into a
    // buffer; else by the filters' sums alone: the same file, kept to test against.
    void SetPlainEncoding(bool plain);

  protected:
    // 0 for a chunk length the file can hold; the MNG reader checks its chunks the same way.
    VeloqErrorCode CheckChunkLength(uint32_t length) const;
    // Past a chunk's data, by reading it when the stream cannot seek.
    VeloqErrorCode SkipChunkData(uint32_t length);

  private:
    struct State;
    struct ChunkData;
    std::unique_ptr<State> m_state;

    VeloqErrorCode ReadChunks(bool headerAlreadyRead, uint32_t headerLength);
    VeloqErrorCode ReadChunkData(uint32_t length, ChunkData& chunk);
    VeloqErrorCode ReadHeader(uint32_t length);
    VeloqErrorCode ReadPalette(uint32_t length);
    VeloqErrorCode ReadTransparency(uint32_t length);
    VeloqErrorCode ReadText(uint32_t length, bool compressed);
    VeloqErrorCode ReadImageData(uint32_t length);
    VeloqErrorCode ReadImageDataPlain(uint32_t length);
    VeloqErrorCode ReadImageDataByRows(uint32_t length);
    VeloqErrorCode FinishImage();
    VeloqErrorCode WriteChunkParts(const char* type, const void* prefix, uint32_t prefixLength,
                                   const void* data, uint32_t length, bool compress);
};
