/*
 * Carries a client's file and settings operations to a device over a LinkLayer. A typical
 * operation builds a Call, checks its arguments, runs StartDevice and then sends its request
 * through Exchange, which the listing, file and block helpers share. Failures are left in
 * m_status, m_errorDetail and m_statusWord; the bool results of the helpers only tell the caller
 * to stop. Call's destructor settles those members, so they are final once the operation has
 * returned. The helpers that exchange data need StartDevice to have succeeded first.
 */
#include "device_session.h"

#include "device_protocol.h"
#include "link/link_layer.h"
#include "link/serial_link.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace devlink {

namespace {

using protocol::Request;

// Request codes of the session's exchanges (the listing's is the device's fixed one).
constexpr uint8_t kCodePrepare = 150;
// Phase 1 of this code asks for the entry count alone, phase 0 for the count followed by the
// entries.
constexpr uint8_t kCodeList = 153;
constexpr uint8_t kCodeFileInfo = 160;
constexpr uint8_t kCodeFileHeader = 161;
constexpr uint8_t kCodeFileInfoAndHeader = 162;
constexpr uint8_t kCodeCurrentInfo = 163;
constexpr uint8_t kCodeCurrentHeader = 164;
constexpr uint8_t kCodeCurrentInfoAndHeader = 165;
constexpr uint8_t kCodeReadData = 166;
constexpr uint8_t kCodeRead48 = 170;
constexpr uint8_t kCodeRead44 = 171;
constexpr uint8_t kCodeReadValuesAndName = 172;
constexpr uint8_t kCodeRead84 = 173;
constexpr uint8_t kCodeWriteValues = 180;
constexpr uint8_t kCodeWriteName = 181;
constexpr uint8_t kCodeWrite84 = 182;
constexpr uint8_t kCodeWriteThreeValues = 183;
constexpr uint8_t kCodeWriteValue = 184;
constexpr uint8_t kCodeWrite24 = 185;

constexpr int kReplyWaitMilliseconds = 3000;

constexpr const char* kSuffixAllEntries = "\\*.*";
constexpr const char* kFixedFolder = "\\ANIM";
constexpr const char* kIndexFile = "\\INDEX.TXT";
// ListFiles passes over the device's temporary files (names beginning with a tilde) and its
// backup files.
constexpr const char* kExcludedTemporary = "/~";
constexpr const char* kExcludedBackup = ".BAK";

// The index file is read whole into a buffer of at least this size, one byte longer than the
// file; a larger file than kMaxIndexFileSize is refused.
constexpr size_t kIndexBufferSize = 33000;
// 1048576 bytes. The size comes from the device's reply, so this bounds what a damaged entry can
// make the session allocate.
constexpr uint32_t kMaxIndexFileSize = 1u << 20;

constexpr size_t kValuesSize = kValueCount * 4;
constexpr size_t kValuesAndNameSize = kValuesSize + kNameBlockSize;
constexpr uint8_t kFlagPrepare = 0x80;
// Either of these two bits calls off the preparation that kFlagPrepare asks for.
constexpr uint8_t kFlagsSkipPrepare = 0x18;

// Both numbers share one 64-bit word, the first in the upper half and the second in the lower, so
// that a reader on another thread never pairs the first of one store with the second of another.
std::atomic<uint64_t> g_sharedLocalSetting{0};

const char* SuffixText(ListSuffix suffix)
{
    return suffix == ListSuffix::AllEntries ? kSuffixAllEntries : "";
}

// Maps types 3 to 6 onto consecutive kinds, so type 5 gives kFileKindFirst + 2. Other types give
// 0, which QueryFile reports as a missing file.
int16_t KindFromType(uint8_t type)
{
    if (type >= 3 && type <= 6)
        return static_cast<int16_t>(kFileKindFirst + (type - 3));
    return 0;
}

// Reads bytes 8 and 9 as a 16-bit number, low byte first, that must be 1: byte 8 is 1 and byte 9
// is 0. The block must hold at least ten bytes.
bool BlockCheckPasses(const uint8_t* block)
{
    return (block[8] | (block[9] << 8)) == 1;
}

// The destination needs room for 4 * count bytes. The cast keeps the bit pattern of a negative
// value, so -1 goes out as 0xFFFFFFFF.
void PutValues(uint8_t* at, const int32_t* values, int count)
{
    for (int index = 0; index < count; ++index)
        protocol::PutBig32(at + 4 * index, static_cast<uint32_t>(values[index]));
}

// Replaces the packed time fields of a decoded record with the link's converted ones; weekday and
// yearDay come from the conversion alone. Run it once per record, since a second pass would take
// converted fields for packed ones.
void NormaliseRecordTime(LinkLayer& link, DeviceFileRecord& record)
{
    LinkTime time;
    time.second = record.second;
    time.minute = record.minute;
    time.hour = record.hour;
    time.day = record.day;
    time.month = record.month;
    time.year = record.year;
    link.ConvertTime(time);
    record.second = time.second;
    record.minute = time.minute;
    record.hour = time.hour;
    record.day = time.day;
    record.month = time.month;
    record.year = time.year;
    record.weekday = time.weekday;
    record.yearDay = time.yearDay;
    record.reserved = 0;
}

// Turns a failed allocation into a false result, so that callers can report kStatusOutOfMemory
// instead of letting the exception leave the session. Added bytes are zero, which
// ListFromIndexFile relies on.
template <typename T> bool TryResize(std::vector<T>& vector, size_t size)
{
    try {
        vector.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

// The settings blocks last read from or written to the device.
struct DeviceSession::Blocks
{
    uint8_t block24[24] = {};
    uint8_t block44[44] = {};
    uint8_t block48[48] = {};
    uint8_t block84[84] = {};
    char name[kNameBlockSize] = {};
    int32_t values[kValueCount] = {};
    int32_t threeValues[3] = {};
};

// The frame of every member function: clears the results on entry, and on leaving passes the
// status through the link's final check, disconnects what the call connected and sets the
// status word.
class DeviceSession::Call
{
  public:
    // Clears before the operation checks its arguments, so a refusal recorded afterwards is not
    // wiped.
    explicit Call(DeviceSession& session) : m_session(session)
    {
        session.m_statusWord = 0;
        session.m_status = kStatusOk;
        session.m_errorDetail = 0;
    }

    // Runs on every way out, early refusals included, so an operation may simply return once its
    // status is recorded. The order matters: the final check comes before the close, and the
    // status word is derived after both may have changed m_status.
    ~Call()
    {
        DeviceSession& session = m_session;
        if (session.m_link) {
            // The check may report a failure of its own but never clears one.
            int checked = session.m_link->FinalCheck(session.m_status);
            if (session.m_status == kStatusOk && checked != kLinkOk)
                session.FailLink(checked);
            // Only a link opened by this call is closed; one opened earlier through Connect stays
            // open.
            if (m_opened) {
                int closed = session.m_link->Close();
                // A failed close counts only when nothing failed before it, so the first cause is
                // the one reported.
                if (session.m_status == kStatusOk && closed != kLinkOk)
                    session.FailLink(closed);
            }
        }
        // A word already set, such as kStatusWordFileMissing, is kept even when m_status is still
        // OK.
        if (session.m_statusWord == 0)
            session.m_statusWord = static_cast<int16_t>(session.m_status);
    }

    // A copy would run the closing steps twice for one operation.
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Readies the device for an operation: connects in per-call mode, selects or synchronises
    // and runs the preparation exchange when the device's flags ask for it.
    bool StartDevice()
    {
        DeviceSession& session = m_session;
        if (!session.m_link || session.m_mode == kModeUnconfigured) {
            session.Refuse(kStatusNotConfigured);
            return false;
        }
        LinkLayer& link = *session.m_link;
        if (session.m_mode == kModePerCall && !link.IsOpen()) {
            int status = link.Open();
            if (status != kLinkOk) {
                session.FailLink(status);
                return false;
            }
            // Set before the device is selected or synchronised, so that a failure below still
            // closes the link on the way out.
            m_opened = true;
        }
        uint8_t flags = 0;
        // Held mode does not open the link here and leaves that to Connect. Either call reports
        // the device's flags.
        int status = session.m_mode == kModeHeld ? link.Select(&flags) : link.Synchronise(&flags);
        if (status != kLinkOk) {
            session.FailLink(status);
            return false;
        }
        session.m_deviceFlags = flags;
        // Flags of 0x80 run the preparation; 0x88 skips it, because 0x88 & 0x18 leaves 0x08.
        if ((flags & kFlagPrepare) != 0 && (flags & kFlagsSkipPrepare) == 0) {
            const uint8_t body[protocol::kBodySize] = {};
            size_t received = 0;
            return session.Exchange(kCodePrepare, 0, body, nullptr, 0, nullptr, 0, &received);
        }
        return true;
    }

  private:
    DeviceSession& m_session;
    bool m_opened = false;
};

DeviceSession::DeviceSession() : DeviceSession(SerialLink::FromEnvironment()) {}

// Takes ownership of the link. A null one is accepted, and operations that need it then refuse
// with kStatusNotConfigured. The local setting starts as a copy of the shared one; later changes
// made through other sessions do not reach it.
DeviceSession::DeviceSession(std::unique_ptr<LinkLayer> link)
    : m_link(std::move(link)), m_blocks(std::make_unique<Blocks>())
{
    const uint64_t shared = g_sharedLocalSetting.load();
    m_localSetting[0] = static_cast<int32_t>(static_cast<uint32_t>(shared >> 32));
    m_localSetting[1] = static_cast<int32_t>(static_cast<uint32_t>(shared));
}

// Closes a link that Connect left open. The result is dropped because no caller can read a status
// any more.
DeviceSession::~DeviceSession()
{
    if (m_link && m_link->IsOpen())
        m_link->Close();
}

// Records a refusal decided by the session itself, with one value as both status and detail.
// FailLink sets the status alone.
void DeviceSession::Refuse(int status)
{
    m_status = status;
    m_errorDetail = status;
}

void DeviceSession::FailLink(int linkStatus)
{
    // A link value outside the link's range would read as one of the session's own statuses.
    m_status =
        linkStatus >= kLinkStatusFirst && linkStatus <= kLinkStatusLast ? linkStatus : kLinkFailure;
}

// Gathers the full set for Initialise, so that WriteValue can change one parameter and hand the
// link the others unchanged.
LinkSettings DeviceSession::CurrentSettings() const
{
    LinkSettings settings;
    settings.port = m_port;
    settings.parameter1 = m_parameter1;
    settings.parameter2 = m_parameter2;
    settings.retryCount = m_retryCount;
    settings.timingCount = m_timingCount;
    return settings;
}

// Performs one request: the body, then any data as a second send under the same code and phase,
// then the reply. On failure the status is recorded and *received stays 0. Success means only that
// the link completed the exchange; callers must check that enough bytes came. *received never
// exceeds replyCapacity, so it can be used to index the reply. The link must not be null, which
// StartDevice ensures.
bool DeviceSession::Exchange(uint8_t code, uint8_t phase, const uint8_t* body, const uint8_t* data,
                             size_t dataLength, uint8_t* reply, size_t replyCapacity,
                             size_t* received)
{
    *received = 0;
    int status = m_link->Send(code, phase, body, protocol::kBodySize, kValueRequest);
    // Each step runs only if the previous ones succeeded, so status holds the first failure.
    if (status == kLinkOk && data != nullptr)
        status = m_link->Send(code, phase, data, dataLength, kValueData);
    if (status == kLinkOk)
        status = m_link->Receive(reply, replyCapacity, kValueReply);
    if (status == kLinkOk)
        status = m_link->Wait(kReplyWaitMilliseconds);
    if (status != kLinkOk) {
        FailLink(status);
        return false;
    }
    *received = std::min(m_link->ReceivedLength(), replyCapacity);
    return true;
}

// Asks how many entries the request matches. On success *count is between 1 and 65535. A count of
// zero returns false with kStatusNothingFound, which lets ListFromIndexFile tell an absent entry
// from a real failure.
bool DeviceSession::CountEntries(const uint8_t* body, int* count)
{
    *count = 0;
    uint8_t reply[protocol::kCountSize] = {};
    size_t received = 0;
    if (!Exchange(kCodeList, 1, body, nullptr, 0, reply, sizeof reply, &received))
        return false;
    if (received < sizeof reply) {
        Refuse(kStatusBadReply);
        return false;
    }
    const int entries = static_cast<int>(protocol::Big16(reply));
    if (entries < 1) {
        m_status = kStatusNothingFound;
        return false;
    }
    *count = entries;
    return true;
}

// Fetches entries in two steps, the count to size the reply buffer and then the listing itself.
// The records array must have room for capacity entries. With no capacity it stops after the count
// and succeeds with *written at 0, provided the device counted at least one entry.
bool DeviceSession::ListInto(const uint8_t* body, const char* folder, bool bare, int capacity,
                             DeviceFileRecord* records, int* written)
{
    *written = 0;
    int count = 0;
    if (!CountEntries(body, &count))
        return false;
    if (capacity <= 0)
        return true;

    std::vector<uint8_t> reply;
    // Three entries need 3 * 20 + 2 = 62 bytes; the 16-bit count limits the buffer to 65535 * 20 +
    // 2 = 1310702.
    if (!TryResize(reply,
                   static_cast<size_t>(count) * protocol::kEntrySize + protocol::kCountSize)) {
        m_status = kStatusOutOfMemory;
        m_errorDetail = kDetailOutOfMemory;
        return false;
    }
    size_t received = 0;
    if (!Exchange(kCodeList, 0, body, nullptr, 0, reply.data(), reply.size(), &received))
        return false;

    const protocol::NameForm form =
        bare ? protocol::NameForm::Bare : protocol::NameForm::FolderAndName;
    // The received length is passed rather than the buffer's size, so that a short reply shows as
    // Truncated instead of being decoded from the buffer's zero fill.
    switch (protocol::DecodeListing(reply.data(), received, count, folder, form, records, capacity,
                                    written)) {
    case protocol::DecodeResult::Ok:
        break;
    case protocol::DecodeResult::NothingFound:
        m_status = kStatusNothingFound;
        return false;
    case protocol::DecodeResult::Truncated:
        Refuse(kStatusBadReply);
        return false;
    case protocol::DecodeResult::PathTooLong:
        Refuse(kStatusPathTooLong);
        return false;
    }
    for (int index = 0; index < *written; ++index)
        NormaliseRecordTime(*m_link, records[index]);
    return true;
}

// Serves the unfiltered listings. Without records, *count receives the device's total; with
// records, it is the room on entry and the number written on return. Capacity and path are checked
// before StartDevice, so a bad argument opens no connection.
void DeviceSession::ListAt(Call& call, const char* path, const char* suffix, int* count,
                           DeviceFileRecord* records)
{
    // Must be read before *count is cleared, since the same variable carries the room in and the
    // result out. With null records the incoming *count is ignored.
    const int capacity = records != nullptr ? *count : 0;
    if (capacity < 0)
        return Refuse(kStatusInvalidArgument);
    *count = 0;
    Request request;
    if (!protocol::BuildPathRequest(request, kCodeList, path, suffix))
        return Refuse(kStatusPathTooLong);
    if (!call.StartDevice())
        return;
    if (records == nullptr) {
        CountEntries(request.body, count);
        return;
    }
    ListInto(request.body, path, false, capacity, records, count);
}

// Keeps either the folders or the files of a listing. The filter works on a temporary full
// listing, so even a bare count with null records fetches the entries. When entries exist but none
// passes, the call ends with *count 0 and an OK status, whereas a folder without entries gives
// kStatusNothingFound.
void DeviceSession::ListFiltered(const char* folder, int* count, DeviceFileRecord* records,
                                 bool folders)
{
    Call call(*this);
    if (folder == nullptr || count == nullptr)
        return Refuse(kStatusMissingPointer);
    const int capacity = records != nullptr ? *count : 0;
    if (capacity < 0)
        return Refuse(kStatusInvalidArgument);
    *count = 0;
    Request request;
    if (!protocol::BuildPathRequest(request, kCodeList, folder, ""))
        return Refuse(kStatusPathTooLong);
    if (!call.StartDevice())
        return;

    // Sizes the temporary list. ListInto counts again by itself, so a full run takes three
    // exchanges after StartDevice.
    int first = 0;
    if (!CountEntries(request.body, &first))
        return;
    std::vector<DeviceFileRecord> listed;
    if (!TryResize(listed, static_cast<size_t>(first))) {
        m_status = kStatusOutOfMemory;
        m_errorDetail = kDetailOutOfMemory;
        return;
    }
    // The device is asked again and may count more this time; the room stays the first count.
    int listedCount = 0;
    if (!ListInto(request.body, folder, false, first, listed.data(), &listedCount))
        return;

    int copied = 0;
    for (int index = 0; index < listedCount; ++index) {
        const DeviceFileRecord& record = listed[static_cast<size_t>(index)];
        const bool directory = (record.attribute & kAttributeDirectory) != 0;
        // For folders the directory bit alone decides. For files both texts are searched for in
        // the whole record path, and the match is case-sensitive.
        const bool wanted = folders ? directory
                                    : !directory &&
                                          std::strstr(record.path, kExcludedTemporary) == nullptr &&
                                          std::strstr(record.path, kExcludedBackup) == nullptr;
        if (!wanted)
            continue;
        // With five matches and room for three, the loop stops at three; with null records it goes
        // on and counts all five.
        if (records != nullptr) {
            if (copied >= capacity)
                break;
            records[copied] = record;
        }
        ++copied;
    }
    *count = copied;
}

// An unknown mode is refused before anything is stored, so the earlier settings survive. Accepted
// values are stored even when there is no link or Initialise fails.
void DeviceSession::Configure(int port, int parameter1, int parameter2, int mode)
{
    Call call(*this);
    if (mode != kModeHeld && mode != kModePerCall)
        return Refuse(kStatusInvalidArgument);
    m_port = port;
    m_parameter1 = parameter1;
    m_parameter2 = parameter2;
    m_mode = mode;
    if (!m_link)
        return Refuse(kStatusNotConfigured);
    int status = m_link->Initialise(CurrentSettings());
    if (status != kLinkOk)
        FailLink(status);
}

// Opens the link without marking it as opened by the Call, so the Calls of this and later
// operations leave it open until Disconnect or the destructor. In per-call mode StartDevice then
// finds it open and does not open it again.
void DeviceSession::Connect()
{
    Call call(*this);
    if (!m_link || m_mode == kModeUnconfigured)
        return Refuse(kStatusNotConfigured);
    int status = m_link->Open();
    if (status != kLinkOk)
        FailLink(status);
}

void DeviceSession::Disconnect()
{
    Call call(*this);
    if (!m_link)
        return Refuse(kStatusNotConfigured);
    int status = m_link->Close();
    if (status != kLinkOk)
        FailLink(status);
}

// The three status getters build no Call, because its constructor would clear the very results
// they return. Read them before starting the next operation.
int16_t DeviceSession::GetStatusWord() const
{
    return m_statusWord;
}

int DeviceSession::GetStatus() const
{
    return m_status;
}

int DeviceSession::GetErrorDetail() const
{
    return m_errorDetail;
}

// Goes through Call like a device operation, so it replaces the status left by the previous call.
// The getters for the parameters and the mode do the same.
void DeviceSession::GetPort(int* port)
{
    Call call(*this);
    if (port == nullptr)
        return Refuse(kStatusMissingPointer);
    *port = m_port;
}

void DeviceSession::GetParameter1(int* parameter1)
{
    Call call(*this);
    if (parameter1 == nullptr)
        return Refuse(kStatusMissingPointer);
    *parameter1 = m_parameter1;
}

void DeviceSession::GetParameter2(int* parameter2)
{
    Call call(*this);
    if (parameter2 == nullptr)
        return Refuse(kStatusMissingPointer);
    *parameter2 = m_parameter2;
}

void DeviceSession::GetConnectionMode(int* mode)
{
    Call call(*this);
    if (mode == nullptr)
        return Refuse(kStatusMissingPointer);
    *mode = m_mode;
}

void DeviceSession::ListEntries(const char* path, int* count, DeviceFileRecord* records,
                                ListSuffix suffix)
{
    Call call(*this);
    if (path == nullptr || count == nullptr)
        return Refuse(kStatusMissingPointer);
    ListAt(call, path, SuffixText(suffix), count, records);
}

void DeviceSession::ListFixedFolder(int* count, DeviceFileRecord* records)
{
    Call call(*this);
    if (count == nullptr)
        return Refuse(kStatusMissingPointer);
    ListAt(call, kFixedFolder, "", count, records);
}

void DeviceSession::ListFiles(const char* folder, int* count, DeviceFileRecord* records)
{
    // ListFiltered builds the Call; another one here would run the closing steps twice.
    ListFiltered(folder, count, records, false);
}

void DeviceSession::ListFolders(const char* folder, int* count, DeviceFileRecord* records)
{
    ListFiltered(folder, count, records, true);
}

// Lists the entries named in the index file. Within one Call, the index's own entry gives its
// size, ReadFileBytes fetches its text, and each parsed name is then requested separately. With
// null records no name is requested, and *count is the number of names that fit a request, whether
// or not the device has them.
void DeviceSession::ListFromIndexFile(int* count, DeviceFileRecord* records)
{
    Call call(*this);
    if (count == nullptr)
        return Refuse(kStatusMissingPointer);
    const int capacity = records != nullptr ? *count : 0;
    if (capacity < 0)
        return Refuse(kStatusInvalidArgument);
    *count = 0;
    Request indexRequest;
    // The result needs no check, since the fixed ten-character path fits the 41-byte field.
    protocol::BuildPathRequest(indexRequest, kCodeList, kIndexFile, "");
    if (!call.StartDevice())
        return;

    // The index file's own entry gives its size.
    DeviceFileRecord indexRecord{};
    int found = 0;
    if (!ListInto(indexRequest.body, kIndexFile, true, 1, &indexRecord, &found)) {
        // The detail sets a missing index apart from an ordinary empty listing, which leaves the
        // detail at 0.
        if (m_status == kStatusNothingFound)
            m_errorDetail = kDetailIndexEmpty;
        return;
    }
    if (indexRecord.size > kMaxIndexFileSize)
        return Refuse(kStatusBadReply);
    std::vector<uint8_t> text;
    // The extra byte leaves a zero behind the text: a 1000-byte file gets the 33000-byte minimum,
    // a 40000-byte file gets 40001.
    if (!TryResize(text, std::max<size_t>(kIndexBufferSize, size_t{indexRecord.size} + 1))) {
        m_status = kStatusOutOfMemory;
        m_errorDetail = kDetailOutOfMemory;
        return;
    }
    int length = static_cast<int>(indexRecord.size);
    if (!ReadFileBytes(kIndexFile, text.data(), &length)) {
        // ReadFileBytes marks a missing file in the status word and detail but leaves m_status OK,
        // so the status is set here. The word keeps kStatusWordFileMissing.
        if (m_statusWord == kStatusWordFileMissing) {
            m_status = kStatusNothingFound;
            m_errorDetail = kDetailIndexEmpty;
        }
        return;
    }
    // length is at most the file's size, so the text stays zero-terminated.
    const std::vector<std::string> names = protocol::ParseIndexNames(
        reinterpret_cast<const char*>(text.data()), static_cast<size_t>(length));

    // The first counts names that fit a request, the second the records filled in.
    int listable = 0;
    int listed = 0;
    for (const std::string& name : names) {
        Request request;
        if (!protocol::BuildPathRequest(request, kCodeList, name.c_str(), ""))
            continue; // a name the request cannot carry names nothing this client can list
        ++listable;
        if (records == nullptr || listed >= capacity)
            continue;
        int written = 0;
        // A name may yield more than one record, so position and room both follow listed: with
        // room for ten and four filled, the next call may write six from records + 4.
        if (!ListInto(request.body, name.c_str(), true, capacity - listed, records + listed,
                      &written)) {
            // Any other failure ends the listing, and *count still reports the records filled
            // before it.
            if (m_status != kStatusNothingFound) {
                *count = listed;
                return;
            }
            // Without this reset one absent name would leave the whole listing reported as
            // kStatusNothingFound.
            m_status = kStatusOk;
        }
        listed += written;
    }
    *count = records != nullptr ? listed : listable;
    // When the caller passes records with no room, an empty result is what was asked for and the
    // status stays OK.
    if (listable == 0 || (records != nullptr && capacity > 0 && listed == 0)) {
        m_status = kStatusNothingFound;
        m_errorDetail = kDetailIndexEmpty;
    }
}

// Serves the six file info and header calls. A null path means the current file, and the request
// body then stays zero. The reply is a type byte, then the info, then the header; a null info or
// header leaves that part out. *kind is written as soon as a type byte arrives, even if a later
// check fails, so callers must look at the status before relying on it.
void DeviceSession::QueryFile(Call& call, uint8_t code, const char* path, int16_t* kind,
                              uint8_t* info, uint8_t* header, int* headerLength)
{
    if (headerLength != nullptr && *headerLength < 0)
        return Refuse(kStatusInvalidArgument);
    Request request;
    if (path != nullptr && !protocol::BuildPathRequest(request, code, path, ""))
        return Refuse(kStatusPathTooLong);
    if (!call.StartDevice())
        return;

    const size_t infoSize = info != nullptr ? kFileInfoSize : 0;
    // By path the header has one fixed size. For the current file the size depends on the kind,
    // which is unknown until the reply arrives, so the larger room is offered.
    const size_t headerRoom =
        header == nullptr ? 0 : (path != nullptr ? kFileHeaderSize : kLargeFileHeaderSize);
    std::array<uint8_t, 1 + kFileInfoSize + kLargeFileHeaderSize> reply{};
    size_t received = 0;
    if (!Exchange(code, 0, request.body, nullptr, 0, reply.data(), 1 + infoSize + headerRoom,
                  &received))
        return;
    if (received < 1)
        return Refuse(kStatusBadReply);

    const int16_t fileKind = KindFromType(reply[0]);
    *kind = fileKind;
    size_t headerSize = 0;
    // For a current file of a kind other than 107 or 108 the size stays 0, and a request for its
    // header then ends as a missing file.
    if (fileKind != 0 && header != nullptr) {
        if (path != nullptr)
            headerSize = kFileHeaderSize;
        else if (fileKind == 108)
            headerSize = kLargeFileHeaderSize;
        else if (fileKind == 107)
            headerSize = kFileHeaderSize;
    }
    // m_status stays OK here; only the status word and the detail report the missing file.
    if (fileKind == 0 || (header != nullptr && headerSize == 0)) {
        m_statusWord = kStatusWordFileMissing;
        m_errorDetail = kDetailFileMissing;
        return;
    }
    // The length must match exactly, because the header's position and size are worked out rather
    // than carried in the reply. A current file of kind 107 must answer with kFileHeaderSize bytes
    // although more room was offered.
    if (received != 1 + infoSize + headerSize)
        return Refuse(kStatusBadReply);
    // The room needed is known only now, so a short buffer is refused after the exchange but
    // before info or header is written.
    if (headerLength != nullptr && static_cast<size_t>(*headerLength) < headerSize)
        return Refuse(kStatusInvalidArgument);

    // Bytes 8 to 11 of the caller's info block survive the copy, so the block is read as well as
    // written.
    if (info != nullptr) {
        uint8_t kept[4];
        std::memcpy(kept, info + 8, sizeof kept);
        std::memcpy(info, reply.data() + 1, kFileInfoSize);
        std::memcpy(info + 8, kept, sizeof kept);
    }
    if (header != nullptr) {
        std::memcpy(header, reply.data() + 1 + infoSize, headerSize);
        if (headerLength != nullptr)
            *headerLength = static_cast<int>(headerSize);
    }
}

void DeviceSession::GetFileInfo(const char* path, int16_t* kind, uint8_t* info)
{
    Call call(*this);
    if (path == nullptr || kind == nullptr || info == nullptr)
        return Refuse(kStatusMissingPointer);
    QueryFile(call, kCodeFileInfo, path, kind, info, nullptr, nullptr);
}

// No header length is passed on, so nothing here checks the room: the destination must hold
// kFileHeaderSize bytes.
void DeviceSession::ReadFileHeader(const char* path, int16_t* kind, uint8_t* destination)
{
    Call call(*this);
    if (path == nullptr || kind == nullptr || destination == nullptr)
        return Refuse(kStatusMissingPointer);
    QueryFile(call, kCodeFileHeader, path, kind, nullptr, destination, nullptr);
}

void DeviceSession::GetFileInfoAndHeader(const char* path, int16_t* kind, uint8_t* info,
                                         uint8_t* destination)
{
    Call call(*this);
    if (path == nullptr || kind == nullptr || info == nullptr || destination == nullptr)
        return Refuse(kStatusMissingPointer);
    QueryFile(call, kCodeFileInfoAndHeader, path, kind, info, destination, nullptr);
}

void DeviceSession::GetCurrentFileInfo(int16_t* kind, uint8_t* info)
{
    Call call(*this);
    if (kind == nullptr || info == nullptr)
        return Refuse(kStatusMissingPointer);
    QueryFile(call, kCodeCurrentInfo, nullptr, kind, info, nullptr, nullptr);
}

// *length is the room on entry and the header's size on success: kLargeFileHeaderSize for kind
// 108, kFileHeaderSize for 107.
void DeviceSession::ReadCurrentFileHeader(int16_t* kind, uint8_t* destination, int* length)
{
    Call call(*this);
    if (kind == nullptr || destination == nullptr || length == nullptr)
        return Refuse(kStatusMissingPointer);
    QueryFile(call, kCodeCurrentHeader, nullptr, kind, nullptr, destination, length);
}

void DeviceSession::GetCurrentFileInfoAndHeader(int16_t* kind, uint8_t* info, uint8_t* destination,
                                                int* length)
{
    Call call(*this);
    if (kind == nullptr || info == nullptr || destination == nullptr || length == nullptr)
        return Refuse(kStatusMissingPointer);
    QueryFile(call, kCodeCurrentInfoAndHeader, nullptr, kind, info, destination, length);
}

// Reads up to *length bytes of a file and sets *length to the number received. StartDevice must
// have succeeded and *length must not be negative. If 100 bytes are asked for and 61 arrive, the
// first is the leading byte and *length becomes 60.
bool DeviceSession::ReadFileBytes(const char* path, uint8_t* destination, int* length)
{
    Request request;
    if (!protocol::BuildPathRequest(request, kCodeReadData, path, "")) {
        Refuse(kStatusPathTooLong);
        return false;
    }
    request.phase = 0;
    // Offset 7 + 41 = 48 is the start of the argument field, which carries the number of bytes
    // wanted.
    protocol::PutBig32(request.body + protocol::kPrefixFieldSize + protocol::kPathFieldSize,
                       static_cast<uint32_t>(*length));
    std::vector<uint8_t> reply;
    // One byte more than the data, for the leading byte that is zero when the file is missing.
    if (!TryResize(reply, size_t{1} + static_cast<size_t>(*length))) {
        m_status = kStatusOutOfMemory;
        m_errorDetail = kDetailOutOfMemory;
        return false;
    }
    size_t received = 0;
    if (!Exchange(kCodeReadData, 0, request.body, nullptr, 0, reply.data(), reply.size(),
                  &received))
        return false;
    if (received < 1) {
        Refuse(kStatusBadReply);
        return false;
    }
    if (reply[0] == 0) {
        *length = 0;
        m_statusWord = kStatusWordFileMissing;
        m_errorDetail = kDetailFileMissing;
        return false;
    }
    // Exchange caps received at the reply's size, so at most the requested number of bytes reaches
    // the destination.
    std::memcpy(destination, reply.data() + 1, received - 1);
    *length = static_cast<int>(received - 1);
    return true;
}

void DeviceSession::ReadFileData(const char* path, int* length, uint8_t* destination)
{
    Call call(*this);
    if (path == nullptr || length == nullptr || destination == nullptr)
        return Refuse(kStatusMissingPointer);
    if (*length < 0)
        return Refuse(kStatusInvalidArgument);
    Request request;
    // Built only to check that the path fits before a connection is opened; ReadFileBytes builds
    // the request that is sent.
    if (!protocol::BuildPathRequest(request, kCodeReadData, path, ""))
        return Refuse(kStatusPathTooLong);
    // Cleared now and set again only on success, so a failure never leaves the requested size
    // looking like a result.
    const int wanted = *length;
    *length = 0;
    if (!call.StartDevice())
        return;
    int read = wanted;
    if (ReadFileBytes(path, destination, &read))
        *length = read;
}

// Reads one fixed-size block after an empty request body. The destination is written only after a
// complete reply, so a cached block keeps its last good content when the read fails.
bool DeviceSession::ReadBlock(uint8_t code, uint8_t* block, size_t size)
{
    const uint8_t body[protocol::kBodySize] = {};
    std::array<uint8_t, kValuesAndNameSize + 84> reply{};
    size = std::min(size, reply.size());
    size_t received = 0;
    if (!Exchange(code, 0, body, nullptr, 0, reply.data(), size, &received))
        return false;
    // Exchange already caps received at size, so this catches a short reply.
    if (received != size) {
        Refuse(kStatusBadReply);
        return false;
    }
    std::memcpy(block, reply.data(), size);
    return true;
}

// Sends the block as the data part after an empty body and expects no reply bytes. Callers update
// their cached copy only when this returns true.
bool DeviceSession::WriteBlock(uint8_t code, const uint8_t* block, size_t size)
{
    const uint8_t body[protocol::kBodySize] = {};
    size_t received = 0;
    return Exchange(code, 0, body, block, size, nullptr, 0, &received);
}

void DeviceSession::ReadBlock48(uint8_t* block)
{
    Call call(*this);
    if (block == nullptr)
        return Refuse(kStatusMissingPointer);
    if (call.StartDevice() && ReadBlock(kCodeRead48, m_blocks->block48, 48))
        std::memcpy(block, m_blocks->block48, 48);
}

void DeviceSession::ReadBlock44(uint8_t* block)
{
    Call call(*this);
    if (block == nullptr)
        return Refuse(kStatusMissingPointer);
    if (call.StartDevice() && ReadBlock(kCodeRead44, m_blocks->block44, 44))
        std::memcpy(block, m_blocks->block44, 44);
}

// Each block is handed over as soon as it arrives, so the first is delivered even if the second
// read fails.
void DeviceSession::ReadBlocks48And44(uint8_t* block48, uint8_t* block44)
{
    Call call(*this);
    if (block48 == nullptr || block44 == nullptr)
        return Refuse(kStatusMissingPointer);
    if (!call.StartDevice() || !ReadBlock(kCodeRead48, m_blocks->block48, 48))
        return;
    std::memcpy(block48, m_blocks->block48, 48);
    if (ReadBlock(kCodeRead44, m_blocks->block44, 44))
        std::memcpy(block44, m_blocks->block44, 44);
}

// Decodes the values first and the name behind them, both from one reply. The outputs need room
// for kValueCount values and kNameBlockSize characters, and they stay untouched when the read
// fails.
bool DeviceSession::ReadValuesAndNameInto(int32_t* values, char* name)
{
    uint8_t bytes[kValuesAndNameSize];
    if (!ReadBlock(kCodeReadValuesAndName, bytes, sizeof bytes))
        return false;
    for (int index = 0; index < kValueCount; ++index)
        m_blocks->values[index] = static_cast<int32_t>(protocol::Big32(bytes + 4 * index));
    std::memcpy(m_blocks->name, bytes + kValuesSize, kNameBlockSize);
    m_blocks->name[kNameBlockSize - 1] = '\0'; // the device's name need not end within its block
    std::memcpy(values, m_blocks->values, sizeof m_blocks->values);
    std::memcpy(name, m_blocks->name, kNameBlockSize);
    return true;
}

void DeviceSession::ReadValuesAndName(int32_t* values, char* name)
{
    Call call(*this);
    if (values == nullptr || name == nullptr)
        return Refuse(kStatusMissingPointer);
    if (call.StartDevice())
        ReadValuesAndNameInto(values, name);
}

void DeviceSession::ReadBlock84(uint8_t* block)
{
    Call call(*this);
    if (block == nullptr)
        return Refuse(kStatusMissingPointer);
    if (call.StartDevice() && ReadBlock(kCodeRead84, m_blocks->block84, 84))
        std::memcpy(block, m_blocks->block84, 84);
}

// Reads in a fixed order and stops at the first failure. Outputs filled before that point keep
// their new content, so a failed status does not mean that nothing was written.
void DeviceSession::ReadAllBlocks(uint8_t* block48, uint8_t* block44, int32_t* values, char* name,
                                  uint8_t* block84)
{
    Call call(*this);
    if (block48 == nullptr || block44 == nullptr || values == nullptr || name == nullptr ||
        block84 == nullptr)
        return Refuse(kStatusMissingPointer);
    if (!call.StartDevice() || !ReadBlock(kCodeRead48, m_blocks->block48, 48))
        return;
    std::memcpy(block48, m_blocks->block48, 48);
    if (!ReadBlock(kCodeRead44, m_blocks->block44, 44))
        return;
    std::memcpy(block44, m_blocks->block44, 44);
    if (!ReadValuesAndNameInto(values, name) || !ReadBlock(kCodeRead84, m_blocks->block84, 84))
        return;
    std::memcpy(block84, m_blocks->block84, 84);
}

void DeviceSession::WriteValues(const int32_t* values)
{
    Call call(*this);
    if (values == nullptr)
        return Refuse(kStatusMissingPointer);
    uint8_t bytes[kValuesSize];
    PutValues(bytes, values, kValueCount);
    // The cached values follow only after a successful write, so they keep matching the last
    // completed transfer.
    if (call.StartDevice() && WriteBlock(kCodeWriteValues, bytes, sizeof bytes))
        std::memcpy(m_blocks->values, values, sizeof m_blocks->values);
}

void DeviceSession::WriteName(const char* name)
{
    Call call(*this);
    if (name == nullptr)
        return Refuse(kStatusMissingPointer);
    char bytes[kNameBlockSize];
    std::memcpy(bytes, name, kNameBlockSize);
    // The device receives the whole block, and its last byte is forced to zero: a name may use at
    // most kNameBlockSize - 1 characters, and a longer one is cut.
    bytes[kNameBlockSize - 1] = '\0';
    if (call.StartDevice() &&
        WriteBlock(kCodeWriteName, reinterpret_cast<const uint8_t*>(bytes), sizeof bytes))
        std::memcpy(m_blocks->name, bytes, kNameBlockSize);
}

// Sends the same request code as WriteCheckedBlock84 but does not look at bytes 8 and 9.
void DeviceSession::WriteBlock84(const uint8_t* block)
{
    Call call(*this);
    if (block == nullptr)
        return Refuse(kStatusMissingPointer);
    if (call.StartDevice() && WriteBlock(kCodeWrite84, block, 84))
        std::memcpy(m_blocks->block84, block, 84);
}

void DeviceSession::WriteThreeValues(const int32_t* values)
{
    Call call(*this);
    if (values == nullptr)
        return Refuse(kStatusMissingPointer);
    // The low 16 bits of the third value must be 1: 0x00050001 passes, 0x00010000 is refused.
    if ((static_cast<uint32_t>(values[2]) & 0xFFFF) != 1)
        return Refuse(kStatusInvalidArgument);
    uint8_t bytes[12];
    PutValues(bytes, values, 3);
    if (call.StartDevice() && WriteBlock(kCodeWriteThreeValues, bytes, sizeof bytes))
        std::memcpy(m_blocks->threeValues, values, sizeof m_blocks->threeValues);
}

// Sends the value to the device first and only then takes it as the link's second parameter. A
// failed write therefore leaves the link's settings alone.
void DeviceSession::WriteValue(int32_t value)
{
    Call call(*this);
    uint8_t bytes[4];
    protocol::PutBig32(bytes, static_cast<uint32_t>(value));
    if (!call.StartDevice() || !WriteBlock(kCodeWriteValue, bytes, sizeof bytes))
        return;
    m_parameter2 = value;
    // If this fails, m_parameter2 keeps the new value, which the device has already been sent.
    int status = m_link->Initialise(CurrentSettings());
    if (status != kLinkOk)
        FailLink(status);
}

void DeviceSession::WriteCheckedBlock24(const uint8_t* block)
{
    Call call(*this);
    if (block == nullptr)
        return Refuse(kStatusMissingPointer);
    if (!BlockCheckPasses(block))
        return Refuse(kStatusInvalidArgument);
    if (call.StartDevice() && WriteBlock(kCodeWrite24, block, 24))
        std::memcpy(m_blocks->block24, block, 24);
}

void DeviceSession::WriteCheckedBlock84(const uint8_t* block)
{
    Call call(*this);
    if (block == nullptr)
        return Refuse(kStatusMissingPointer);
    if (!BlockCheckPasses(block))
        return Refuse(kStatusInvalidArgument);
    if (call.StartDevice() && WriteBlock(kCodeWrite84, block, 84))
        std::memcpy(m_blocks->block84, block, 84);
}

// Writes the 24-byte block, then the 84-byte one. If the second write fails, the first stays on
// the device and in the cache.
void DeviceSession::WriteCheckedBlocks(const uint8_t* block24, const uint8_t* block84)
{
    Call call(*this);
    if (block24 == nullptr || block84 == nullptr)
        return Refuse(kStatusMissingPointer);
    // Both blocks are checked before either is sent, so a bad second block cannot leave the pair
    // half written.
    if (!BlockCheckPasses(block24) || !BlockCheckPasses(block84))
        return Refuse(kStatusInvalidArgument);
    if (!call.StartDevice() || !WriteBlock(kCodeWrite24, block24, 24))
        return;
    std::memcpy(m_blocks->block24, block24, 24);
    if (WriteBlock(kCodeWrite84, block84, 84))
        std::memcpy(m_blocks->block84, block84, 84);
}

// Changes this session's copy and the shared one, which sessions created later start from. No
// request is sent to the device.
void DeviceSession::SetLocalSetting(int32_t first, int32_t second)
{
    Call call(*this);
    m_localSetting[0] = first;
    m_localSetting[1] = second;
    // The casts to unsigned stop a negative second number from spreading its sign into the upper
    // half: 1 and -1 are stored as 0x00000001FFFFFFFF.
    g_sharedLocalSetting.store((uint64_t{static_cast<uint32_t>(first)} << 32) |
                               static_cast<uint32_t>(second));
}

void DeviceSession::GetLocalSetting(int32_t* first, int32_t* second)
{
    Call call(*this);
    if (first == nullptr || second == nullptr)
        return Refuse(kStatusMissingPointer);
    *first = m_localSetting[0];
    *second = m_localSetting[1];
}

// Builds no Call, so it leaves the session's status alone, and a null pointer is passed over
// without being reported.
void DeviceSession::GetSharedLocalSetting(int32_t* first, int32_t* second)
{
    if (first == nullptr || second == nullptr)
        return;
    const uint64_t shared = g_sharedLocalSetting.load();
    *first = static_cast<int32_t>(static_cast<uint32_t>(shared >> 32));
    *second = static_cast<int32_t>(static_cast<uint32_t>(shared));
}

// Needs a link but neither a configured mode nor StartDevice, so it can be called before
// Configure. GetLinkCounters and GetLinkDevice work the same way.
void DeviceSession::GetLinkVersion(int* major, int* minor, int* revision)
{
    Call call(*this);
    if (major == nullptr || minor == nullptr || revision == nullptr)
        return Refuse(kStatusMissingPointer);
    if (!m_link)
        return Refuse(kStatusNotConfigured);
    int status = m_link->QueryVersion(major, minor, revision);
    if (status != kLinkOk)
        FailLink(status);
}

void DeviceSession::GetLinkCounters(uint32_t* framesSent, uint32_t* framesReceived,
                                    uint32_t* timeouts)
{
    Call call(*this);
    if (framesSent == nullptr || framesReceived == nullptr || timeouts == nullptr)
        return Refuse(kStatusMissingPointer);
    if (!m_link)
        return Refuse(kStatusNotConfigured);
    int status = m_link->QueryCounters(framesSent, framesReceived, timeouts);
    if (status != kLinkOk)
        FailLink(status);
}

void DeviceSession::GetLinkDevice(char* path, int* capacity, int* speed, int* open)
{
    Call call(*this);
    if (path == nullptr || capacity == nullptr || speed == nullptr)
        return Refuse(kStatusMissingPointer);
    if (!m_link)
        return Refuse(kStatusNotConfigured);
    int status = m_link->QueryDevice(path, capacity, speed, open);
    if (status != kLinkOk)
        FailLink(status);
}

} // namespace devlink
