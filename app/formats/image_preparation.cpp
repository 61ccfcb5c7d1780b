/*
 * Decides, before an image is saved, whether the chosen file type can take it as it is, and if not
 * asks the user and makes a converted copy. PrepareImageForSave locks the file type table, finds
 * the type's entry and goes on either to fixed rules by type number or to the requirement record
 * of a probe object. Both routes put their texts through Ask and may return a new image, which the
 * caller then owns. Success with a null image means that the original is saved unchanged. The
 * original is never freed here.
 */
#include <formats/image_preparation.h>

#include <formats/filter_catalogue.h>
#include <formats/format_services.h>
#include <formats/format_settings.h>
#include <formats/module_image_block.h>
#include <formats/module_probe.h>
#include <formats/profile_settings.h>
#include <model/depth_converter.h>
#include <model/dib_operations.h>
#include <model/image_conversions.h>
#include <model/image_services.h>
#include <model/layer_library.h>
#include <vdibcore/dib_view.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// Returned by reference so that SetQuestionSeam can assign through it. While it is null, Ask shows
// the real message box.
CImagePreparation::QuestionSeam& Seam()
{
    static CImagePreparation::QuestionSeam seam = nullptr;
    return seam;
}

// The texts shown while a conversion runs.
constexpr int kSizingText = 9;
constexpr int kReducingText = 10;
constexpr int kDepthText = 11;

// None is not an error: a step with None can still ask its question, and a yes then ends in
// success with no new image.
enum class Conversion
{
    None,
    To1,         // to 1 bit
    To4,         // 1 bit raised to 4
    To8,         // raised to 8
    To24,        // raised to 24
    Reduce256,   // 256 colours at 8 bits
    Reduce16,    // 16 colours at 4 bits
    Grey8,       // into an 8-bit grey (flagged) image
    To8ThenGrey, // raised to 8, then into grey
    To8Finished, // raised to 8, then the grey finishing step
};

// A default Step is the accepted outcome, so a case in CheckType that sets nothing ends at the
// generic question. For example, type 4 with an 8-bit image matches no branch and is treated as
// accepted.
struct Step
{
    int question[3] = {0, 0, 0}; // 0 leaves a text out
    Conversion conversion = Conversion::None;
    bool silently = false; // 0 at once, no question
    bool accepted = true;  // no conversion; the generic question decides
};

Step Accepted()
{
    return Step{};
}

// Clears accepted as well, so the outcome is either silent or accepted and not both.
Step Silently()
{
    Step s;
    s.silently = true;
    s.accepted = false;
    return s;
}

// With the conversion left at None the step is a pure confirmation: no cancels the save, yes lets
// the original through.
Step Asking(int a, int b, int c, Conversion conversion = Conversion::None)
{
    Step s;
    s.question[0] = a, s.question[1] = b, s.question[2] = c;
    s.conversion = conversion;
    s.accepted = false;
    return s;
}

int StatusTextOf(Conversion conversion)
{
    switch (conversion) {
    case Conversion::To1:
    case Conversion::Reduce256:
    case Conversion::Reduce16:
        return kReducingText;
    default:
        return kDepthText;
    }
}

// Text 0 passes null to the callback, which ends the message. Callers pair each text with a 0 call
// straight after the work and before they look at the result, so a failed conversion does not
// leave its text standing.
void ShowStatus(const ISaveChecks::Request& request, int text)
{
    const ModuleStatusBlock* status = request.status;
    if (!status || !status->message)
        return;
    // The request holds the block as const, while the callback takes a mutable pointer to it.
    auto* block = const_cast<ModuleStatusBlock*>(status);
    if (text == 0) {
        block->message(block, nullptr);
        return;
    }
    char buffer[128] = {};
    LoadText(text, buffer, sizeof buffer);
    block->message(block, buffer);
}

// Changes the depth and keeps the size, which is read from the image itself. A null palette with 0
// entries supplies no colours of its own; the grey conversions supply their 256-entry ramp.
VeloqErrorCode ToDescription(MemoryHandle image, int bits, const RGBQUAD* palette, int entries,
                             MemoryHandle* result)
{
    ImageDescription description;
    const SIZE size = GetDibSizeFromHandle(image);
    description.bits = bits;
    description.width = size.cx;
    description.height = size.cy;
    description.palette = palette;
    description.paletteSize = entries;
    return ConvertToDescription(image, description, result);
}

