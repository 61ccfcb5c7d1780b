/*
 * Turns the five-item drag messages into plain structs and back, with no X connection involved.
 * Each message reader cuts the items it uses to 32 bits, refuses a message that names no window,
 * and writes to the caller's output only when it returns true. The writers fill all five items, so
 * nothing left over in the array is sent.
 */
#include "display/xdnd_protocol.h"

namespace kinemo::display::xdnd {

namespace {

// An item as the 32 bits the server carries; Xlib widens them to longs.
unsigned long item(long value)
{
    // Where long has 64 bits, an item with its top bit set can arrive sign-extended: -1 becomes
    // 0xFFFFFFFF here.
    return static_cast<unsigned long>(value) & 0xFFFFFFFFul;
}

} // namespace

bool read_enter(const long data[5], Enter* out)
{
    Enter e;
    e.source = item(data[0]);
    // The version is the top byte and the type-list flag the lowest bit: 0x05000001 means version
    // 5 with a list.
    e.version = static_cast<int>(item(data[1]) >> 24);
    e.typeList = (item(data[1]) & 1) != 0;
    if (e.source == 0 || e.version < kOldestVersion)
        return false;
    if (e.version > kVersion)
        e.version = kVersion;
    for (int i = 2; i < 5; ++i)
        if (item(data[i]) != 0)
            e.types.push_back(item(data[i]));
    *out = std::move(e);
    return true;
}

bool read_position(const long data[5], Position* out)
{
    Position p;
    p.source = item(data[0]);
    if (p.source == 0)
        return false;
    const unsigned long at = item(data[2]);
    // Each half is signed, so negative coordinates survive: 0x0064FFF6 reads as x 100, y -10.
    p.x = static_cast<int16_t>(at >> 16);
    p.y = static_cast<int16_t>(at & 0xFFFF);
    p.time = item(data[3]);
    p.action = item(data[4]);
    *out = p;
    return true;
}

bool read_drop(const long data[5], unsigned long* source, unsigned long* time)
{
    if (item(data[0]) == 0)
        return false;
    *source = item(data[0]);
    *time = item(data[2]);
    return true;
}

bool read_status(const long data[5], Answer* out)
{
    Answer s;
    s.target = item(data[0]);
    if (s.target == 0)
        return false;
    s.accept = (item(data[1]) & 1) != 0;
    s.action = s.accept ? item(data[4]) : 0;
    *out = s;
    return true;
}

std::vector<unsigned long> read_type_list(const long* items, size_t count)
{
    std::vector<unsigned long> types;
    // Zero items are skipped without counting towards the limit, and null items give an empty
    // list.
    for (size_t i = 0; items && i < count && types.size() < kMaxTypes; ++i)
        if (item(items[i]) != 0)
            types.push_back(item(items[i]));
    return types;
}

void write_status(long data[5], unsigned long target, bool accept, unsigned long action)
{
    data[0] = static_cast<long>(target);
    // Bit 1: positions keep coming everywhere, the empty rectangle below being no "quiet" area.
    data[1] = (accept ? 1 : 0) | 2;
    data[2] = 0;
    data[3] = 0;
    data[4] = accept ? static_cast<long>(action) : 0;
}

void write_finished(long data[5], unsigned long target, bool accepted, unsigned long action)
{
    data[0] = static_cast<long>(target);
    data[1] = accepted ? 1 : 0;
    data[2] = accepted ? static_cast<long>(action) : 0;
    data[3] = 0;
    data[4] = 0;
}

} // namespace kinemo::display::xdnd
