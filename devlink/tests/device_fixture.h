#pragma once
// A session connected through the real serial link to the simulated device on a
// pseudo-terminal, and helpers that spell out the bytes a test expects on the line.

#include "device_session.h"
#include "link/serial_link.h"
#include "link/testing/device_simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace devlink::tests {

using simulator::DeviceSimulator;
using simulator::FaultPlan;
using simulator::MakeEntry;
using simulator::PackDate;
using simulator::PackTime;
using simulator::SimulatedEntry;
using simulator::SimulatedFile;
namespace code = simulator::code;
using simulator::kKindData;
using simulator::kKindReply;
using simulator::kKindRequest;

// The results of a call, compared as one.
struct Result
{
    int statusWord;
    int status;
    int detail;
    bool operator==(const Result&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Result& result)
{
    return out << "{word " << result.statusWord << ", status " << result.status << ", detail "
               << result.detail << "}";
}

class DeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_FALSE(device.DevicePath().empty()) << "no pseudo-terminal";
        session.Configure(107, 0, 0, kModeHeld);
        ASSERT_EQ(session.GetStatusWord(), 0);
        session.Connect();
        ASSERT_EQ(session.GetStatusWord(), 0);
    }

    Result Last() const
    {
        return {session.GetStatusWord(), session.GetStatus(), session.GetErrorDetail()};
    }

    DeviceSimulator device;
    DeviceSession session{std::make_unique<SerialLink>(device.DevicePath())};
};

// The 56 bytes of a request whose prefix and path fields hold text.
inline std::vector<uint8_t> Body(const std::string& text)
{
    std::vector<uint8_t> body(56, 0);
    std::memcpy(body.data(), text.data(), std::min<size_t>(text.size(), 48));
    return body;
}

inline uint32_t RoomOf(const simulator::ReceivedFrame& frame)
{
    const std::vector<uint8_t>& bytes = frame.payload;
    return bytes.size() == 4 ? (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                                   (uint32_t{bytes[2]} << 8) | bytes[3]
                             : 0;
}

// Records pre-filled with a pattern, so that a test sees which ones a call wrote.
inline std::vector<DeviceFileRecord> Untouched(size_t count)
{
    std::vector<DeviceFileRecord> records(count);
    std::memset(records.data(), 0xAB, count * sizeof(DeviceFileRecord));
    return records;
}

inline bool IsUntouched(const DeviceFileRecord& record)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t index = 0; index < sizeof record; ++index) {
        if (bytes[index] != 0xAB)
            return false;
    }
    return true;
}

inline std::vector<std::string> Paths(const std::vector<DeviceFileRecord>& records, int count)
{
    std::vector<std::string> paths;
    for (int index = 0; index < count; ++index)
        paths.emplace_back(records[static_cast<size_t>(index)].path);
    return paths;
}

} // namespace devlink::tests
