/*
 * Holds the part of the effect choosers that needs no window: bounded settings, the source option
 * of each input frame, thumbnail geometry, the documents a preview runs on, and the record for a
 * library's Customize function. PrepareSourceDocuments finds out which input frames exist,
 * WalkAllowedOptions uses such flags to settle the options, and ApplyFrameSource carries an option
 * out on the first or last source frame. For Customize, FillCustomizeRecord puts pointers to
 * locked image memory into a record, which CallCustomize passes on; the locks must be held until
 * that call returns.
 */
#include "effecthost/effect_choice.h"

#include "effecthost/effect_host.h"
#include "effecthost/effect_list.h"

#include <effects/catalogue_reader.h>

#include <model/dib_operations.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// GetEntry hands out untyped pointers, so these signatures alone fix how a library's functions are
// called; the compiler can't catch a mismatch.
typedef int32_t (*CustomizeFunction)(void* record);
typedef void (*SwatchesFunction)(COLORREF foreground, COLORREF background);

// A stored option outside 0..3, such as 7 or -1, becomes no source, so Walk starts from a real
// option.
int Normalised(int option)
{
    return option >= kSourceAnimationFrame && option <= kSourceNone ? option : kSourceNone;
}

// The kind is a set of bits, one for each option; only the animation frame also depends on a frame
// being there.
bool Allowed(int option, uint32_t kind, bool frameExists)
{
    switch (option) {
    case kSourceAnimationFrame:
        return (kind & kAllowsAnimationFrame) != 0 && frameExists;
    case kSourceBackground:
        return (kind & kAllowsBackground) != 0;
    case kSourceColour:
        return (kind & kAllowsColour) != 0;
    default:
        return (kind & kAllowsNone) != 0;
    }
}

// Walks 0, 1, 2, 3, 0 ... from the option to the first allowed one; with nothing allowed the
// frame has no source. passedZero tells whether option 0 was passed over.
int Walk(int option, uint32_t kind, bool frameExists, bool* passedZero)
{
    // Four tries visit each option once, wherever the walk starts. From 2, with only the
    // background allowed, it goes 2, 3, 0, 1 and sets passedZero on the way.
    for (int tries = 0; tries < 4; ++tries) {
        if (Allowed(option, kind, frameExists))
            return option;
        if (option == kSourceAnimationFrame)
            *passedZero = true;
        option = (option + 1) % 4;
    }
    return kSourceNone;
}

// The 8-bit pixels of a mask DIB, all set to one value; the header and table stay.
VeloqErrorCode FillMask(MemoryHandle mask, BYTE value)
{
    unsigned long size = PLK_GlobalSize(mask, __FILE__, __LINE__);
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(mask, __FILE__, __LINE__));
    if (bytes == nullptr)
        return VE_OUT_OF_MEMORY;
    VeloqErrorCode code = VE_INVALID_IMAGE;
    BITMAPINFOHEADER header;
    if (size >= sizeof(header)) {
        // The header is copied out and checked before anything is written, so a block of another
        // layout stays as it was.
        std::memcpy(&header, bytes, sizeof(header));
        // A colour count of 0 stands for the full 256 entries; with a 40-byte header the pixels
        // then start at 40 + 256 * 4 = 1064.
        unsigned long colours = header.biClrUsed != 0 ? header.biClrUsed : 256;
        unsigned long offset = header.biSize + colours * 4;
        if (header.biBitCount == 8 && header.biSize >= sizeof(header) && colours <= 256 &&
            offset <= size) {
            // Runs to the end of the block, so the padding of the rows is set too.
            std::memset(bytes + offset, value, size - offset);
            code = VE_SUCCESS;
        }
    }
    PLK_GlobalUnlock(mask, __FILE__, __LINE__);
    return code;
}

// A 24-bit image of the size filled with the colour, in place of the frame's image.
VeloqErrorCode FillFrameImage(CAnimFrame* frame, LONG width, LONG height, COLORREF colour)
{
    MemoryHandle image = nullptr;
    VeloqErrorCode code = CreateDibFilled(&image, width, height, 24, FALSE, GetRValue(colour),
                                          GetGValue(colour), GetBValue(colour));
    if (code != VE_SUCCESS)
        return code;
    code = frame->SetLayerImageHandle(image);
    // The frame takes the image over only on success; after a failure it still belongs to this
    // function and has to be freed.
    if (code != VE_SUCCESS)
        PLK_GlobalFree(image, __FILE__, __LINE__);
    return code;
}

