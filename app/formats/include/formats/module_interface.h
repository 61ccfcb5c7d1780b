#pragma once
// The boundary between the program and its format modules. A module entry takes one
// FormatModuleRecord and talks back only through the HostCallbackTable the record points to:
// 67 plain functions, each taking the handle (the address of the table's signature word), which
// forwards its other arguments unchanged to one numbered operation of the host object.
//
// The pointer-free blocks are packed and byte-exact, because modules read them as bytes. The
// record and the table hold pointers, which do not fit 32-bit fields on this machine, so they are
// native structs in the same field order; their size tags are constants, never sizeof.

#include <formats/module_image_block.h>
#include <palisk.h>
#include <veloq_error.h>

#include <cstddef>
#include <cstdint>

// entry, operation, argument count, kind (B truth value, I code). Every operation appears once.
// clang-format off
#define KINEMO_MODULE_ENTRIES(X) \
    X(0, 1, 0, B) X(1, 3, 0, B) X(2, 2, 0, B) X(3, 28, 0, I) X(4, 4, 0, B) X(5, 5, 0, B) \
    X(6, 6, 0, B) X(7, 12, 0, B) X(8, 13, 0, B) X(9, 11, 0, B) X(10, 10, 0, B) X(11, 62, 1, I) \
    X(12, 63, 1, I) X(13, 64, 1, I) X(14, 47, 1, I) X(15, 9, 0, B) X(16, 37, 1, I) X(17, 39, 1, I) \
    X(18, 40, 2, I) X(19, 58, 1, I) X(20, 29, 1, I) X(21, 56, 1, I) X(22, 55, 1, I) X(23, 57, 1, I) \
    X(24, 54, 1, I) X(25, 49, 2, I) X(26, 42, 1, I) X(27, 44, 1, I) X(28, 65, 1, I) X(29, 66, 1, I) \
    X(30, 67, 1, I) X(31, 8, 1, I) X(32, 48, 2, I) X(33, 52, 1, I) X(34, 45, 1, I) X(35, 7, 0, B) \
    X(36, 32, 1, I) X(37, 19, 1, I) X(38, 22, 1, I) X(39, 23, 2, I) X(40, 16, 1, I) X(41, 17, 1, I) \
    X(42, 15, 1, I) X(43, 18, 1, I) X(44, 14, 1, I) X(45, 33, 1, I) X(46, 21, 1, I) X(47, 25, 1, I) \
    X(48, 26, 2, I) X(49, 27, 1, I) X(50, 34, 1, I) X(51, 35, 1, I) X(52, 36, 1, I) X(53, 24, 1, I) \
    X(54, 20, 1, I) X(55, 31, 1, I) X(56, 50, 1, I) X(57, 38, 1, I) X(58, 43, 1, I) X(59, 53, 1, I) \
    X(60, 46, 1, I) X(61, 41, 0, I) X(62, 51, 0, I) X(63, 30, 2, B) X(64, 59, 1, I) X(65, 60, 1, I) \
    X(66, 61, 1, I)
// clang-format on

constexpr int kModuleEntryCount = 67;
constexpr uint32_t kFormatModuleRecordSize = 1174;
constexpr uint32_t kHostCallbackTableSize = 288;
constexpr uint32_t kHostSignature = 0x4B4E4D48; // any fixed word; never seen outside the process

// An argument a module passes through an entry: a pointer or a value, forwarded as it came.
using ModuleArg = uintptr_t;
using ModuleHandle = const uint32_t*;
using ModuleEntry = void (*)();

using ModuleTruthEntry0 = bool (*)(ModuleHandle);
using ModuleTruthEntry2 = bool (*)(ModuleHandle, ModuleArg, ModuleArg);
using ModuleCodeEntry0 = VeloqErrorCode (*)(ModuleHandle);
using ModuleCodeEntry1 = VeloqErrorCode (*)(ModuleHandle, ModuleArg);
using ModuleCodeEntry2 = VeloqErrorCode (*)(ModuleHandle, ModuleArg, ModuleArg);

class CPluginHost;

struct HostCallbackTable
{
    uint32_t sizeTag;   // 288
    uint32_t signature; // the handle points here
    CPluginHost* owner;
    uint32_t reserved[2];
    ModuleEntry entries[kModuleEntryCount];
};

// The job's progress and cancel block as the record carries it.
struct ModuleStatusBlock
{
    uint32_t reserved0;
    int32_t position;
    int32_t total;
    uint32_t reserved1[3];
    int (*progress)(ModuleStatusBlock* block);                   // non-zero asks to stop
    void (*message)(ModuleStatusBlock* block, const char* text); // null text clears
};

struct FormatModuleRecord
{
    uint32_t sizeTag; // 1174
    int32_t jobValueA;
    int32_t jobValueB;
    ModuleStatusBlock status;
    char text[64];
    uint8_t unused0[4];
    char firstPath[513];
    char secondPath[513];
    uint8_t unused1[4];
    int32_t sizeA[2]; // to image-block fields 49 and 45
    int32_t sizeB[2];
    int32_t streamKind;      // 1 a file stream on the first path, 2 a stream object
    int32_t streamOwnership; // 1 when the job deletes the stream at the end
    void* stream;
    HostCallbackTable* table;
};

