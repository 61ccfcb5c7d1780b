// The device's side of the pseudo-terminal: one thread that reads the host's frames from the
// master side and writes the answers back, the way a device on the far end of the line would.
#include "link/testing/device_simulator.h"

#include "link/serial_frame.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace devlink::simulator {

namespace {

constexpr char kPrefix[] = "DEVICE:";
// In Resolve this suffix is cut together with its leading backslash, so \ANIM\*.* becomes \ANIM
// and \*.* becomes an empty string, which is then taken as the root.
constexpr char kAllEntries[] = "\\*.*";
constexpr size_t kBodyTextSize = 48; // prefix and path fields
// Run takes a header that announces more than this for a chance match of the sync byte, so a
// larger payload would never reach Handle.
constexpr size_t kMaxFramePayload = 1u << 20;

// High byte first. Values above 65535 lose their upper bits, so a list of 65536 entries would be
// counted as 0.
void Append16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value >> 8));
    bytes.push_back(static_cast<uint8_t>(value));
}

// Builds the text a path must use to name this entry. With bit 0x10 set in byte 11, bytes 0 to 10
// are read as one name without a dot. Otherwise the two fields are joined, so GROW0 and DAT give
// GROW0.DAT, and an empty extension leaves a trailing dot. A zero byte ends a field early.
std::string EntryName(const SimulatedEntry& entry)
{
    auto field = [&](size_t start, size_t count) {
        std::string text;
        for (size_t index = start; index < start + count && entry.bytes[index] != 0; ++index)
            text.push_back(static_cast<char>(entry.bytes[index]));
        return text;
    };
    if ((entry.bytes[11] & 0x10) != 0)
        return field(0, 11);
    return field(0, 8) + "." + field(8, 3);
}

} // namespace

// The entry starts out all zero, which is what pads short names. The fields fill the 20 bytes
// exactly: 8 + 3 + 1 + 2 + 2 + 4.
SimulatedEntry MakeEntry(const std::string& name, const std::string& extension, uint8_t attribute,
                         uint16_t time, uint16_t date, uint32_t size)
{
    SimulatedEntry entry;
    std::memcpy(entry.bytes, name.data(), std::min<size_t>(name.size(), 8));
    std::memcpy(entry.bytes + 8, extension.data(), std::min<size_t>(extension.size(), 3));
    entry.bytes[11] = attribute;
    frame::PutBig16(entry.bytes + 12, time);
    frame::PutBig16(entry.bytes + 14, date);
    frame::PutBig32(entry.bytes + 16, size);
    return entry;
}

