#pragma once
// One listed directory entry as the listing calls hand it to the caller.

#include <cstddef>
#include <cstdint>

namespace devlink {

// The date and time fields follow the layout of a broken-down calendar time: they come from the
// entry's packed date and time and are normalised by the link's time conversion, which also
// fills the weekday and the day of the year.
struct DeviceFileRecord
{
    char path[256];     // folder, separator and name, forward slashes, zero-terminated
    uint32_t size;      // file size in bytes
    int16_t second;     // 0..59
    int16_t minute;     // 0..59
    int16_t hour;       // 0..23
    int16_t day;        // day of the month, 1..31
    int16_t month;      // 0..11
    int16_t year;       // years since 1900
    int16_t weekday;    // 0 Sunday .. 6 Saturday
    int16_t yearDay;    // 0..365
    int16_t reserved;   // always 0
    uint16_t attribute; // the entry's attribute byte; 0x10 marks a directory
};

static_assert(sizeof(DeviceFileRecord) == 280);
static_assert(offsetof(DeviceFileRecord, size) == 256);
static_assert(offsetof(DeviceFileRecord, second) == 260);
static_assert(offsetof(DeviceFileRecord, year) == 270);
static_assert(offsetof(DeviceFileRecord, weekday) == 272);
static_assert(offsetof(DeviceFileRecord, reserved) == 276);
static_assert(offsetof(DeviceFileRecord, attribute) == 278);

constexpr uint16_t kAttributeDirectory = 0x10;

} // namespace devlink