using FormatEntry = VeloqErrorCode (*)(FormatModuleRecord* record);

#pragma pack(push, 1)
struct ModuleFileBlock
{
    static constexpr uint32_t kSize = 61;
    uint32_t sizeTag;
    int32_t height;
    int32_t width;
    double resolution;
    int32_t resolutionUnit;
    uint16_t bitsPerPixel;
    uint16_t bitsPerPixelAgain;
    uint16_t secondValue;
    uint16_t secondValueAgain;
    uint8_t flag;
    uint8_t unused0[2];
    int32_t valueC;
    int32_t valueD;
    int32_t fileState;
    uint8_t unused1;
    uint8_t multiFrame;
    int32_t frameCount;
    int32_t storedValue;
    int32_t writerFlags;
};

struct ModuleAuxBlock
{
    static constexpr uint32_t kSize = 32;
    uint32_t sizeTag;
    int32_t transparent;
    int32_t placementValue;
    int32_t placementX;
    int32_t placementY;
    uint8_t placementByte;
    uint8_t unused[3];
    uint32_t dataLength;
    uint32_t dataHandle; // a token the host maps to a MemoryHandle: a pointer cannot fit here
};

struct ModuleDataBlock
{
    static constexpr uint32_t kSize = 2964;
    uint32_t sizeTag;
    uint8_t properties[kSize - 4];
};

struct ModuleSizeRecord
{
    static constexpr uint32_t kSize = 14;
    uint32_t sizeTag;
    int32_t x; // or width
    int32_t y; // or height
    uint16_t bitsPerPixel;
};

struct ModulePageRecord
{
    static constexpr uint32_t kSize = 281;
    uint32_t sizeTag;
    char name[256];
    uint32_t image; // a token the host maps to a MemoryHandle, or 0
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint8_t unused;
};

// The records of the host operations that hand over pictures (their layout is the program's):
// images travel as tokens (ModuleTokenOf).
// The palette record (value, image, value) and the output-image record (value, image, second).
struct ModuleHandleRecord
{
    static constexpr uint32_t kSize = 16;
    uint32_t sizeTag;
    int32_t value;
    uint32_t image;
    uint32_t second;
};