// Five bits of hours, six of minutes and five of seconds halved, so an odd second is lost:
// 13:45:31 packs to 0x6DAF and reads back as 13:45:30. Ranges are not checked, and a value too
// large spills into the neighbouring field.
uint16_t PackTime(int hour, int minute, int second)
{
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// The year is stored as an offset from 1980 in the top seven bits, so 1980 to 2107 fit. 1 January
// 2000 gives (20 << 9) | (1 << 5) | 1 = 0x2821.
uint16_t PackDate(int year, int month, int day)
{
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// Shared between the test's thread and the simulator's own. The descriptors and the path are set
// before the thread starts and then stay unchanged, so they are read without the lock. The mutex
// guards the fields from folders to frames, while input and command belong to the simulator's
// thread alone.
struct DeviceSimulator::State
{
    int master = -1;
    // Held open for the simulator's whole life. On Linux, reads of the master fail with EIO once
    // the last descriptor of this side is closed, which would otherwise happen whenever the host
    // closes the line.
    int slave = -1;
    std::string path;
    std::thread thread;
    std::atomic<bool> stop{false};

    mutable std::mutex mutex;
    std::map<std::string, std::vector<SimulatedEntry>> folders;
    // Maps a folder to the number that goes into the name of the next file it gains.
    std::map<std::string, int> growing;
    std::map<std::string, SimulatedFile> files;
    SimulatedFile currentFile;
    uint8_t flags = 0;
    std::map<uint8_t, std::vector<uint8_t>> blocks;
    // Keyed by request code and phase. Using a plan does not remove it, so it applies to later
    // matching replies too until SetFault replaces it.
    std::map<std::pair<uint8_t, int>, FaultPlan> faults;
    std::vector<ReceivedFrame> frames;

    // Bytes read but not yet consumed as a frame. They survive from one read to the next, because
    // a frame may arrive in pieces.
    std::vector<uint8_t> input;
    // The latest request frame. The reply-kind frame that follows carries just the room, so the
    // code, phase and path of the answer come from here.
    ReceivedFrame command;

    void Run();
    void Handle(const ReceivedFrame& frame);
    std::vector<uint8_t> Answer(uint32_t room);
    std::vector<SimulatedEntry> Resolve(const std::string& devicePath);
    std::string RequestPath() const;
    bool WriteAll(const std::vector<uint8_t>& bytes);
    void SendReply(uint8_t sequence, uint8_t status, const std::vector<uint8_t>& payload,
                   uint32_t announced);
};

// A failure leaves the path empty and starts no thread, which is how a caller can tell; the
// destructor copes with either half-made state.
DeviceSimulator::DeviceSimulator() : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    termios raw{};
    // Without raw mode the terminal would echo what the simulator writes back to the master and
    // translate some control bytes, which would corrupt binary frames.
    cfmakeraw(&raw);
    if (openpty(&state.master, &state.slave, nullptr, &raw, nullptr) != 0)
        return;
    char name[256] = {};
    if (ttyname_r(state.slave, name, sizeof name) != 0)
        return;
    state.path = name;
    // A full terminal buffer then makes write return EAGAIN instead of blocking, so WriteAll can
    // keep checking stop.
    fcntl(state.master, F_SETFL, fcntl(state.master, F_GETFL) | O_NONBLOCK);
    // Comes last because Run uses the fields set above. The captured reference stays valid because
    // State lives on the heap and the destructor joins the thread before releasing it.
    state.thread = std::thread([&state] { state.Run(); });
}

DeviceSimulator::~DeviceSimulator()
{
    State& state = *m_state;
    // The order matters: the thread still polls and writes to the master until it has been joined,
    // so the descriptors are closed afterwards. Its waits last about 20 ms at most, which keeps
    // the join short.
    state.stop = true;
    if (state.thread.joinable())
        state.thread.join();
    if (state.master >= 0)
        close(state.master);
    if (state.slave >= 0)
        close(state.slave);
}

const std::string& DeviceSimulator::DevicePath() const
{
    return m_state->path;
}

void DeviceSimulator::SetFolder(const std::string& folder, std::vector<SimulatedEntry> entries)
{
    std::lock_guard lock(m_state->mutex);
    m_state->folders[folder] = std::move(entries);
}

// Calling this again for the same folder restarts the numbering at GROW0 but leaves files already
// added in place.
void DeviceSimulator::SetGrowing(const std::string& folder)
{
    std::lock_guard lock(m_state->mutex);
    m_state->growing[folder] = 0;
}

void DeviceSimulator::SetFile(const std::string& path, SimulatedFile file)
{
    std::lock_guard lock(m_state->mutex);
    m_state->files[path] = std::move(file);
}

void DeviceSimulator::SetCurrentFile(SimulatedFile file)
{
    std::lock_guard lock(m_state->mutex);
    m_state->currentFile = std::move(file);
}

void DeviceSimulator::SetFlags(uint8_t flags)
{
    std::lock_guard lock(m_state->mutex);
    m_state->flags = flags;
}

void DeviceSimulator::SetBlock(uint8_t readCode, std::vector<uint8_t> bytes)
{
    std::lock_guard lock(m_state->mutex);
    m_state->blocks[readCode] = std::move(bytes);
}

// A plan for an exact phase wins over one for phase -1. Setting Fault::None for phase 1 therefore
// exempts that phase from a fault set for all phases.
void DeviceSimulator::SetFault(uint8_t requestCode, int phase, FaultPlan plan)
{
    std::lock_guard lock(m_state->mutex);
    m_state->faults[{requestCode, phase}] = plan;
}

// Returns a copy, so the caller can go through it while the simulator's thread keeps appending.
std::vector<ReceivedFrame> DeviceSimulator::Frames() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->frames;
}