// Makes a new image and leaves the source alone; the intermediate images are freed here. On
// failure the result may still hold a handle, so both callers free whatever comes back with an
// error code.
VeloqErrorCode Convert(MemoryHandle image, Conversion conversion, MemoryHandle* result)
{
    *result = nullptr;
    std::vector<RGBQUAD> grey(256);
    // Entry i is the grey (i, i, i), so in an image with this palette the pixel value is the
    // brightness itself: index 200 shows as level 200.
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    switch (conversion) {
    case Conversion::To4:
        return RaiseDibDepth(nullptr, image, result, 4);
    case Conversion::To8:
        return RaiseDibDepth(nullptr, image, result, 8);
    case Conversion::To24:
        return RaiseDibDepth(nullptr, image, result, 24);
    case Conversion::To1:
        return ToDescription(image, 1, nullptr, 0, result);
    case Conversion::Reduce16:
        return ToDescription(image, 4, nullptr, 0, result);
    case Conversion::Reduce256: {
        char texts[3][50] = {};
        LoadText(14, texts[0], 50);
        LoadText(12, texts[1], 50);
        LoadText(13, texts[2], 50);
        const char* const list[3] = {texts[0], texts[1], texts[2]};
        MemoryHandle raised = nullptr;
        MemoryHandle source = image;
        // The reduction is always given 24 bits. A 4-bit or 8-bit image therefore goes through a
        // raised copy, which is freed after the reduction; a 24-bit image is used directly and
        // must not be freed, which is why raised stays null for it.
        if (GetDibBitCount(image) != 24) {
            VeloqErrorCode code = RaiseDibDepth(nullptr, image, &raised, 24);
            if (code)
                return code;
            source = raised;
        }
        VeloqErrorCode code = ReduceTo256Colours(source, result, nullptr, list);
        if (raised)
            PLK_GlobalFree(raised, __FILE__, __LINE__);
        return code;
    }
    case Conversion::Grey8: {
        VeloqErrorCode code = ToDescription(image, 8, grey.data(), 256, result);
        // The finishing step needs a real image, so it runs on success alone.
        if (code == VE_SUCCESS)
            FinishGreyImage(*result);
        return code;
    }
    // Both conversions run the same steps: raise to 8 bits, map onto the grey ramp, finish. The
    // 8-bit intermediate is freed before the code is tested, so success and failure share one
    // release.
    case Conversion::To8ThenGrey:
    case Conversion::To8Finished: {
        MemoryHandle eight = nullptr;
        VeloqErrorCode code = RaiseDibDepth(nullptr, image, &eight, 8);
        if (code)
            return code;
        code = ToDescription(eight, 8, grey.data(), 256, result);
        PLK_GlobalFree(eight, __FILE__, __LINE__);
        if (code == VE_SUCCESS)
            FinishGreyImage(*result);
        return code;
    }
    case Conversion::None:
        break;
    }
    return VE_SUCCESS;
}

// The flag counts as grey at 8 bits here; a flagged 4-bit image is not matched and has its own
// branches in CheckType.
bool Flagged8(const ISaveChecks::Request& r)
{
    return r.bits == 8 && r.flag;
}

// Wider than its name: an 8-bit image with the flag passes along with 24 bits, while an 8-bit
// image without the flag does not.
bool Colour(const ISaveChecks::Request& r)
{
    return r.bits == 24 || Flagged8(r);
}

// "Question A": A, then 40 when pages are counted, then 42.
Step Question(int a, const ISaveChecks::Request& r, Conversion conversion)
{
    return Asking(a, r.pageCount != 0 ? 40 : 0, 42, conversion);
}

// For images whose depth already suits the type, so no branch carries a conversion. Without
// layers, a count of 0 or 1 needs no question and 2 or more asks text 44. With layers there is
// always a question, and type 39 without counted pages opens with 41 instead of 19.
Step PageQuestion(int type, const ISaveChecks::Request& r)
{
    if (!r.mayAsk)
        return Silently();
    if (r.layered) {
        if (r.pageCount != 0)
            return Asking(19, 41, 42);
        return type == 39 ? Asking(41, 42, 0) : Asking(19, 42, 0);
    }
    return r.pageCount <= 1 ? Silently() : Asking(44, 42, 0);
}

// The palette index nearest to white of a 1-bit image (1 when it cannot be read).
DWORD WhiteIndex(MemoryHandle image)
{
    vdibcore::DibView dib(image, "prepare", DibCheck::ColourTable);
    if (!dib || dib.layout().colours < 2)
        return 1;
    const RGBQUAD* c = dib.colours();
    // Compares the plain sums of the three channels. With black first and white second, 0 > 765 is
    // false and the answer is 1; with the order swapped it is 0. Equal sums give 1.
    return c[0].rgbRed + c[0].rgbGreen + c[0].rgbBlue > c[1].rgbRed + c[1].rgbGreen + c[1].rgbBlue
               ? 0
               : 1;
}

