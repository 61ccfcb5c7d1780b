// A written own file walked by a reader made from own-file-format.md alone: Debian's python3
// with its standard library (struct, zlib), started with an argument vector. The page and the
// bytes must agree: header, chunk ids and order, lengths, CRCs, inflated lengths and the fields
// the walk prints. Skipped where python3 is missing.

#include "own_file_test_support.h"

#include <formats/own_animation_format.h>

#include <model/frame_set.h>
#include <model/object_group.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace own_file_test;

// The test looks for this exact path to decide whether to skip, then passes the same path as the
// first word of the command line.
constexpr const char* kPython = "/usr/bin/python3";

// argv[1] the file, argv[2] where the walk goes: one line per chunk, or "error ..." and exit 1.
// Single quotes only: the script travels as one argument.
constexpr const char* kWalk = R"(import struct, sys, zlib

data = open(sys.argv[1], 'rb').read()
out = open(sys.argv[2], 'w', encoding='utf-8')

def fail(text):
    out.write('error ' + text + '\n')
    sys.exit(1)

class Fields:
    def __init__(self, payload):
        self.p, self.at = payload, 0
    def take(self, n):
        if self.at + n > len(self.p):
            fail('field past the payload')
        b = self.p[self.at:self.at + n]
        self.at += n
        return b
    def u8(self): return self.take(1)[0]
    def u16(self): return struct.unpack('<H', self.take(2))[0]
    def u32(self): return struct.unpack('<I', self.take(4))[0]
    def i32(self): return struct.unpack('<i', self.take(4))[0]
    def text(self):
        n = self.u32()
        if n > 65536:
            fail('text too long')
        return self.take(n).decode('utf-8')
    def table(self):
        n = self.u16()
        if n > 768 or n % 3:
            fail('table')
        self.take(n)
        return n
    def rest(self): return self.take(len(self.p) - self.at)
    def end(self):
        if self.at != len(self.p):
            fail('bytes left over')

def inflate(packed, length):
    made = zlib.decompress(packed)
    if len(made) != length:
        fail('inflated %d, not %d' % (len(made), length))
    return made

if data[:8] != b'\x89KINEMO\n':
    fail('magic')
major, minor, flags = struct.unpack('<HHI', data[8:16])
out.write('header %d.%d flags %d\n' % (major, minor, flags))
at = 16
order = []
while at < len(data):
    if at + 8 > len(data):
        fail('chunk head past the file')
    cid, length = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
    if at + 12 + length > len(data):
        fail('chunk past the file')
    payload = data[at + 8:at + 8 + length]
    crc = struct.unpack('<I', data[at + 8 + length:at + 12 + length])[0]
    if zlib.crc32(cid + payload) != crc:
        fail('crc of ' + cid.decode())
    at += 12 + length
    name = cid.decode('ascii')
    order.append(name)
    f = Fields(payload)
    if name == 'ANIM':
        width, height, depth = f.i32(), f.i32(), f.u16()
        f.u8(); f.u32(); f.u8()
        plays = struct.unpack('<h', f.take(2))[0]
        f.i32(); f.i32(); f.i32(); f.i32()
        frames = f.u32()
        entries = f.u16()
        f.take(4 * entries)
        texts = [f.text(), f.text(), f.text()]
        f.end()
        out.write('ANIM %dx%d depth %d plays %d frames %d palette %d texts %s\n' %
                  (width, height, depth, plays, frames, entries, '|'.join(texts).replace('\r\n', '/')))
    elif name == 'PALG':
        use = f.u8(); n = f.table(); f.i32(); f.u8(); f.i32(); f.i32(); f.end()
        out.write('PALG use %d bytes %d\n' % (use, n))
    elif name == 'FRAM':
        delay = f.i32(); comment = f.text(); f.u8(); f.table(); f.i32(); f.u8()
        for i in range(7):
            f.i32()
        length, packed = f.u32(), f.u32()
        if length:
            inflate(f.take(packed), length)
        elif packed:
            fail('packed bitmap without length')
        current, layers = f.i32(), f.u32()
        f.end()
        out.write('FRAM delay %d comment %d bitmap %d layers %d current %d\n' %
                  (delay, len(comment.encode('utf-8')), length, layers, current))
    elif name == 'NENT':
        length = f.u32()
        g = Fields(inflate(f.rest(), length))
        counts = []
        for lst in range(2):
            n = g.u32()
            counts.append(n)
            for i in range(n):
                g.text(); g.i32(); g.i32(); g.take(g.u32()); g.take(g.u32())
        g.end()
        out.write('NENT %d %d\n' % tuple(counts))
    elif name == 'LAYR':
        kind, record, extension = f.i32(), f.u32(), f.u32()
        plain = inflate(f.rest(), record + extension)
        g = Fields(plain[record:])
        g.i32(); g.i32(); g.u32(); g.u8(); g.u32(); g.u8(); g.u8()
        for i in range(4):
            g.i32()
        g.take(g.u32())
        g.end()
        out.write('LAYR kind %d\n' % kind)
    elif name == 'VOBJ':
        count = f.u32()
        kinds = []
        for i in range(count):
            kind, children, n = f.i32(), f.u32(), f.u32()
            f.take(n)
            kinds.append('%d/%d' % (kind, children))
        f.end()
        out.write('VOBJ %s\n' % ' '.join(kinds))
    elif name == 'END ':
        if length:
            fail('END with a payload')
        out.write('END\n')
    else:
        fail('unknown chunk ' + name)
