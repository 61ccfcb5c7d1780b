// libFuzzer target: any bytes as the drag protocol's client messages and type-list property from
// another program; what is read stays within the protocol's bounds.
// Links: platform
#include "display/xdnd_protocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kinemo::display::xdnd;

// Lays the input over one client message, passes that message to the four message readers and the
// same bytes to the type-list reader, and aborts when a result breaks a bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    long message[5] = {};
    // Input shorter than the message leaves the remaining longs zero.
    std::memcpy(message, data, std::min(size, sizeof message));
    Enter enter;
    if (read_enter(message, &enter) &&
        (enter.version < kOldestVersion || enter.version > kVersion || enter.types.size() > 3))
        std::abort();
    Position position;
    if (read_position(message, &position) &&
        (position.x < -32768 || position.x > 32767 || position.y < -32768 || position.y > 32767))
        std::abort();
    Answer answer;
    if (read_status(message, &answer) && !answer.accept && answer.action != 0)
        std::abort();
    // A drop has no range to check here: the read only has to return.
    unsigned long source = 0, time = 0;
    read_drop(message, &source, &time);

    // A trailing piece shorter than a long is dropped: with 8-byte longs, 20 bytes give two items.
    std::vector<long> items(size / sizeof(long));
    if (!items.empty())
        std::memcpy(items.data(), data, items.size() * sizeof(long));
    std::vector<unsigned long> types = read_type_list(items.data(), items.size());
    if (types.size() > kMaxTypes)
        std::abort();
    for (unsigned long type : types)
        if (type == 0 || type > 0xFFFFFFFFul)
            std::abort();
    return 0;
}