// Lets a half-built document go together with its frames when an exception ends
// PrepareSourceDocuments early.
struct DocumentsDeleter
{
    void operator()(CFrameSet* set) const
    {
        if (set != nullptr) {
            set->DeleteAllFrames();
            delete set;
        }
    }
};
using OwnedSet = std::unique_ptr<CFrameSet, DocumentsDeleter>;

// Takes over the animation's size, background colour and transparency, but none of its frames.
OwnedSet NewDocument(const CFrameSet& animation)
{
    OwnedSet set(new CFrameSet);
    set->SetSize(animation.GetWidth(), animation.GetHeight());
    set->SetBackgroundColour(animation.GetBackgroundColour());
    set->SetTransparentFlag(animation.GetTransparentFlag());
    set->SetPaletteMode(0xFFFF);
    return set;
}

// Failure is thrown as a code, as in AppendCopy, so that the caller's owned documents are released
// on the way to its catch.
void AppendEmptyFrame(CFrameSet* set, int delay)
{
    CAnimFrame* frame = set->InsertFrames();
    if (frame == nullptr)
        throw VE_OUT_OF_MEMORY;
    frame->SetDelay(delay);
}

void AppendCopy(CFrameSet* set, const CAnimFrame* frame)
{
    VeloqErrorCode code = set->AppendCopyOfFrame(frame);
    if (code != VE_SUCCESS)
        throw code;
}

std::string UpperFileName(const char* path)
{
    std::string text = path != nullptr ? path : "";
    size_t separator = text.find_last_of("/\\");
    if (separator != std::string::npos)
        text.erase(0, separator + 1);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

} // namespace

// ---- Timing -------------------------------------------------------------------------------

int ClampRate(int rate)
{
    // The lower bound also keeps the division in RenderedFrameDelay from meeting a zero.
    return std::clamp(rate, 1, 50);
}

int ClampDuration(int duration)
{
    return std::clamp(duration, 1, 100);
}

// The duration counts tenths of a second: rate 12 and duration 15 give 12 * 15 / 10 = 18 steps.
// Rate 1 with duration 5 would round down to 0, so one step is the least; the clamps cap the
// result at 500.
int ComputeStepCount(int rate, int duration)
{
    return std::max(1, ClampRate(rate) * ClampDuration(duration) / 10);
}

// The delay is in hundredths of a second, rounded down: rate 12 gives 100 / 12 = 8, so twelve
// frames play in 96 hundredths.
int RenderedFrameDelay(int rate)
{
    return std::max(1, 100 / ClampRate(rate));
}

// ---- Profile ------------------------------------------------------------------------------

int LastEffectGroup(uint32_t category)
{
    // Categories 1 and 2 share a group, as do 3 and above, so an effect over one frame and one
    // over the selected frames remember their last choice in the same profile entry.
    return category == 0 ? 0 : category <= 2 ? 1 : 2;
}

const char* LastEffectEntry(uint32_t category)
{
    static const char* const entries[] = {"LastTransition", "LastImageEffect", "LastTextEffect"};
    return entries[LastEffectGroup(category)];
}

// An empty list gives 0 as well, so the result is a usable index only when count is above 0.
int ClampIndex(int stored, int count)
{
    return count <= 0 ? 0 : std::clamp(stored, 0, count - 1);
}

// The source options and the last effect come back as stored: WalkAllowedOptions brings the
// options into range, and the last effect can only be bounded once the length of the list is
// known.
ChooserSettings ReadChooserSettings(uint32_t category)
{
    IEffectHost& host = GetEffectHost();
    ChooserSettings settings;
    const char* section = kEffectProfileSection;
    settings.first = host.GetProfileInt(section, kProfileFirstSource, 0);
    settings.second = host.GetProfileInt(section, kProfileSecondSource, 0);
    // Keeps the three colour bytes; a value left in the top byte of a COLORREF could mark it as a
    // palette colour.
    settings.colourA = COLORREF(host.GetProfileInt(section, kProfileColourA, 0)) & 0xFFFFFF;
    settings.colourB = COLORREF(host.GetProfileInt(section, kProfileColourB, 0xFFFFFF)) & 0xFFFFFF;
    settings.showPreview = host.GetProfileInt(section, kProfileShowPreview, 1) != 0;
    settings.framesPerSecond = ClampRate(host.GetProfileInt(section, kProfileRate, kDefaultRate));
    settings.duration =
        ClampDuration(host.GetProfileInt(section, kProfileDuration, kDefaultDuration));
    settings.lastEffect = host.GetProfileInt(section, LastEffectEntry(category), 0);
    return settings;
}