if not order or order[-1] != 'END ' or order.count('END ') != 1:
    fail('END is not last')
if order[:2] != ['ANIM', 'PALG']:
    fail('ANIM and PALG first')
)";

// Runs a program, waits for it and returns its exit code, or 0xFFFFFFFF if it could not be
// started. No application name is passed, so the first argument names the program.
DWORD RunProgram(const std::vector<std::string>& arguments)
{
    // Each argument is wrapped in double quotes and nothing inside is escaped. An argument that
    // contains a double quote or ends in a backslash would be split or joined wrongly; the walk
    // script travels whole because it has neither.
    std::string line;
    for (const std::string& argument : arguments)
        line += (line.empty() ? "\"" : " \"") + argument + "\"";
    PROCESS_INFORMATION process{};
    // The command line parameter is a pointer to writable characters, which is why the string's
    // own buffer is passed and not c_str().
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process))
        return 0xFFFFFFFF;
    // Waits two minutes at most. If the program is still running then, the exit code reads as
    // STILL_ACTIVE, 259, which is not 0 and so fails the caller's check.
    WaitForSingleObject(process.hProcess, 120000);
    // Starts as a failure value, so a failed query cannot pass for exit code 0.
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    // CreateProcess returns two handles, one for the thread and one for the process, and both have
    // to be closed.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Depth first, as the page lays the records out: kind/children per object.
void ObjectKinds(const CVectorObject& object, std::string* out)
{
    // Only groups have children; for another object the cast gives null and the count is 0, so the
    // loop below does not touch group.
    const auto* group = dynamic_cast<const CGroupObject*>(&object);
    const int children = group != nullptr ? group->GetChildren().GetCount() : 0;
    *out += (out->empty() ? "" : " ") + std::to_string(object.GetType()) + "/" +
            std::to_string(children);
    // Children follow directly after their parent, and out collects the whole list through the
    // recursion. A group of kind 2 with two test objects gives "2/2 77/0 77/0".
    for (int i = 0; i < children; ++i)
        ObjectKinds(*group->GetChildren().GetAt(i), out);
}

// What the walk must print for the set, from the model's own values.
std::string ExpectedWalk(const CFrameSet& set, CTestStore& store)
{
    std::ostringstream out;
    std::string texts = std::string(set.GetInfoText1()) + "|" + std::string(set.GetInfoText2()) +
                        "|" + std::string(set.GetInfoText3());
    // Mirrors the replacement in the script, since a line break inside a text would split the ANIM
    // line. Each pass removes one pair, so the loop ends; "Line one\r\nLine two" becomes "Line
    // one/Line two".
    for (size_t at; (at = texts.find("\r\n")) != std::string::npos;)
        texts.replace(at, 2, "/");
    // Written as a constant, not taken from the writer, so a change of version or flags in the
    // file makes the test fail until this line follows.
    out << "header 1.0 flags 0\n";
    out << "ANIM " << set.GetWidth() << "x" << set.GetHeight() << " depth " << set.GetBitDepth()
        << " plays " << set.GetPlayCount() << " frames " << set.GetFrameCount() << " palette "
        << set.GetFormat().GetPaletteCount() << " texts " << texts << "\n";
    out << "PALG use " << set.GetGlobalPalette()->IsInUse() << " bytes "
        << set.GetGlobalPalette()->GetTableBytes() << "\n";
    for (int f = 0; f < set.GetFrameCount(); ++f) {
        CAnimFrame* frame = set.GetFrame(f);
        MemoryHandle bitmap = frame->GetImage()->GetBitmapHandle();
        // GetLength counts bytes, which matches the script measuring the comment after encoding it
        // as UTF-8 again. The bitmap figure is the size before compression, and 0 stands for no
        // bitmap.
        out << "FRAM delay " << frame->GetDelay() << " comment " << frame->GetComment().GetLength()
            << " bitmap " << (bitmap ? test_dibs::BlockBytes(bitmap).size() : 0) << " layers "
            << frame->GetLayerCount() << " current " << frame->GetLayers().GetCurrent() << "\n";
        CNamedEntryTables* tables = frame->GetNamedEntries();
        // One NENT line covers both lists and is expected as soon as either has an entry. With
        // BuildAnimation that is frame 0 only, as "NENT 1 1".
        if (tables->GetFirstList().GetCount() + tables->GetSecondList().GetCount() > 0)
            out << "NENT " << tables->GetFirstList().GetCount() << " "
                << tables->GetSecondList().GetCount() << "\n";
        for (int l = 0; l < frame->GetLayerCount(); ++l)
            out << "LAYR kind " << frame->GetLayers().GetEntry(l)->GetKind() << "\n";
        std::string kinds;
        // Looking up a frame without objects adds an empty list to the store, so store cannot be
        // const here. Such a frame leaves kinds empty and gets no VOBJ line.
        for (CVectorObject* object : store.m_objects[{&set, f}])
            ObjectKinds(*object, &kinds);
        if (!kinds.empty())
            out << "VOBJ " << kinds << "\n";
    }
    out << "END\n";
    return out.str();
}

