#pragma once
// A client session with the external storage device: directory listings, file information
// and contents, and the device's settings blocks, over a LinkLayer.
//
// Every call clears the status word, the status and the error detail first and leaves its
// result in them; the caller reads them afterwards. Listings take the capacity of the caller's
// array through their count argument (in: capacity, out: records written) and never write
// beyond it; with a null array the count argument only receives the count.

#include "device_file_record.h"
#include "devlink_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace devlink {

class LinkLayer;
struct LinkSettings;

// Statuses of the session itself; a link failure is reported with the link's own status,
// which is always at least 1000 (see link/link_layer.h).
constexpr int kStatusOk = 0;
constexpr int kStatusNothingFound = 1;
constexpr int kStatusOutOfMemory = 2;
constexpr int kStatusMissingPointer = 101;  // a required pointer argument was null
constexpr int kStatusPathTooLong = 102;     // the path does not fit the request
constexpr int kStatusBadReply = 103;        // the device's reply is shorter or larger than it
                                            // says, or names a size beyond the bounds
constexpr int kStatusInvalidArgument = 104; // a negative capacity, an unknown connection
                                            // mode, a block that fails its check
constexpr int kStatusNotConfigured = 105;   // no Configure yet, or no link

// Error details.
constexpr int kDetailOutOfMemory = 201;
constexpr int kDetailIndexEmpty = 401;
constexpr int kDetailFileMissing = 404;

// The status word of a missing file or a file of a kind the call does not handle.
constexpr int16_t kStatusWordFileMissing = -1000;

// File kinds, from the device's type bytes 3..6.
constexpr int16_t kFileKindFirst = 105;
constexpr int16_t kFileKindLast = 108;

// Connection modes.
constexpr int kModeUnconfigured = 0;
constexpr int kModeHeld = 1;    // the caller connects once and the connection stays open
constexpr int kModePerCall = 2; // every call connects and disconnects itself

// Sizes of the blocks the calls read and write.
constexpr int kFileInfoSize = 52;
constexpr int kFileHeaderSize = 360;
constexpr int kLargeFileHeaderSize = 368; // the header of a kind-108 file
constexpr int kNameBlockSize = 33;
constexpr int kValueCount = 5;

enum class ListSuffix
{
    None,       // the path as given
    AllEntries, // the path with the device's match-everything pattern after it
};

class DEVLINK_API DeviceSession
{
  public:
    // Over a serial link on the device named by KINEMO_DEVLINK_DEVICE.
    DeviceSession();
    explicit DeviceSession(std::unique_ptr<LinkLayer> link);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // mode: kModeHeld or kModePerCall.
    void Configure(int port, int parameter1, int parameter2, int mode);
    void Connect();
    void Disconnect();

    int16_t GetStatusWord() const;
    int GetStatus() const;
    int GetErrorDetail() const;

    void GetPort(int* port);
    void GetParameter1(int* parameter1);
    void GetParameter2(int* parameter2);
    void GetConnectionMode(int* mode);

    // Listings. records may be null to ask for the count only.
    void ListEntries(const char* path, int* count, DeviceFileRecord* records,
                     ListSuffix suffix = ListSuffix::None);
    void ListFixedFolder(int* count, DeviceFileRecord* records);
    // The entries of folder that are not directories and are not the device's temporary or
    // backup files.
    void ListFiles(const char* folder, int* count, DeviceFileRecord* records);
    void ListFolders(const char* folder, int* count, DeviceFileRecord* records);
    // Each name quoted in the device's index file, listed as a bare entry.
    void ListFromIndexFile(int* count, DeviceFileRecord* records);

