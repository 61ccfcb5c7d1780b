#pragma once
// A storage device on the far side of a pseudo-terminal, for tests. It speaks the serial link's
// frames (link/serial_frame.h) and answers the session's requests from the folders, files and
// blocks a test gives it, as the folder's README describes them; it keeps every frame it
// receives so that a test can look at the bytes that travelled.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace devlink::simulator {

// One 20-byte directory entry as the device sends it (big-endian fields).
struct SimulatedEntry
{
    uint8_t bytes[20] = {};
};

// name and extension are zero-padded to 8 and 3 bytes (longer texts are cut).
SimulatedEntry MakeEntry(const std::string& name, const std::string& extension, uint8_t attribute,
                         uint16_t time, uint16_t date, uint32_t size);
uint16_t PackTime(int hour, int minute, int second);
uint16_t PackDate(int year, int month, int day); // month 1..12

struct SimulatedFile
{
    uint8_t type = 3;
    std::vector<uint8_t> info = std::vector<uint8_t>(52);
    std::vector<uint8_t> header; // the simulator sends it as it stands
    std::vector<uint8_t> contents;
};

struct ReceivedFrame
{
    uint8_t sequence = 0;
    uint16_t kind = 0;
    uint8_t code = 0;
    uint8_t phase = 0;
    std::vector<uint8_t> payload;
};

enum class Fault
{
    None,
    Silent,      // never answers
    CutFrame,    // announces the whole reply, sends half of it and falls silent
    DropTail,    // a well-formed reply missing its last `amount` bytes
    Overlong,    // `amount` bytes more than the room the host offered
    StaleFirst,  // first a reply with another sequence number, then the real one
    NoiseFirst,  // `amount` stray bytes before the reply
    DeviceError, // a reply with the device status `amount` and no payload
};

struct FaultPlan
{
    Fault fault = Fault::None;
    uint32_t amount = 0;
};

// The request codes the simulator answers, as the README lists them.
namespace code {
constexpr uint8_t kSelect = 0xF0;
constexpr uint8_t kSynchronise = 0xF1;
constexpr uint8_t kPrepare = 150;
constexpr uint8_t kList = 153;
constexpr uint8_t kFileInfo = 160;
constexpr uint8_t kFileHeader = 161;
constexpr uint8_t kFileInfoAndHeader = 162;
constexpr uint8_t kCurrentInfo = 163;
constexpr uint8_t kCurrentHeader = 164;
constexpr uint8_t kCurrentInfoAndHeader = 165;
constexpr uint8_t kReadData = 166;
constexpr uint8_t kRead48 = 170;
constexpr uint8_t kRead44 = 171;
constexpr uint8_t kReadValuesAndName = 172;
constexpr uint8_t kRead84 = 173;
constexpr uint8_t kWriteValues = 180;
constexpr uint8_t kWriteName = 181;
constexpr uint8_t kWrite84 = 182;
constexpr uint8_t kWriteThreeValues = 183;
constexpr uint8_t kWriteValue = 184;
constexpr uint8_t kWrite24 = 185;
} // namespace code

constexpr uint16_t kKindRequest = 60;
constexpr uint16_t kKindData = 61;
constexpr uint16_t kKindReply = 257;

class DeviceSimulator
{
  public:
    DeviceSimulator();
    ~DeviceSimulator();
    DeviceSimulator(const DeviceSimulator&) = delete;
    DeviceSimulator& operator=(const DeviceSimulator&) = delete;

    // The path of the pseudo-terminal's serial side; empty when none could be made.
    const std::string& DevicePath() const;

    // Folders are named as the device sees them: "\\" for the root, "\\ANIM\\SUB" below it.
    void SetFolder(const std::string& folder, std::vector<SimulatedEntry> entries);
    // The folder gains one file after every count it answers.
    void SetGrowing(const std::string& folder);
    void SetFile(const std::string& path, SimulatedFile file);
    void SetCurrentFile(SimulatedFile file);
    void SetFlags(uint8_t flags);
    // The bytes the device answers a block-read code with.
    void SetBlock(uint8_t readCode, std::vector<uint8_t> bytes);
    // phase -1 matches every phase.
    void SetFault(uint8_t requestCode, int phase, FaultPlan plan);

    std::vector<ReceivedFrame> Frames() const;
    std::vector<ReceivedFrame> FramesWith(uint8_t requestCode, uint16_t kind) const;
    void ClearFrames();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace devlink::simulator
