#pragma once
// The one error type of the whole system. Functions answer it, deep routines throw it, and its
// values are also the ids of the message texts in Nuvel's string table. A value without a text
// is shown through the undefined-error text (VE_UNDEFINED_ERROR) with the value filled in.
//
// The type is a signed 32-bit enumeration with a fixed underlying type, so every value (a
// filter's code passed on unchanged included) can be stored in it and it crosses module
// boundaries as a plain 32-bit integer.

#include <cstdint>

enum VeloqErrorCode : int32_t
{
    VE_SUCCESS = 0,

    // Conditions numbered like the C run-time library's errno values.
    VE_PERMISSION_DENIED = 1,
    VE_FILE_NOT_FOUND = 2,
    VE_FILE_IO = 5,
    VE_SYSTEM_OUT_OF_MEMORY = 12,
    VE_TOO_MANY_OPEN_FILES = 24,

    // General conditions of any operation.
    VE_CANCELLED = 100,         // stopped by the user or nothing to do; never shown, no text
    VE_INVALID_PARAMETER = 101, // shown only by the Debug message variants
    VE_OUT_OF_MEMORY = 102,     // also: a container reached its limit
    VE_UNKNOWN_FILE_TYPE = 103,
    VE_LIBRARY_NOT_LOADED = 104,
    VE_FUNCTION_BUSY = 105,
    VE_OPERATION_FAILED = 106, // shown only by the Debug message variants
    VE_SOURCE_BUSY = 107,
    VE_TOO_MANY_LAYERS = 108,
    VE_NO_IMAGE = 110, // also: a wrong version resource; no text
    VE_INVALID_IMAGE = 111,
    VE_INVALID_ARGUMENT = 112,
    VE_UNKNOWN_ERROR = 113,
    VE_UNKNOWN_ERROR_2 = 114, // same text as 113
    VE_IN_USE_ELSEWHERE = 115,
    VE_CD_NOT_AVAILABLE = 116,
    VE_PALETTE_NOT_CREATED = 117, // also: menu resources missing or tracking failed; no text
    VE_ALREADY_REPORTED = 118,    // the error was shown already, or nothing to write; no text

    // File-system operations.
    VE_FILE_CREATE = 200,
    VE_FILE_OPEN = 201,
    VE_FILE_READ = 202,
    VE_FILE_WRITE = 203,
    VE_FILE_DELETE = 204,
    VE_FILE_COPY = 205,
    VE_FILE_MOVE = 206,
    VE_FILE_EMPTY = 207,
    VE_FILE_NAME_REFUSED = 210,      // the program's name check refused a name; no text
    VE_FILE_NAMES_UNREADABLE = 211,  // dropped file names could not be read; no text
    VE_FILE_TYPE_NOT_READABLE = 213, // a type listed for opening has no reader; no text
    VE_FILE_NOT_ACCESSIBLE = 214,    // not found, access denied, or no stream space; no text
    VE_FILE_CORRUPTED = 216,

    // File identification.
    VE_NOT_BMP = 300,
    VE_NOT_CIS_RLE = 301,
    VE_NOT_CLP = 302,
    VE_NOT_CUT = 303,
    VE_NOT_GIF = 304,
    VE_NOT_IFF = 306,
    VE_NOT_IMG = 307,
    VE_NOT_QVZ = 308,
    VE_NOT_JPEG = 309,
    VE_NOT_MAC = 310,
    VE_NOT_MSP = 311,
    VE_NOT_PALETTE = 312,
    VE_NOT_PCD = 313,
    VE_NOT_PCX = 314,
    VE_NOT_PICTOR = 315,
    VE_NOT_RAS = 316,
    VE_NOT_TGA = 317,
    VE_NOT_TIFF = 318,
    VE_NOT_WMF = 319,
    VE_NOT_WPG = 320,
    VE_NOT_ALBUM = 321,
    VE_NOT_AVI = 322,
    VE_NOT_MIDI = 323,
    VE_NOT_WAV = 324,
    VE_NOT_PSD = 325,
    VE_NOT_PXM = 326,
    VE_NOT_FLC = 327,
    VE_NOT_CDR = 328,
    VE_NOT_LOTUS_PIC = 329,
    VE_NOT_FLASHPIX = 330,
    VE_NOT_PIXORRA_IMAGE = 331,
    VE_NOT_CGM = 332,
    VE_NOT_PICT = 333,
    VE_NOT_DCX = 334,
    VE_NOT_SCT = 335,
    VE_NOT_FITS = 336,
    VE_FITS_NO_BITPIX = 337,
    VE_FOREIGN_SIGNATURE = 338, // a document block begins with another signature; no text
    VE_NOT_GRD = 339,
    VE_GRD_COLOR_SPACE = 340,
    VE_PICT_CANNOT_SCALE = 341,
    VE_PXR_UNSUPPORTED = 342,

