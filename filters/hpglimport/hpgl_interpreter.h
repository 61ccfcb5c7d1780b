#pragma once
// The plotter-file interpreter: reads HP-GL and HP-GL/2 instructions from a byte source and
// draws them into a plain metafile through an information DC of the display, growing the
// picture's bounding box in that DC's device units.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hpgl {

// Offsets of the preference block that the interface and the dialogs define.
namespace block {
inline constexpr size_t kSize = 3456;
inline constexpr size_t kUnitsPerInch = 12;
inline constexpr size_t kPaper = 16;
inline constexpr size_t kScalingPoints = 32;
inline constexpr size_t kScaleFirst = 48;
inline constexpr size_t kScaleSecond = 64;
inline constexpr size_t kInfoDc = 92;
inline constexpr size_t kDiskPath = 96;
inline constexpr size_t kDiskPathSize = 128;
inline constexpr size_t kDiskFlag = 224;
inline constexpr size_t kInputLength = 228;
inline constexpr size_t kRefuseOnce = 264;
inline constexpr size_t kPenCount = 272;
inline constexpr size_t kPenColours = 276;
inline constexpr size_t kWidthUnit = 1300;
inline constexpr size_t kPenWidths = 1304;
inline constexpr size_t kLabelTerminator = 3432;
inline constexpr size_t kSymbolChar = 3433;
inline constexpr size_t kDivisorInForce = 3444;
inline constexpr size_t kDivisor = 3448;
} // namespace block

inline constexpr int kPens = 256;
extern const COLORREF kInitialPens[8];

// Fills a zeroed block with the initial values.
void InitialiseBlock(uint8_t* bytes);

// Where the interpreter reads from: the next byte or EOF, and one byte put back.
class ByteSource
{
  public:
    virtual ~ByteSource() = default;
    int Get()
    {
        if (m_back >= 0) {
            int c = m_back;
            m_back = -1;
            return c;
        }
        return Next();
    }
    void Unget(int c)
    {
        if (c >= 0)
            m_back = c;
    }

  protected:
    virtual int Next() = 0;

  private:
    int m_back = -1;
};

class FileSource : public ByteSource
{
  public:
    explicit FileSource(FILE* file) : m_file(file) {}

  protected:
    int Next() override { return std::fgetc(m_file); }

  private:
    FILE* m_file;
};

class MemorySource : public ByteSource
{
  public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  protected:
    int Next() override { return m_at < m_size ? m_data[m_at++] : EOF; }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The error register, bits 0 to 7: 0 unknown instruction, 1 parameter count, 2 range.
uint8_t ErrorRegister();
void RecordError(int bit);
void ClearErrors();

// What OE shows: the message of string id 170 + bit, at most 40 characters.
using MessageSink = void (*)(unsigned id, const char* text);
MessageSink SetMessageSink(MessageSink sink);
void SetStringInstance(HINSTANCE instance);

// The box and the metafile a run makes.
struct RunResult
{
    uint32_t code = 0; // 0, 5311 or an instruction's failure
    HMETAFILE metafile = nullptr;
    RECT box{}; // information-DC device units, not yet widened
};

// What the user's stop answers (the bridge takes it as "stopped").
inline constexpr uint32_t kStoppedByUser = 5355;

// One drawing run over the whole source, on the preference block (kSize bytes, locked). With
// keepGoing, it is asked between instructions now and then; false ends the run with
// kStoppedByUser.
RunResult RunImport(ByteSource& source, uint8_t* prefs,
                    const std::function<bool()>& keepGoing = {});

// The same run inside a modeless dialog of the library (template 302) owned by owner: its
// initialisation posts it WM_USER, which runs the import and ends the dialog with the answer;
// its Cancel stops the run. 5311 when the dialog cannot be made.
RunResult RunImportInDialog(ByteSource& source, uint8_t* prefs, HWND owner);

// The answer of ReadNumber when no parameter follows: truncates to -1.
inline constexpr double kNoParameter = -1.0009765625;

} // namespace hpgl
