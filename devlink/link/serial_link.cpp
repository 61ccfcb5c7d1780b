// The serial transport: raw termios on a character device, non-blocking reads and writes under
// poll, and a deadline on every wait so that a silent or half-speaking device never hangs the
// caller.
#include "link/serial_link.h"

#include "link/serial_frame.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace devlink {

namespace {

using Clock = std::chrono::steady_clock;

// Writes and the link's own exchanges use the same bound as the session's waits.
constexpr int kLinkWaitMilliseconds = 3000;
// Also the consumed length that Take lets build up before it considers shifting the inbox.
constexpr size_t kReadChunk = 4096;

struct Speed
{
    int bitsPerSecond;
    speed_t code;
};

constexpr Speed kSpeeds[] = {{9600, B9600},     {19200, B19200},   {38400, B38400},
                             {57600, B57600},   {115200, B115200}, {230400, B230400},
                             {460800, B460800}, {921600, B921600}};

// Returns false and leaves code untouched for a rate outside the table; 0 selects 115200.
bool SpeedCode(int bitsPerSecond, speed_t& code)
{
    if (bitsPerSecond == 0)
        bitsPerSecond = 115200;
    for (const Speed& speed : kSpeeds) {
        if (speed.bitsPerSecond == bitsPerSecond) {
            code = speed.code;
            return true;
        }
    }
    return false;
}

int RemainingMilliseconds(Clock::time_point deadline)
{
    // Rounded up, so 0.4 ms left becomes 1 and poll does not report a time-out before the
    // deadline. A deadline already passed gives 0, and poll then only looks without waiting.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
}

} // namespace

// What the transport remembers between calls. fd is -1 while the line is closed. The inbox holds
// bytes read from the line, of which those before inboxStart are already consumed. The pending
// fields describe a single awaited reply, so a second Receive replaces the first.
struct SerialLink::State
{
    std::string path;
    LinkSettings settings;
    int bitsPerSecond = 115200;
    speed_t speed = B115200;
    int fd = -1;

    // The number the next frame will carry; it wraps from 255 to 0.
    uint8_t sequence = 0;
    // Receive is given no code or phase, so its frame repeats those of the last Send.
    uint8_t lastCode = 0;
    uint8_t lastPhase = 0;

    bool pending = false;
    uint8_t pendingSequence = 0;
    // Not owned. Wait writes here as bytes arrive, so a Wait that fails part-way can leave the
    // buffer partly filled.
    uint8_t* replyBuffer = nullptr;
    size_t replyCapacity = 0;
    size_t received = 0;

    std::vector<uint8_t> inbox;
    size_t inboxStart = 0;

    uint32_t framesSent = 0;
    uint32_t framesReceived = 0;
    uint32_t timeouts = 0;

    // Discards unread input in both places it can sit, the terminal's queue and the inbox;
    // clearing only one could leave the tail of an old frame to be read later. It also cancels the
    // awaited reply.
    void DropInput()
    {
        if (fd >= 0)
            tcflush(fd, TCIFLUSH);
        inbox.clear();
        inboxStart = 0;
        pending = false;
    }

    // Writes first and polls only when the line accepts nothing, so the deadline is looked at only
    // while blocked. After a time-out the line may have carried just the beginning of the bytes.
    int WriteAll(const uint8_t* bytes, size_t length, Clock::time_point deadline)
    {
        while (length > 0) {
            ssize_t written = write(fd, bytes, length);
            if (written > 0) {
                bytes += written;
                length -= static_cast<size_t>(written);
                continue;
            }
            if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return kLinkWriteFailed;
            pollfd entry{fd, POLLOUT, 0};
            int ready = poll(&entry, 1, RemainingMilliseconds(deadline));
            if (ready == 0)
                return kLinkTimeout;
            if (ready < 0 && errno != EINTR)
                return kLinkWriteFailed;
            // An error flag that comes together with POLLOUT is not final here: the loop writes
            // again and that result decides.
            if (ready > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
                (entry.revents & POLLOUT) == 0)
                return kLinkWriteFailed;
        }
        return kLinkOk;
    }

