// The module boundary: the table a host builds, the handle test in front of all 67 entries, the
// forwarding of each entry to its own operation, and the program's checked calls.
#include <formats/module_interface.h>

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <vector>

namespace {

// One operation as the host received it: its number and both arguments after forwarding.
struct Call
{
    int op;
    ModuleArg a;
    ModuleArg b;
};

// Answers every operation in one place and records what reached it; the log lives outside the
// host so that it outlasts a destroyed one.
class CountingHost : public CPluginHost
{
  public:
    // The log is borrowed, not owned, and must outlive the host.
    explicit CountingHost(std::vector<Call>* log) : m_log(log) {}

  protected:
    // Answering true sets a forwarded truth call apart from a refused one, which answers false.
    bool Unanswered(int op, ModuleArg a, ModuleArg b) override
    {
        m_log->push_back({op, a, b});
        return true;
    }
    // Adding 1000 gives each operation its own answer, such as 1057 for operation 57, and keeps it
    // clear of the refusal code 101.
    VeloqErrorCode Unserved(int op, ModuleArg a, ModuleArg b) override
    {
        m_log->push_back({op, a, b});
        return static_cast<VeloqErrorCode>(1000 + op);
    }

  private:
    std::vector<Call>* m_log;
};

// Calls an entry of a table straight, as a module would, and answers 1/0 for truth entries.
int CallRaw(const HostCallbackTable& table, ModuleHandle handle, int entry, ModuleArg a,
            ModuleArg b)
{
    // The table stores its entries under one generic function type, so each must be cast back to
    // its real signature before the call; calling through the wrong type is undefined. The index
    // is not checked here, so callers must stay below kModuleEntryCount.
    ModuleEntry function = table.entries[entry];
    if (IsTruthEntry(entry)) {
        // Truth entries are called with either no arguments or two; there is no one-argument form.
        if (EntryArgumentCount(entry) == 0)
            return reinterpret_cast<ModuleTruthEntry0>(function)(handle) ? 1 : 0;
        return reinterpret_cast<ModuleTruthEntry2>(function)(handle, a, b) ? 1 : 0;
    }
    switch (EntryArgumentCount(entry)) {
    case 0:
        return reinterpret_cast<ModuleCodeEntry0>(function)(handle);
    case 1:
        return reinterpret_cast<ModuleCodeEntry1>(function)(handle, a);
    default:
        return reinterpret_cast<ModuleCodeEntry2>(function)(handle, a, b);
    }
}

TEST(ModuleInterface, HostFillsItsTable)
{
    std::vector<Call> log;
    CountingHost host(&log);
    const HostCallbackTable* table = host.Table();
    EXPECT_EQ(table->sizeTag, 288u);
    EXPECT_EQ(table->signature, kHostSignature);
    EXPECT_EQ(table->owner, &host);
    EXPECT_EQ(table->reserved[0], 0u);
    EXPECT_EQ(table->reserved[1], 0u);
    // The handle is the address of the signature field inside the table, not of the table itself.
    // TestModuleHandle gets from there back to the owner.
    EXPECT_EQ(host.Handle(), &table->signature);
    EXPECT_EQ(TestModuleHandle(host.Handle()), &host);
    for (int entry = 0; entry < kModuleEntryCount; ++entry)
        EXPECT_NE(table->entries[entry], nullptr) << "entry " << entry;
    // Building the table and testing the handle must not run any operation.
    EXPECT_TRUE(log.empty());
}

// The rows whose meaning the callers rely on, and the operations as a whole: each is reached
// by exactly one entry.
TEST(ModuleInterface, EntriesMapOntoEveryOperationOnce)
{
    // Entry and operation numbers follow different orders, so these rows pin individual pairs, for
    // example entry 23 to operation 57. A wrong pair would still pass the set check below as long
    // as the numbers stayed unique.
    const struct
    {
        int entry, op, count;
        bool truth;
    } named[] = {{0, 1, 0, true},    {1, 3, 0, true},    {4, 4, 0, true},    {14, 47, 1, false},
                 {17, 39, 1, false}, {21, 56, 1, false}, {22, 55, 1, false}, {23, 57, 1, false},
                 {24, 54, 1, false}, {25, 49, 2, false}, {36, 32, 1, false}, {38, 22, 1, false},
                 {41, 17, 1, false}, {43, 18, 1, false}, {44, 14, 1, false}, {45, 33, 1, false},
                 {56, 50, 1, false}, {61, 41, 0, false}, {63, 30, 2, true},  {66, 61, 1, false}};
    for (const auto& row : named) {
        EXPECT_EQ(EntryOperation(row.entry), row.op) << "entry " << row.entry;
        EXPECT_EQ(EntryArgumentCount(row.entry), row.count) << "entry " << row.entry;
        EXPECT_EQ(IsTruthEntry(row.entry), row.truth) << "entry " << row.entry;
    }
    // The set drops duplicates, so 67 members from 67 entries means that no two share an
    // operation. With a lowest value of 1 and a highest of 67, it must hold exactly 1 to 67.
    std::set<int> ops;
    for (int entry = 0; entry < kModuleEntryCount; ++entry)
        ops.insert(EntryOperation(entry));
    EXPECT_EQ(ops.size(), 67u);
    EXPECT_EQ(*ops.begin(), 1);
    EXPECT_EQ(*ops.rbegin(), 67);
    // Outside the table the operation is 0, which no entry uses. The argument count is -1 instead,
    // because 0 is a valid count.
    EXPECT_EQ(EntryOperation(67), 0);
    EXPECT_EQ(EntryArgumentCount(-1), -1);
}

TEST(ModuleInterface, EachEntryForwardsItsArgumentsToItsOperation)
{
    std::vector<Call> log;
    CountingHost host(&log);
    for (int entry = 0; entry < kModuleEntryCount; ++entry) {
        log.clear();
        // The values differ between a and b and from entry to entry, so swapped or stale arguments
        // show up: entry 5 sends 0x1116 and 0x2227.
        const ModuleArg a = 0x1111 + entry, b = 0x2222 + entry;
        int answer = CallRaw(*host.Table(), host.Handle(), entry, a, b);
        const int op = EntryOperation(entry);
        // This has to be an ASSERT, since the lines below index log[0].
        ASSERT_EQ(log.size(), 1u) << "entry " << entry;
        EXPECT_EQ(log[0].op, op) << "entry " << entry;
        const int count = EntryArgumentCount(entry);
        // Arguments that an entry does not take must reach the operation as 0, not as leftover
        // values.
        EXPECT_EQ(log[0].a, count >= 1 ? a : 0u) << "entry " << entry;
        EXPECT_EQ(log[0].b, count >= 2 ? b : 0u) << "entry " << entry;
        EXPECT_EQ(answer, IsTruthEntry(entry) ? 1 : 1000 + op) << "entry " << entry;
    }
}

// A handle that fails the test never reaches the host: truth entries answer false, the others
// 101, over every entry.
TEST(ModuleInterface, FailedHandleTestTouchesNoHost)
{
    std::vector<Call> log;
    CountingHost host(&log);
    // The copy's owner still points to the live host, so each altered table below fails only
    // because of the field changed in it.
    HostCallbackTable copy = *host.Table();

    HostCallbackTable wrongSignature = copy;
    wrongSignature.signature = kHostSignature ^ 1;
    HostCallbackTable nullOwner = copy;
    nullOwner.owner = nullptr;
    const uint32_t wrongWord = 0;

    // A host that was destroyed leaves its table behind in memory a module may still hold.
    alignas(CountingHost) unsigned char storage[sizeof(CountingHost)];
    // Placement new with an explicit destructor call ends the host's life while its storage stays
    // allocated, so the old handle still points into existing memory. The handle test can refuse
    // it only if the destructor has invalidated the table.
    auto* dead = new (storage) CountingHost(&log);
    const HostCallbackTable* deadTable = dead->Table();
    ModuleHandle deadHandle = dead->Handle();
    dead->~CountingHost();

    // "Other word" points to a lone integer with no table around it, so the signature must be
    // compared before any other field is read. "Table start" is a real table address, but the word
    // there is the size tag.
    const struct
    {
        const char* name;
        const HostCallbackTable* table;
        ModuleHandle handle;
    } cases[] = {{"null", &copy, nullptr},
                 {"wrong signature", &wrongSignature, HandleOf(&wrongSignature)},
                 {"null owner", &nullOwner, HandleOf(&nullOwner)},
                 {"other word", &copy, &wrongWord},
                 {"table start", &copy, &copy.sizeTag},
                 {"destroyed host", deadTable, deadHandle}};
    for (const auto& c : cases) {
        EXPECT_EQ(TestModuleHandle(c.handle), nullptr) << c.name;
        for (int entry = 0; entry < kModuleEntryCount; ++entry) {
            // Every row calls through the intact copy's entries, so a refusal can only come from
            // the handle.
            int answer = CallRaw(copy, c.handle, entry, 1, 2);
            EXPECT_EQ(answer, IsTruthEntry(entry) ? 0 : VE_INVALID_PARAMETER)
                << c.name << ", entry " << entry;
        }
    }
    // The live and the destroyed host share this log, so an empty log clears both of them.
    EXPECT_TRUE(log.empty());
}

TEST(ModuleInterface, HostWithoutOverridesAnswersFalseOr101)
{
    // The base class answers exactly as a failed handle test does, so a caller cannot tell an
    // operation without an override from a refused handle.
    CPluginHost host;
    for (int entry = 0; entry < kModuleEntryCount; ++entry)
        EXPECT_EQ(CallRaw(*host.Table(), host.Handle(), entry, 1, 2),
                  IsTruthEntry(entry) ? 0 : VE_INVALID_PARAMETER)
            << "entry " << entry;
}

TEST(ModuleInterface, ProgramCallsCheckRecordAndEntry)
{
    std::vector<Call> log;
    CountingHost host(&log);
    // Only the address is used, to give the record a stream pointer that is not null.
    int stream = 0;
    FormatModuleRecord record{};
    record.sizeTag = kFormatModuleRecordSize;
    record.stream = &stream;
    record.table = host.Table();

    EXPECT_EQ(CheckModuleRecord(&record), VE_SUCCESS);
    // Entry 23 leads to operation 57, so the host answers 1057 and logs 77 as the first argument.
    EXPECT_EQ(CallModuleEntry(&record, 23, 77), 1000 + 57);
    EXPECT_TRUE(AskModuleEntry(&record, 63, 5, 6));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].a, 77u);
    EXPECT_EQ(log[1].op, 30);
    EXPECT_EQ(log[1].b, 6u);
    log.clear();

    // A kind mismatch or an entry outside the table is refused before any call.
    EXPECT_EQ(CallModuleEntry(&record, 63), VE_INVALID_PARAMETER);
    EXPECT_FALSE(AskModuleEntry(&record, 23));
    // Entries run from 0 to 66, so 67 is the first one past the end.
    EXPECT_EQ(CallModuleEntry(&record, 67), VE_INVALID_PARAMETER);

    // Entry 23 returns a code and entry 0 a truth value, so both kinds of call meet an empty slot.
    // The calls must check for null before jumping through the pointer.
    HostCallbackTable holed = *host.Table();
    holed.entries[23] = nullptr;
    holed.entries[0] = nullptr;
    FormatModuleRecord withHole = record;
    withHole.table = &holed;
    EXPECT_EQ(CallModuleEntry(&withHole, 23), VE_INVALID_PARAMETER);
    EXPECT_FALSE(AskModuleEntry(&withHole, 0));
    EXPECT_TRUE(log.empty());

    // Each row spoils a single field through a lambda without captures, which converts to the
    // plain function pointer held here.
    struct Broken
    {
        const char* name;
        void (*spoil)(FormatModuleRecord&, HostCallbackTable&);
    };
    const Broken broken[] = {
        {"record tag 1173", [](FormatModuleRecord& r, HostCallbackTable&) { r.sizeTag = 1173; }},
        {"no stream", [](FormatModuleRecord& r, HostCallbackTable&) { r.stream = nullptr; }},
        {"no table", [](FormatModuleRecord& r, HostCallbackTable&) { r.table = nullptr; }},
        {"table tag 287", [](FormatModuleRecord&, HostCallbackTable& t) { t.sizeTag = 287; }}};
    for (const auto& b : broken) {
        // Record and table are copied anew for each row, so damage does not carry over. The table
        // pointer is set before spoil runs; set afterwards, it would undo the "no table" row.
        FormatModuleRecord r = record;
        HostCallbackTable t = *host.Table();
        r.table = &t;
        b.spoil(r, t);
        EXPECT_EQ(CheckModuleRecord(&r), VE_INVALID_PARAMETER) << b.name;
    }
    EXPECT_EQ(CheckModuleRecord(nullptr), VE_INVALID_PARAMETER);
}

} // namespace
