#pragma once
// The rule of GetVersionID, shared by the effect libraries and their hosts: the host passes a
// number, the library replaces it with its reply and answers a check value computed from the
// reply, and the host compares both with what this header gives for the number it sent. It tells
// a host that the library is one of its own; it is a handshake, not a secret.

#include <cstdint>

namespace effects {

inline constexpr uint32_t kHandshakeKey = 0x54455353u;
inline constexpr uint32_t kHandshakeVersion = 0x0300u;

constexpr int32_t VersionReply(int32_t number)
{
    return static_cast<int32_t>((static_cast<uint32_t>(number) ^ kHandshakeKey) * 2654435761u);
}

constexpr int32_t VersionCheck(int32_t reply)
{
    uint32_t value = static_cast<uint32_t>(reply);
    return static_cast<int32_t>(((value << 7) | (value >> 25)) + kHandshakeVersion);
}

} // namespace effects