    // Reads whatever the line has, waiting up to the deadline for the first byte. A raw
    // terminal answers a read with 0 when nothing is there, so only poll tells of a hang-up.
    int Fill(Clock::time_point deadline)
    {
        bool hungUp = false;
        for (;;) {
            uint8_t chunk[kReadChunk];
            ssize_t got = read(fd, chunk, sizeof chunk);
            if (got > 0) {
                // With everything consumed, the inbox starts again at the front instead of growing
                // behind dead bytes.
                if (inboxStart > 0 && inboxStart == inbox.size()) {
                    inbox.clear();
                    inboxStart = 0;
                }
                inbox.insert(inbox.end(), chunk, chunk + got);
                return kLinkOk;
            }
            if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return kLinkReadFailed;
            // The previous round saw the hang-up and this round's read still found nothing. The
            // extra read lets bytes that arrived before the hang-up be delivered first.
            if (hungUp)
                return kLinkReadFailed;
            pollfd entry{fd, POLLIN, 0};
            int ready = poll(&entry, 1, RemainingMilliseconds(deadline));
            if (ready == 0)
                return kLinkTimeout;
            if (ready < 0) {
                // An interrupted poll starts another round against the same deadline, so signals
                // do not lengthen the wait.
                if (errno != EINTR)
                    return kLinkReadFailed;
                continue;
            }
            if ((entry.revents & (POLLERR | POLLNVAL)) != 0)
                return kLinkReadFailed;
            hungUp = (entry.revents & POLLHUP) != 0;
        }
    }

    // Takes exactly length bytes off the line into destination, or drops them when it is null.
    int Take(uint8_t* destination, uint64_t length, Clock::time_point deadline)
    {
        while (length > 0) {
            if (inboxStart == inbox.size()) {
                int status = Fill(deadline);
                if (status != kLinkOk)
                    return status;
            }
            size_t available = inbox.size() - inboxStart;
            size_t count = static_cast<size_t>(std::min<uint64_t>(available, length));
            if (destination != nullptr) {
                std::memcpy(destination, inbox.data() + inboxStart, count);
                destination += count;
            }
            inboxStart += count;
            length -= count;
        }
        // Shifting the rest to the front costs a copy, so it waits until the consumed part is both
        // over 4096 bytes and more than half. With 5000 of 9000 bytes consumed, the last 4000 move
        // to the front.
        if (inboxStart > kReadChunk && inboxStart * 2 > inbox.size()) {
            inbox.erase(inbox.begin(), inbox.begin() + static_cast<std::ptrdiff_t>(inboxStart));
            inboxStart = 0;
        }
        return kLinkOk;
    }

    // Drops bytes until a sync byte has been consumed, so on success the caller reads on from the
    // sequence byte.
    int SkipToSync(Clock::time_point deadline)
    {
        for (;;) {
            uint8_t byte = 0;
            int status = Take(&byte, 1, deadline);
            if (status != kLinkOk || byte == frame::kSync)
                return status;
        }
    }

    // Builds header and payload in one buffer and sends it under its own deadline. The kind takes
    // two bytes, high byte first: kValueReply, 257, goes out as 1, 1.
    int WriteFrame(int kind, uint8_t code, uint8_t phase, const uint8_t* payload, size_t length)
    {
        std::vector<uint8_t> bytes(frame::kRequestHeaderSize + length);
        bytes[0] = frame::kSync;
        bytes[1] = sequence;
        frame::PutBig16(&bytes[2], static_cast<uint32_t>(kind));
        bytes[4] = code;
        bytes[5] = phase;
        frame::PutBig32(&bytes[6], static_cast<uint32_t>(length));
        if (length > 0)
            std::memcpy(&bytes[frame::kRequestHeaderSize], payload, length);
        auto deadline = Clock::now() + std::chrono::milliseconds(kLinkWaitMilliseconds);
        int status = WriteAll(bytes.data(), bytes.size(), deadline);
        if (status == kLinkTimeout)
            ++timeouts;
        // Advances even when the write failed, because part of the frame may have reached the line
        // and its number must not be given to the next one.
        ++sequence;
        if (status == kLinkOk)
            ++framesSent;
        return status;
    }

