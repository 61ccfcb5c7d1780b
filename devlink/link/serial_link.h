#pragma once
// The link over a serial line: a character device opened in raw mode, carrying framed requests
// and replies (the frame layout is in devlink/README.md).

#include "link/link_layer.h"

#include <memory>
#include <string>

namespace devlink {

// The environment variable that names the serial device when no path is given.
inline constexpr const char* kDeviceEnvironmentVariable = "KINEMO_DEVLINK_DEVICE";

class DEVLINK_API SerialLink final : public LinkLayer
{
  public:
    explicit SerialLink(std::string devicePath);
    // The device path from KINEMO_DEVLINK_DEVICE (empty when unset: opening then fails).
    static std::unique_ptr<SerialLink> FromEnvironment();
    ~SerialLink() override;
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    int Initialise(const LinkSettings& settings) override;
    int Open() override;
    int Close() override;
    bool IsOpen() const override;
    int Select(uint8_t* deviceFlags) override;
    int Synchronise(uint8_t* deviceFlags) override;
    int Send(uint8_t code, uint8_t phase, const uint8_t* bytes, size_t length, int value) override;
    int Receive(uint8_t* buffer, size_t length, int value) override;
    int Wait(int milliseconds) override;
    size_t ReceivedLength() const override;
    void ConvertTime(LinkTime& time) override;
    int FinalCheck(int status) override;
    int QueryVersion(int* major, int* minor, int* revision) override;
    int QueryCounters(uint32_t* framesSent, uint32_t* framesReceived, uint32_t* timeouts) override;
    int QueryDevice(char* path, int* capacity, int* speed, int* open) override;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace devlink