// The fixed-size types (20 and 33 with field 8 = 100): sized (status 9), then to 1 bit unless
// it is (status 10), then for type 20 laid on its page when the size was not the page's. The
// dimensions are the file block's: first at offset 4, second at offset 8; the image's width
// goes with offset 8, its height with offset 4.
struct FixedSize
{
    // Offset 4 is compared with the height and offset 8 with the width, so {720, 576} is 576 wide
    // and 720 high. Swapping them would turn the page on its side.
    int32_t at4;
    int32_t at8;
    bool exactly; // sized to exactly the size (33), else to at most it (20)
    bool page;    // the page step (20)
};

// The images of a run of conversion steps: each step works on the newest, which the chain owns
// until the run hands it over.
class ConversionChain
{
  public:
    // The original is borrowed: it serves as the source until a step makes an image, and the chain
    // does not free it.
    explicit ConversionChain(MemoryHandle original) : m_original(original) {}
    ~ConversionChain() { Free(m_current); }
    // A copy would free the same handle a second time, so copying is ruled out.
    ConversionChain(const ConversionChain&) = delete;
    ConversionChain& operator=(const ConversionChain&) = delete;

    MemoryHandle Source() const { return m_current ? m_current : m_original; }
    // A step's answer: its image becomes the newest, or is freed when the step failed.
    VeloqErrorCode Take(VeloqErrorCode code, MemoryHandle next)
    {
        // The newest image stays in place when a step fails; the destructor frees it when the
        // caller returns the code.
        if (code) {
            Free(next);
            return code;
        }
        // A step may succeed without making an image, and then the previous one remains the
        // newest. Otherwise the previous one is freed here, so a caller must not use an earlier
        // Source() after Take.
        if (next) {
            Free(m_current);
            m_current = next;
        }
        return VE_SUCCESS;
    }
    // The newest image (null when no step made one), now the caller's.
    MemoryHandle Release()
    {
        MemoryHandle result = m_current;
        // Cleared so that the destructor does not free what the caller now owns.
        m_current = nullptr;
        return result;
    }

  private:
    static void Free(MemoryHandle handle)
    {
        if (handle)
            PLK_GlobalFree(handle, __FILE__, __LINE__);
    }

    MemoryHandle m_original;
    MemoryHandle m_current = nullptr;
};

// Runs up to three steps on one chain: size, reduce to 1 bit, lay on the page. Each later step
// runs only while the code is still success, and an early return leaves the chain to free the
// intermediates and the output untouched.
VeloqErrorCode ConvertToFixedSize(const ISaveChecks::Request& r, const FixedSize& fixed,
                                  MemoryHandle* converted)
{
    // Taken from the request before any step, because the page step below depends on the size the
    // image had at the start and not on the size after fitting.
    const bool exact = r.height == fixed.at4 && r.width == fixed.at8;
    ConversionChain chain(r.image);
    VeloqErrorCode code = VE_SUCCESS;
    const SIZE size = GetDibSizeFromHandle(r.image);
    const bool larger = r.height > fixed.at4 || r.width > fixed.at8;
    // Type 33 is scaled whenever the size differs, up or down. Type 20 is only ever made smaller.
    if (fixed.exactly ? !exact : larger) {
        ShowStatus(r, kSizingText);
        MemoryHandle sized = nullptr;
        // The limits are capped at the image's own size so that a small side does not allow
        // enlargement. An image 1000 wide and 500 high is given the box 576 by 500, not 576 by
        // 720.
        code = fixed.exactly
                   ? ScaleDib(chain.Source(), fixed.at8, fixed.at4, &sized, FALSE)
                   : FitDibWithin(chain.Source(), &sized, std::min<LONG>(size.cx, fixed.at8),
                                  std::min<LONG>(size.cy, fixed.at4));
        ShowStatus(r, 0);
        code = chain.Take(code, sized);
    }
    if (code == VE_SUCCESS && GetDibBitCount(chain.Source()) != 1) {
        ShowStatus(r, kReducingText);
        MemoryHandle one = nullptr;
        code = ToDescription(chain.Source(), 1, nullptr, 0, &one);
        code = chain.Take(code, one);
        ShowStatus(r, 0);
    }
    // An image that needed no fitting still gets its page if it was smaller. A 100 by 100 image
    // lands at left (576 - 100) / 2 = 238 and top (720 - 100) / 2 = 310.
    if (code == VE_SUCCESS && fixed.page && !exact) {
        const MemoryHandle source = chain.Source();
        const SIZE now = GetDibSizeFromHandle(source);
        MemoryHandle page = nullptr;
        // The source is read here before Take frees it. The white index is looked up because
        // either palette entry of a 1-bit image may be the white one; max keeps the offsets from
        // going negative.
        code = PasteIntoNewDib(source, &page, fixed.at8, fixed.at4,
                               std::max<LONG>(0, (fixed.at8 - now.cx) / 2),
                               std::max<LONG>(0, (fixed.at4 - now.cy) / 2), WhiteIndex(source));
        code = chain.Take(code, page);
    }
    if (code)
        return code;
    *converted = chain.Release();
    return VE_SUCCESS;
}

} // namespace