    int ExchangeByte(uint8_t code, const uint8_t* payload, size_t length, uint8_t* answer);
};

SerialLink::SerialLink(std::string devicePath) : m_state(std::make_unique<State>())
{
    m_state->path = std::move(devicePath);
}

std::unique_ptr<SerialLink> SerialLink::FromEnvironment()
{
    // An unset variable becomes an empty path; construction still succeeds, and Open then returns
    // kLinkNoDevice.
    const char* path = std::getenv(kDeviceEnvironmentVariable);
    return std::make_unique<SerialLink>(path != nullptr ? path : "");
}

SerialLink::~SerialLink()
{
    // State has no destructor that closes fd, so the descriptor would leak without this call.
    Close();
}

int SerialLink::Initialise(const LinkSettings& settings)
{
    speed_t code = B115200;
    // Everything is checked before anything is stored, so refused settings leave the earlier ones
    // in place. The port must fit the two bytes that Select and Synchronise send.
    if (settings.port < 0 || settings.port > 0xFFFF || !SpeedCode(settings.parameter1, code))
        return kLinkBadSetting;
    m_state->settings = settings;
    // Applied to the line by Open alone; a line that is already open keeps its speed until it is
    // reopened.
    m_state->speed = code;
    m_state->bitsPerSecond = settings.parameter1 == 0 ? 115200 : settings.parameter1;
    return kLinkOk;
}

int SerialLink::Open()
{
    State& state = *m_state;
    if (state.fd >= 0)
        return kLinkOk;
    if (state.path.empty())
        return kLinkNoDevice;
    // O_NONBLOCK keeps open from waiting for a carrier and makes reads and writes return at once,
    // as the poll loops need. O_NOCTTY keeps the line from becoming the process's controlling
    // terminal.
    int fd = open(state.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kLinkOpenFailed;
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) {
        close(fd);
        return kLinkOpenFailed;
    }
    cfmakeraw(&settings);
    // CLOCAL ignores the modem control lines, and CREAD enables the receiver.
    settings.c_cflag |= CLOCAL | CREAD;
    // With both at zero, a read returns at once with whatever is there; Fill does its waiting in
    // poll instead.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    cfsetispeed(&settings, state.speed);
    cfsetospeed(&settings, state.speed);
    if (tcsetattr(fd, TCSANOW, &settings) != 0) {
        close(fd);
        return kLinkOpenFailed;
    }
    // Stored only once the line is set up, so IsOpen does not report a half-configured one; the
    // failure paths above close the local descriptor themselves.
    state.fd = fd;
    // Must come after fd is stored, since the terminal's queue is flushed only for a valid
    // descriptor. It removes bytes that arrived before the line was set up.
    state.DropInput();
    return kLinkOk;
}

int SerialLink::Close()
{
    State& state = *m_state;
    if (state.fd >= 0)
        close(state.fd);
    // Makes a repeated Close harmless, such as the destructor's after an explicit one. Settings,
    // sequence number and counters survive for the next Open.
    state.fd = -1;
    state.inbox.clear();
    state.inboxStart = 0;
    state.pending = false;
    return kLinkOk;
}

bool SerialLink::IsOpen() const
{
    return m_state->fd >= 0;
}

// Sends the request and then the frame that asks for a one-byte reply, but does not wait. The
// caller must call Wait while answer is still valid.
int SerialLink::State::ExchangeByte(uint8_t code, const uint8_t* payload, size_t length,
                                    uint8_t* answer)
{
    if (fd < 0)
        return kLinkNotOpen;
    int status = WriteFrame(kValueRequest, code, 0, payload, length);
    if (status != kLinkOk)
        return status;
    uint8_t room[4];
    frame::PutBig32(room, 1);
    // Taken before WriteFrame moves the number on. The device answers with the number of this
    // second frame, not that of the request.
    pendingSequence = sequence;
    status = WriteFrame(kValueReply, code, 0, room, sizeof room);
    if (status != kLinkOk)
        return status;
    pending = true;
    replyBuffer = answer;
    replyCapacity = 1;
    received = 0;
    return kLinkOk;
}

