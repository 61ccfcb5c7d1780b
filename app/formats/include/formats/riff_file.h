#pragma once
// A RIFF file (Resource Interchange File Format, Microsoft Multimedia Programming Interface and
// Data Specifications 1.0, chapter 2) read into a RiffChunk tree and a tree written back, chunk
// order, ids, types and data kept. Sizes are little-endian; odd-sized data is followed by one pad
// byte.
//
// The reader checks every chunk against the bytes that are there: a chunk that runs past its
// parent is refused with VE_FILE_CORRUPTED, and so are nesting deeper than kLargestRiffDepth and
// more than kLargestRiffChunks chunks. Two faults of real files are mended: a root size smaller
// than the file (a child of the root whose header lies inside the stated size may run on to the
// file's end; bytes after the last such child are ignored), and a "LIST" whose size overshoots its
// last child by less than a chunk header, when a chunk starts where its children end and none where
// its size says.

#include <veloq_error.h>

#include <cstdint>
#include <memory>
#include <vector>

class RiffChunk;

inline constexpr int kLargestRiffDepth = 16;
inline constexpr uint32_t kLargestRiffChunks = 65536;

// With expectedForm non-zero, a root of another form type is answered with success and no
// children, its bytes left unread.
VeloqErrorCode ReadRiffMemory(const uint8_t* bytes, uint64_t size, std::unique_ptr<RiffChunk>* root,
                              uint32_t expectedForm = 0);
// The file's errors as the disk file reports them (VE_FILE_NOT_ACCESSIBLE for a missing file).
VeloqErrorCode ReadRiffFile(const char* path, std::unique_ptr<RiffChunk>* root,
                            uint32_t expectedForm = 0);

// Sizes of "RIFF" and "LIST" chunks are computed from their children; VE_OUT_OF_MEMORY above 4 GiB.
VeloqErrorCode WriteRiffMemory(const RiffChunk& root, std::vector<uint8_t>* bytes);
VeloqErrorCode WriteRiffFile(const char* path, const RiffChunk& root);