std::vector<ReceivedFrame> DeviceSimulator::FramesWith(uint8_t requestCode, uint16_t kind) const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<ReceivedFrame> matching;
    for (const ReceivedFrame& frame : m_state->frames) {
        if (frame.code == requestCode && frame.kind == kind)
            matching.push_back(frame);
    }
    return matching;
}

void DeviceSimulator::ClearFrames()
{
    std::lock_guard lock(m_state->mutex);
    m_state->frames.clear();
}

// Collects bytes in input and cuts as many whole frames from it as it holds, handing them to
// Handle in order of arrival. The 20 ms poll timeout is what lets an idle thread notice stop.
void DeviceSimulator::State::Run()
{
    while (!stop) {
        pollfd entry{master, POLLIN, 0};
        if (poll(&entry, 1, 20) <= 0)
            continue;
        uint8_t chunk[4096];
        ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0)
            continue;
        input.insert(input.end(), chunk, chunk + got);

        for (;;) {
            auto sync = std::find(input.begin(), input.end(), frame::kSync);
            // Drops whatever precedes the sync byte. With no sync byte present this empties the
            // buffer, and the size check below ends the loop.
            input.erase(input.begin(), sync);
            if (input.size() < frame::kRequestHeaderSize)
                break;
            const uint32_t length = frame::Big32(&input[6]);
            if (length > kMaxFramePayload) {
                // Removing just the false sync byte makes the next pass search from the byte after
                // it, so a real frame further on is still found. Without the removal the loop
                // would never end.
                input.erase(input.begin());
                continue;
            }
            // The payload is still incomplete: the bytes stay in input and the header is parsed
            // again after the next read.
            if (input.size() < frame::kRequestHeaderSize + length)
                break;
            ReceivedFrame received;
            received.sequence = input[1];
            received.kind = static_cast<uint16_t>(frame::Big16(&input[2]));
            received.code = input[4];
            received.phase = input[5];
            received.payload.assign(input.begin() + frame::kRequestHeaderSize,
                                    input.begin() + frame::kRequestHeaderSize + length);
            input.erase(input.begin(), input.begin() + frame::kRequestHeaderSize + length);
            Handle(received);
        }
    }
}

// An exchange takes two frames from the host. A request is stored and gets no answer; the
// reply-kind frame after it, whose 4-byte payload is the room offered, triggers the answer. Other
// frames, such as data frames, are just recorded.
void DeviceSimulator::State::Handle(const ReceivedFrame& received)
{
    std::unique_lock lock(mutex);
    frames.push_back(received);
    if (received.kind == kKindRequest) {
        command = received;
        return;
    }
    if (received.kind != kKindReply || received.payload.size() != 4)
        return;

    const uint32_t room = frame::Big32(received.payload.data());
    FaultPlan plan;
    for (int phase : {int{command.phase}, -1}) {
        auto found = faults.find({command.code, phase});
        if (found != faults.end()) {
            plan = found->second;
            break;
        }
    }
    // Runs under the lock because it reads the test's folders and files and may add to a growing
    // folder. It runs before the fault is applied, so a folder grows even when the reply is then
    // withheld.
    std::vector<uint8_t> payload = Answer(room);
    // Released before writing, since WriteAll may wait for the host to drain the line and the test
    // must still be able to call the setters and Frames meanwhile.
    lock.unlock();

    uint8_t status = 0;
    uint32_t announced = 0;
    switch (plan.fault) {
    case Fault::None:
        break;
    case Fault::Silent:
        return;
    case Fault::CutFrame:
        // A 9-byte payload is announced as 9 and sent as 4. An empty one is announced as 0, which
        // SendReply takes as no override, so it goes out as an ordinary empty reply.
        announced = static_cast<uint32_t>(payload.size());
        payload.resize(payload.size() / 2);
        break;
    case Fault::DropTail:
        // The minimum keeps the unsigned subtraction from wrapping when amount exceeds the
        // payload; the reply is then empty.
        payload.resize(payload.size() - std::min<size_t>(plan.amount, payload.size()));
        break;
    case Fault::Overlong:
        // Answer has already cut the payload to the room, so this can exceed it: a full room of 20
        // with amount 4 sends 24 bytes.
        payload.resize(payload.size() + plan.amount, 0xEE);
        break;
    case Fault::StaleFirst:
        // The cast makes the number wrap, so sequence 0 is preceded by a reply numbered 255.
        SendReply(static_cast<uint8_t>(received.sequence - 1), 0, {0x12, 0x34, 0x56}, 0);
        break;
    case Fault::NoiseFirst:
        WriteAll(std::vector<uint8_t>(plan.amount, 0x00));
        break;
    case Fault::DeviceError:
        status = static_cast<uint8_t>(plan.amount);
        payload.clear();
        break;
    }
    SendReply(received.sequence, status, payload, announced);
}

