#pragma once
// Frames of the serial link, shared by the transport and the device simulator of the tests.
// All multi-byte fields are big-endian.
//
// host to device:  sync, sequence, kind (2), code, phase, payload length (4), payload
// device to host:  sync, sequence, status, payload length (4), payload
//
// The kind is the value the session passed (request, data, reply); a reply frame answers the
// host's reply frame of the same sequence number and carries at most the number of bytes that
// frame's 4-byte payload asks for.

#include <cstddef>
#include <cstdint>

namespace devlink::frame {

constexpr uint8_t kSync = 0x4B;
constexpr size_t kRequestHeaderSize = 10;
constexpr size_t kReplyHeaderSize = 7;
constexpr size_t kMaxRequestPayload = 65536;

// Request codes of the link itself; the session's codes stay below them.
constexpr uint8_t kSelectCode = 0xF0;
constexpr uint8_t kSynchroniseCode = 0xF1;

inline void PutBig16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

inline void PutBig32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

inline uint32_t Big16(const uint8_t* at)
{
    return (uint32_t{at[0]} << 8) | at[1];
}

inline uint32_t Big32(const uint8_t* at)
{
    return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

} // namespace devlink::frame