    // Details of a file format's content.
    VE_INVALID_DIB = 500,
    VE_BITMAP_INCOMPATIBLE = 501,
    VE_CLP_NO_KNOWN_FORMAT = 502,
    VE_LZW_INVALID_CODE = 503,
    VE_NO_COLOR_MAP = 504,
    VE_NO_IMAGE_DATA = 505,
    VE_NO_IMAGE_DEFINITION = 506,
    VE_IFF_TOO_MANY_PLANES = 507,
    VE_JPEG_BAD_HUFFMAN_INDEX = 508,
    VE_JPEG_BAD_QUANT_INDEX = 509,
    VE_JPEG_BAD_RESTART_INTERVAL = 510,
    VE_JPEG_HUFFMAN_CORRUPT = 511,
    VE_JPEG_CORRUPT = 512,
    VE_JPEG_SAMPLING_TOO_LARGE = 513,
    VE_JPEG_HUFFMAN_MISSING_CODE = 514,
    VE_JPEG_ARITHMETIC = 515,
    VE_JPEG_FRACTIONAL_SUBSAMPLING = 516,
    VE_JPEG_NO_IMAGE_INFO = 517,
    VE_JPEG_HUFFMAN_UNDEFINED = 518,
    VE_JPEG_BAD_SOF = 519,
    VE_JPEG_TOO_MANY_COMPONENTS = 520,
    VE_JPEG_UNEXPECTED_MARKER = 521,
    VE_JPEG_UNKNOWN_COLORSPACE = 522,
    VE_JPEG_UNKNOWN_JFIF_VERSION = 523,
    VE_JPEG_NO_WIDTH = 524,
    VE_JPEG_PRECISION = 525,
    VE_JPEG_SAMPLING_FACTOR = 526,
    VE_JPEG_SOF_MARKER = 527,
    VE_PAL_COLOR_COUNT = 528,
    VE_PAL_VERSION = 529,
    VE_RAS_TYPE = 530,
    VE_TIFF_COMPRESSION = 531,
    VE_INVALID_HUFFMAN_CODE = 532,
    VE_TIFF_MULTI_PLANE = 533,
    VE_TIFF_PIXEL_FORMAT = 534,
    VE_TIFF_PREDICTOR = 535,
    VE_TIFF_UNKNOWN_PREDICTOR = 536,
    VE_TIFF_TYPE = 537,
    VE_SET_BITS_FAILED = 538,
    VE_NO_BITMAP = 539,
    VE_WPG_UNSUPPORTED = 540,
    VE_ALBUM_VERSION = 542,
    VE_PSD_COLOR_MODEL = 543,
    VE_PNM_TYPE = 544,
    VE_INVALID_HEADER = 545,
    VE_WPG_COMPRESSION = 546,
    VE_WPG_COLOR_FORMAT = 547,
    VE_WPG_SAMPLE_SIZE = 548,
    VE_CDR_VERSION = 549,
    VE_CDR_NO_PREVIEW = 550,
    VE_NOT_PNG = 551,
    VE_PNG_CHUNK_ORDER = 552,
    VE_PNG_CORRUPT_CHUNK = 553,
    VE_DATA_ERROR = 554,
    VE_PNG_NO_IMAGE_DATA = 555,
    VE_UNKNOWN_FILTER_TYPE = 556,
    VE_UNKNOWN_COLOR_TYPE = 557,
    VE_PSD_MULTI_LAYER = 558,
    VE_UNKNOWN_OPCODE = 559,
    VE_INVALID_ICON = 560,
    VE_GIF_UNSUPPORTED = 561,
    VE_PSD_UNSUPPORTED_FEATURES = 562,
    VE_PSD_ADJUSTMENT_LAYERS = 563,
    VE_TGA_PALETTE_ALPHA = 568,
    VE_HEADER_LARGER_THAN_FILE = 569,
    VE_EXTRA_BUTTON = 570, // an options dialog was ended by its extra button; no text
    VE_NOT_SVG = 571,
    VE_SVG_BAD_ELEMENT = 572,
    VE_SVG_BAD_ATTRIBUTE = 573,
    VE_SVG_UNKNOWN_ELEMENT = 574,
    VE_SVG_UNKNOWN_ATTRIBUTE = 575,
    VE_SVG_UNEXPECTED_TEXT = 576,
    VE_SVG_UNKNOWN_DTD = 577,
    VE_SVG_MISSING_ELEMENT = 578,
    VE_SVG_MISSING_ATTRIBUTE = 579,
    VE_SVG_REFERENCE_NOT_FOUND = 580,

    // Image limits independent of the format.
    VE_UNKNOWN_FORMAT = 600,
    VE_PALETTE_COUNT_MISMATCH = 601,
    VE_IMAGE_TOO_LARGE = 602,
    VE_READ_BUDGET_EXCEEDED = 603, // a read would take more memory than its budget allows