// Adds nothing to PaliskTest; it gives the test a suite name of its own.
class OwnFileWalk : public formats_test::PaliskTest
{
};

// Each round builds a set, saves it, runs the script on the file and compares the script's output
// with the text made from the model. The comparison is exact, so an extra, missing or reordered
// chunk fails as surely as a wrong value.
TEST_F(OwnFileWalk, AReaderFromThePageAloneAgreesWithTheBytes)
{
    // Comes before the archiver and the store are installed, so a skipped run has nothing to put
    // back.
    if (!std::filesystem::exists(kPython))
        GTEST_SKIP() << "python3 is not installed";
    formats_test::TempFolder folder;
    CTestArchiver archiver;
    CTestStore store;
    // Installed before saving, because the writer is given only the set and has to reach the
    // vector objects through the store and their data through the archiver. The previous values
    // are kept for the end of the test.
    IVectorObjectArchiver* previousArchiver = SetVectorObjectArchiver(kTestKind, &archiver);
    IFrameObjectStore* previousStore = SetFrameObjectStore(&store);
    // The first round has two adjustment layers per frame, the global palette and short comments.
    // The second has three smaller frames with just the raster layer, no global palette and
    // 300-byte comments.
    for (const AnimationOptions& options :
         {AnimationOptions{2, 12, 9, 2, true, 40}, AnimationOptions{3, 5, 4, 0, false, 300}}) {
        CFrameSet set;
        BuildAnimation(set, options);
        CGroupObject* group = new CObjectGroup(nullptr, 0);
        group->AttachChild(new CTestObject(nullptr, 1), 0, 0);
        group->AttachChild(new CTestObject(nullptr, 2), 0, 0);
        // Puts a single object and a group on the second frame, so both rounds need at least two
        // frames. The store owns these objects from here on, and the other frames cover the case
        // without objects.
        store.m_objects[{&set, 1}] = {new CTestObject(nullptr, 3), group};
        const std::string path = folder.File("walk.kinemo");
        const std::string walk = folder.File("walk.txt");
        COwnAnimationFormat writer(&set);
        ASSERT_EQ(writer.SaveFile(path.c_str()), VE_SUCCESS);
        const DWORD code = RunProgram({kPython, "-c", kWalk, path, walk});
        // Read only after the program has ended, when the script's output is complete.
        std::ifstream in(walk);
        const std::string printed((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        // When the script rejects the file it writes an "error" line and exits with 1, so the
        // printed text names the first thing that did not fit.
        ASSERT_EQ(code, 0u) << printed;
        EXPECT_EQ(printed, ExpectedWalk(set, store));
        // A literal check beside the computed one: ExpectedWalk takes kinds and child counts from
        // the same model the writer reads, so an error there could cancel out. The object comes
        // first, then the group with its two children.
        EXPECT_NE(printed.find("VOBJ 77/0 2/2 77/0 77/0\n"), std::string::npos);
        // Done while the set still exists, because the keys hold its address and the set of the
        // next round may be placed at the same one.
        store.Clear();
    }
    // The archiver and the store are locals of this test, so the registered pointers must be
    // replaced before they go out of scope.
    SetVectorObjectArchiver(kTestKind, previousArchiver);
    SetFrameObjectStore(previousStore);
}

} // namespace
