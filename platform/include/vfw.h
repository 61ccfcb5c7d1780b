#pragma once
// AVI files, their streams, frame decoding and the video compressors (the vfw room). Reading
// takes RIFF AVI 1.0 and OpenDML files; writing makes RIFF AVI 1.0 with one video stream.
// Uncompressed frames and Microsoft RLE are handled here, every other codec through libavcodec.

#include "windef.h"
#include "wingdi.h"

#include <cstddef>
#include <cstdint>

#ifndef mmioFOURCC
#define mmioFOURCC(a, b, c, d)                                                                     \
    ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) |                       \
     ((DWORD)(BYTE)(d) << 24))
#endif

#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')
#define streamtypeAUDIO mmioFOURCC('a', 'u', 'd', 's')
#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')
// The handler of frames written as they are.
#define comptypeDIB mmioFOURCC('D', 'I', 'B', ' ')

// File open modes.
#ifndef OF_READ
#define OF_READ 0x0000
#define OF_WRITE 0x0001
#define OF_READWRITE 0x0002
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_CREATE 0x1000
#endif

#define AVIIF_KEYFRAME 0x00000010L
#define AVIF_HASINDEX 0x00000010
#define AVIF_ISINTERLEAVED 0x00000100

#define MAKE_AVIERR(error) ((HRESULT)(0x80044000u + (error)))
#define AVIERR_OK 0
#define AVIERR_UNSUPPORTED MAKE_AVIERR(101)
#define AVIERR_BADFORMAT MAKE_AVIERR(102)
#define AVIERR_MEMORY MAKE_AVIERR(103)
#define AVIERR_INTERNAL MAKE_AVIERR(104)
#define AVIERR_BADFLAGS MAKE_AVIERR(105)
#define AVIERR_BADPARAM MAKE_AVIERR(106)
#define AVIERR_BADSIZE MAKE_AVIERR(107)
#define AVIERR_BADHANDLE MAKE_AVIERR(108)
#define AVIERR_FILEREAD MAKE_AVIERR(109)
#define AVIERR_FILEWRITE MAKE_AVIERR(110)
#define AVIERR_FILEOPEN MAKE_AVIERR(111)
#define AVIERR_COMPRESSOR MAKE_AVIERR(112)
#define AVIERR_NOCOMPRESSOR MAKE_AVIERR(113)
#define AVIERR_READONLY MAKE_AVIERR(114)
#define AVIERR_NODATA MAKE_AVIERR(115)
#define AVIERR_BUFFERTOOSMALL MAKE_AVIERR(116)
#define AVIERR_CANTCOMPRESS MAKE_AVIERR(117)
#define AVIERR_USERABORT MAKE_AVIERR(198)
#define AVIERR_ERROR MAKE_AVIERR(199)

typedef struct _AVIFILEINFOA
{
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength;
    DWORD dwEditCount;
    char szFileType[64];
} AVIFILEINFOA, *LPAVIFILEINFOA;
static_assert(sizeof(AVIFILEINFOA) == 108);

typedef struct _AVISTREAMINFOA
{
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    char szName[64];
} AVISTREAMINFOA, *LPAVISTREAMINFOA;
static_assert(sizeof(AVISTREAMINFOA) == 140);

// Holds pointers, so only its field order is the platform's.
typedef struct
{
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwKeyFrameEvery;
    DWORD dwQuality; // 0..10000
    DWORD dwBytesPerSecond;
    DWORD dwFlags;
    LPVOID lpFormat;
    DWORD cbFormat;
    LPVOID lpParms;
    DWORD cbParms;
    DWORD dwInterleaveEvery;
} AVICOMPRESSOPTIONS, *LPAVICOMPRESSOPTIONS;

#define AVICOMPRESSF_KEYFRAMES 0x00000004
#define AVICOMPRESSF_DATARATE 0x00000002
#define AVICOMPRESSF_VALID 0x00000008

// Texts are 8-bit, as everywhere in the platform.
typedef struct
{
    DWORD dwSize;
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwVersion;
    DWORD dwVersionICM;
    char szName[16];
    char szDescription[128];
    char szDriver[128];
} ICINFO;
static_assert(sizeof(ICINFO) == 296);