    // Image acquisition through an external data source and its manager.
    VE_DATA_SOURCE_OPEN = 700,
    VE_DATA_SOURCE_MANAGER_OPEN = 701,
    VE_DATA_SOURCE_MANAGER_DRIVER = 702,
    VE_DATA_SOURCE_SELECT = 703,
    VE_DATA_SOURCE_CLOSE = 704,
    VE_DATA_SOURCE_MANAGER_CLOSE = 705,
    VE_DATA_SOURCE_DISABLE = 706,
    VE_DATA_SOURCE_ENABLE = 707,

    // Colour-map data, screen capture, clipboard, RLE, system hook, incompatible libraries.
    VE_COLOR_MAP_MISSING = 800, // also: the colour-map resource is missing
    VE_BITMAP_TO_DIB = 801,
    VE_SCREEN_CAPTURE = 802,
    VE_CLIPBOARD_OPEN = 803,
    VE_CLIPBOARD_GET_DATA = 804,
    VE_CLIPBOARD_NO_FORMAT = 805,
    VE_RLE_COMPRESSION = 806,
    VE_HOOK_REFUSED = 808,
    VE_INCOMPATIBLE_LIBRARIES = 809,

    // Printing.
    VE_PRINTER_NOT_RASTER = 900,
    VE_PRINTER_UNSUPPORTED = 901,
    VE_PRINTER_ESCAPE = 902,
    VE_PRINT_DISK_SPACE = 903,
    VE_PRINT_GENERAL = 904,
    VE_PRINT_SPOOL_MEMORY = 905,
    VE_PRINT_ABORT_PROC = 906,
    VE_PRINT_DIALOG = 907,
    VE_PRINTER_DC = 908,
    VE_PRINTER_NO_GRAPHICS = 909,
    VE_PRINTER_NO_RESOLUTION = 910,

    // AVI reading and decompression.
    VE_AVI_NO_HEADER = 1000,
    VE_AVI_NO_VIDEO_INFO = 1001,
    VE_AVI_NO_STREAM_HEADER = 1002,
    VE_AVI_NO_STREAM_FORMAT = 1003,
    VE_AVI_NO_MOVIE_STREAM = 1004,
    VE_AVI_NO_FRAME = 1005,
    VE_AVI_NO_DECOMPRESSOR = 1006,
    VE_AVI_DECOMPRESSOR_FORMAT = 1007,
    VE_AVI_DECOMPRESS_BEGIN = 1008,
    VE_AVI_DECOMPRESS = 1009,
    VE_AVI_DECOMPRESS_END = 1010,
    VE_AVI_VIDEO_LIBRARY = 1011,
    VE_AVI_REFUSED = 1012, // the AVI object refuses to read or write; no text

    // Compressed streams and stream modes; no texts.
    VE_ZLIB_FAILED = 1100,
    VE_ZLIB_STALLED = 1101,        // inflate stopped for want of input or output
    VE_STREAM_NOT_READABLE = 1200, // a read or seek while writing or closed
    VE_STREAM_NOT_WRITABLE = 1201, // a write while reading or closed

    // Graphics import filters: general failures.
    VE_IMPORT_UNDEFINED = 5200,
    VE_IMPORT_INIT = 5201,
    VE_IMPORT_FAILED = 5202,

    // Graphics import filters: details reported by a filter.
    VE_FILTER_WRONG_TYPE = 5301,
    VE_FILTER_TOO_BIG = 5302,
    VE_FILTER_BLANK = 5303,
    VE_FILTER_BAD_VCHAR = 5304,
    VE_FILTER_BAD_TOKEN = 5305,
    VE_FILTER_VERIFY_FAILED = 5306,
    VE_FILTER_REJECTED_TYPE = 5307, // the host reports 5307, 5308 and 5314 as 5301; no text
    VE_FILTER_REJECTED_FORMAT = 5308,
    VE_FILTER_CORRUPT_DATA = 5309,
    VE_FILTER_CANCELLED = 5310, // no preference block, import refused or stopped; no text
    VE_FILTER_OUT_OF_MEMORY = 5311,
    VE_FILTER_MISSING_FONTS = 5312,
    VE_FILTER_METAFILE_TOO_BIG = 5313,
    VE_FILTER_REJECTED_FILE = 5314,
    VE_FILTER_LOCK_FAILED = 5315,
    VE_FILTER_STOPPED = 5319, // the host reports 5310, 5319 and 5355 as 100; no text
    VE_FILTER_COMPRESSION = 5341,
    VE_FILTER_VERSION = 5342,
    VE_FILTER_COLOR_DEPTH = 5343,
    VE_FILTER_ABORTED = 5355,

    VE_PROGRAM_ERROR = 9000, // the main program's own failure; no text

    // The id of the undefined-error text, a format with one %u for the code.
    VE_UNDEFINED_ERROR = 65535,
};

static_assert(sizeof(VeloqErrorCode) == 4);
