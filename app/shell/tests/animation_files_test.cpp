/*
 * Runs the animation read and write functions against fake format readers and writers, so that
 * dispatch by type, size checks, message boxes and exception handling can be tested on their own.
 * Each test sets g_fake, the script that the fakes obey and in which they note their calls. The
 * fixture resets that script and installs the fake factories before a test, then puts the earlier
 * factories back. Reads go through the fixture's Read, which first creates a file with the fitting
 * magic bytes, while writes call WriteAnimation directly. A responder answers the message boxes
 * and collects their texts in m_messages.
 */
#include <shell/animation_files.h>
#include <shell/animation_save.h>

#include "shell_test_support.h"

#include <formats/filter_catalogue.h>
#include <formats/own_animation_format.h>
#include <model/frame_set.h>

#include <afxexcept.h>
#include <kinemo_testing_ui.h>
#include <palisk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the fake objects do, set by each test.
struct FakeScript
{
    // Returned only after the frames have been inserted, so a failing read still leaves frames in
    // the set.
    VeloqErrorCode readAnswer = VE_SUCCESS;
    LONG width = 4;
    LONG height = 3;
    int frames = 2;
    // After the read the animation grows by this much, so its frames no longer fit it.
    LONG growBy = 0;
    VeloqErrorCode writeAnswer = VE_SUCCESS;
    int throwKind = 0; // 1 a code, 2 a framework exception, 3 a text, 4 anything else
    // Gets one entry per Read call, so an empty list proves that no reader ran.
    std::vector<int> readTypes;
    std::vector<int> writeTypes;
    // Filled only once the writer is past its throw, unlike writeTypes, which is filled before it.
    std::vector<std::string> written;
};
// The factories receive nothing but a type, so the script must be reachable from outside the
// fixture.
FakeScript g_fake;

class CFakeReader : public CFormatReader
{
  public:
    explicit CFakeReader(int type) : m_type(type) {}
    VeloqErrorCode Read(const char*, CFrameSet* frames, int, int, StatusControlBlock*,
                        WORD* depth) override
    {
        g_fake.readTypes.push_back(m_type);
        // The size has to be set before the frames go in, so that they are made at 4 by 3. With
        // growBy 1 the second SetSize then leaves a set of 5 by 3 around frames of 4 by 3.
        frames->SetSize(g_fake.width, g_fake.height);
        for (int i = 0; i < g_fake.frames; ++i)
            frames->InsertFrames();
        frames->SetSize(g_fake.width + g_fake.growBy, g_fake.height);
        *depth = 8;
        return g_fake.readAnswer;
    }

  private:
    int m_type;
};

class CFakeWriter : public CFormatWriter
{
  public:
    explicit CFakeWriter(int type) : m_type(type) {}
    VeloqErrorCode Write(const char* fileName, CFrameSet*, StatusControlBlock*) override
    {
        g_fake.writeTypes.push_back(m_type);
        switch (g_fake.throwKind) {
        case 1:
            throw VE_FILE_WRITE;
        case 2:
            // Thrown as a pointer, as the framework does it, so only a handler for a pointer type
            // matches. TRUE lets the exception's Delete free the heap object.
            throw new CMemoryException(TRUE);
        case 3:
            throw std::runtime_error("the disk said no");
        case 4:
            throw 42;
        default:
            break;
        }
        g_fake.written.push_back(fileName);
        return g_fake.writeAnswer;
    }

  private:
    int m_type;
};

std::unique_ptr<CFormatReader> FakeReaders(int type)
{
    return std::make_unique<CFakeReader>(type);
}
std::unique_ptr<CFormatWriter> FakeWriters(int type)
{
    // A null writer stands for a type that can be read but not written; the dispatch test relies
    // on it.
    return type == kFileTypeMpeg ? nullptr : std::make_unique<CFakeWriter>(type);
}

class AnimationFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A function-local static, so the library is initialised once per process, however many
        // tests run.
        static const bool palisk = PLK_Initialize(0, 1, 0);
        (void)palisk;
        // The script is global and outlives each fixture, so answers and recorded calls of the
        // previous test must be wiped here.
        g_fake = FakeScript{};
        ASSERT_EQ(m_catalogue.Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
        // The setters hand back the factory installed before, which TearDown needs to undo the
        // swap.
        m_previousReaders = SetFormatReaderFactory(FakeReaders);
        m_previousWriters = SetFormatWriterFactory(FakeWriters);
    }
    void TearDown() override
    {
        SetFormatReaderFactory(m_previousReaders);
        SetFormatWriterFactory(m_previousWriters);
        m_catalogue.Reset();
    }
    // The type comes from the file's first bytes: each name gets its type's magic.
    std::string File(const std::string& name)
    {
        // Takes what follows the last dot. Without a dot, rfind gives npos, adding 1 wraps to 0,
        // and the whole name counts as the extension.
        std::string extension = name.substr(name.rfind('.') + 1);
        // Magics with zero bytes are built with an explicit length, because the plain constructor
        // would stop at the first zero. An extension that matches no branch leaves this empty.
        std::string bytes;
        if (extension == "gif")
            bytes = "GIF89a";
        else if (extension == "avi")
            bytes = std::string("RIFF\0\0\0\0AVI ", 12);
        else if (extension == "ani")
            bytes = std::string("RIFF\0\0\0\0ACON", 12);
        else if (extension == "flc")
            bytes = std::string("\0\0\0\0\x12\xaf", 6);
        else if (extension == "fli")
            bytes = std::string("\0\0\0\0\x11\xaf", 6);
        else if (extension == "mng")
            bytes = "\x8aMNG\r\n\x1a\n";
        else if (extension == "mpg")
            bytes = std::string("\0\0\x01\xba", 4);
        else if (extension == "kinemo") {
            // The own format's header comes from its real writer, fed with an empty set, so the
            // test holds no copy of the layout that could go stale.
            CFrameSet empty;
            std::vector<BYTE> own;
            EXPECT_EQ(WriteOwnAnimation(empty, &own, nullptr), VE_SUCCESS);
            bytes.assign(own.begin(), own.end());
        }
        // Pads short content to 64 bytes and leaves longer content whole: the 6 bytes for a GIF
        // become 64, and an unknown extension gives 64 zeros.
        bytes.resize(std::max<size_t>(bytes.size(), 64), '\0');
        std::string path = m_folder + name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anyone opens the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The type goes in and out: 0 lets the file decide and gets the type found, while another
    // value must agree with the file. Without a frame set from the caller, the frames land in a
    // local one and are dropped.
    VeloqErrorCode Read(const char* name, int* type, bool quiet, CFrameSet* frames = nullptr)
    {
        CFrameSet own;
        std::string path = File(name);
        return ReadAnimation(&m_catalogue, path.c_str(), nullptr, frames ? frames : &own, type,
                             kInsertKeepingLayers, 1, 2, quiet, &m_info);
    }

    std::string m_folder = shell_test::ScratchFolder("animation_files");

    CAppFilterCatalogue m_catalogue;
    AnimationFileInfo m_info;
    std::vector<std::string> m_messages;
    // Declared after m_messages because its lambda writes there; members are destroyed in reverse
    // order, so the responder goes first.
    kinemo::testing::ScopedMessageBoxResponder m_boxes{
        [this](const kinemo::testing::MessageBoxCall& call) {
            m_messages.push_back(call.text);
            return IDOK;
        }};
    FormatReaderFactory m_previousReaders = nullptr;
    FormatWriterFactory m_previousWriters = nullptr;
};