// ---- Frame sources ------------------------------------------------------------------------

OptionWalkResult WalkAllowedOptions(const OptionWalkInput& input)
{
    OptionWalkResult result{};
    int first = Normalised(input.first);
    int second = Normalised(input.second);
    // With two inputs neither starts at none. The walk can still end there when the effect accepts
    // none and nothing before it is allowed.
    if (!input.oneInput) {
        if (first == kSourceNone)
            first = kSourceAnimationFrame;
        if (second == kSourceNone)
            second = kSourceAnimationFrame;
        result.secondFrameRadioEnabled = input.frameBExists;
        result.secondOtherRadiosEnabled = true;
    } else {
        // With one input, both options at none are kept as the starting point; any other pair
        // restarts as frame A alone, so a stored 1 and 2 become 0 and 3.
        if (!(first == kSourceNone && second == kSourceNone)) {
            first = kSourceAnimationFrame;
            second = kSourceNone;
        }
        result.secondFrameRadioEnabled = false;
        result.secondOtherRadiosEnabled = false;
    }
    bool passedFirstZero = false;
    bool passedSecondZero = false;
    first = Walk(first, input.kindA, input.frameAExists, &passedFirstZero);
    second = Walk(second, input.kindB, input.frameBExists, &passedSecondZero);
    // Option 0 is passed over only when it was refused, so its radio must not stay selectable even
    // if frame B exists.
    if (passedSecondZero)
        result.secondFrameRadioEnabled = false;
    result.first = first;
    result.second = second;
    // Options 0 to 2 map to consecutive control numbers from the base; none has no radio and
    // reports 0.
    result.checkedFirst = first < kSourceNone ? kFirstRadioBase + first : 0;
    result.checkedSecond = second < kSourceNone ? kSecondRadioBase + second : 0;
    // The comparison is with the raw input, so replacing an out-of-range stored option counts as a
    // change too.
    result.changed = first != input.first || second != input.second;
    return result;
}

// Leaves exactly one input with a source. Giving input 0 the background turns input 1 off; setting
// input 0 to none while input 1 is none gives input 1 the animation frame.
void ExcludeOneInput(int which, int option, int* first, int* second)
{
    int* own = which == 0 ? first : second;
    int* other = which == 0 ? second : first;
    *own = option;
    if (option != kSourceNone)
        *other = kSourceNone;
    else if (*other == kSourceNone)
        *other = kSourceAnimationFrame;
}

// Keeps the frame's proportions, never enlarges it and leaves at least 3 pixels free on each side.
// A 200 by 100 frame in a 106 by 106 control becomes 100 by 50 at 3, 28. Sizes that leave no room
// give an empty rectangle.
RECT FitThumbnail(int frameWidth, int frameHeight, int controlWidth, int controlHeight)
{
    RECT rect = {0, 0, 0, 0};
    if (frameWidth <= 0 || frameHeight <= 0 || controlWidth <= 6 || controlHeight <= 6)
        return rect;
    int64_t width = std::min(frameWidth, controlWidth - 6);
    int64_t height = width * frameHeight / frameWidth;
    // Fitting the width left the picture too tall, so the height is fitted and the width follows
    // from it: 100 by 200 in a 106 by 106 control becomes 50 by 100.
    if (height > controlHeight - 6) {
        height = std::min(frameHeight, controlHeight - 6);
        width = height * frameWidth / frameHeight;
    }
    rect.left = LONG((controlWidth - width) / 2);
    rect.top = LONG((controlHeight - height) / 2);
    rect.right = LONG(rect.left + width);
    rect.bottom = LONG(rect.top + height);
    return rect;
}

// ---- Source documents ---------------------------------------------------------------------

