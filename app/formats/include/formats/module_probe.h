#pragma once
// Type entries of kind 4 read and write their type through their probe object rather than a
// format entry: it describes a file, reads its pages and image, tells what images it can write
// and writes them. The job runner reaches these through the entry's probe (IFileTypeProbe) when
// it is also an IFormatProbeObject.

#include <formats/filter_table.h>
#include <formats/module_interface.h>

#include <cstdint>

#pragma pack(push, 1)
// What a probe object tells of a file; a field counts only when its presence byte is not 0.
struct ProbeDescription
{
    uint8_t hasFileState;
    int32_t fileState;
    uint8_t hasField12;
    uint16_t field12; // image-block field 12
    uint8_t hasBits;
    uint16_t bits;
    uint8_t hasSecond;
    uint16_t second;
    uint8_t hasC;
    int32_t valueC;
    uint8_t hasD;
    int32_t valueD;
    uint8_t hasFlag;
    uint8_t flag;
    uint8_t hasSize;
    int32_t width;
    int32_t height;
    uint8_t hasResolution;
    double resolution;
    int32_t unit; // 1 per inch, 2 per centimetre
    uint8_t unused[16];
};

// The images a probe object's type can be written from (the depth part, bytes 0 to 7) and the
// sizes it takes (the size part, 8 to 31). Dimensions in the order ImageInfo gives them.
struct ProbeRequirement
{
    uint8_t accepts1;
    uint8_t accepts4;
    uint8_t accepts8;
    uint8_t acceptsFlagged8;
    uint8_t accepts24;
    uint8_t unused[3];
    uint8_t hasUpper;
    uint8_t unused1[3];
    int32_t upper[2];
    uint8_t hasLower;
    uint8_t unused2[3];
    int32_t lower[2];
};
#pragma pack(pop)

static_assert(sizeof(ProbeDescription) == 64);
static_assert(sizeof(ProbeRequirement) == 32 && offsetof(ProbeRequirement, upper) == 12 &&
              offsetof(ProbeRequirement, hasLower) == 20 &&
              offsetof(ProbeRequirement, lower) == 24);

class IFormatProbeObject : public IFileTypeProbe
{
  public:
    // Fills the cleared description of the file.
    virtual VeloqErrorCode Describe(void* context, const char* path,
                                    ProbeDescription* description) = 0;
    // The file's pages and image: *pages a block of count 281-byte page records (name at 4,
    // image token and rectangle from 260), *image the picture. Both become the caller's.
    virtual VeloqErrorCode ReadPages(void* context, const char* path, uint16_t* count,
                                     MemoryHandle* pages, MemoryHandle* image,
                                     ModuleStatusBlock* status) = 0;
    // Fills the cleared requirement record.
    virtual VeloqErrorCode Requirements(void* context, ProbeRequirement* requirement) = 0;
    // Writes the image (and count page records of the list, which stays the caller's).
    virtual VeloqErrorCode Write(void* context, const char* path, MemoryHandle image, int count,
                                 MemoryHandle pages, ModuleStatusBlock* status) = 0;

  protected:
    ~IFormatProbeObject() = default;
};

// The probe object of an entry, when its probe is one.
inline IFormatProbeObject* FormatProbeOf(const TypeEntry* entry)
{
    return entry ? dynamic_cast<IFormatProbeObject*>(entry->probe) : nullptr;
}

// Pages a probe object may hand over or be handed at most.
inline constexpr int kMostProbePages = 5000;

// The size rule of a requirement: (d1, d2) brought within the bounds, the ratio kept where the
// rule says. 101 when neither bound is given, an upper bound lies below the lower one, or a
// dimension or target would be 0.
VeloqErrorCode ProbeTargetSize(const ProbeRequirement& requirement, int32_t d1, int32_t d2,
                               int32_t* t1, int32_t* t2);