// Without a catalogue the table is null. PrepareImageForSave then refuses every request.
CImagePreparation::CImagePreparation(CFilterCatalogue* catalogue)
    : m_table(catalogue ? &catalogue->SaveTable() : nullptr)
{
}

// Returns the previous seam so that a caller can put it back afterwards.
CImagePreparation::QuestionSeam CImagePreparation::SetQuestionSeam(QuestionSeam seam)
{
    QuestionSeam previous = Seam();
    Seam() = seam;
    return previous;
}

// Turns up to three text numbers into one yes or no question. Success means yes; callers stop on
// anything else.
VeloqErrorCode CImagePreparation::Ask(int a, int b, int c)
{
    CProfileSettings* profile = m_table ? m_table->FolderSource() : nullptr;
    int suppressed = 0;
    // The question is skipped and counts as yes only when the profile value could be read and is
    // exactly 1. A failed read or another value still asks. This comes before the seam, so a
    // suppressed question does not reach the seam either.
    if (profile &&
        profile->GetProfileInt(kSaveQuestionSection, kSaveQuestionKey, 0, suppressed) ==
            VE_SUCCESS &&
        suppressed == 1)
        return VE_SUCCESS;
    std::string text;
    // Zeros are skipped and a blank line separates the rest: 19, 0, 42 gives text 19, a blank
    // line, then text 42. An empty text adds no separator.
    for (int id : {a, b, c}) {
        if (id == 0)
            continue;
        char part[512] = {};
        LoadText(id, part, sizeof part);
        if (!text.empty() && part[0])
            text += "\n\n";
        text += part;
    }
    const CString caption = profile ? profile->GetCaption() : CString("Kinemo");
    if (Seam())
        return Seam()(text.c_str(), caption);
    // Anything but yes cancels, which includes a message box that could not be shown, as that
    // returns 0.
    const int answer = MessageBoxA(GetFocus(), text.c_str(), caption, MB_YESNO | MB_ICONQUESTION);
    return answer == IDYES ? VE_SUCCESS : VE_CANCELLED;
}

VeloqErrorCode CImagePreparation::PrepareImageForSave(const Request& request,
                                                      MemoryHandle* converted)
{
    if (!converted || !request.imageBlock || !request.image || !m_table)
        return VE_INVALID_PARAMETER;
    *converted = nullptr;
    CFileTypeTable& table = *m_table;
    // The lock is held through the questions and the conversion, because the entry is used
    // throughout. All paths from here must reach Unlock, so results are collected in code instead
    // of being returned early.
    if (!table.Lock())
        return VE_OUT_OF_MEMORY;
    const int type = request.imageBlock->Type();
    const TypeEntry* entry = table.EntryOfType(type);
    VeloqErrorCode code = VE_SUCCESS;
    // An entry of a kind other than 1, 2 or 4 falls through with success and no image, so the
    // original is saved as it is.
    if (!entry)
        code = VE_INVALID_PARAMETER;
    else if (entry->kind == 1 || entry->kind == 2)
        code = CheckType(type, request, converted);
    else if (entry->kind == 4)
        code = CheckProbe(entry, request, converted);
    table.Unlock();
    return code;
}