    // Files by path. info is a 52-byte block whose third 32-bit field keeps the caller's value;
    // destination holds a 360-byte header.
    void GetFileInfo(const char* path, int16_t* kind, uint8_t* info);
    void ReadFileHeader(const char* path, int16_t* kind, uint8_t* destination);
    void GetFileInfoAndHeader(const char* path, int16_t* kind, uint8_t* info, uint8_t* destination);
    // The same for the device's current file; its header is 368 bytes for kind 108 and 360 for
    // kind 107 (other kinds have none). length is in: the destination's size, out: the
    // header's size.
    void GetCurrentFileInfo(int16_t* kind, uint8_t* info);
    void ReadCurrentFileHeader(int16_t* kind, uint8_t* destination, int* length);
    void GetCurrentFileInfoAndHeader(int16_t* kind, uint8_t* info, uint8_t* destination,
                                     int* length);
    // length is in: the destination's size, out: the bytes read from the file's start.
    void ReadFileData(const char* path, int* length, uint8_t* destination);

    // Settings blocks read from the device.
    void ReadBlock48(uint8_t* block);
    void ReadBlock44(uint8_t* block);
    void ReadBlocks48And44(uint8_t* block48, uint8_t* block44);
    void ReadValuesAndName(int32_t* values, char* name); // five values, a 33-byte name
    void ReadBlock84(uint8_t* block);
    void ReadAllBlocks(uint8_t* block48, uint8_t* block44, int32_t* values, char* name,
                       uint8_t* block84);

    // Settings blocks written to the device.
    void WriteValues(const int32_t* values); // five values
    void WriteName(const char* name);        // 33 bytes, the last always sent as zero
    void WriteBlock84(const uint8_t* block);
    // Written only when the block's 16-bit field at offset 8 (the low half of the third value)
    // is 1.
    void WriteThreeValues(const int32_t* values);
    void WriteValue(int32_t value); // also kept as the third link parameter (parameter2)
    // The checked writes send nothing unless the block's 16-bit field at offset 8 is 1.
    void WriteCheckedBlock24(const uint8_t* block);
    void WriteCheckedBlock84(const uint8_t* block);
    void WriteCheckedBlocks(const uint8_t* block24, const uint8_t* block84);

    // Kept in this session and in a copy shared by the library, which new sessions start from.
    void SetLocalSetting(int32_t first, int32_t second);
    void GetLocalSetting(int32_t* first, int32_t* second);
    static void GetSharedLocalSetting(int32_t* first, int32_t* second);

    // Handed through to the link when the first three pointers are not null.
    void GetLinkVersion(int* major, int* minor, int* revision);
    void GetLinkCounters(uint32_t* framesSent, uint32_t* framesReceived, uint32_t* timeouts);
    void GetLinkDevice(char* path, int* capacity, int* speed, int* open);

  private:
    class Call;
    struct Blocks;

    void Refuse(int status);
    void FailLink(int linkStatus);
    LinkSettings CurrentSettings() const;
    bool Exchange(uint8_t code, uint8_t phase, const uint8_t* body, const uint8_t* data,
                  size_t dataLength, uint8_t* reply, size_t replyCapacity, size_t* received);
    bool CountEntries(const uint8_t* body, int* count);
    bool ListInto(const uint8_t* body, const char* folder, bool bare, int capacity,
                  DeviceFileRecord* records, int* written);
    void ListAt(Call& call, const char* path, const char* suffix, int* count,
                DeviceFileRecord* records);
    void ListFiltered(const char* folder, int* count, DeviceFileRecord* records, bool folders);
    void QueryFile(Call& call, uint8_t code, const char* path, int16_t* kind, uint8_t* info,
                   uint8_t* header, int* headerLength);
    bool ReadFileBytes(const char* path, uint8_t* destination, int* length);
    bool ReadBlock(uint8_t code, uint8_t* block, size_t size);
    bool ReadValuesAndNameInto(int32_t* values, char* name);
    bool WriteBlock(uint8_t code, const uint8_t* block, size_t size);

    std::unique_ptr<LinkLayer> m_link;
    std::unique_ptr<Blocks> m_blocks;
    int m_port = 107;
    int m_parameter1 = 0;
    int m_parameter2 = 0;
    int m_retryCount = 5;
    int m_timingCount = 5;
    int m_mode = kModeUnconfigured;
    int16_t m_statusWord = 0;
    int m_status = 0;
    int m_errorDetail = 0;
    uint8_t m_deviceFlags = 0;
    int32_t m_localSetting[2] = {0, 0};
};

} // namespace devlink
