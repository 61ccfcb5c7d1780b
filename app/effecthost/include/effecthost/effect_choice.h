#pragma once
// What an effect chooser decides without a window: the step count and the profile values it
// trusts, the allowed-option walk over an effect's kind words, the one-input exclusion, the
// thumbnail fit, the source documents and the document side of a frame source, the records
// Customize receives and the call itself.

#include <effects/effect_records.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <vector>

class CEffectList;
class CFrameSet;
struct EffectCatalogueEntry;

// ---- Timing -------------------------------------------------------------------------------

inline constexpr int kDefaultRate = 10;     // frames per second
inline constexpr int kDefaultDuration = 20; // tenths of a second

// Profile values are the user's to edit: rates outside 1..50 and durations outside 1..100 are
// brought into their range.
int ClampRate(int rate);
int ClampDuration(int duration);
// Frames per second x tenths / 10, at least 1 (no Prep accepts 0 steps).
int ComputeStepCount(int rate, int duration);
// 100 / fps hundredths of a second, at least 1.
int RenderedFrameDelay(int rate);

// ---- Profile ------------------------------------------------------------------------------

// Where the choosers keep their settings in the application's profile.
inline constexpr const char* kEffectProfileSection = "Effects";
inline constexpr const char* kProfileFirstSource = "FirstSource";
inline constexpr const char* kProfileSecondSource = "SecondSource";
inline constexpr const char* kProfileColourA = "ColourA";
inline constexpr const char* kProfileColourB = "ColourB";
inline constexpr const char* kProfileRate = "FramesPerSecond";
inline constexpr const char* kProfileDuration = "Duration";
inline constexpr const char* kProfileShowPreview = "ShowPreview";

// The last effect is kept per group of categories: 0; 1 and 2; 3 and 4.
int LastEffectGroup(uint32_t category);
const char* LastEffectEntry(uint32_t category);
// A stored index brought into 0..count - 1 (0 for an empty list).
int ClampIndex(int stored, int count);

struct ChooserSettings
{
    int first = 0; // stored as it is: values outside 0..2 disable the radio group
    int second = 0;
    COLORREF colourA = RGB(0, 0, 0);
    COLORREF colourB = RGB(255, 255, 255);
    int showPreview = 1;
    int framesPerSecond = kDefaultRate; // clamped
    int duration = kDefaultDuration;    // clamped
    int lastEffect = 0;                 // as stored; ClampIndex against the combo's items
};

// The settings of a chooser of the category from the application's profile.
ChooserSettings ReadChooserSettings(uint32_t category);

// ---- Frame sources ------------------------------------------------------------------------

enum EFrameSource
{
    kSourceAnimationFrame = 0,
    kSourceBackground = 1,
    kSourceColour = 2,
    kSourceNone = 3,
};

// Kind-word bits: which sources an effect allows for a frame.
inline constexpr uint32_t kAllowsAnimationFrame = 0x01;
inline constexpr uint32_t kAllowsBackground = 0x02;
inline constexpr uint32_t kAllowsColour = 0x08;
inline constexpr uint32_t kAllowsNone = 0x10;

struct OptionWalkInput
{
    uint32_t kindA;
    uint32_t kindB;
    bool frameAExists;
    bool frameBExists;
    bool oneInput;
    int first; // stored values outside 0..3 count as 3
    int second;
};

struct OptionWalkResult
{
    int first;
    int second;
    // The radio to check per frame (1208 + option, 1212 + option), 0 for option 3.
    int checkedFirst;
    int checkedSecond;
    // Radios 1212 (second frame from the animation), 1213 and 1214.
    bool secondFrameRadioEnabled;
    bool secondOtherRadiosEnabled;
    bool changed; // either option differs from the input
};

inline constexpr int kFirstRadioBase = 1208;
inline constexpr int kSecondRadioBase = 1212;

// The option and radio states after an effect is chosen.
OptionWalkResult WalkAllowedOptions(const OptionWalkInput& input);