// The switch mostly just chooses a Step; the code after it asks and converts. The exceptions are
// the fixed-size types, which run their own conversion and return from inside the switch, and
// types 9 and 17, which may return a failure to load options.
VeloqErrorCode CImagePreparation::CheckType(int type, const Request& r, MemoryHandle* converted)
{
    ModuleImageBlock& block = *r.imageBlock;
    const int bits = r.bits;
    const int field8 = block.I32(8);
    Step step;
    switch (type) {
    case 1:
    case 6:
        // Either value lets any depth through. Otherwise 1 bit is raised to 4 and 24 bits are
        // reduced, while 4 and 8 bits keep the default step and meet the generic question.
        if (field8 == 10 || block.I32(12) == 1)
            step = Accepted();
        else if (bits == 1)
            step = Question(21, r, Conversion::To4);
        else if (bits == 24)
            step = Question(33, r, Conversion::Reduce256);
        break;
    case 4:
        if (bits == 1 || bits == 4)
            step = Question(23, r, Conversion::To8);
        else if (bits == 24)
            step = Question(33, r, Conversion::Reduce256);
        break;
    case 7:
    case 37:
        // A confirmation without conversion. When one of the conditions fails, the default step
        // applies.
        if (r.mayAsk && block.U8(44) == 1 && r.hostFlag)
            step = Question(47, r, Conversion::None);
        break;
    case 9:
    case 17: {
        // Values left at 0 are filled in from the stored options, directly in the caller's block,
        // so they stay there even if the user then cancels.
        if (block.I32(12) == 0 || block.U16(20) == 0) {
            CProfileSettings* profile = m_table->FolderSource();
            if (profile) {
                ModuleImageBlock stored;
                VeloqErrorCode code =
                    LoadFormatOptions(profile, kWritingOptions, type, &stored, nullptr);
                if (code)
                    return code;
                if (block.I32(12) == 0)
                    block.SetI32(12, stored.I32(12));
                // Tests the value at 12 as just filled in. If the stored options put a 1 there,
                // the value at 20 is left at 0.
                if (block.U16(20) == 0 && block.I32(12) != 1)
                    block.SetU16(20, stored.U16(20));
            }
        }
        // Unflagged 4-bit and 8-bit images go up to 24 bits to keep their colours, while 1-bit and
        // flagged 4-bit images become finished 8-bit grey.
        if (Colour(r))
            step = Accepted();
        else if ((bits == 8 || bits == 4) && !r.flag)
            step = Question(25, r, Conversion::To24);
        else if (bits == 1)
            step = Question(27, r, Conversion::To8Finished);
        else if (bits == 4 && r.flag)
            step = Question(23, r, Conversion::To8Finished);
        break;
    }
    case 10:
    case 19:
    case 26:
    case 38:
        // Type 38 with 132 in field 8 takes 24 bits directly; the other combinations need 256
        // colours.
        if (bits == 24 && !(type == 38 && field8 == 132))
            step = Question(33, r, Conversion::Reduce256);
        break;
    case 12:
    case 25:
        // Both types want flagged 8-bit images, but type 12 also takes 1 bit as it is. The order
        // matters: a 1-bit image of type 25 must get past this test to reach the bits < 8 branch.
        if (Flagged8(r) || (type == 12 && bits == 1))
            step = Accepted();
        else if (bits < 8)
            step = Question(27, r, Conversion::To8ThenGrey);
        else if (bits == 8 || bits == 24)
            step = Question(35, r, Conversion::Grey8);
        else if (type == 25)
            step = Question(25, r, Conversion::To24);
        break;
    case 20:
    case 33: {
        // Type 33 is of fixed size only with 100 in field 8. With 101 it has depth rules alone,
        // and with other values none.
        const bool fixedType = type == 20 || field8 == 100;
        if (!fixedType) {
            if (field8 == 101 && bits == 1)
                step = Question(21, r, Conversion::To4);
            else if (field8 == 101 && bits == 24)
                step = Question(33, r, Conversion::Reduce256);
            break;
        }
        const FixedSize fixed =
            type == 20 ? FixedSize{720, 576, false, true} : FixedSize{192, 256, true, false};
        // Nothing to convert, but the default step still leads to the generic question about
        // layers and pages.
        if (bits == 1 && r.height == fixed.at4 && r.width == fixed.at8)
            break;
        if (r.mayAsk && Ask(type == 20 ? 39 : 37, r.pageCount != 0 ? 40 : 0, 42) != VE_SUCCESS)
            return VE_CANCELLED;
        return ConvertToFixedSize(r, fixed, converted);
    }
    case 21:
    case 22:
        if (bits != 1)
            step = Question(29, r, Conversion::To1);
        break;
    case 24:
        if (field8 == 80 && bits != 1)
            step = Question(29, r, Conversion::To1);
        else if (field8 == 81 && (bits == 8 || bits == 24))
            step = Question(31, r, Conversion::Reduce16);
        break;
    case 28:
        // No depth is converted for this type; only the wording and the threshold vary. Without
        // layers, a Colour image is asked about from 2 pages on, another image from 1 page on.
        if (!r.mayAsk)
            step = Silently();
        else if (r.layered)
            step = Asking(19, r.pageCount != 0 ? (Colour(r) ? 41 : 46) : 0, 42);
        else if (Colour(r))
            step = r.pageCount <= 1 ? Silently() : Asking(44, 42, 0);
        else
            step = r.pageCount == 0 ? Silently() : Asking(45, 42, 0);
        break;
    case 29:
    case 34:
        if (bits != 24)
            step = Question(25, r, Conversion::To24);
        break;
    case 30:
        // 8 and 24 bits skip even the generic question, whereas 1 bit keeps the default step and
        // can still meet it.
        if (bits == 8 || bits == 24)
            step = Silently();
        else if (bits != 1)
            step = Asking(23, 42, 0, Conversion::To8);
        break;
    case 31:
        step = Silently();
        break;
    case 32:
    case 103:
        if (type == 32 ? (bits != 1 && bits != 8 && bits != 24) : (bits != 8 && bits != 24))
            step = Question(23, r, Conversion::To8);
        break;
    case 35: {
        // The block states the depth to write. At 8, small depths are raised and 24 is reduced; at
        // 16 or 24, all palette depths go to 24. Another value leaves the default step.
        const int depth = block.U8(42);
        if (depth == 8) {
            if (bits == 1 || bits == 4)
                step = Question(23, r, Conversion::To8);
            else if (bits == 24)
                step = Question(33, r, Conversion::Reduce256);
        } else if (depth == 16 || depth == 24) {
            if (bits == 24)
                step = PageQuestion(type, r);
            else if (bits == 1 || bits == 4 || bits == 8)
                step = Asking(25, r.pageCount > 1 ? 41 : 0, 42, Conversion::To24);
        }
        break;
    }
    case 36: {
        int compression = block.I32(12);
        // A value outside 1 to 9 is treated as 2 for this decision; the block itself is not
        // changed. Values 2, 4, 6 and 8 end in the last branch below, which converts nothing.
        if (compression < 1 || compression > 9)
            compression = 2;
        const bool askLayers = r.layered && r.mayAsk;
        // These two need 1-bit data, so any other depth is reduced after question 29.
        if (compression == 3 || compression == 5) {
            if (bits == 1)
                step = r.layered ? (askLayers ? Asking(19, 42, 0) : Silently()) : Accepted();
            else
                step = Question(29, r, Conversion::To1);
        } else if (compression == 1 || compression == 7 || compression == 9) {
            // This setting demands 24 bits, so all other depths are raised. Without it no depth is
            // converted and only layers call for a question.
            if (block.I32(27) == 2) {
                if (bits == 24)
                    step = askLayers ? Asking(19, 42, 0) : Silently();
                else
                    step = Asking(25, 42, 0, Conversion::To24);
            } else if (r.layered) {
                step = askLayers ? Asking(19, 42, 0) : Silently();
            } else {
                step = bits == 1 || bits == 4 ? Accepted() : Silently();
            }
        } else {
            step = r.layered || bits == 1 || bits == 4 ? Accepted() : Silently();
        }
        break;
    }
    case 39:
        if (Colour(r))
            step = PageQuestion(type, r);
        else if ((bits == 8 || bits == 4) && !r.flag)
            step = Asking(25, r.pageCount > 1 ? 44 : 0, 42, Conversion::To24);
        else if (bits == 1)
            step = Asking(27, r.pageCount > 1 ? 44 : 0, 42, Conversion::To8Finished);
        else if (bits == 4 && r.flag)
            step = Asking(23, r.pageCount != 0 ? 44 : 0, 42, Conversion::To8Finished);
        break;
    default:
        break;
    }
    if (step.silently)
        return VE_SUCCESS;
    if (step.accepted) {
        // The generic question.
        if (!r.mayAsk)
            return VE_SUCCESS;
        // Layers take precedence over pages. With neither, the image passes without a question.
        if (r.layered)
            return Ask(19, r.pageCount != 0 ? 40 : 0, 42);
        return r.pageCount != 0 ? Ask(43, 42, 0) : VE_SUCCESS;
    }
    // When asking is not allowed the conversion still runs, just unannounced. Any answer other
    // than success is reported as cancelled.
    if (r.mayAsk && step.question[0] != 0) {
        const VeloqErrorCode answer = Ask(step.question[0], step.question[1], step.question[2]);
        if (answer != VE_SUCCESS)
            return VE_CANCELLED;
    }
    if (step.conversion == Conversion::None)
        return VE_SUCCESS;
    ShowStatus(r, StatusTextOf(step.conversion));
    MemoryHandle result = nullptr;
    const VeloqErrorCode code = Convert(r.image, step.conversion, &result);
    ShowStatus(r, 0);
    if (code) {
        // A failed conversion may still have left an image, which is freed here; the caller's
        // output stays null.
        if (result)
            PLK_GlobalFree(result, __FILE__, __LINE__);
        return code;
    }
    *converted = result;
    return VE_SUCCESS;
}

