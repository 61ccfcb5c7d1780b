#pragma once
// The byte forms of the device's requests and replies, free of any link, so that each can be
// checked (or fed to a fuzzer) on its own. Internal to the library.

#include "device_file_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace devlink::protocol {

constexpr size_t kPrefixFieldSize = 7;
constexpr size_t kPathFieldSize = 41;
constexpr size_t kArgumentFieldSize = 8;
constexpr size_t kBodySize = kPrefixFieldSize + kPathFieldSize + kArgumentFieldSize; // 56
constexpr size_t kEntrySize = 20;
constexpr size_t kCountSize = 2;

// The request block: code and phase travel in the frame, the body (prefix field, path field
// and argument field) as its payload.
struct Request
{
    uint8_t code = 0;
    uint8_t phase = 0;
    uint8_t body[kBodySize] = {};
};

// Fills the prefix and path fields from path and suffix. Returns false, leaving the request
// untouched, when they do not fit the path field.
bool BuildPathRequest(Request& request, uint8_t code, const char* path, const char* suffix);

enum class NameForm
{
    FolderAndName, // the requested path, a separator and the entry's name
    Bare,          // the requested path alone
};

enum class DecodeResult
{
    Ok,
    NothingFound, // the reply counts no entry
    Truncated,    // fewer bytes than the entries it counts
    PathTooLong,  // a record path beyond 255 characters
};

// Decodes a listing reply (a big-endian count, then 20-byte entries) into at most capacity
// records. askedCount is the count the room for the reply was sized from; no more entries than
// that are taken even when the reply counts more. The time fields are left as the entry packs
// them, for the link to normalise.
DecodeResult DecodeListing(const uint8_t* reply, size_t length, int askedCount, const char* folder,
                           NameForm form, DeviceFileRecord* records, int capacity, int* written);

// The quoted names after each marker of an index file's text, each at most kMaxIndexName
// characters; longer or unterminated names are passed over.
constexpr size_t kMaxIndexName = 49;
constexpr const char* kIndexMarker = "FILE=";
std::vector<std::string> ParseIndexNames(const char* text, size_t length);

void PutBig32(uint8_t* at, uint32_t value);
uint32_t Big16(const uint8_t* at);
uint32_t Big32(const uint8_t* at);

} // namespace devlink::protocol
