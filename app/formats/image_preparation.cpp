#include <formats/image_preparation.h>

#include <formats/filter_catalogue.h>
#include <formats/format_services.h>
#include <formats/format_settings.h>
#include <formats/module_image_block.h>
#include <formats/profile_settings.h>
#include <model/depth_converter.h>
#include <model/dib_operations.h>
#include <model/image_conversions.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

CImagePreparation::QuestionSeam& Seam()
{
    static CImagePreparation::QuestionSeam seam = nullptr;
    return seam;
}

// The texts shown while a conversion runs.
constexpr int kSizingText = 9;
constexpr int kReducingText = 10;
constexpr int kDepthText = 11;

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

Step Silently()
{
    Step s;
    s.silently = true;
    s.accepted = false;
    return s;
}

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

void ShowStatus(const ISaveChecks::Request& request, int text)
{
    const ModuleStatusBlock* status = request.status;
    if (!status || !status->message)
        return;
    auto* block = const_cast<ModuleStatusBlock*>(status);
    if (text == 0) {
        block->message(block, nullptr);
        return;
    }
    char buffer[128] = {};
    LoadText(text, buffer, sizeof buffer);
    block->message(block, buffer);
}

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

VeloqErrorCode Convert(MemoryHandle image, Conversion conversion, MemoryHandle* result)
{
    *result = nullptr;
    std::vector<RGBQUAD> grey(256);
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
        if (code == VE_SUCCESS)
            FinishGreyImage(*result);
        return code;
    }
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

bool Flagged8(const ISaveChecks::Request& r)
{
    return r.bits == 8 && r.flag;
}

bool Colour(const ISaveChecks::Request& r)
{
    return r.bits == 24 || Flagged8(r);
}

// "Question A": A, then 40 when pages are counted, then 42.
Step Question(int a, const ISaveChecks::Request& r, Conversion conversion)
{
    return Asking(a, r.pageCount != 0 ? 40 : 0, 42, conversion);
}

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

} // namespace

CImagePreparation::QuestionSeam CImagePreparation::SetQuestionSeam(QuestionSeam seam)
{
    QuestionSeam previous = Seam();
    Seam() = seam;
    return previous;
}

VeloqErrorCode CImagePreparation::Ask(int a, int b, int c)
{
    CProfileSettings* profile = m_catalogue ? m_catalogue->SaveTable().FolderSource() : nullptr;
    int suppressed = 0;
    if (profile &&
        profile->GetProfileInt(kSaveQuestionSection, kSaveQuestionKey, 0, suppressed) ==
            VE_SUCCESS &&
        suppressed == 1)
        return VE_SUCCESS;
    std::string text;
    for (int id : {a, b, c}) {
        if (id == 0)
            continue;
        char part[512] = {};
        LoadText(id, part, sizeof part);
        if (!text.empty() && part[0])
            text += "\n\n";
        text += part;
    }
    const char* caption = "Kinemo";
    if (Seam())
        return Seam()(text.c_str(), caption);
    const int answer = MessageBoxA(GetFocus(), text.c_str(), caption, MB_YESNO | MB_ICONQUESTION);
    return answer == IDYES ? VE_SUCCESS : VE_CANCELLED;
}

VeloqErrorCode CImagePreparation::PrepareImageForSave(const Request& request,
                                                      MemoryHandle* converted)
{
    if (!converted || !request.imageBlock || !request.image || !m_catalogue)
        return VE_INVALID_PARAMETER;
    *converted = nullptr;
    CFileTypeTable& table = m_catalogue->SaveTable();
    if (!table.Lock())
        return VE_OUT_OF_MEMORY;
    const int type = request.imageBlock->Type();
    const TypeEntry* entry = table.EntryOfType(type);
    VeloqErrorCode code = VE_SUCCESS;
    if (!entry)
        code = VE_INVALID_PARAMETER;
    else if (entry->kind == 1 || entry->kind == 2)
        code = CheckType(type, request, converted);
    table.Unlock();
    return code;
}

VeloqErrorCode CImagePreparation::CheckType(int type, const Request& r, MemoryHandle* converted)
{
    ModuleImageBlock& block = *r.imageBlock;
    const int bits = r.bits;
    const int field8 = block.I32(8);
    Step step;
    switch (type) {
    case 1:
    case 6:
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
        if (r.mayAsk && block.U8(44) == 1 && r.hostFlag)
            step = Question(47, r, Conversion::None);
        break;
    case 9:
    case 17: {
        if (block.I32(12) == 0 || block.U16(20) == 0) {
            CProfileSettings* profile = m_catalogue->SaveTable().FolderSource();
            if (profile) {
                ModuleImageBlock stored;
                VeloqErrorCode code =
                    LoadFormatOptions(profile, kWritingOptions, type, &stored, nullptr);
                if (code)
                    return code;
                if (block.I32(12) == 0)
                    block.SetI32(12, stored.I32(12));
                if (block.U16(20) == 0 && block.I32(12) != 1)
                    block.SetU16(20, stored.U16(20));
            }
        }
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
        if (bits == 24 && !(type == 38 && field8 == 132))
            step = Question(33, r, Conversion::Reduce256);
        break;
    case 12:
    case 25:
        if (Flagged8(r) || (type == 12 && bits == 1))
            step = Accepted();
        else if (bits < 8)
            step = Question(27, r, Conversion::To8ThenGrey);
        else if (bits == 8 || bits == 24)
            step = Question(35, r, Conversion::Grey8);
        else if (type == 25)
            step = Question(25, r, Conversion::To24);
        break;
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
        if (compression < 1 || compression > 9)
            compression = 2;
        const bool askLayers = r.layered && r.mayAsk;
        if (compression == 3 || compression == 5) {
            if (bits == 1)
                step = r.layered ? (askLayers ? Asking(19, 42, 0) : Silently()) : Accepted();
            else
                step = Question(29, r, Conversion::To1);
        } else if (compression == 1 || compression == 7 || compression == 9) {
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
        if (r.layered)
            return Ask(19, r.pageCount != 0 ? 40 : 0, 42);
        return r.pageCount != 0 ? Ask(43, 42, 0) : VE_SUCCESS;
    }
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
        if (result)
            PLK_GlobalFree(result, __FILE__, __LINE__);
        return code;
    }
    *converted = result;
    return VE_SUCCESS;
}