// Finds a target within the bounds that keeps the ratio where it can. With upper bounds of 800 by
// 600, a 2000 by 1000 image has ratio 2, is cut to 800 by 400 and already meets the second bound.
// With lower bounds alone of 200 by 200, 100 by 50 grows to 200 by 100, then to 400 by 200.
VeloqErrorCode ProbeTargetSize(const ProbeRequirement& q, int32_t d1, int32_t d2, int32_t* t1,
                               int32_t* t2)
{
    // The record is packed: its values are read out before they are compared.
    const bool hasUpper = q.hasUpper != 0, hasLower = q.hasLower != 0;
    const int32_t u1 = q.upper[0], u2 = q.upper[1], l1 = q.lower[0], l2 = q.lower[1];
    if (!t1 || !t2 || (!hasUpper && !hasLower))
        return VE_INVALID_PARAMETER;
    if (hasUpper && hasLower && (u1 < l1 || u2 < l2))
        return VE_INVALID_PARAMETER;
    // A dimension of 0 has no ratio, and a bound of 0 or less no target.
    if (d1 <= 0 || d2 <= 0 || (hasUpper && (u1 < 1 || u2 < 1)))
        return VE_INVALID_PARAMETER;
    const double ratio = double(d1) / double(d2);
    // Converting a double beyond the integer range is undefined, so the value is capped. A 1 by
    // 2,000,000 image raised to a width of 2000 would need a height of 4,000,000,000.
    auto truncated = [](double v) {
        return v >= double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(v);
    };
    if (hasUpper) {
        if (d1 > u1) {
            d1 = u1;
            d2 = truncated(d1 / ratio);
        }
        if (d2 > u2) {
            d2 = u2;
            d1 = truncated(d2 * ratio);
        }
        d1 = std::min(d1, u1);
        d2 = std::min(d2, u2);
    } else {
        if (d1 < l1) {
            d1 = l1;
            d2 = truncated(d1 / ratio);
        }
        if (d2 < l2) {
            d2 = l2;
            d1 = truncated(d2 * ratio);
        }
    }
    // With both bounds set, the lower one is met last and may break the ratio. For 1000 by 100
    // with upper 200 by 200 and lower 100 by 100, the shrink gives 200 by 20 and this step makes
    // it 200 by 100.
    if (hasLower) {
        d1 = std::max(d1, l1);
        d2 = std::max(d2, l2);
    }
    // The truncations can reach 0 for a very wide or tall picture: every target is at least 1.
    *t1 = std::max(d1, 1);
    *t2 = std::max(d2, 1);
    return VE_SUCCESS;
}