TEST_F(AnimationFiles, TheTypeTable)
{
    struct Row
    {
        // The two flags are independent: 107 has export options but is not writable, while 7 and
        // 500 are writable without having options.
        int type, paletteMode;
        bool options, writable;
    } rows[] = {
        {10, 0, true, true},  {100, 4, true, true},  {104, 3, true, true}, {105, 2, true, true},
        {106, 0, true, true}, {107, 0, true, false}, {108, 5, true, true}, {109, 0, true, true},
        {7, 0, false, true},  {500, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(PaletteModeOfType(row.type), row.paletteMode);
        EXPECT_EQ(HasExportOptions(row.type), row.options);
        EXPECT_EQ(IsWritableType(row.type), row.writable);
    }
    // The result is dereferenced at once, so a type listed here must have an entry in the table.
    for (int checked : {106, 108, 109})
        EXPECT_TRUE(FindAnimationFileType(checked)->sizeCheck) << checked;
    for (int unchecked : {10, 100, 104, 105, 107})
        EXPECT_FALSE(FindAnimationFileType(unchecked)->sizeCheck) << unchecked;
}

TEST_F(AnimationFiles, TheNameChoosesTheReaderAndTheTypeComesBack)
{
    struct Case
    {
        const char* name;
        int type;
    } cases[] = {{"a.gif", 10},  {"b.avi", 100}, {"c.flc", 104}, {"d.fli", 105},
                 {"e.mng", 106}, {"f.mpg", 107}, {"g.ani", 108}, {"h.kinemo", 109}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, since the check below expects exactly one reader call.
        g_fake.readTypes.clear();
        int type = 0;
        EXPECT_EQ(Read(c.name, &type, false), VE_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(g_fake.readTypes, std::vector<int>{c.type});
        EXPECT_TRUE(LastAnimationFile().lastReadSucceeded);
        EXPECT_EQ(std::string(LastAnimationFile().path), m_folder + c.name);
    }
    // m_info still holds the last read, h.kinemo, with the figures the fake reader supplied.
    EXPECT_EQ(m_info.width, 4);
    EXPECT_EQ(m_info.height, 3);
    EXPECT_EQ(m_info.depth, 8);
    EXPECT_EQ(m_info.frameCount, 2);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(AnimationFiles, AGivenTypeTheNameContradictsIsRefused)
{
    // A type other than 0 is a demand: GIF content is refused before any reader runs. The second
    // read, with the matching type, shows that the file itself was fine.
    int type = kFileTypeMng;
    EXPECT_EQ(Read("a.gif", &type, false), VE_UNKNOWN_FILE_TYPE);
    EXPECT_TRUE(g_fake.readTypes.empty());
    type = kFileTypeGif;
    EXPECT_EQ(Read("a.gif", &type, false), VE_SUCCESS);
}

TEST_F(AnimationFiles, FramesOfAnotherSizeFailTheCheckedTypes)
{
    // The reader still reports success here; the size check alone turns it into VE_FILE_READ for
    // MNG, ANI and the own format. GIF and FLC have no such check and pass.
    g_fake.growBy = 1;
    struct Case
    {
        const char* name;
        bool quiet;
        VeloqErrorCode answer;
        size_t messages;
    } cases[] = {
        {"a.mng", false, VE_FILE_READ, 1}, {"a.mng", true, VE_FILE_READ, 0},
        {"a.ani", false, VE_FILE_READ, 1}, {"a.kinemo", false, VE_FILE_READ, 1},
        {"a.gif", false, VE_SUCCESS, 0},   {"a.flc", false, VE_SUCCESS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.quiet ? " quiet" : ""));
        m_messages.clear();
        int type = 0;
        EXPECT_EQ(Read(c.name, &type, c.quiet), c.answer);
        // Must be an ASSERT, because the first message is indexed below.
        ASSERT_EQ(m_messages.size(), c.messages);
        if (c.messages) {
            EXPECT_NE(m_messages[0].find(c.name), std::string::npos) << m_messages[0];
        }
    }
}

TEST_F(AnimationFiles, AFailedReadIsShownUnlessQuietOrCancelled)
{
    struct Case
    {
        VeloqErrorCode answer;
        bool quiet;
        size_t messages;
    } cases[] = {{VE_FILE_READ, false, 1}, {VE_FILE_READ, true, 0}, {VE_CANCELLED, false, 0}};
    // The reader's code comes back unchanged in each case; only the message depends on quiet and
    // on cancelling.
    for (const Case& c : cases) {
        m_messages.clear();
        g_fake.readAnswer = c.answer;
        int type = 0;
        EXPECT_EQ(Read("a.gif", &type, c.quiet), c.answer);
        EXPECT_EQ(m_messages.size(), c.messages);
        EXPECT_FALSE(LastAnimationFile().lastReadSucceeded);
    }
    // A name no type claims reads nothing.
    int type = 0;
    EXPECT_EQ(Read("notes.xyz", &type, true), VE_UNKNOWN_FILE_TYPE);
}

TEST_F(AnimationFiles, WritingDispatchesByTypeAndRefusesWhatCannotBeWritten)
{
    CFrameSet frames;
    frames.SetSize(320, 200);
    frames.InsertFrames();
    for (int type : {106, 108, 109}) {
        SCOPED_TRACE(type);
        // The name has no extension, so the type argument alone picks the writer.
        EXPECT_EQ(WriteAnimation(&m_catalogue, "out", nullptr, &frames, type, nullptr, nullptr),
                  VE_SUCCESS);
    }
    EXPECT_EQ(g_fake.writeTypes, (std::vector<int>{106, 108, 109}));
    EXPECT_EQ(WriteAnimation(&m_catalogue, "out", nullptr, nullptr, 10, nullptr, nullptr),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(
        WriteAnimation(&m_catalogue, "out.mpg", nullptr, &frames, kFileTypeMpeg, nullptr, nullptr),
        VE_INVALID_PARAMETER);
    // These refusals are silent, whereas a wrong FLI size brings up a message.
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(AnimationFiles, FliMustMeasure320By200)
{
    CFrameSet frames;
    // One row too many is enough: the refusal comes before a writer is called.
    frames.SetSize(320, 201);
    frames.InsertFrames();
    EXPECT_EQ(
        WriteAnimation(&m_catalogue, "out.fli", nullptr, &frames, kFileTypeFli, nullptr, nullptr),
        VE_INVALID_PARAMETER);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(g_fake.writeTypes.empty());
}

TEST_F(AnimationFiles, PaletteTargetsWithoutPaletteImagesNeedAReduction)
{
    // Blank frames hold no palette images: without the reduction step nothing is written.
    CFrameSet frames;
    frames.SetSize(8, 8);
    frames.InsertFrames();
    ASSERT_FALSE(FramesOnPaletteImages(frames));
    for (int type : {10, 104}) {
        m_messages.clear();
        EXPECT_EQ(WriteAnimation(&m_catalogue, "out", nullptr, &frames, type, nullptr, nullptr),
                  VE_ALREADY_REPORTED);
        EXPECT_EQ(m_messages.size(), 1u);
    }
    EXPECT_TRUE(g_fake.writeTypes.empty());
    // For AVI the depth decides, 8 bits needing palette images and 24 not; MNG does without them
    // even at 8.
    EXPECT_TRUE(TypeNeedsPaletteImages(kFileTypeAvi, 8));
    EXPECT_FALSE(TypeNeedsPaletteImages(kFileTypeAvi, 24));
    EXPECT_FALSE(TypeNeedsPaletteImages(kFileTypeMng, 8));
}

TEST_F(AnimationFiles, ExceptionsOfAWriterAreShownAndAnswer118)
{
    CFrameSet frames;
    // Blank frames reach the writer only because the target is MNG; a GIF target would stop
    // earlier for lack of palette images.
    frames.SetSize(4, 4);
    frames.InsertFrames();
    for (int kind : {1, 2, 3, 4}) {
        SCOPED_TRACE(kind);
        m_messages.clear();
        g_fake.throwKind = kind;
        EXPECT_EQ(WriteAnimation(&m_catalogue, "out.mng", nullptr, &frames, kFileTypeMng, nullptr,
                                 nullptr),
                  VE_ALREADY_REPORTED);
        ASSERT_EQ(m_messages.size(), 1u);
        if (kind == 3) {
            // Only the standard exception carries a text of its own, which must be shown
            // unaltered; for the other kinds just the number of messages is checked.
            EXPECT_EQ(m_messages[0], "the disk said no");
        }
    }
    EXPECT_TRUE(g_fake.written.empty());
}

} // namespace