// A one-input effect takes one frame: choosing an option other than 3 for one frame sets the
// other to 3; choosing 3 while the other is 3 sets the other to 0.
void ExcludeOneInput(int which, int option, int* first, int* second);

// Where a thumbnail of a frame goes inside its control: the ratio kept, never enlarged, 6
// pixels less than the control, centred. Empty for an empty frame or control.
RECT FitThumbnail(int frameWidth, int frameHeight, int controlWidth, int controlHeight);

// ---- Source documents ---------------------------------------------------------------------

struct SourceDocuments
{
    CFrameSet* source = nullptr; // frame 0 = frame A, frame 1 = frame B
    CFrameSet* result = nullptr;
    bool frameAExists = false;
    bool frameBExists = false;
};

// Two new documents with the animation's size, background and transparency (palette mode
// 0xFFFF); the source holds a copy of the current frame and of the one after it, or empty frames
// with frame 0's delay. On failure nothing is left (both null) and the code is answered; the
// caller shows message 5435.
VeloqErrorCode PrepareSourceDocuments(const CFrameSet* animation, int currentIndex,
                                      SourceDocuments* documents);

// The document side of a frame source: which 0 changes source frame 0, 1 the last one. Option 0
// copies the current frame (or the one after it), 1 fills the image with the animation's
// background (mask 0 when it is transparent, else white), 2 with the colour (mask white, or a
// new opaque mask), 3 changes nothing.
VeloqErrorCode ApplyFrameSource(CFrameSet* source, const CFrameSet* animation, int currentIndex,
                                int which, int option, COLORREF colour);

// ---- Customize ----------------------------------------------------------------------------

enum ECustomizeForm
{
    kCustomizeTwoFrame,
    kCustomizeOneFrame,
    kCustomizeText,
};

// Locks blocks for the length of a scope and unlocks every one of them when it ends.
class CRecordLocks
{
  public:
    CRecordLocks() = default;
    ~CRecordLocks() { UnlockAll(); }
    CRecordLocks(const CRecordLocks&) = delete;
    CRecordLocks& operator=(const CRecordLocks&) = delete;

    // The locked pointer, null for a null handle or a failed lock.
    void* Lock(MemoryHandle handle);
    void UnlockAll();
    size_t GetCount() const { return m_handles.size(); }

  private:
    std::vector<MemoryHandle> m_handles;
};

struct CustomizeRecordValues
{
    ECustomizeForm form = kCustomizeTwoFrame;
    int stepCount = 1;
    const EffectCatalogueEntry* entry = nullptr; // its word at +20 goes to +28
    HWND window = nullptr;
    bool mmx = false;
    // Text form only.
    const char* text = nullptr;
    const LOGFONTA* font = nullptr;
    int textWidth = 0;
    int textHeight = 0;
};

// Fills the record of the form from the source document (the host part is all a two-frame or
// one-frame effect reads), locking the images and masks it passes through locks.
void FillCustomizeRecord(const CustomizeRecordValues& values, const CFrameSet* source,
                         CRecordLocks* locks, TextEffectRecord* record);

// Copies a text into the record's field: at most 256 characters, always terminated.
void CopyRecordText(const char* text, char* field, size_t fieldBytes);
// Copies a font with its face name cut to 31 characters and terminated.
void CopyRecordFont(const LOGFONTA& font, LOGFONTA* target);

// The resource module for the effect's library: the file name after the last separator, in
// ASCII upper case, "TESSARY.SO" gives module A (language entry 7), "ORRELIS.SO" module B
// (entry 8), any other null.
HINSTANCE SelectResourceModule(const char* libraryPath, HINSTANCE moduleA, HINSTANCE moduleB);

// Sets +36, hands the application's colours to SetColorSwatches when the library has it, and
// answers Customize(record) & 0xFFFF, 1 without a Customize or when it throws.
int CallCustomize(const CEffectList& list, int listIndex, HostEffectRecord* record,
                  HINSTANCE moduleA, HINSTANCE moduleB);

// The resource library of a language entry, loaded as data; null for an empty entry or a
// failed load.
HINSTANCE LoadResourceModule(const char* fileName);