namespace {

// Conversion kinds of the requirement table, each with its question and status text.
struct ProbeKind
{
    Conversion conversion;
    int question;
};

// Indexed by the number ProbeConversionKind returns, so the order must match the numbers there.
// Kind 0 means nothing fits and kind 1 means the image fits as it is; neither is converted.
const ProbeKind kProbeKinds[11] = {
    {Conversion::None, 0},         {Conversion::None, 0},      {Conversion::Grey8, 34},
    {Conversion::To1, 28},         {Conversion::Reduce16, 30}, {Conversion::Reduce256, 32},
    {Conversion::Grey8, 34},       {Conversion::To4, 20},      {Conversion::To8, 22},
    {Conversion::To8ThenGrey, 26}, {Conversion::To24, 24},
};

// The first accepted entry of the image's row, left to right; 0 when none is.
int ProbeConversionKind(const ProbeRequirement& q, int bits, bool flagged)
{
    struct Choice
    {
        bool accepted;
        int kind;
    };
    // The order within a row is the preference. A 24-bit image for a probe accepting 8 and 1 bits
    // gets kind 5, the reduction to 256 colours, because that entry stands before the one for 1
    // bit.
    auto first = [](std::initializer_list<Choice> row) {
        for (const Choice& c : row)
            if (c.accepted)
                return c.kind;
        return 0;
    };
    switch (bits) {
    case 1:
        return first({{q.accepts1 != 0, 1},
                      {q.accepts4 != 0, 7},
                      {q.acceptsFlagged8 != 0, 9},
                      {q.accepts8 != 0, 8},
                      {q.accepts24 != 0, 10}});
    case 4:
        return first({{q.accepts4 != 0, 1},
                      {q.accepts8 != 0, 8},
                      {q.accepts24 != 0, 10},
                      {q.acceptsFlagged8 != 0, 9},
                      {q.accepts1 != 0, 3}});
    case 8:
        // A flagged image passes unchanged if either form of 8 bits is accepted; an unflagged one
        // needs accepts8 and is otherwise converted.
        if (flagged)
            return first({{q.acceptsFlagged8 != 0 || q.accepts8 != 0, 1},
                          {q.accepts24 != 0, 10},
                          {q.accepts4 != 0, 4},
                          {q.accepts1 != 0, 3}});
        return first({{q.accepts8 != 0, 1},
                      {q.accepts24 != 0, 10},
                      {q.acceptsFlagged8 != 0, 2},
                      {q.accepts4 != 0, 4},
                      {q.accepts1 != 0, 3}});
    case 24:
        return first({{q.accepts24 != 0, 1},
                      {q.accepts8 != 0, 5},
                      {q.acceptsFlagged8 != 0, 6},
                      {q.accepts4 != 0, 4},
                      {q.accepts1 != 0, 3}});
    default:
        return 0;
    }
}

// Without any depth flag the record makes no demand on depth, and CheckProbe leaves the kind at 1.
bool HasDepthPart(const ProbeRequirement& q)
{
    return q.accepts1 || q.accepts4 || q.accepts8 || q.acceptsFlagged8 || q.accepts24;
}

} // namespace