VeloqErrorCode PrepareSourceDocuments(const CFrameSet* animation, int currentIndex,
                                      SourceDocuments* documents)
{
    *documents = SourceDocuments{};
    // The documents were reset before this check, so after any failure the caller finds them empty
    // rather than half built.
    if (animation == nullptr || animation->GetFrameCount() <= 0)
        return VE_INVALID_PARAMETER;
    try {
        OwnedSet source = NewDocument(*animation);
        OwnedSet result = NewDocument(*animation);
        int count = animation->GetFrameCount();
        // An index outside the animation is no error: -1 gives an empty frame A with the first
        // frame's delay, and the animation's first frame becomes B.
        bool frameA = currentIndex >= 0 && currentIndex < count;
        if (frameA)
            AppendCopy(source.get(), animation->GetFrame(currentIndex));
        else
            AppendEmptyFrame(source.get(), animation->GetFrameDelay(0));
        // The last frame has no successor, so B is then an empty frame with A's delay; the source
        // still holds the two frames ApplyFrameSource insists on.
        bool frameB = currentIndex < count - 1;
        if (frameB)
            AppendCopy(source.get(), animation->GetFrame(currentIndex + 1));
        else
            AppendEmptyFrame(source.get(), source->GetFrameDelay(0));
        documents->frameAExists = frameA;
        documents->frameBExists = frameB;
        // Ownership passes to the caller here, after the last step that can throw.
        documents->source = source.release();
        documents->result = result.release();
        return VE_SUCCESS;
    } catch (VeloqErrorCode code) {
        return code;
    } catch (...) {
        return VE_OUT_OF_MEMORY;
    }
}

VeloqErrorCode ApplyFrameSource(CFrameSet* source, const CFrameSet* animation, int currentIndex,
                                int which, int option, COLORREF colour)
{
    if (source == nullptr || animation == nullptr || source->GetFrameCount() < 2)
        return VE_INVALID_PARAMETER;
    // Input 1 is the last frame, not frame 1, because the source may hold more than two.
    CAnimFrame* frame = source->GetFrame(which == 0 ? 0 : source->GetFrameCount() - 1);
    switch (option) {
    case kSourceAnimationFrame: {
        int index = which == 0 ? currentIndex : currentIndex + 1;
        if (index < 0 || index >= animation->GetFrameCount())
            return VE_INVALID_PARAMETER;
        // The frame's assignment itself yields an error code, and that code goes back to the
        // caller.
        return *frame = *animation->GetFrame(index);
    }
    case kSourceBackground: {
        VeloqErrorCode code = FillFrameImage(frame, animation->GetWidth(), animation->GetHeight(),
                                             animation->GetBackgroundColour());
        MemoryHandle mask = frame->GetLayerMaskHandle();
        // The mask follows the animation's transparency flag: 0 throughout when it is set, else
        // 255. A frame without a mask stays without one, unlike in the colour case.
        if (code == VE_SUCCESS && mask != nullptr)
            code = FillMask(mask, animation->GetTransparentFlag() ? 0 : 255);
        return code;
    }
    case kSourceColour: {
        VeloqErrorCode code =
            FillFrameImage(frame, animation->GetWidth(), animation->GetHeight(), colour);
        if (code != VE_SUCCESS)
            return code;
        MemoryHandle mask = frame->GetLayerMaskHandle();
        return mask != nullptr ? FillMask(mask, 255) : frame->EnsureLayerMask();
    }
    default:
        // No source leaves the frame's pixels as they were; nothing is blanked.
        return VE_SUCCESS;
    }
}

// ---- Customize ----------------------------------------------------------------------------

void* CRecordLocks::Lock(MemoryHandle handle)
{
    if (handle == nullptr)
        return nullptr;
    void* bytes = PLK_GlobalLock(handle, __FILE__, __LINE__);
    // Only locks that succeeded are noted, so UnlockAll undoes each one as often as it was taken.
    if (bytes != nullptr)
        m_handles.push_back(handle);
    return bytes;
}

// Pointers obtained from Lock must not be used after this. The list is emptied, so a second call
// does nothing.
void CRecordLocks::UnlockAll()
{
    for (MemoryHandle handle : m_handles)
        PLK_GlobalUnlock(handle, __FILE__, __LINE__);
    m_handles.clear();
}

// The whole field is cleared first, so the text ends with a zero and no old bytes follow it. The
// shortest limit wins: 300 characters into a 100-byte field keep 99.
void CopyRecordText(const char* text, char* field, size_t fieldBytes)
{
    std::memset(field, 0, fieldBytes);
    if (text == nullptr || fieldBytes == 0)
        return;
    size_t length = std::min({std::strlen(text), size_t(256), fieldBytes - 1});
    std::memcpy(field, text, length);
}

