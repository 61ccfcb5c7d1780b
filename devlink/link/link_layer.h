#pragma once
// The link beneath a device session: a connection that carries numbered requests to the device
// and brings its replies back, with a time-out on every wait. DeviceSession reaches the device
// only through this interface, so another transport can take the serial line's place.

#include "devlink_export.h"

#include <cstddef>
#include <cstdint>

namespace devlink {

// Link statuses are 0 for success and otherwise lie in [kLinkStatusFirst, kLinkStatusLast], so
// that no link value can be mistaken for one of the session's own statuses (all below 1000).
constexpr int kLinkOk = 0;
constexpr int kLinkStatusFirst = 1000;
constexpr int kLinkFailure = 1000;    // any other failure of the link
constexpr int kLinkNoDevice = 1001;   // no device path was given
constexpr int kLinkOpenFailed = 1002; // the device path cannot be opened as a serial line
constexpr int kLinkBadSetting = 1003; // a link parameter the transport cannot use
constexpr int kLinkNotOpen = 1004;    // an exchange on a closed link
constexpr int kLinkWriteFailed = 1005;
constexpr int kLinkReadFailed = 1006;      // a read error or the line hung up
constexpr int kLinkTimeout = 1007;         // the reply did not arrive within the wait
constexpr int kLinkBadReply = 1008;        // a reply longer than the room given for it
constexpr int kLinkNoReceive = 1009;       // a wait without a receive before it
constexpr int kLinkBufferTooSmall = 1010;  // a query whose text does not fit the caller's buffer
constexpr int kLinkBadRequest = 1011;      // a request the transport cannot frame
constexpr int kLinkDeviceErrorBase = 1100; // + the device's own non-zero status byte
constexpr int kLinkStatusLast = 32767;

// The values the session passes with Send and Receive; a transport tells its frames apart by
// them.
constexpr int kValueRequest = 60; // the request block of an exchange
constexpr int kValueData = 61;    // data that follows the request block
constexpr int kValueReply = 257;  // the room for the reply

// What the session hands the link when it is configured.
struct LinkSettings
{
    int port = 107;     // the device's number on the line
    int parameter1 = 0; // the serial link reads it as the line speed in bit/s (0: 115200)
    int parameter2 = 0; // passed to the device when the link synchronises
    int retryCount = 5;
    int timingCount = 5;
};

// A broken-down calendar time, the time block of a DeviceFileRecord.
struct LinkTime
{
    int16_t second = 0;
    int16_t minute = 0;
    int16_t hour = 0;
    int16_t day = 1;
    int16_t month = 0; // 0..11
    int16_t year = 0;  // years since 1900
    int16_t weekday = 0;
    int16_t yearDay = 0;
};

class DEVLINK_API LinkLayer
{
  public:
    virtual ~LinkLayer();

    // Stores the settings; they take effect at the next open and exchange.
    virtual int Initialise(const LinkSettings& settings) = 0;
    // Opening an open link does nothing and succeeds.
    virtual int Open() = 0;
    virtual int Close() = 0;
    virtual bool IsOpen() const = 0;

    // Addresses the device on a held connection (Select) or brings a fresh connection into step
    // with it (Synchronise); both give back the device's flags byte.
    virtual int Select(uint8_t* deviceFlags) = 0;
    virtual int Synchronise(uint8_t* deviceFlags) = 0;

    // One exchange: Send once or more, Receive names where the reply goes (at most length bytes;
    // the buffer must stay valid until Wait returns), Wait blocks until the reply is in or the
    // time-out has passed. The value tells the transport what the frame is.
    virtual int Send(uint8_t code, uint8_t phase, const uint8_t* bytes, size_t length,
                     int value) = 0;
    virtual int Receive(uint8_t* buffer, size_t length, int value) = 0;
    virtual int Wait(int milliseconds) = 0;
    // The number of reply bytes the last successful Wait delivered.
    virtual size_t ReceivedLength() const = 0;

    // Normalises the date and time fields and fills the weekday and the day of the year.
    virtual void ConvertTime(LinkTime& time) = 0;

    // Seen by the session at the end of every call with the call's status; returns the status
    // the call ends with.
    virtual int FinalCheck(int status) = 0;

    // Queries of the link itself, handed through by the session.
    virtual int QueryVersion(int* major, int* minor, int* revision) = 0;
    virtual int QueryCounters(uint32_t* framesSent, uint32_t* framesReceived,
                              uint32_t* timeouts) = 0;
    // path receives the device path; capacity is in: the buffer's size, out: the path's length.
    // speed and open (may be null) receive the line speed and whether the link is open.
    virtual int QueryDevice(char* path, int* capacity, int* speed, int* open) = 0;
};

// The calendar arithmetic behind ConvertTime, for any transport: carries seconds, minutes,
// hours, days and months over into the next larger field (in either direction), as a calendar
// without time zones counts them.
DEVLINK_API void NormaliseLinkTime(LinkTime& time);

} // namespace devlink