int SerialLink::Select(uint8_t* deviceFlags)
{
    uint8_t payload[2];
    frame::PutBig16(payload, static_cast<uint32_t>(m_state->settings.port));
    uint8_t flags = 0;
    int status = m_state->ExchangeByte(frame::kSelectCode, payload, sizeof payload, &flags);
    if (status == kLinkOk)
        status = Wait(kLinkWaitMilliseconds);
    // A reply may be shorter than the room offered. An empty one would otherwise pass as flags of
    // 0.
    if (status == kLinkOk && m_state->received != 1)
        status = kLinkBadReply;
    if (status == kLinkOk && deviceFlags != nullptr)
        *deviceFlags = flags;
    return status;
}

int SerialLink::Synchronise(uint8_t* deviceFlags)
{
    if (m_state->fd < 0)
        return kLinkNotOpen;
    // Whatever is still on the line belongs to an earlier exchange.
    m_state->DropInput();
    // Two bytes of port, then four of parameter2, whose negative values travel as their two's
    // complement bits.
    uint8_t payload[6];
    frame::PutBig16(payload, static_cast<uint32_t>(m_state->settings.port));
    frame::PutBig32(payload + 2, static_cast<uint32_t>(m_state->settings.parameter2));
    uint8_t flags = 0;
    int status = m_state->ExchangeByte(frame::kSynchroniseCode, payload, sizeof payload, &flags);
    if (status == kLinkOk)
        status = Wait(kLinkWaitMilliseconds);
    if (status == kLinkOk && m_state->received != 1)
        status = kLinkBadReply;
    if (status == kLinkOk && deviceFlags != nullptr)
        *deviceFlags = flags;
    return status;
}

int SerialLink::Send(uint8_t code, uint8_t phase, const uint8_t* bytes, size_t length, int value)
{
    State& state = *m_state;
    if (state.fd < 0)
        return kLinkNotOpen;
    // A null pointer is accepted only with a zero length, and value must fit the two-byte kind
    // field.
    if (length > frame::kMaxRequestPayload || (length > 0 && bytes == nullptr) || value < 0 ||
        value > 0xFFFF)
        return kLinkBadRequest;
    state.lastCode = code;
    state.lastPhase = phase;
    return state.WriteFrame(value, code, phase, bytes, length);
}

int SerialLink::Receive(uint8_t* buffer, size_t length, int value)
{
    State& state = *m_state;
    // Cancelled before the checks, so that after a refused Receive a Wait cannot write into the
    // buffer of an earlier one.
    state.pending = false;
    if (state.fd < 0)
        return kLinkNotOpen;
    if ((length > 0 && buffer == nullptr) || length > std::numeric_limits<uint32_t>::max() ||
        value < 0 || value > 0xFFFF)
        return kLinkBadRequest;
    uint8_t room[4];
    frame::PutBig32(room, static_cast<uint32_t>(length));
    uint8_t sequence = state.sequence;
    int status = state.WriteFrame(value, state.lastCode, state.lastPhase, room, sizeof room);
    if (status != kLinkOk)
        return status;
    state.pending = true;
    state.pendingSequence = sequence;
    state.replyBuffer = buffer;
    state.replyCapacity = length;
    state.received = 0;
    return kLinkOk;
}

