#pragma once
// Filling an image of any size by repeating a pattern image and its mask, optionally scaled
// first, and the pattern object that holds such an image, its mask and its file name.

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

// Reads an image file into a new DIB; the shell installs the main program's image reader.
typedef VeloqErrorCode (*ModelImageReader)(const char* path, MemoryHandle* image);
// Installs the reader (null: none, pattern loads answer VE_UNKNOWN_FILE_TYPE) and answers the
// previous one.
ModelImageReader SetModelImageReader(ModelImageReader reader);

// A pattern: a 24-bit image, an optional 8-bit mask and the file it came from. Owns both.
class CPattern
{
  public:
    CPattern() = default;
    ~CPattern();
    CPattern(const CPattern&) = delete;
    CPattern& operator=(const CPattern&) = delete;

    // Releases image and mask and holds copies of the given ones (the mask may be 0) and the
    // name. On an error nothing is held.
    VeloqErrorCode Set(MemoryHandle image, MemoryHandle mask, const char* name);
    // Releases image and mask and stores the name; a non-empty name is read by the installed
    // image reader and kept at 24 bits (shallower images are converted). 0 for an empty name.
    VeloqErrorCode Load(const char* name);

    MemoryHandle GetImage() const { return m_hImage; }
    MemoryHandle GetMask() const { return m_hMask; }
    const CString& GetFileName() const { return m_strFileName; }

  private:
    void Release();

    MemoryHandle m_hImage = nullptr;
    MemoryHandle m_hMask = nullptr;
    CString m_strFileName;
};

// Tiles image (and mask, 0 for none) into new images of target width x height: out row r takes
// image row r mod height, column c column c mod width (rows from the top). depth 8 or 24, the
// image 8 or 24 bits (converted to the depth first); the out image is made by NewDib (black,
// grey flag as given at 8 bits), the out mask as a black 8-bit grey image. VE_INVALID_PARAMETER for
// other depths, a null out image, a mask that is no 8-bit image or a target size outside 1..65535.
VeloqErrorCode TileDib(MemoryHandle image, MemoryHandle mask, int targetHeight, int targetWidth,
                       MemoryHandle* outImage, MemoryHandle* outMask, int depth, BOOL grey);

struct TileRequest
{
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    int scale = 100; // percent
    int targetHeight = 0;
    int targetWidth = 0;
    MemoryHandle* outImage = nullptr;
    MemoryHandle* outMask = nullptr;
    int depth = 24;
    BOOL grey = FALSE;
};

// TileDib of the request, with image and mask first resampled to scale x size / 100 (scale
// 100: as they are). VE_INVALID_PARAMETER when the scaled size would be 0 or above 65535.
VeloqErrorCode ScaledTile(const TileRequest& request);
