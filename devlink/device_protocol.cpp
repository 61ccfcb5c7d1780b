/*
 * Translates between the caller's data and the byte layouts of the device link, where numbers are
 * stored high byte first. BuildPathRequest packs a path into a fixed-size request; DecodeListing
 * checks a reply as a whole and then has DecodeEntry turn each entry into a record;
 * ParseIndexNames picks quoted names out of a text. Nothing is kept between calls, and failures
 * come back as results, with the caller's request or records left as they were.
 */
#include "device_protocol.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace devlink::protocol {

namespace {

// The volume part of every path request. A path with its own leading separator follows the
// first prefix directly; any other path follows the second, whose separator takes the first
// byte of the path field.
constexpr char kPrefix[] = "DEVICE:";
// The prefix is copied by the field's size, so the two must agree or the path would start at the
// wrong byte.
static_assert(sizeof kPrefix - 1 == kPrefixFieldSize);

// One byte less than the array, for the terminating zero.
constexpr size_t kMaxRecordPath = sizeof(DeviceFileRecord::path) - 1;
constexpr size_t kMaxEntryName = 12; // 8 name bytes, a dot, 3 extension bytes

bool IsSeparator(char character)
{
    return character == '\\' || character == '/';
}

// Appends up to count bytes of field, ending early at a zero byte.
void AppendField(std::string& text, const uint8_t* field, size_t count)
{
    for (size_t index = 0; index < count && field[index] != 0; ++index)
        text.push_back(static_cast<char>(field[index]));
}

// Reads 20 bytes: name in 0..7, extension in 8..10, attribute at 11, time at 12, date at 14 and
// size at 16. With NameForm::Bare the path is the folder alone.
void DecodeEntry(const uint8_t* entry, const char* folder, NameForm form, DeviceFileRecord& record)
{
    const uint8_t attribute = entry[11];
    std::string path = folder;
    if (form == NameForm::FolderAndName) {
        if (path.empty() || !IsSeparator(path.back()))
            path.push_back('\\');
        if ((attribute & kAttributeDirectory) != 0) {
            // A directory's name runs through all 11 bytes with no dot put in.
            AppendField(path, entry, 11);
        } else {
            AppendField(path, entry, 8);
            path.push_back('.');
            AppendField(path, entry + 8, 3);
        }
    }
    std::replace(path.begin(), path.end(), '\\', '/');

    // Clearing first supplies the path's terminating zero and leaves weekday, yearDay and reserved
    // at 0.
    std::memset(&record, 0, sizeof record);
    std::memcpy(record.path, path.data(), std::min(path.size(), kMaxRecordPath));
    const uint32_t time = Big16(entry + 12);
    const uint32_t date = Big16(entry + 14);
    // Seconds are stored in units of two. Time 0x6B55 gives 13:26:42.
    record.second = static_cast<int16_t>((time & 0x1F) * 2);
    record.minute = static_cast<int16_t>((time >> 5) & 0x3F);
    record.hour = static_cast<int16_t>(time >> 11);
    record.day = static_cast<int16_t>(date & 0x1F);
    record.month = static_cast<int16_t>(static_cast<int>((date >> 5) & 0x0F) - 1);
    // Stored years count from 1980, the record's from 1900. Date 0x5A2F gives year 45 + 80 = 125,
    // month 0 and day 15, that is 15 January 2025.
    record.year = static_cast<int16_t>((date >> 9) + 80);
    record.size = Big32(entry + 16);
    record.attribute = attribute;
}

} // namespace

void PutBig32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t Big16(const uint8_t* at)
{
    return (uint32_t{at[0]} << 8) | at[1];
}

uint32_t Big32(const uint8_t* at)
{
    // Each byte is widened before the shift; as a plain int, a high byte of 0x80 or more would be
    // shifted into the sign bit.
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// Returns false, with request untouched, if the joined path and any added separator exceed the
// path field. An exact fit is accepted.
bool BuildPathRequest(Request& request, uint8_t code, const char* path, const char* suffix)
{
    std::string text = std::string(path) + suffix;
    if (text.empty())
        text.push_back('\\');
    // A path without a leading separator is moved up one byte to make room for it: "logs/a" ends
    // up as "\logs\a" and takes 7 bytes.
    const size_t offset = IsSeparator(text.front()) ? 0 : 1;
    if (text.size() + offset > kPathFieldSize)
        return false;

    Request built;
    built.code = code;
    built.phase = 1;
    std::memcpy(built.body, kPrefix, kPrefixFieldSize);
    uint8_t* pathField = built.body + kPrefixFieldSize;
    if (offset == 1)
        pathField[0] = '\\';
    std::memcpy(pathField + offset, text.data(), text.size());
    for (size_t index = 0; index < kPrefixFieldSize + kPathFieldSize; ++index) {
        if (built.body[index] == '/')
            built.body[index] = '\\';
    }
    request = built;
    return true;
}

DecodeResult DecodeListing(const uint8_t* reply, size_t length, int askedCount, const char* folder,
                           NameForm form, DeviceFileRecord* records, int capacity, int* written)
{
    *written = 0;
    if (length < kCountSize)
        return DecodeResult::Truncated;
    const int count = static_cast<int>(Big16(reply));
    if (count < 1)
        return DecodeResult::NothingFound;
    // The reply may announce more than was asked for, and entries beyond that are not required.
    // With a count of 40, 16 asked and a capacity of 10, 16 entries must be present and 10 are
    // written.
    const int expected = std::min(count, std::max(askedCount, 0));
    if ((length - kCountSize) / kEntrySize < static_cast<size_t>(expected))
        return DecodeResult::Truncated;
    const size_t folderLength = std::strlen(folder);
    // Checked once, for the longest possible name, before any record is written, so that
    // DecodeEntry has no path to cut short. With names added, the folder may have 255 - 13 = 242
    // characters.
    if (folderLength + (form == NameForm::Bare ? 0 : 1 + kMaxEntryName) > kMaxRecordPath)
        return DecodeResult::PathTooLong;

    const int taken = std::min(expected, std::max(capacity, 0));
    for (int index = 0; index < taken; ++index) {
        const uint8_t* entry = reply + kCountSize + static_cast<size_t>(index) * kEntrySize;
        DecodeEntry(entry, folder, form, records[index]);
    }
    *written = taken;
    return DecodeResult::Ok;
}

// Keeps the names in text order, duplicates included. The length bounds every read, so the text
// needs no terminating zero.
std::vector<std::string> ParseIndexNames(const char* text, size_t length)
{
    std::vector<std::string> names;
    const std::string_view view(text, length);
    const std::string_view marker(kIndexMarker);
    size_t position = 0;
    while ((position = view.find(marker, position)) != std::string_view::npos) {
        // Moves past the marker before any check, so each continue below still makes progress. The
        // next search starts here, not after the name.
        position += marker.size();
        size_t cursor = position;
        while (cursor < view.size() && (view[cursor] == ' ' || view[cursor] == '\t'))
            ++cursor;
        if (cursor >= view.size() || view[cursor] != '"')
            continue;
        const size_t start = cursor + 1;
        size_t end = start;
        while (end < view.size() && view[end] != '"' && view[end] != '\0' && view[end] != '\n' &&
               view[end] != '\r')
            ++end;
        const size_t nameLength = end - start;
        // A name counts only if its closing quote comes before a line end or zero byte; empty and
        // overlong names are dropped.
        if (end < view.size() && view[end] == '"' && nameLength >= 1 && nameLength <= kMaxIndexName)
            names.emplace_back(view.substr(start, nameLength));
    }
    return names;
}

} // namespace devlink::protocol