struct ModulePreviewRecord
{
    static constexpr uint32_t kSize = 28;
    uint32_t sizeTag;
    int32_t value;
    uint32_t image;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A layer of a layered file: kinds 0 to 2 an image layer, 3 and 4 the other kinds (4 colour
// adjustment); its rectangle on the canvas and its settings.
struct ModuleLayerRecord
{
    static constexpr uint32_t kSize = 288;
    uint32_t sizeTag;
    char name[256];
    int32_t kind;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    uint8_t opacity;
    uint8_t visible;
    uint8_t makeCurrent;
    uint8_t blendMode;
    uint8_t unused[4];
};

// Rows of the current layer: rowCount rows from firstRow (from the top), 24-bit blue, green,
// red in the layer's width with DIB row padding, and optional 8-bit coverage rows the same way.
struct ModuleLayerRows
{
    static constexpr uint32_t kSize = 20;
    uint32_t sizeTag;
    int32_t firstRow;
    int32_t rowCount;
    uint32_t pixels;   // token of the rows' block
    uint32_t coverage; // token or 0
};

struct ModuleParamBlock
{
    static constexpr uint32_t kSize = 3702;
    ModuleFileBlock file;
    ModuleImageBlock image;
    ModuleAuxBlock aux;
    ModuleDataBlock data;
    uint8_t unused[4];
};
#pragma pack(pop)

static_assert(
    sizeof(ModuleFileBlock) == 61 && offsetof(ModuleFileBlock, resolution) == 12 &&
    offsetof(ModuleFileBlock, resolutionUnit) == 20 &&
    offsetof(ModuleFileBlock, bitsPerPixel) == 24 && offsetof(ModuleFileBlock, secondValue) == 28 &&
    offsetof(ModuleFileBlock, flag) == 32 && offsetof(ModuleFileBlock, valueC) == 35 &&
    offsetof(ModuleFileBlock, valueD) == 39 && offsetof(ModuleFileBlock, fileState) == 43 &&
    offsetof(ModuleFileBlock, multiFrame) == 48 && offsetof(ModuleFileBlock, frameCount) == 49 &&
    offsetof(ModuleFileBlock, storedValue) == 53 && offsetof(ModuleFileBlock, writerFlags) == 57);
static_assert(sizeof(ModuleAuxBlock) == 32 && offsetof(ModuleAuxBlock, transparent) == 4 &&
              offsetof(ModuleAuxBlock, placementX) == 12 &&
              offsetof(ModuleAuxBlock, placementByte) == 20 &&
              offsetof(ModuleAuxBlock, dataLength) == 24 &&
              offsetof(ModuleAuxBlock, dataHandle) == 28);
static_assert(sizeof(ModuleDataBlock) == 2964);
static_assert(sizeof(ModuleSizeRecord) == 14 && offsetof(ModuleSizeRecord, bitsPerPixel) == 12);
static_assert(sizeof(ModulePageRecord) == 281 && offsetof(ModulePageRecord, image) == 260 &&
              offsetof(ModulePageRecord, left) == 264 && offsetof(ModulePageRecord, unused) == 280);
static_assert(sizeof(ModuleHandleRecord) == 16 && sizeof(ModulePreviewRecord) == 28);
static_assert(sizeof(ModuleLayerRecord) == 288 && offsetof(ModuleLayerRecord, kind) == 260 &&
              offsetof(ModuleLayerRecord, opacity) == 280);
static_assert(sizeof(ModuleLayerRows) == 20);
static_assert(sizeof(ModuleParamBlock) == 3702 && offsetof(ModuleParamBlock, image) == 61 &&
              offsetof(ModuleParamBlock, aux) == 702 && offsetof(ModuleParamBlock, data) == 734);

// Handles in 32-bit record fields (page records, layer and palette records): a token stands for
// a MemoryHandle from ModuleTokenOf until TakeModuleToken hands it back. 0 is no handle; an
// unknown token gives null.
uint32_t ModuleTokenOf(MemoryHandle handle);
MemoryHandle TakeModuleToken(uint32_t token);
// Frees the handle a token stands for (nothing for 0 or an unknown token).
void FreeModuleToken(uint32_t token);

// Answers the host that owns the table the handle points into, or null: the handle must not be
// null, must point at the signature and the owner after it must be set.
CPluginHost* TestModuleHandle(ModuleHandle handle);

// The handle a module is given for a table.
inline ModuleHandle HandleOf(const HostCallbackTable* table)
{
    return table ? &table->signature : nullptr;
}

// The program's own calls through a record's table: the record and its table are checked, a
// null entry answers 101 (false for a truth entry).
VeloqErrorCode CallModuleEntry(const FormatModuleRecord* record, int entry, ModuleArg a = 0,
                               ModuleArg b = 0);
bool AskModuleEntry(const FormatModuleRecord* record, int entry, ModuleArg a = 0, ModuleArg b = 0);
// 101 unless the record has tag 1174, a stream, a table and the table tag 288.
VeloqErrorCode CheckModuleRecord(const FormatModuleRecord* record);

// Whether an entry answers a truth value, and how many arguments it takes after the handle.
bool IsTruthEntry(int entry);
int EntryArgumentCount(int entry);
int EntryOperation(int entry);

// The host side of the table. Every operation answers false or 101 until a host overrides it;
// the two Unserved hooks let a host answer the ones it leaves alone in one place.
class CPluginHost
{
  public:
    CPluginHost();
    virtual ~CPluginHost();
    CPluginHost(const CPluginHost&) = delete;
    CPluginHost& operator=(const CPluginHost&) = delete;

    HostCallbackTable* Table() { return &m_table; }
    ModuleHandle Handle() const { return &m_table.signature; }

#define KINEMO_DECLARE_OP_B0(op)                                                                   \
    virtual bool Operation##op()                                                                   \
    {                                                                                              \
        return Unanswered(op, 0, 0);                                                               \
    }
#define KINEMO_DECLARE_OP_B2(op)                                                                   \
    virtual bool Operation##op(ModuleArg a, ModuleArg b)                                           \
    {                                                                                              \
        return Unanswered(op, a, b);                                                               \
    }
#define KINEMO_DECLARE_OP_I0(op)                                                                   \
    virtual VeloqErrorCode Operation##op()                                                         \
    {                                                                                              \
        return Unserved(op, 0, 0);                                                                 \
    }
#define KINEMO_DECLARE_OP_I1(op)                                                                   \
    virtual VeloqErrorCode Operation##op(ModuleArg a)                                              \
    {                                                                                              \
        return Unserved(op, a, 0);                                                                 \
    }
#define KINEMO_DECLARE_OP_I2(op)                                                                   \
    virtual VeloqErrorCode Operation##op(ModuleArg a, ModuleArg b)                                 \
    {                                                                                              \
        return Unserved(op, a, b);                                                                 \
    }
#define KINEMO_DECLARE_OP(entry, op, count, kind) KINEMO_DECLARE_OP_##kind##count(op)
    KINEMO_MODULE_ENTRIES(KINEMO_DECLARE_OP)
#undef KINEMO_DECLARE_OP
#undef KINEMO_DECLARE_OP_B0
#undef KINEMO_DECLARE_OP_B2
#undef KINEMO_DECLARE_OP_I0
#undef KINEMO_DECLARE_OP_I1
#undef KINEMO_DECLARE_OP_I2

  protected:
    virtual bool Unanswered(int /*op*/, ModuleArg, ModuleArg)
    {
        return false;
    }
    virtual VeloqErrorCode Unserved(int /*op*/, ModuleArg, ModuleArg)
    {
        return VE_INVALID_PARAMETER;
    }

  private:
    HostCallbackTable m_table;
};
