// CArchive: the exact bytes of each field form, the string length prefixes at their
// boundaries, and loading of truncated or malformed streams.
#include <afx.h>

#include "kernel/tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The bytes a storing archive wrote into a memory file.
template <class Store> Bytes Stored(Store store, int bufferSize = 4096)
{
    CMemFile file;
    {
        // The inner block destroys the archive, which flushes it, before the length is taken.
        CArchive ar(&file, CArchive::store, bufferSize);
        store(ar);
    }
    Bytes bytes(static_cast<size_t>(file.GetLength()));
    // Writing left the position at the end; without this the read would return nothing.
    file.SeekToBegin();
    if (!bytes.empty())
        file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

// A loading archive over a copy of bytes, for the length of load().
template <class Load> void Loaded(const Bytes& bytes, Load load, int bufferSize = 4096)
{
    CMemFile file;
    if (!bytes.empty())
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    // The archive loads from the file's current position, which is the end after the write.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, bufferSize);
    load(ar);
}

// The cause of the CArchiveException the call throws; -1 when it throws none.
template <class Call> int ArchiveExceptionCause(Call call)
{
    try {
        call();
    } catch (CArchiveException* exception) {
        // Copied out first, because Delete gives up the exception object. Other exception types
        // are not caught here and fail the test.
        int cause = exception->m_cause;
        exception->Delete();
        return cause;
    }
    return -1;
}

} // namespace

TEST(AfxArchive, FieldsAreLittleEndianWithFixedWidths)
{
    // The fields take 34 bytes in all: 1 + 2 + 4 + 4 + 2 + 1 + 4 + 8 + 4 + 4. Negative integers
    // are two's complement, so -2 is FE FF FF FF.
    Bytes bytes = Stored([](CArchive& ar) {
        ar << static_cast<BYTE>(0x81);
        ar << static_cast<WORD>(0x1234);
        ar << static_cast<LONG>(-2);
        ar << static_cast<DWORD>(0xA1B2C3D4);
        ar << static_cast<short>(-3);
        ar << 'Z';
        ar << 1.5f;
        ar << -2.0;
        ar << 7;  // an int is a LONG
        ar << 7u; // an unsigned is a DWORD
    });
    const Bytes expected = {
        0x81,                                           // BYTE
        0x34, 0x12,                                     // WORD
        0xFE, 0xFF, 0xFF, 0xFF,                         // LONG -2
        0xD4, 0xC3, 0xB2, 0xA1,                         // DWORD
        0xFD, 0xFF,                                     // short -3
        'Z',                                            // char
        0x00, 0x00, 0xC0, 0x3F,                         // float 1.5
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, // double -2.0
        0x07, 0x00, 0x00, 0x00,                         // int
        0x07, 0x00, 0x00, 0x00,                         // unsigned
    };
    EXPECT_EQ(expected, bytes);

    Loaded(bytes, [](CArchive& ar) {
        BYTE b;
        WORD w;
        LONG l;
        DWORD dw;
        short s;
        char c;
        float f;
        double d;
        int i;
        UINT u;
        // The stream holds no type marks, so the fields have to be read in the order and with the
        // types they were stored.
        ar >> b >> w >> l >> dw >> s >> c >> f >> d >> i >> u;
        EXPECT_EQ(0x81, b);
        EXPECT_EQ(0x1234, w);
        EXPECT_EQ(-2, l);
        EXPECT_EQ(0xA1B2C3D4u, dw);
        EXPECT_EQ(-3, s);
        EXPECT_EQ('Z', c);
        EXPECT_EQ(1.5f, f);
        EXPECT_EQ(-2.0, d);
        EXPECT_EQ(7, i);
        EXPECT_EQ(7u, u);
    });
}

TEST(AfxArchive, StringLengthPrefixesAtTheirBoundaries)
{
    struct Case
    {
        size_t length;
        Bytes prefix;
    };
    // Lengths up to 254 take one byte. From 255 to 0xFFFD it is 0xFF and a 16-bit length, and from
    // 0xFFFE on 0xFF, 0xFFFF and a 32-bit length. 0xFFFE can't be a 16-bit length: low byte first
    // it would give FF FE FF, the wide-string marker.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {256, {0xFF, 0x00, 0x01}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, '\0');
        // The letters repeat only every 23, so a lost or moved character shows in the comparison
        // below.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('A' + i % 23);
        CString string(text.data(), static_cast<int>(text.size()));
        Bytes bytes = Stored([&](CArchive& ar) { ar << string; });
        // Fatal, because the prefix range below would run past the end of a shorter result.
        ASSERT_EQ(c.prefix.size() + c.length, bytes.size());
        EXPECT_EQ(c.prefix,
                  Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())));
        EXPECT_EQ(0, std::memcmp(bytes.data() + c.prefix.size(), text.data(), text.size()));

        CString back("unchanged");
        Loaded(bytes, [&](CArchive& ar) { ar >> back; });
        EXPECT_EQ(string, back);
    }
}