// Reads the text field up to its first zero byte or 48 bytes and strips the prefix: DEVICE:\ANIM
// gives \ANIM. Text without the prefix gives an empty string, which Resolve treats as the root.
std::string DeviceSimulator::State::RequestPath() const
{
    std::string text;
    for (size_t index = 0; index < std::min(kBodyTextSize, command.payload.size()); ++index) {
        if (command.payload[index] == 0)
            break;
        text.push_back(static_cast<char>(command.payload[index]));
    }
    if (text.rfind(kPrefix, 0) != 0)
        return std::string();
    // sizeof counts the terminating zero, hence the subtraction: seven characters are removed.
    return text.substr(sizeof kPrefix - 1);
}

// Turns a request path into the entries it lists. A known folder is tried first, then a single
// entry in its parent: \ANIM\RUN.DAT lists one entry if \ANIM holds that name. An unknown path
// gives an empty list, the same as an empty folder. Must be called with the lock held.
std::vector<SimulatedEntry> DeviceSimulator::State::Resolve(const std::string& devicePath)
{
    std::string folder = devicePath;
    const std::string pattern = kAllEntries;
    if (folder.size() >= pattern.size() &&
        folder.compare(folder.size() - pattern.size(), pattern.size(), pattern) == 0)
        folder.erase(folder.size() - pattern.size());
    // Stops at one character so that the root keeps its backslash.
    while (folder.size() > 1 && folder.back() == '\\')
        folder.pop_back();
    if (folder.empty())
        folder = "\\";
    auto found = folders.find(folder);
    if (found != folders.end())
        return found->second;

    // A path that names one entry lists that entry alone.
    const size_t split = folder.find_last_of('\\');
    if (split == std::string::npos)
        return {};
    // For \RUN.DAT the split is at 0 and the substring would be empty, while the root is stored
    // under a single backslash.
    std::string parent = split == 0 ? "\\" : folder.substr(0, split);
    const std::string name = folder.substr(split + 1);
    auto parentFolder = folders.find(parent);
    if (parentFolder == folders.end())
        return {};
    for (const SimulatedEntry& entry : parentFolder->second) {
        if (EntryName(entry) == name)
            return {entry};
    }
    return {};
}