// Works in the order generic question, requirements, plan, second question, conversion, sizing.
// The image is not touched until both questions have been answered, and a failure at any point
// leaves the output null.
VeloqErrorCode CImagePreparation::CheckProbe(const TypeEntry* entry, const Request& r,
                                             MemoryHandle* converted)
{
    IFormatProbeObject* probe = FormatProbeOf(entry);
    if (!probe)
        return VE_INVALID_PARAMETER;
    if (r.mayAsk) {
        VeloqErrorCode answer = VE_SUCCESS;
        if (r.layered)
            answer = Ask(19, r.pageCount != 0 ? 40 : 0, 42);
        else if (r.pageCount != 0)
            answer = Ask(43, 42, 0);
        if (answer)
            return answer;
    }
    ProbeRequirement q{};
    VeloqErrorCode code = probe->Requirements(entry->probeContext, &q);
    if (code)
        return code;
    const bool depthPart = HasDepthPart(q);
    // A record that demands neither a depth nor a size is refused as invalid, not taken as
    // accepting everything.
    const bool sizePart = q.hasUpper || q.hasLower;
    if (!depthPart && !sizePart)
        return VE_INVALID_PARAMETER;
    int width = 0, height = 0;
    WORD bits = 0;
    BOOL grey = FALSE;
    // Size, depth and grey state come from the image itself here, not from the request fields that
    // CheckType goes by.
    code = ImageInfo(r.image, &width, &height, &bits, &grey);
    if (code)
        return code;
    int kind = 1;
    if (depthPart) {
        kind = ProbeConversionKind(q, bits, grey != FALSE);
        if (kind == 0)
            return VE_INVALID_PARAMETER;
    }
    int32_t t1 = width, t2 = height;
    if (sizePart) {
        code = ProbeTargetSize(q, width, height, &t1, &t2);
        if (code)
            return code;
    }
    const bool sizing = t1 != width || t2 != height;
    if (kind == 1 && !sizing)
        return VE_SUCCESS;
    if (r.mayAsk) {
        // Text 48 is for sizing alone and 49 for sizing together with a conversion; a conversion
        // alone uses the question of its kind.
        const int question = sizing ? (kind == 1 ? 48 : 49) : kProbeKinds[kind].question;
        VeloqErrorCode answer = Ask(question, 0, 0);
        if (answer)
            return answer;
    }
    // Converts first and then scales the converted image, the reverse of ConvertToFixedSize. The
    // chain frees the converted image if the scaling fails.
    ConversionChain chain(r.image);
    if (kind != 1) {
        ShowStatus(r, StatusTextOf(kProbeKinds[kind].conversion));
        MemoryHandle result = nullptr;
        code = Convert(r.image, kProbeKinds[kind].conversion, &result);
        ShowStatus(r, 0);
        code = chain.Take(code, result);
    }
    if (code == VE_SUCCESS && sizing) {
        ShowStatus(r, kSizingText);
        MemoryHandle sized = nullptr;
        code = ScaleDib(chain.Source(), t1, t2, &sized, FALSE);
        ShowStatus(r, 0);
        code = chain.Take(code, sized);
    }
    if (code)
        return code;
    *converted = chain.Release();
    return VE_SUCCESS;
}
