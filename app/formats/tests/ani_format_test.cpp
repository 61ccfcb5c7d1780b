// The animated cursor format: reading real and hand-made files, refusing malformed ones, the
// tree built for writing, and write-then-read round trips through the program's calls.
#include "ani_test_support.h"
#include "png_test_support.h"

#include <formats/ani_format.h>
#include <formats/icon_directory.h>
#include <formats/icon_image.h>
#include <formats/riff_chunk.h>
#include <formats/riff_file.h>

#include <gtest/gtest.h>

using namespace ani_test;
using formats_test::TempFolder;

namespace {

class AniTest : public formats_test::PaliskTest
{
};

// Wraps the children in a RIFF container of form ACON, so the cases spell out only what goes
// inside and may leave out or reorder chunks at will.
Bytes Ani(const Bytes& children)
{
    return List("RIFF", "ACON", children);
}

// Makes a picture that depends on position and seed alone, so two calls with the same arguments
// give equal bytes and tests can rebuild a frame to compare it.
IconBitmap Frame(int width, int height, uint16_t bits, uint32_t seed)
{
    IconBitmap b;
    b.width = width;
    b.height = height;
    b.bits = bits;
    // The multiplication repeats the low byte through all four bytes: x 1, y 1, seed 0 gives 48,
    // or 0x30, and so 0x30303030. A different seed shifts the whole pattern.
    b.pixel = [=](int x, int y) { return uint32_t(x * 31 + y * 17 + seed) * 0x01010101u; };
    b.maskBit = [=](int x, int y) { return int((x + y + seed) % 4 == 0); };
    return b;
}

// The hot spot goes into words 4 and 6 of the directory entry. In a file of cursor type these hold
// the hot spot; in one of icon type they hold planes and bit count, so the type passed here
// matters.
Bytes IconChunk(const IconBitmap& b, uint16_t hotX = 0, uint16_t hotY = 0)
{
    IconEntryFields fields;
    fields.word4 = hotX;
    fields.word6 = hotY;
    return Leaf("icon", IconFile(kCursorType, {BitmapBytes(b)}, {fields}));
}

// Seeds each frame with its own index, so tests can tell which frame a step shows by comparing
// pictures. Every round copies all icons gathered so far, which suits small counts only.
Bytes Frames(int count, int side = 4)
{
    Bytes icons;
    for (int i = 0; i < count; ++i)
        icons = Concat({icons, IconChunk(Frame(side, side, 4, uint32_t(i)))});
    return List("LIST", "fram", icons);
}

// What a caller can learn from an opened file, gathered so that a test can compare plain values.
// After a refusal only the code and the step count are filled in and the rest keeps its defaults.
struct Opened
{
    VeloqErrorCode code = VE_SUCCESS;
    int steps = 0;
    std::vector<DWORD> rates;
    int defaultRate = 0;
    std::string title, author, third;
};

// Takes the getter as a member pointer so that one helper serves all three texts. The string is
// built from the returned length, so a comparison with "Odd" holds only if the getter answers 3,
// without the closing zero.
std::string TextOf(VeloqErrorCode (CAniFormat::*get)(const char**, int*) const,
                   const CAniFormat& ani)
{
    const char* text = nullptr;
    int length = -1;
    EXPECT_EQ((ani.*get)(&text, &length), VE_SUCCESS);
    return std::string(text, static_cast<size_t>(length));
}

// Stores the code and step count as the caller gives them and checks neither. The getters run only
// after a success, since their own expectations would otherwise fail in tests that expect a
// refusal.
Opened Summary(CAniFormat& ani, VeloqErrorCode code, int steps)
{
    Opened o;
    o.code = code;
    o.steps = steps;
    if (code != VE_SUCCESS)
        return o;
    int count = 0;
    const DWORD* rates = nullptr;
    EXPECT_EQ(ani.GetRates(&count, &rates), VE_SUCCESS);
    // Copies the table out, because GetRates hands back a pointer and a count rather than a
    // container. A count of 0 gives an empty vector.
    o.rates.assign(rates, rates + count);
    ani.GetDefaultRate(&o.defaultRate);
    o.title = TextOf(&CAniFormat::GetTitle, ani);
    o.author = TextOf(&CAniFormat::GetAuthor, ani);
    o.third = TextOf(&CAniFormat::GetThirdText, ani);
    return o;
}

// Goes through a file on disk to exercise Open; the refusal cases use ReadMemory instead. The
// folder goes out of scope on return while tests go on querying ani, so ani may not need the file
// after Open.
Opened OpenBytes(CAniFormat& ani, const Bytes& file)
{
    TempFolder folder;
    const std::string path = folder.File("test.ani");
    formats_test::WriteBytes(path, file);
    int steps = -1;
    VeloqErrorCode code = ani.Open(path.c_str(), &steps);
    return Summary(ani, code, steps);
}

struct Step
{
    Bytes image;
    Bytes mask;
};

// The index is a step, not a frame: with the sequence 2, 0, 1 index 0 yields frame 2.
Step GetStep(const CAniFormat& ani, int index)
{
    BYTE* image = nullptr;
    BYTE* mask = nullptr;
    DWORD imageSize = 0, maskSize = 0;
    EXPECT_EQ(ani.GetFrame(index, &image, &mask, &imageSize, &maskSize), VE_SUCCESS);
    // A failed EXPECT does not leave the function, so the null check is what keeps a refused
    // GetFrame from reaching HeapBytes. The empty Step then fails the caller's comparisons.
    if (image == nullptr || mask == nullptr)
        return {};
    return Step{HeapBytes(image, imageSize), HeapBytes(mask, maskSize)};
}

// Renders the direct children as one line, with containers as id/type, so that order and kind are
// checked by one string comparison. Deeper levels need a call of their own.
std::string Chunks(const RiffChunk& chunk)
{
    std::string out;
    for (int i = 0; i < chunk.ChildCount(); ++i) {
        RiffChunk* child = nullptr;
        chunk.ChildAt(i, &child);
        uint32_t id = child->Id();
        // Reading the id's bytes in memory order gives its letters in file order on a
        // little-endian machine. All four are kept, so "seq " brings its own space and is followed
        // by two spaces in the expected text.
        out += (i ? " " : "") + std::string(reinterpret_cast<const char*>(&id), 4);
        if (child->IsContainer()) {
            uint32_t type = child->Type();
            out += "/" + std::string(reinterpret_cast<const char*>(&type), 4);
        }
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Hand-made files that read

TEST_F(AniTest, StepsFollowTheSequenceAndCarryTheirRates)
{
    // The first three arguments are frames, steps and default rate. Frames and steps differ here
    // (3 and 5), so a mix-up of the two would show.
    const Bytes file = Ani(Concat({Anih(3, 5, 7, kAniFramesAreIcons | kAniHasSequence),
                                   Leaf("rate", Words({1, 2, 3, 4, 5})),
                                   Leaf("seq ", Words({2, 0, 1, 0, 2})), Frames(3)}));
    CAniFormat ani;
    const Opened o = OpenBytes(ani, file);
    ASSERT_EQ(o.code, VE_SUCCESS);
    EXPECT_EQ(o.steps, 5);
    EXPECT_EQ(o.rates, (std::vector<DWORD>{1, 2, 3, 4, 5}));
    EXPECT_EQ(o.defaultRate, 7);
    EXPECT_EQ(ani.FrameCount(), 3);
    // Step 0 shows frame 2, step 1 frame 0: each frame's first pixel differs by its seed.
    const Step step0 = GetStep(ani, 0);
    const Step step4 = GetStep(ani, 4);
    const Step step1 = GetStep(ani, 1);
    EXPECT_EQ(step0.image, step4.image);
    EXPECT_NE(step0.image, step1.image);
    BYTE* image = nullptr;
    BYTE* mask = nullptr;
    // The bound is the number of steps, so with 5 steps the valid indices are 0 to 4, although
    // only 3 frames are stored. A refused call leaves the caller's pointers as they were.
    EXPECT_EQ(ani.GetFrame(5, &image, &mask), VE_INVALID_PARAMETER);
    EXPECT_EQ(ani.GetFrame(-1, &image, &mask), VE_INVALID_PARAMETER);
    EXPECT_EQ(image, nullptr);
}

// A well-formed RIFF file of another form is not an error: it opens with no steps, no frames and
// no header chunk. Callers therefore have to look at the step count as well as the code.
TEST_F(AniTest, ForeignFormReadsWithoutErrorAndWithoutFrames)
{
    CAniFormat ani;
    const Opened o =
        OpenBytes(ani, List("RIFF", "WAVE",
                            Concat({Leaf("fmt ", Bytes(16, 0)), Leaf("data", Bytes(10, 1))})));
    EXPECT_EQ(o.code, VE_SUCCESS);
    EXPECT_EQ(o.steps, 0);
    EXPECT_EQ(ani.FrameCount(), 0);
    EXPECT_EQ(ani.GetChunk(AniChunk::Header), nullptr);
}

TEST_F(AniTest, FramesStoredAsRiffBecomeAList)
{
    Bytes frames = Frames(2);
    // Only the four id bytes change. RIFF and LIST containers share one layout of id, size and
    // type, so the size and the "fram" type after it stay valid.
    std::memcpy(frames.data(), "RIFF", 4);
    CAniFormat ani;
    const Opened o = OpenBytes(ani, Ani(Concat({Anih(2, 2, 3, 1), frames})));
    ASSERT_EQ(o.code, VE_SUCCESS);
    EXPECT_EQ(o.steps, 2);
    const RiffChunk* kept = ani.GetChunk(AniChunk::Frames);
    ASSERT_NE(kept, nullptr);
    // The kept chunk has to carry the LIST id whatever the file used, as only the outermost
    // container of a written file may be RIFF.
    EXPECT_EQ(kept->Id(), kListId);
    EXPECT_EQ(kept->Type(), MakeFourCC('f', 'r', 'a', 'm'));
}

TEST_F(AniTest, TextsAreFoundInNestedListsAndALaterHeaderWins)
{
    // INFO inside another LIST; an odd-sized title (padded); two headers, rates 3 then 9.
    const Bytes info = List("LIST", "INFO",
                            Concat({Leaf("INAM", Text("Odd")), Leaf("IART", Text("Someone")),
                                    Leaf("ICMT", Text("Third text"))}));
    // The INFO list sits one level deeper than usual and the second header follows it, so the
    // reader has to search nested lists and go on past the first header it meets.
    const Bytes file =
        Ani(Concat({Anih(1, 1, 3, 1), List("LIST", "wrap", info), Anih(1, 1, 9, 1), Frames(1)}));
    CAniFormat ani;
    const Opened o = OpenBytes(ani, file);
    ASSERT_EQ(o.code, VE_SUCCESS);
    EXPECT_EQ(o.title, "Odd");
    EXPECT_EQ(o.author, "Someone");
    EXPECT_EQ(o.third, "Third text");
    EXPECT_EQ(o.defaultRate, 9);
    // Without a rate chunk the answer is a success with no rates, not a table filled from the
    // default rate; a caller then applies the default itself.
    EXPECT_TRUE(o.rates.empty());
}

// Two rates for three steps are accepted and not padded. Whoever walks the table must stop at the
// count from GetRates, because the step count can be larger.
TEST_F(AniTest, ShortRateTableGivesTheRatesItHas)
{
    CAniFormat ani;
    const Opened o =
        OpenBytes(ani, Ani(Concat({Anih(3, 3, 4, 1), Leaf("rate", Words({6, 8})), Frames(3)})));
    ASSERT_EQ(o.code, VE_SUCCESS);
    EXPECT_EQ(o.steps, 3);
    EXPECT_EQ(o.rates, (std::vector<DWORD>{6, 8}));
}

TEST_F(AniTest, FramesOfDifferingSizesEachKeepTheirOwn)
{
    const Bytes icons =
        Concat({IconChunk(Frame(16, 16, 8, 1)), IconChunk(Frame(32, 24, 24, 2), 5, 7)});
    CAniFormat ani;
    // The header claims 16 x 16 at 8 bits for both frames, while the second is 32 x 24 at 24 bits.
    // Each step must report what its own bitmap says, not what the header says.
    const Opened o =
        OpenBytes(ani, Ani(Concat({Anih(2, 2, 4, 1, 16, 16, 8), List("LIST", "fram", icons)})));
    ASSERT_EQ(o.code, VE_SUCCESS);
    const Step small = GetStep(ani, 0);
    const Step large = GetStep(ani, 1);
    EXPECT_EQ(test_dibs::HeaderOf(small.image).biWidth, 16);
    EXPECT_EQ(test_dibs::HeaderOf(large.image).biWidth, 32);
    EXPECT_EQ(test_dibs::HeaderOf(large.image).biHeight, 24);
    EXPECT_EQ(test_dibs::HeaderOf(large.image).biBitCount, 24);
    // An icon bitmap states twice its height, 48 here, to cover picture and mask rows. Once split,
    // each half must state 24.
    EXPECT_EQ(test_dibs::HeaderOf(large.mask).biHeight, 24);
    int x = -1, y = -1;
    EXPECT_EQ(ani.GetHotSpot(1, &x, &y), VE_SUCCESS);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 7);
}

TEST_F(AniTest, AFrameOfSeveralImagesShowsTheLargest)
{
    // Two images tie on size at 32 x 32, so bit depth decides and the 8-bit one is expected over
    // the 4-bit one.
    const Bytes file =
        IconFile(kCursorType, {BitmapBytes(Frame(16, 16, 4, 0)), BitmapBytes(Frame(32, 32, 4, 0)),
                               BitmapBytes(Frame(32, 32, 8, 0))});
    CAniFormat ani;
    const Opened o =
        OpenBytes(ani, Ani(Concat({Anih(1, 1, 4, 1), List("LIST", "fram", Leaf("icon", file))})));
    ASSERT_EQ(o.code, VE_SUCCESS);
    const Step step = GetStep(ani, 0);
    EXPECT_EQ(test_dibs::HeaderOf(step.image).biWidth, 32);
    EXPECT_EQ(test_dibs::HeaderOf(step.image).biBitCount, 8);
}

// ---------------------------------------------------------------------------------------------
// Hand-made files that are refused

struct AniFault
{
    // Becomes the test's name through the generator of the suite, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    Bytes file;
    VeloqErrorCode code;
};

// GoogleTest finds this by argument lookup and prints the name; otherwise it would dump the raw
// bytes of the whole parameter, which runs long for the cases at the limit.
void PrintTo(const AniFault& c, std::ostream* os)
{
    *os << c.name;
}

class AniFaultTest : public testing::TestWithParam<AniFault>
{
};

// A refusal must leave the object as empty as a new one, with no frames, header or rates kept from
// the part that was read before the fault.
TEST_P(AniFaultTest, IsRefusedWithItsCodeAndLeavesNothing)
{
    // This class does not derive from PaliskTest as AniTest does, so the palette setup is asked
    // for here.
    test_dibs::EnsurePalisk();
    CAniFormat ani;
    const Bytes& file = GetParam().file;
    EXPECT_EQ(ani.ReadMemory(file.data(), file.size()), GetParam().code);
    EXPECT_EQ(ani.FrameCount(), 0);
    EXPECT_EQ(ani.GetChunk(AniChunk::Header), nullptr);
    // Starts at -1 so that the expected 0 can come only from GetRates writing it.
    int count = -1;
    const DWORD* rates = nullptr;
    ani.GetRates(&count, &rates);
    EXPECT_EQ(count, 0);
}

// Repeats one 1 x 1 icon, which keeps the file small at large counts. It reserves the full size
// and appends in place, where Frames would copy everything again for each icon.
Bytes ManyFrames(int count)
{
    const Bytes icon = IconChunk(Frame(1, 1, 1, 0));
    Bytes icons;
    icons.reserve(icon.size() * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        icons.insert(icons.end(), icon.begin(), icon.end());
    return Ani(Concat({Anih(uint32_t(count), uint32_t(count), 1, 1), List("LIST", "fram", icons)}));
}

Bytes LongSequence(uint32_t steps)
{
    // Every entry is 0 and so names the single frame, which leaves the number of steps as the only
    // thing that can be refused. The cast makes the product a size_t.
    Bytes seq(4 * size_t(steps), 0);
    return Ani(Concat({Anih(1, steps, 1, 3), Leaf("seq ", seq), Frames(1)}));
}

// The code tells the kinds of fault apart: VE_FILE_CORRUPTED for chunks that are absent, cut short
// or disagree, VE_INVALID_ICON for frame contents, VE_OUT_OF_MEMORY for counts over the limit.
// Entries are four bytes, so 6 and 7 byte tables end inside one. The bad icon is six bytes of
// directory header that announce 65535 images and hold none.
INSTANTIATE_TEST_SUITE_P(
    Cases, AniFaultTest,
    testing::Values(
        AniFault{"NotRiff", Bytes{'A', 'C', 'O', 'N', 0, 0, 0, 0}, VE_FILE_CORRUPTED},
        AniFault{"NoHeader", Ani(Frames(1)), VE_FILE_CORRUPTED},
        AniFault{"HeaderCutShort", Ani(Concat({Leaf("anih", Bytes(20, 0)), Frames(1)})),
                 VE_FILE_CORRUPTED},
        // The header names 3 frames; 2 are there.
        AniFault{"FramesMissing", Ani(Concat({Anih(3, 3, 1, 1), Frames(2)})), VE_FILE_CORRUPTED},
        // Step 2 names frame 2 of two frames.
        AniFault{"SequenceNamesAMissingFrame",
                 Ani(Concat({Anih(2, 3, 1, 3), Leaf("seq ", Words({0, 1, 2})), Frames(2)})),
                 VE_FILE_CORRUPTED},
        AniFault{"SequenceShorterThanTheSteps",
                 Ani(Concat({Anih(2, 4, 1, 3), Leaf("seq ", Words({0, 1, 0})), Frames(2)})),
                 VE_FILE_CORRUPTED},
        AniFault{"SequenceOfPartEntries",
                 Ani(Concat({Anih(2, 0, 1, 3), Leaf("seq ", Bytes(6, 0)), Frames(2)})),
                 VE_FILE_CORRUPTED},
        AniFault{"RateOfPartEntries",
                 Ani(Concat({Anih(2, 2, 1, 1), Leaf("rate", Bytes(7, 1)), Frames(2)})),
                 VE_FILE_CORRUPTED},
        // Flags without bit 0: raw bitmaps, not icon file images.
        AniFault{"RawFrames", Ani(Concat({Anih(1, 1, 1, 0), Frames(1)})), VE_INVALID_ICON},
        AniFault{"BadIconInAFrame",
                 Ani(Concat({Anih(1, 1, 1, 1),
                             List("LIST", "fram", Leaf("icon", Bytes{0, 0, 2, 0, 0xFF, 0xFF}))})),
                 VE_INVALID_ICON},
        // The fram list claims more than the file holds.
        AniFault{"FramesPastTheFile",
                 Concat({Ani(Anih(1, 1, 1, 1)), Bytes{'L', 'I', 'S', 'T', 0, 1, 0, 0}}),
                 VE_FILE_CORRUPTED},
        AniFault{"MoreFramesThanTheLimit", ManyFrames(kLargestAniFrames + 1), VE_OUT_OF_MEMORY},
        AniFault{"MoreStepsThanTheLimit", LongSequence(kLargestAniFrames + 1), VE_OUT_OF_MEMORY}),
    [](const testing::TestParamInfo<AniFault>& info) { return info.param.name; });

// The limit itself is allowed and one more is refused, for frames and for steps alike. The same
// object reads both files in turn, so a second read must replace what the first one left.
TEST_F(AniTest, FramesAndStepsAtTheLimitRead)
{
    CAniFormat ani;
    Bytes file = ManyFrames(kLargestAniFrames);
    EXPECT_EQ(ani.ReadMemory(file.data(), file.size()), VE_SUCCESS);
    EXPECT_EQ(ani.FrameCount(), kLargestAniFrames);
    file = LongSequence(kLargestAniFrames);
    EXPECT_EQ(ani.ReadMemory(file.data(), file.size()), VE_SUCCESS);
}

TEST_F(AniTest, NullArgumentsAnswer101)
{
    CAniFormat ani;
    int count = 0;
    EXPECT_EQ(ani.Read(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(ani.Open(nullptr, &count), VE_INVALID_PARAMETER);
    // The path is valid as an argument here, so the null step count has to be what is refused; a
    // file that cannot be opened has a different code, checked at the end.
    EXPECT_EQ(ani.Open("x.ani", nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(ani.GetRates(nullptr, nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(ani.GetDefaultRate(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(ani.GetTitle(nullptr, &count), VE_INVALID_PARAMETER);
    EXPECT_EQ(ani.AddFrame(0, 0, nullptr, nullptr), VE_INVALID_PARAMETER);
    // A null table is refused because the count is 2. With a count of 0 a null pointer is
    // accepted, as SetSequence shows in WriterChecksWhatItIsGiven.
    EXPECT_EQ(ani.SetRates(2, nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(ani.SetTitle(nullptr, 1), VE_INVALID_PARAMETER);
    EXPECT_EQ(ani.Write(nullptr), VE_INVALID_PARAMETER);
    TempFolder folder;
    EXPECT_EQ(ani.Open(folder.File("missing.ani").c_str(), &count), VE_FILE_NOT_ACCESSIBLE);
}

// ---------------------------------------------------------------------------------------------
// Building the tree

TEST_F(AniTest, NothingToWriteAnswers118)
{
    CAniFormat ani;
    std::unique_ptr<RiffChunk> root;
    EXPECT_EQ(ani.BuildTree(&root), VE_ALREADY_REPORTED);
    EXPECT_EQ(root, nullptr);
    TempFolder folder;
    EXPECT_EQ(ani.Write(folder.File("empty.ani").c_str()), VE_ALREADY_REPORTED);
}

TEST_F(AniTest, BuiltTreeMakesTheHeaderAndOrdersTheChunks)
{
    // Frames kept as a list of "frm?" chunks, a three-step sequence, a rate table and a title.
    const Bytes frames =
        List("LIST", "xxxx",
             Concat({Leaf("frm1", IconFile(kIconType, {BitmapBytes(Frame(24, 20, 8, 0))})),
                     Leaf("frm2", IconFile(kIconType, {BitmapBytes(Frame(24, 20, 8, 1))}))}));
    VeloqErrorCode code;
    std::unique_ptr<RiffChunk> list;
    // Ani builds the same bytes twice, once for the pointer and once for the size. Both
    // temporaries last until the end of the full expression, so the pointer holds during the call.
    code = ReadRiffMemory(Ani(frames).data(), Ani(frames).size(), &list);
    ASSERT_EQ(code, VE_SUCCESS);
    RiffChunk* kept = nullptr;
    // Points into the tree that list owns, so list has to live for as long as kept is used.
    list->ChildAt(0, &kept);
    CAniFormat ani;
    ASSERT_EQ(ani.SetChunk(AniChunk::Frames, kept), VE_SUCCESS);
    RiffChunk seq;
    seq.SetId(MakeFourCC('s', 'e', 'q', ' '));
    const Bytes steps = Words({1, 0, 1});
    // Twelve bytes are three steps of four bytes each. The step count in the built header has to
    // come from this size, since no header chunk is set.
    seq.SetData(steps.data(), 12);
    // The sequence is set before the rates, yet the tree must put the rate chunk first: the order
    // comes from BuildTree and not from the order of the calls.
    ani.SetChunk(AniChunk::Sequence, &seq);
    RiffChunk rate;
    rate.SetId(MakeFourCC('r', 'a', 't', 'e'));
    const Bytes rates = Words({6, 7, 8});
    rate.SetData(rates.data(), 12);
    ani.SetChunk(AniChunk::Rate, &rate);
    // The length counts the closing zero, so "T" is 2 long here although the getter answers 1.
    ani.SetTitle("T", 2);

    std::unique_ptr<RiffChunk> root;
    ASSERT_EQ(ani.BuildTree(&root), VE_SUCCESS);
    EXPECT_EQ(root->Id(), kRiffId);
    EXPECT_EQ(root->Type(), MakeFourCC('A', 'C', 'O', 'N'));
    // The list came in with type "xxxx" and must go out as "fram". INFO stands last, after the
    // header and the frames.
    EXPECT_EQ(Chunks(*root), "anih rate seq  LIST/fram LIST/INFO");
    RiffChunk* header = nullptr;
    root->ChildAt(0, &header);
    // The header is nine words of four bytes, the first of which repeats the size of 36. ASSERT
    // stops here on any other size, before the reads below could run past the data.
    ASSERT_EQ(header->DataSize(), 36u);
    const uint8_t* h = header->Data();
    EXPECT_EQ(LE32(h), 36u);
    EXPECT_EQ(LE32(h + 4), 2u) << "frames";
    EXPECT_EQ(LE32(h + 8), 3u) << "steps from the sequence";
    EXPECT_EQ(LE32(h + 12), 24u);
    EXPECT_EQ(LE32(h + 16), 20u);
    EXPECT_EQ(LE32(h + 20), 8u) << "bits from the bitmap";
    EXPECT_EQ(LE32(h + 24), 1u);
    EXPECT_EQ(LE32(h + 28), 6u) << "the default rate is the first step's";
    // This is the planes word; the width, height and bits before it are taken from the 24 x 20
    // frame at 8 bits.
    EXPECT_EQ(LE32(h + 32), kAniFramesAreIcons | kAniHasSequence);
    RiffChunk* fram = nullptr;
    root->ChildAt(3, &fram);
    // The incoming "frm1" and "frm2" chunks are renamed, not just passed through.
    EXPECT_EQ(Chunks(*fram), "icon icon");

    // Written and read back, the steps are those of the sequence.
    Bytes bytes;
    ASSERT_EQ(WriteRiffMemory(*root, &bytes), VE_SUCCESS);
    CAniFormat back;
    ASSERT_EQ(back.ReadMemory(bytes.data(), bytes.size()), VE_SUCCESS);
    EXPECT_EQ(back.FrameCount(), 2);
    // The 3 is only carried along in the summary. What is checked is that the title survives and
    // that the getters succeed on a tree that was written and read.
    EXPECT_EQ(Summary(back, VE_SUCCESS, 3).title, "T");
}

// ---------------------------------------------------------------------------------------------
// Round trips through the program's calls

namespace {

// Cuts an icon bitmap down to the form AddFrame takes. For 16 x 16 at 8 bits it keeps 40 bytes of
// header, 1024 of colours and 16 rows of 16 bytes, 1320 in all, and drops the mask rows after
// them.
Bytes ColourDib(int width, int height, uint16_t bits, uint32_t seed)
{
    IconBitmap b = Frame(width, height, bits, seed);
    const Bytes bitmap = BitmapBytes(b);
    // The icon bitmap without its mask rows, with the image's own height, is a packed DIB.
    const uint64_t colours = bits <= 8 ? 1u << bits : 0;
    Bytes dib(bitmap.begin(),
              bitmap.begin() +
                  static_cast<std::ptrdiff_t>(40 + 4 * colours + Stride(width, bits) * height));
    // Bytes 8 to 11 of the header hold the height. Only the lower two are rewritten, for instance
    // 64 to 32; the upper two are zero already as long as the doubled height stays below 65536.
    dib[8] = static_cast<uint8_t>(height);
    dib[9] = static_cast<uint8_t>(height >> 8);
    return dib;
}

// A set bit marks a clear pixel. The pattern weighs x and y differently, so exchanged axes would
// not go unnoticed.
Bytes AndMask(int width, int height, uint32_t seed)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 1;
    spec.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    spec.pixel = [=](int64_t x, int64_t y) { return uint32_t((x * 3 + y + seed) % 5 == 0); };
    return test_dibs::DibBytes(spec);
}

// Leaves out the header and colour table, so pictures can be compared even where header fields
// such as the image size are filled in differently. Row padding is part of the comparison.
Bytes Rows(const Bytes& dib)
{
    BITMAPINFOHEADER h = test_dibs::HeaderOf(dib);
    return Bytes(dib.begin() + static_cast<std::ptrdiff_t>(test_dibs::PixelOffsetOf(h)), dib.end());
}

} // namespace

TEST_F(AniTest, WrittenFramesRatesSequenceAndTextsReadBack)
{
    struct Source
    {
        int width, height;
        uint16_t bits;
    } sources[] = {{32, 32, 4}, {16, 16, 8}, {24, 20, 24}, {32, 32, 32}, {9, 7, 1}};
    std::vector<Bytes> images, masks;
    CAniFormat writer;
    // The sources cover 1, 4, 8, 24 and 32 bits and differ in size, so nothing can be carried over
    // from one frame to the next. The frame 9 pixels wide at 1 bit needs padded rows.
    for (int i = 0; i < 5; ++i) {
        images.push_back(
            ColourDib(sources[i].width, sources[i].height, sources[i].bits, uint32_t(i)));
        masks.push_back(AndMask(sources[i].width, sources[i].height, uint32_t(i)));
        // The hot spot is packed with x in the low word and y in the high word: frame 3 passes
        // 0x00060003 and must read back as 3, 6.
        ASSERT_EQ(writer.AddFrame(i, DWORD(i) | DWORD(2 * i) << 16, images.back().data(),
                                  masks.back().data()),
                  VE_SUCCESS)
            << "frame " << i;
    }
    const DWORD rates[6] = {5, 3, 0, 12, 7, 9};
    // Six steps over five frames: the last step shows frame 2 again, so the step and frame counts
    // must be kept apart in writing too.
    const DWORD sequence[6] = {0, 1, 2, 3, 4, 2};
    ASSERT_EQ(writer.SetRates(6, rates), VE_SUCCESS);
    ASSERT_EQ(writer.SetSequence(6, sequence), VE_SUCCESS);
    // Lengths include the closing zero: 13 characters are passed as 14.
    ASSERT_EQ(writer.SetTitle("Kinemo cursor", 14), VE_SUCCESS);
    ASSERT_EQ(writer.SetAuthor("Somebody", 9), VE_SUCCESS);
    ASSERT_EQ(writer.SetThirdText("Made in a test", 15), VE_SUCCESS);
    TempFolder folder;
    const std::string path = folder.File("written.ani");
    ASSERT_EQ(writer.Write(path.c_str()), VE_SUCCESS);

    CAniFormat reader;
    int steps = 0;
    ASSERT_EQ(reader.Open(path.c_str(), &steps), VE_SUCCESS);
    const Opened o = Summary(reader, VE_SUCCESS, steps);
    EXPECT_EQ(o.steps, 6);
    EXPECT_EQ(o.rates, (std::vector<DWORD>{5, 3, 1, 12, 7, 9})) << "a rate of 0 is written as 1";
    EXPECT_EQ(o.defaultRate, 5);
    EXPECT_EQ(o.title, "Kinemo cursor");
    EXPECT_EQ(o.author, "Somebody") << "the third text has a chunk of its own";
    EXPECT_EQ(o.third, "Made in a test");
    for (int step = 0; step < 6; ++step) {
        // Steps are what the reader hands out, while the sources are kept by frame, so each step
        // is translated before comparing; step 5 is checked against frame 2.
        const int frame = int(sequence[step]);
        const Step got = GetStep(reader, step);
        const BITMAPINFOHEADER want = test_dibs::HeaderOf(images[size_t(frame)]);
        const BITMAPINFOHEADER have = test_dibs::HeaderOf(got.image);
        EXPECT_EQ(have.biWidth, want.biWidth) << "step " << step;
        EXPECT_EQ(have.biHeight, want.biHeight);
        EXPECT_EQ(have.biBitCount, want.biBitCount);
        EXPECT_EQ(Rows(got.image), Rows(images[size_t(frame)])) << "step " << step;
        if (want.biBitCount <= 8) {
            // The colour table starts after the 40 byte header and takes 4 << bits bytes: 8 at 1
            // bit, 64 at 4 bits and 1024 at 8 bits.
            EXPECT_EQ(
                Bytes(got.image.begin() + 40, got.image.begin() + 40 + (4 << want.biBitCount)),
                Bytes(images[size_t(frame)].begin() + 40,
                      images[size_t(frame)].begin() + 40 + (4 << want.biBitCount)));
        }
        EXPECT_EQ(Rows(got.mask), Rows(masks[size_t(frame)])) << "step " << step;
        int x = -1, y = -1;
        reader.GetHotSpot(step, &x, &y);
        EXPECT_EQ(x, frame);
        EXPECT_EQ(y, 2 * frame);
    }
    WORD type = 0;
    reader.FrameDirectory(0)->GetType(&type);
    // Frames given through AddFrame are stored with the cursor type, without which the hot spot
    // words would be read as planes and bit count.
    EXPECT_EQ(type, kCursorType);
}

TEST_F(AniTest, WriterChecksWhatItIsGiven)
{
    const Bytes image = ColourDib(8, 8, 8, 0);
    const Bytes mask = AndMask(8, 8, 0);
    const Bytes otherMask = AndMask(8, 6, 0);
    CAniFormat ani;
    // Frames have to be added without gaps, so on an empty object only index 0 can be filled.
    EXPECT_EQ(ani.AddFrame(1, 0, image.data(), mask.data()), VE_INVALID_PARAMETER) << "a gap";
    // The mask is 8 x 6 against a picture of 8 x 8; both must have the same size. The refused call
    // leaves index 0 free for the next one.
    EXPECT_EQ(ani.AddFrame(0, 0, image.data(), otherMask.data()), VE_INVALID_DIB);
    ASSERT_EQ(ani.AddFrame(0, 0, image.data(), mask.data()), VE_SUCCESS);
    const DWORD sequence[2] = {0, 1};
    // Accepted although frame 1 does not exist: SetSequence does not compare with the frames,
    // which may still be added. The check comes when the file is written.
    ASSERT_EQ(ani.SetSequence(2, sequence), VE_SUCCESS);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ani.WriteMemory(&bytes), VE_INVALID_PARAMETER) << "step 1 names no frame";
    // A count of 0 removes the sequence, and the pointer may then be null. The write below
    // succeeds only because of this.
    ASSERT_EQ(ani.SetSequence(0, nullptr), VE_SUCCESS);
    ASSERT_EQ(ani.SetTitle("", 1), VE_SUCCESS);
    ASSERT_EQ(ani.WriteMemory(&bytes), VE_SUCCESS);
    CAniFormat back;
    ASSERT_EQ(back.ReadMemory(bytes.data(), bytes.size()), VE_SUCCESS);
    EXPECT_EQ(back.GetChunk(AniChunk::Title), nullptr) << "an empty title writes no chunk";
    EXPECT_EQ(back.GetChunk(AniChunk::Sequence), nullptr);
    // No rates were set, so the header must carry the built-in default rate.
    int rate = 0;
    back.GetDefaultRate(&rate);
    EXPECT_EQ(rate, int(kDefaultAniRate));
}

// Setting index 0 twice must leave one frame with the second picture. The two differ in depth, 4
// and 24 bits, so no buffer sized for the first can be reused unchanged.
TEST_F(AniTest, SetFrameReplacesAnExistingFrame)
{
    const Bytes first = ColourDib(8, 8, 4, 1);
    const Bytes second = ColourDib(8, 8, 24, 2);
    const Bytes mask = AndMask(8, 8, 3);
    MemoryHandle image = test_dibs::BlockOf(first);
    MemoryHandle bits = test_dibs::BlockOf(mask);
    CAniFormat ani;
    EXPECT_EQ(ani.SetFrame(0, image, bits, 3), VE_INVALID_PARAMETER) << "type 3";
    ASSERT_EQ(ani.SetFrame(0, image, bits, kIconType), VE_SUCCESS);
    // The caller keeps ownership of the blocks and frees them. The write further down runs after
    // both are freed, so the frame may not refer to them.
    test_dibs::FreeBlock(image);
    image = test_dibs::BlockOf(second);
    ASSERT_EQ(ani.SetFrame(0, image, bits, kIconType), VE_SUCCESS);
    // A block locked for reading has to be unlocked again before SetFrame returns, since the
    // caller goes on to free it.
    EXPECT_TRUE(test_dibs::IsUnlocked(image));
    test_dibs::FreeBlock(image);
    test_dibs::FreeBlock(bits);
    EXPECT_EQ(ani.FrameCount(), 1);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ani.WriteMemory(&bytes), VE_SUCCESS);
    CAniFormat back;
    ASSERT_EQ(back.ReadMemory(bytes.data(), bytes.size()), VE_SUCCESS);
    EXPECT_EQ(Rows(GetStep(back, 0).image), Rows(second));
}

// ---------------------------------------------------------------------------------------------
// Real files

struct RealAni
{
    const char* path;
    int steps;
    int frames;
    int defaultRate;
    // Empty where the file has no rate table; the default rate then holds for all steps.
    std::vector<DWORD> rates;
    std::vector<int> sequence; // empty: frame i at step i
    int width, height, bits;
    const char* title;
    const char* author;
    // Expected step pictures, compared with alpha exact and colour within 1 where not clear.
    std::vector<const char*> pngs;
};

void PrintTo(const RealAni& c, std::ostream* os)
{
    *os << c.path;
}

class RealAniTest : public testing::TestWithParam<RealAni>
{
};

// Runs one file through counts, texts, sizes, sequence and, where given, reference pictures. An
// empty list of pictures or sequence entries skips that part.
TEST_P(RealAniTest, ReadsAsItsSourceStates)
{
    test_dibs::EnsurePalisk();
    // Taken before anything is opened, so the comparison at the end counts only blocks this test
    // leaves behind.
    const int live = test_dibs::LiveBlocks();
    const RealAni& c = GetParam();
    const std::string path = formats_test::TestData(c.path);
    if (path.empty())
        GTEST_SKIP() << "sample files not found";
    CAniFormat ani;
    int steps = 0;
    ASSERT_EQ(ani.Open(path.c_str(), &steps), VE_SUCCESS);
    const Opened o = Summary(ani, VE_SUCCESS, steps);
    EXPECT_EQ(o.steps, c.steps);
    EXPECT_EQ(ani.FrameCount(), c.frames);
    EXPECT_EQ(o.defaultRate, c.defaultRate);
    EXPECT_EQ(o.rates, c.rates);
    EXPECT_EQ(o.title, c.title);
    EXPECT_EQ(o.author, c.author);
    std::vector<Step> shown;
    for (int i = 0; i < steps; ++i) {
        shown.push_back(GetStep(ani, i));
        const BITMAPINFOHEADER h = test_dibs::HeaderOf(shown.back().image);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biBitCount, c.bits);
    }
    // Steps that show the same frame show the same picture; others differ.
    for (size_t i = 0; i < c.sequence.size() && i < shown.size(); ++i) {
        // Compares each pair of steps in both directions: with the sequence 0, 1, 0, 1 steps 1 and
        // 3 must be equal and steps 0 and 1 must differ, so a reader that always shows frame 0
        // fails.
        for (size_t j = 0; j < i; ++j) {
            EXPECT_EQ(shown[i].image == shown[j].image, c.sequence[i] == c.sequence[j])
                << "steps " << j << " and " << i;
        }
    }
    for (size_t i = 0; i < c.pngs.size() && i < shown.size(); ++i) {
        const formats_test::CodecRead expected =
            formats_test::ReadWithCodec(formats_test::TestData(c.pngs[i]));
        ASSERT_EQ(expected.code, VE_SUCCESS);
        int worst = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint32_t want = expected.picture.At(uint32_t(x), uint32_t(y));
                const uint32_t got = RgbaAt(shown[i].image, x, y);
                // Both values hold alpha in the low byte and the colours above it. Alpha must
                // match exactly, and the test stops at the first difference instead of reporting
                // every pixel.
                ASSERT_EQ(want & 0xFF, got & 0xFF)
                    << "alpha at " << x << ", " << y << " of step " << i;
                // The colour under a fully clear pixel is never seen and may differ between the
                // two files, so it is left out.
                if ((want & 0xFF) == 0)
                    continue;
                // Takes the three colour bytes at shifts 8, 16 and 24. The casts to int keep a
                // negative difference from wrapping round before abs.
                for (int shift = 8; shift < 32; shift += 8)
                    worst = std::max(
                        worst, std::abs(int(want >> shift & 0xFF) - int(got >> shift & 0xFF)));
            }
        }
        EXPECT_LE(worst, 1) << "step " << i;
    }
    // The block count must be back at its start while ani is still open.
    shown.clear();
    EXPECT_EQ(test_dibs::LiveBlocks(), live);
}

// The counts are steps first, then frames. In the last file four steps show three frames, and
// steps 1 and 3 share frame 1, which is why one picture is listed twice.
INSTANTIATE_TEST_SUITE_P(
    Files, RealAniTest,
    testing::Values(
        RealAni{"ani/aniFileExtractor/test.ani",
                20,
                4,
                12,
                {},
                {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 1},
                32,
                32,
                32,
                "",
                "",
                {}},
        RealAni{"ani/gdk-pixbuf/test-animation.ani", 18, 18, 2, {}, {}, 48, 48, 32, "", "", {}},
        // The header's flags say no sequence; the "seq " chunk is honoured.
        RealAni{"ani/kimageformats/test.ani",
                4,
                3,
                10,
                {10, 20, 10, 10},
                {0, 1, 2, 1},
                32,
                32,
                32,
                "ANI Test",
                "KDE Community",
                {"ani/kimageformats/test_1.png", "ani/kimageformats/test_2.png",
                 "ani/kimageformats/test_3.png", "ani/kimageformats/test_2.png"}}));

TEST(RealAniFaultTest, HeapCorruptionCaseIsRefused)
{
    const std::string path = formats_test::TestData("ani/gdk-pixbuf/fail/CVE-2022-48622.ani");
    if (path.empty())
        GTEST_SKIP() << "sample files not found";
    CAniFormat ani;
    // Starts at -1 so that the 0 below proves Open sets the count on a refusal too, and a caller
    // looping over the steps does nothing.
    int steps = -1;
    // The second frame's chunk runs past the end of its list.
    EXPECT_EQ(ani.Open(path.c_str(), &steps), VE_FILE_CORRUPTED);
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(ani.FrameCount(), 0);
}