int SerialLink::Wait(int milliseconds)
{
    State& state = *m_state;
    if (state.fd < 0)
        return kLinkNotOpen;
    if (!state.pending)
        return kLinkNoReceive;
    // Each successful Receive allows one Wait, whatever its outcome; another returns
    // kLinkNoReceive.
    state.pending = false;
    // One deadline covers stale frames and the awaited one together, so a run of late replies
    // cannot stretch the wait. A negative time counts as 0.
    auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        // One byte shorter than the full header, because SkipToSync has already taken the sync
        // byte.
        uint8_t header[frame::kReplyHeaderSize - 1];
        int status = state.SkipToSync(deadline);
        if (status == kLinkOk)
            status = state.Take(header, sizeof header, deadline);
        if (status != kLinkOk) {
            if (status == kLinkTimeout)
                ++state.timeouts;
            return status;
        }
        const uint8_t sequence = header[0];
        const uint8_t deviceStatus = header[1];
        const uint32_t length = frame::Big32(header + 2);
        if (sequence != state.pendingSequence || length > state.replyCapacity) {
            // A late answer to an earlier exchange, or more than the room that was offered:
            // drop its payload so the line stays in step.
            status = state.Take(nullptr, length, deadline);
            if (status == kLinkTimeout)
                ++state.timeouts;
            if (status != kLinkOk)
                return status;
            // A stale frame sends the loop on to the next one, while an oversized answer to this
            // very request ends the wait.
            if (sequence != state.pendingSequence)
                continue;
            return kLinkBadReply;
        }
        status = state.Take(state.replyBuffer, length, deadline);
        if (status != kLinkOk) {
            if (status == kLinkTimeout)
                ++state.timeouts;
            return status;
        }
        // Set for a reply with a non-zero device status too, and such a reply also counts as a
        // received frame.
        state.received = length;
        ++state.framesReceived;
        // A device status of 5 is returned as 1105; the largest, 255, gives 1355, still within the
        // link's range.
        return deviceStatus == 0 ? kLinkOk : kLinkDeviceErrorBase + deviceStatus;
    }
}

size_t SerialLink::ReceivedLength() const
{
    return m_state->received;
}

void SerialLink::ConvertTime(LinkTime& time)
{
    NormaliseLinkTime(time);
}

// Hands the status back unchanged. Any non-zero status drops the input, the session's own as well
// as the link's.
int SerialLink::FinalCheck(int status)
{
    // After a failed exchange a late reply may still be on its way; it must not be taken for
    // the answer to the next request.
    if (status != kLinkOk)
        m_state->DropInput();
    // After a successful call too, no reply stays awaited, so a later Wait cannot write into a
    // buffer the session has given up.
    m_state->pending = false;
    return status;
}

int SerialLink::QueryVersion(int* major, int* minor, int* revision)
{
    // The pointers are checked together first, so a refused query writes nothing.
    if (major == nullptr || minor == nullptr || revision == nullptr)
        return kLinkBadRequest;
    *major = 1;
    *minor = 0;
    *revision = 0;
    return kLinkOk;
}

int SerialLink::QueryCounters(uint32_t* framesSent, uint32_t* framesReceived, uint32_t* timeouts)
{
    if (framesSent == nullptr || framesReceived == nullptr || timeouts == nullptr)
        return kLinkBadRequest;
    *framesSent = m_state->framesSent;
    *framesReceived = m_state->framesReceived;
    *timeouts = m_state->timeouts;
    return kLinkOk;
}

int SerialLink::QueryDevice(char* path, int* capacity, int* speed, int* open)
{
    if (path == nullptr || capacity == nullptr || speed == nullptr)
        return kLinkBadRequest;
    const std::string& text = m_state->path;
    // Keeps length + 1, the size with the terminator, within an int.
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max() - 1))
        return kLinkBufferTooSmall;
    const int length = static_cast<int>(text.size());
    *speed = m_state->bitsPerSecond;
    if (open != nullptr)
        *open = m_state->fd >= 0 ? 1 : 0;
    // The terminator needs one byte more than the path: 12 characters need a capacity of 13. On
    // refusal the caller gets 12 back, with speed and open already filled in.
    if (*capacity <= length) {
        *capacity = length;
        return kLinkBufferTooSmall;
    }
    std::memcpy(path, text.data(), text.size());
    path[length] = '\0';
    *capacity = length;
    return kLinkOk;
}

} // namespace devlink