void CopyRecordFont(const LOGFONTA& font, LOGFONTA* target)
{
    *target = font;
    // Keeps at most the array size less one, so the name ends with a zero even when the source
    // fills its whole array; bytes behind the terminator are cleared too.
    size_t length = strnlen(font.lfFaceName, sizeof(font.lfFaceName) - 1);
    std::memset(target->lfFaceName + length, 0, sizeof(target->lfFaceName) - length);
}

void FillCustomizeRecord(const CustomizeRecordValues& values, const CFrameSet* source,
                         CRecordLocks* locks, TextEffectRecord* record)
{
    *record = TextEffectRecord{};
    HostEffectRecord& host = record->host;
    host.cbSize = values.form == kCustomizeText ? kTextRecordStamp : kHostRecordStamp;
    const CAnimFrame* first = source != nullptr ? source->GetFrame(0) : nullptr;
    const CAnimFrame* last =
        source != nullptr ? source->GetFrame(source->GetFrameCount() - 1) : nullptr;
    // The form decides what gets locked: image A for every form, image B for all but the one-frame
    // form, and the masks for the two-frame form alone.
    if (first != nullptr)
        host.imageA = locks->Lock(first->GetLayerImageHandle());
    if (values.form == kCustomizeTwoFrame && first != nullptr)
        host.maskA = locks->Lock(first->GetLayerMaskHandle());
    if (values.form != kCustomizeOneFrame && last != nullptr)
        host.imageB = locks->Lock(last->GetLayerImageHandle());
    if (values.form == kCustomizeTwoFrame && last != nullptr)
        host.maskB = locks->Lock(last->GetLayerMaskHandle());
    host.stepCount = values.stepCount;
    host.stepIndex = 0;
    host.variant = values.entry != nullptr ? int32_t(values.entry->variant) : 0;
    host.hwndParent = values.window;
    host.useMmx = values.mmx ? 1 : 0;
    if (source != nullptr) {
        host.sourceValue = source->GetBackgroundColour();
        host.sourceFlag = source->GetTransparentFlag();
    }
    if (values.form == kCustomizeText) {
        CopyRecordText(values.text, record->text, sizeof(record->text));
        if (values.font != nullptr)
            CopyRecordFont(*values.font, &record->logFont);
        record->textWidth = values.textWidth;
        record->textHeight = values.textHeight;
    }
}

// Goes by the file name alone, whatever the folder or letter case; any other library, or a null
// path, gets no resource module.
HINSTANCE SelectResourceModule(const char* libraryPath, HINSTANCE moduleA, HINSTANCE moduleB)
{
    std::string name = UpperFileName(libraryPath);
    if (name == "TESSARY.SO")
        return moduleA;
    if (name == "ORRELIS.SO")
        return moduleB;
    return nullptr;
}

// Returns the low 16 bits of the library's answer, so -1 arrives as 65535. A missing Customize
// function or a caught exception gives 1.
int CallCustomize(const CEffectList& list, int listIndex, HostEffectRecord* record,
                  HINSTANCE moduleA, HINSTANCE moduleB)
{
    EffectLibraryRecord* library = list.GetLibrary(listIndex);
    record->hResource =
        library != nullptr ? SelectResourceModule(library->path, moduleA, moduleB) : nullptr;
    try {
        auto swatches =
            reinterpret_cast<SwatchesFunction>(list.GetEntry(kEffectSetColorSwatches, listIndex));
        // The library learns the current colours before Customize runs; one without this function
        // is simply not told.
        if (swatches != nullptr) {
            BYTE r = 0, g = 0, b = 0;
            GetEffectHost().GetForegroundColour(&r, &g, &b);
            // Packed at once, because the next call writes the background into the same three
            // variables.
            COLORREF foreground = RGB(r, g, b);
            GetEffectHost().GetBackgroundColour(&r, &g, &b);
            swatches(foreground, RGB(r, g, b));
        }
        auto customize =
            reinterpret_cast<CustomizeFunction>(list.GetEntry(kEffectCustomize, listIndex));
        if (customize == nullptr)
            return 1;
        return customize(record) & 0xFFFF;
    } catch (...) {
        return 1;
    }
}

// Maps the file as data for its resources, so none of its code runs. Null means no name or a
// failed load; otherwise the caller has a module to free.
HINSTANCE LoadResourceModule(const char* fileName)
{
    if (fileName == nullptr || fileName[0] == 0)
        return nullptr;
    return reinterpret_cast<HINSTANCE>(LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE));
}