#define ICMODE_COMPRESS 1
#define ICMODE_DECOMPRESS 2
#define ICMODE_QUERY 4
#define ICM_USER 0x4000
#define ICM_COMPRESS_QUERY (ICM_USER + 6)
#define ICERR_OK 0L
#define ICERR_UNSUPPORTED (-1L)
#define ICERR_BADFORMAT (-2L)

struct KinemoAviFile;
struct KinemoAviStream;
struct KinemoGetFrame;
struct KinemoCompressor;
typedef KinemoAviFile* PAVIFILE;
typedef KinemoAviStream* PAVISTREAM;
typedef KinemoGetFrame* PGETFRAME;
typedef KinemoCompressor* HIC;

// Counted per process; the calls below work between them.
void WINAPI AVIFileInit(void);
void WINAPI AVIFileExit(void);

// mode OF_SHARE_DENY_WRITE (0x20) reads an existing file; OF_CREATE | OF_WRITE |
// OF_SHARE_EXCLUSIVE (0x1021) creates or truncates one. handler must be null.
HRESULT WINAPI AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, LPVOID handler);
HRESULT WINAPI AVIFileInfoA(PAVIFILE file, LPAVIFILEINFOA info, LONG size);
// The index-th stream of the type (0: of any type), in the file's order; the caller releases it.
HRESULT WINAPI AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index);
// A new reference of its own to a stream read from a file, which keeps the file alive.
HRESULT WINAPI CreateEditableStream(PAVISTREAM* result, PAVISTREAM source);
ULONG WINAPI AVIFileAddRef(PAVIFILE file);
ULONG WINAPI AVIFileRelease(PAVIFILE file);

HRESULT WINAPI AVIStreamInfoA(PAVISTREAM stream, LPAVISTREAMINFOA info, LONG size);
LONG WINAPI AVIStreamLength(PAVISTREAM stream);
// The stream's format at a position: *size in, the bytes copied out (null format: the size).
HRESULT WINAPI AVIStreamReadFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG* size);
ULONG WINAPI AVIStreamAddRef(PAVISTREAM stream);
ULONG WINAPI AVIStreamRelease(PAVISTREAM stream);

// wanted null: frames in the stream's own depth (8 bits with its palette for palette streams,
// else 24); or a 24-bit BI_RGB header of the stream's size. Null when refused.
PGETFRAME WINAPI AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER wanted);
// A packed DIB valid until the next call on the object; null when the frame cannot be decoded.
LPVOID WINAPI AVIStreamGetFrame(PGETFRAME getFrame, LONG position);
HRESULT WINAPI AVIStreamGetFrameClose(PGETFRAME getFrame);

// Writing: one video stream per file.
HRESULT WINAPI AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, LPAVISTREAMINFOA info);
// A stream that compresses into source with the options' handler (comptypeDIB or 0: as they are).
HRESULT WINAPI AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source,
                                       LPAVICOMPRESSOPTIONS options, LPVOID handler);
// The format of the frames written (a BITMAPINFOHEADER with its colour table).
HRESULT WINAPI AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size);
// One sample: the pixel bytes of the format (biSizeImage), or a whole packed DIB of it.
HRESULT WINAPI AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size,
                              DWORD flags, LONG* samplesWritten, LONG* bytesWritten);

// The compressor manager: the compressors of type 'vidc' this room offers.
BOOL WINAPI ICInfo(DWORD fccType, DWORD index, ICINFO* info);
HIC WINAPI ICOpen(DWORD fccType, DWORD fccHandler, UINT mode);
// ICM_COMPRESS_QUERY with a BITMAPINFOHEADER* in p1: ICERR_OK or ICERR_BADFORMAT.
LRESULT WINAPI ICSendMessage(HIC compressor, UINT message, DWORD_PTR p1, DWORD_PTR p2);
LRESULT WINAPI ICGetInfo(HIC compressor, ICINFO* info, DWORD size);
LRESULT WINAPI ICClose(HIC compressor);