TEST(AfxArchive, LongerPrefixesThanNeededAreRead)
{
    // A 16-bit or 32-bit length for a short string is still a well-formed length.
    const Bytes forms[] = {
        {0xFF, 0x03, 0x00, 'a', 'b', 'c'},
        {0xFF, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'},
    };
    for (const Bytes& bytes : forms) {
        CString string;
        Loaded(bytes, [&](CArchive& ar) { ar >> string; });
        EXPECT_STREQ("abc", string);
    }
}

TEST(AfxArchive, MalformedStringsThrowAndLeaveTheString)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // The generic cause stands for a prefix that is refused outright, endOfFile for a valid one
    // whose bytes run out. 0xFFFFFFFF is above the limit, while 0x7FFFFFFF is accepted as a length
    // and fails only because one character follows.
    const Case cases[] = {
        {"the wide-string marker",
         {0xFF, 0xFE, 0xFF, 0x02, 'a', 0, 'b', 0},
         CArchiveException::generic},
        {"a length above the largest string",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         CArchiveException::generic},
        {"nothing", {}, CArchiveException::endOfFile},
        {"a cut 16-bit length", {0xFF, 0x10}, CArchiveException::endOfFile},
        {"a cut 32-bit length", {0xFF, 0xFF, 0xFF, 0x01}, CArchiveException::endOfFile},
        {"fewer characters than the length", {0x05, 'a', 'b'}, CArchiveException::endOfFile},
        {"a huge length with a few characters",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'x'},
         CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CString string("unchanged");
        Loaded(c.bytes, [&](CArchive& ar) {
            // Caught inside the load, so the string can be checked afterwards: characters read
            // before the failure must not show in it.
            EXPECT_EQ(c.cause, ArchiveExceptionCause([&] { ar >> string; }));
        });
        EXPECT_STREQ("unchanged", string);
    }
}

TEST(AfxArchive, EveryCutOfARecordThrowsEndOfFile)
{
    CString name('n', 300);
    // The record is 326 bytes: 12 for the two numbers and DATA, 3 of prefix and 300 of name, then
    // 1, 2 and 8.
    Bytes record = Stored([&](CArchive& ar) {
        ar << static_cast<LONG>(1) << static_cast<DWORD>(4);
        ar.Write("DATA", 4);
        ar << name << static_cast<BYTE>(2) << static_cast<WORD>(3) << 4.0;
    });
    auto load = [&](CArchive& ar) {
        LONG flag;
        DWORD size;
        char data[4];
        CString text;
        BYTE b;
        WORD w;
        double d;
        ar >> flag >> size;
        // Read reports a short block by its count and does not throw, so the loader has to throw
        // itself to count as a cut record.
        if (ar.Read(data, size) != size)
            AfxThrowArchiveException(CArchiveException::endOfFile);
        ar >> text >> b >> w >> d;
        EXPECT_EQ(name, text);
        EXPECT_EQ(4.0, d);
    };
    Loaded(record, load); // the whole record loads
    // Cut 0 is an empty file and the largest, 325, lacks one byte of the final double, so load
    // throws before it reaches its EXPECT lines.
    for (size_t cut = 0; cut < record.size(); ++cut) {
        SCOPED_TRACE(cut);
        // With 16 bytes the fields cross buffer refills; 4096 holds the whole record at once.
        for (int bufferSize : {16, 4096}) {
            Bytes truncated(record.begin(), record.begin() + static_cast<long>(cut));
            Loaded(
                truncated,
                [&](CArchive& ar) {
                    EXPECT_EQ(CArchiveException::endOfFile,
                              ArchiveExceptionCause([&] { load(ar); }));
                },
                bufferSize);
        }
    }
}