// Builds the reply payload for the stored command. The caller must hold the mutex, as this can
// change folders, growing and blocks.
std::vector<uint8_t> DeviceSimulator::State::Answer(uint32_t room)
{
    std::vector<uint8_t> payload;
    auto fileAnswer = [&](const SimulatedFile* file, bool info, bool header) {
        if (file == nullptr) {
            // A missing file is answered with a lone zero type byte, without info or header.
            payload.push_back(0);
            return;
        }
        payload.push_back(file->type);
        if (info)
            payload.insert(payload.end(), file->info.begin(), file->info.end());
        if (header)
            payload.insert(payload.end(), file->header.begin(), file->header.end());
    };
    auto fileAt = [&](const std::string& path) -> const SimulatedFile* {
        auto found = files.find(path);
        return found != files.end() ? &found->second : nullptr;
    };

    switch (command.code) {
    case code::kSelect:
    case code::kSynchronise:
        payload.push_back(flags);
        break;
    case code::kList: {
        const std::string path = RequestPath();
        std::vector<SimulatedEntry> entries = Resolve(path);
        // The count leads the reply in every phase; the entries follow it in phase 0.
        Append16(payload, static_cast<uint32_t>(entries.size()));
        if (command.phase == 0) {
            for (const SimulatedEntry& entry : entries)
                payload.insert(payload.end(), entry.bytes, entry.bytes + sizeof entry.bytes);
        }
        auto grows = growing.find(path.empty() ? "\\" : path);
        // The file is added after the count was written, so the host hears the old number: a
        // folder of two answers 2 and then holds three, and a phase 0 request after that lists all
        // three.
        if (command.phase == 1 && grows != growing.end()) {
            std::string name = "GROW" + std::to_string(grows->second++);
            folders[grows->first].push_back(MakeEntry(name, "DAT", 0, 0, PackDate(2000, 1, 1), 1));
        }
        break;
    }
    case code::kFileInfo:
        fileAnswer(fileAt(RequestPath()), true, false);
        break;
    case code::kFileHeader:
        fileAnswer(fileAt(RequestPath()), false, true);
        break;
    case code::kFileInfoAndHeader:
        fileAnswer(fileAt(RequestPath()), true, true);
        break;
    case code::kCurrentInfo:
        fileAnswer(&currentFile, true, false);
        break;
    case code::kCurrentHeader:
        fileAnswer(&currentFile, false, true);
        break;
    case code::kCurrentInfoAndHeader:
        fileAnswer(&currentFile, true, true);
        break;
    case code::kReadData: {
        const SimulatedFile* file = fileAt(RequestPath());
        // The wanted length sits at bytes 48 to 51, right after the text, so a shorter body must
        // not be read that far.
        if (file == nullptr || command.payload.size() < 56) {
            payload.push_back(0);
            break;
        }
        const uint32_t wanted = frame::Big32(&command.payload[48]);
        payload.push_back(file->type);
        // Reading starts at the beginning of the contents and stops at their end. The type byte
        // also counts against the room: with 100 bytes wanted and a room of 100, at most 99 bytes
        // of contents are sent.
        const size_t count = std::min<size_t>(wanted, file->contents.size());
        payload.insert(payload.end(), file->contents.begin(), file->contents.begin() + count);
        break;
    }
    case code::kRead48:
    case code::kRead44:
    case code::kReadValuesAndName:
    case code::kRead84:
        // A code without a block gets an empty one inserted here, and so an empty reply.
        payload = blocks[command.code];
        break;
    default:
        break; // the prepare exchange and the writes are answered with an empty reply
    }
    // A device never sends more than the room the host offered.
    if (payload.size() > room)
        payload.resize(room);
    return payload;
}

// Repeats partial writes until all bytes are out. When the terminal is full it waits up to 20 ms
// for space and tries again; a stop request or another write error ends it early with false.
bool DeviceSimulator::State::WriteAll(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size() && !stop) {
        ssize_t written = write(master, bytes.data() + done, bytes.size() - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd entry{master, POLLOUT, 0};
        poll(&entry, 1, 20);
    }
    return done == bytes.size();
}

// An announced value of 0 means the header carries the payload's real size; any other value
// replaces it, which is how CutFrame promises more than it sends. The length takes bytes 3 to 6,
// after sync, sequence and status.
void DeviceSimulator::State::SendReply(uint8_t sequence, uint8_t status,
                                       const std::vector<uint8_t>& payload, uint32_t announced)
{
    std::vector<uint8_t> bytes(frame::kReplyHeaderSize);
    bytes[0] = frame::kSync;
    bytes[1] = sequence;
    bytes[2] = status;
    frame::PutBig32(&bytes[3], announced != 0 ? announced : static_cast<uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    WriteAll(bytes);
}

} // namespace devlink::simulator