TEST(AfxArchive, RawBlocksAndShortReads)
{
    std::string big(10000, 'q');
    // Marks at both ends show a block that is shifted or cut; the q's alone would not.
    big[0] = 'Q';
    big[9999] = 'E';
    // The 10000 bytes are more than the first two buffers hold and less than the third.
    for (int bufferSize : {16, 4096, 65536}) {
        SCOPED_TRACE(bufferSize);
        Bytes bytes = Stored(
            [&](CArchive& ar) {
                ar << static_cast<BYTE>(1);
                ar.Write(big.data(), static_cast<UINT>(big.size()));
                ar << static_cast<BYTE>(2);
            },
            bufferSize);
        ASSERT_EQ(big.size() + 2, bytes.size());
        Loaded(
            bytes,
            [&](CArchive& ar) {
                BYTE first = 0;
                ar >> first;
                std::string back(big.size(), '\0');
                EXPECT_EQ(big.size(), ar.Read(back.data(), static_cast<UINT>(back.size())));
                EXPECT_EQ(big, back);
                char rest[8];
                EXPECT_EQ(1u, ar.Read(rest, sizeof rest)); // fewer at the end, no exception
                EXPECT_EQ(2, rest[0]);
                EXPECT_EQ(0u, ar.Read(rest, sizeof rest));
            },
            bufferSize);
    }
}

TEST(AfxArchive, DirectionAndClosedArchivesThrow)
{
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    BYTE b = 0;
    EXPECT_TRUE(storing.IsStoring());
    EXPECT_FALSE(storing.IsLoading());
    // The codes name what the archive can do: a storing one is writeOnly when read from, a loading
    // one readOnly when written to.
    EXPECT_EQ(CArchiveException::writeOnly, ArchiveExceptionCause([&] { storing >> b; }));
    // After Close the archive has let go of its file: GetFile gives null and even a store fails,
    // with the generic cause.
    storing.Close();
    EXPECT_EQ(CArchiveException::generic, ArchiveExceptionCause([&] { storing << b; }));
    EXPECT_EQ(nullptr, storing.GetFile());

    file.SeekToBegin();
    CArchive loading(&file, CArchive::load);
    EXPECT_EQ(CArchiveException::readOnly, ArchiveExceptionCause([&] { loading << b; }));
    EXPECT_EQ(CArchiveException::readOnly, ArchiveExceptionCause([&] { loading << CString("x"); }));
}

TEST(AfxArchive, ClosingALoadingArchiveGivesBackWhatItReadAhead)
{
    CMemFile file;
    file.Write("abcdefgh", 8);
    file.SeekToBegin();
    {
        // The archive may take all 8 bytes into its buffer for a read of two. Close has to move
        // the file back to 2, so that the next reader gets c.
        CArchive ar(&file, CArchive::load);
        char two[2];
        ar.Read(two, 2);
        ar.Close();
    }
    EXPECT_EQ(2u, file.GetPosition());
    char next = 0;
    file.Read(&next, 1);
    EXPECT_EQ('c', next);
}

TEST(AfxArchive, StoringArchivesFlushWhenDestroyedUnlessTold)
{
    CMemFile flushed;
    {
        CArchive ar(&flushed, CArchive::store);
        // The 4 bytes stay in the buffer, so only the flush on destruction brings them to the
        // file.
        ar << static_cast<DWORD>(1);
    }
    EXPECT_EQ(4u, flushed.GetLength());

    CMemFile dropped;
    {
        CArchive ar(&dropped, CArchive::store | CArchive::bNoFlushOnDelete);
        ar << static_cast<DWORD>(1);
    }
    EXPECT_EQ(0u, dropped.GetLength());
}

TEST(AfxArchive, RoundTripThroughAFileNamesItInExceptions)
{
    // Declared first, so it is destroyed last, after the file objects that use it.
    ScratchFolder folder;
    std::string path = folder.File("record.bin");
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << CString("layer name") << static_cast<LONG>(-5);
        // The archive closes first, while its file is still open to take the flush.
        ar.Close();
        file.Close();
    }
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    CString name;
    LONG value = 0;
    ar >> name >> value;
    EXPECT_STREQ("layer name", name);
    EXPECT_EQ(-5, value);
    try {
        // The stored 15 bytes, 1 + 10 + 4, are used up by the reads above.
        ar >> value;
        ADD_FAILURE() << "reading past the end must throw";
    } catch (CArchiveException* exception) {
        EXPECT_EQ(CArchiveException::endOfFile, exception->m_cause);
        EXPECT_STREQ(file.GetFilePath(), exception->m_strFileName);
        EXPECT_TRUE(exception->IsKindOf(RUNTIME_CLASS(CException)));
        exception->Delete();
    }
}
