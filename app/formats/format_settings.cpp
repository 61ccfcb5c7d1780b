// The per-type option table, the names the options are remembered under, and the number text of
// the file-information display.
#include "formats/format_settings.h"

#include "formats/module_image_block.h"
#include "formats/profile_settings.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// Decides which options each image type has, what their defaults are, and how they travel between
// a module's option block and the profile. A setting number from 0 to 30 indexes three parallel
// tables: the field's place in the block, the name template and the mask of settings in use.
// LoadFormatOptions and SaveFormatOptions are the full paths: FillSettingDefaults marks the
// settings for a type and direction, CFormatSettings::Init fixes section and extension, and the
// marked fields are then read or written one by one. Init must run before any setting is named.
// The last functions format whole numbers with the user's digit grouping.
constexpr FormatSettingField kFields[kFormatSettingCount] = {
    {42, 8, SettingStorage::Int},   {35, 8, SettingStorage::Bool},  {20, 16, SettingStorage::Int},
    {16, 32, SettingStorage::Int},  {12, 32, SettingStorage::Int},  {37, 8, SettingStorage::Bool},
    {38, 32, SettingStorage::Int},  {33, 8, SettingStorage::Bool},  {36, 8, SettingStorage::Bool},
    {34, 8, SettingStorage::Bool},  {53, 32, SettingStorage::Int},  {31, 8, SettingStorage::Bool},
    {57, 8, SettingStorage::Bool},  {27, 32, SettingStorage::Int},  {32, 8, SettingStorage::Bool},
    {43, 8, SettingStorage::Bool},  {629, 32, SettingStorage::Int}, {633, 32, SettingStorage::Real},
    {49, 32, SettingStorage::Int},  {45, 32, SettingStorage::Int},  {8, 32, SettingStorage::Int},
    {625, 16, SettingStorage::Int}, {58, 32, SettingStorage::Real}, {62, 32, SettingStorage::Real},
    {66, 32, SettingStorage::Real}, {70, 32, SettingStorage::Real}, {74, 32, SettingStorage::Int},
    {78, 32, SettingStorage::Bool}, {82, 32, SettingStorage::Bool}, {44, 8, SettingStorage::Bool},
    {44, 8, SettingStorage::Bool},
};

// Each holds one place for the type's extension, so that every type keeps its own entries.
constexpr const char* kNameTemplates[kFormatSettingCount] = {
    "%s Bit Depth",
    "%s Smooth Edges",
    "%s Quality",
    "%s Scans",
    "%s Compression",
    "%s Plain Text",
    "%s Background",
    "%s Interlaced",
    "%s Scale To Fit",
    "%s Keep Proportions",
    "%s Page",
    "%s Colour Preview",
    "%s Transparency",
    "%s Colour Mode",
    "%s Preview",
    "%s Ask On Open",
    "%s Resolution Unit",
    "%s Resolution",
    "%s Width Percent",
    "%s Height Percent",
    "%s Variant",
    "%s Rate",
    "%s Page Left",
    "%s Page Width",
    "%s Page Top",
    "%s Page Height",
    "%s Dots Per Inch",
    "%s Smooth Text",
    "%s Smooth Graphics",
    "%s Placeable",
    "%s Placeable Header",
};

// Indexed directly by the option kind, so the order must match the reading and writing constants.
constexpr const char* kSections[2] = {"Reading Options", "Writing Options"};

// The read order: the size fields after 18 and 19, which some modules derive from them.
constexpr int kLoadOrder[kFormatSettingCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                 11, 12, 13, 14, 15, 18, 19, 20, 16, 17, 21,
                                                 22, 23, 24, 25, 26, 27, 28, 29, 30};

struct DefaultExtension
{
    int type;
    const char* extension;
};
constexpr const char kFaxExtension[] = "fax";
// Every type for which FillSettingDefaults marks a setting needs a row here, because the extension
// is part of the remembered name. Types 22 and 25 have the same extension and so use the same
// names in the profile.
constexpr DefaultExtension kExtensions[] = {
    {1, "bmp"},          {6, "dib"},  {7, "wmf"},  {8, "pdf"},          {9, "webp"},
    {10, "gif"},         {11, "pcx"}, {17, "jpg"}, {19, "pnm"},         {20, "xwd"},
    {22, kFaxExtension}, {23, "dcm"}, {24, "lbm"}, {25, kFaxExtension}, {28, "png"},
    {29, "jbg"},         {31, "jp2"}, {33, "mif"}, {34, "exr"},         {35, "ras"},
    {36, "tiff"},        {37, "emf"}, {38, "ff"},  {39, "pam"},         {103, "clp"},
};

// Takes a double so that one function serves both integer and float fields; a 32-bit integer
// passes through a double unchanged. The table's width decides how many bytes are written, which
// keeps neighbours intact: setting 0 occupies only offset 42, right before setting 15 at 43.
void SetField(ModuleImageBlock* block, int number, double value)
{
    const FormatSettingField& field = kFields[number];
    if (field.storage == SettingStorage::Real) {
        block->SetF32(field.offset, static_cast<float>(value));
        return;
    }
    auto integer = static_cast<int32_t>(value);
    if (field.width == 8)
        block->SetU8(field.offset, static_cast<uint8_t>(integer));
    else if (field.width == 16)
        block->SetU16(field.offset, static_cast<uint16_t>(integer));
    else
        block->SetI32(field.offset, integer);
}

// For integer and flag fields only; real fields are read through F32. Fields of 8 and 16 bits come
// back unsigned, so only a 32-bit field can carry a negative value such as the page default of -1.
int FieldInt(const ModuleImageBlock* block, int number)
{
    const FormatSettingField& field = kFields[number];
    if (field.width == 8)
        return block->U8(field.offset);
    if (field.width == 16)
        return block->U16(field.offset);
    return block->I32(field.offset);
}

// Addresses the block by offset rather than by setting number, so an entry's width must agree with
// the field there.
struct Default
{
    uint16_t offset;
    uint8_t width;
    double value; // a float field when width is 0
};

// Marks the settings and writes the defaults (by field, since type 17's +22 and +23 are not
// the fields of any of its settings).
void Apply(uint8_t* mask, ModuleImageBlock* block, std::initializer_list<int> settings,
           std::initializer_list<Default> defaults)
{
    // Marks are only added, never cleared, so several calls for one type accumulate.
    for (int number : settings)
        mask[number] = 1;
    // Saving passes no block: it needs to know which settings apply, not their defaults.
    if (!block)
        return;
    for (const Default& d : defaults) {
        if (d.width == 0)
            block->SetF32(d.offset, static_cast<float>(d.value));
        else if (d.width == 8)
            block->SetU8(d.offset, static_cast<uint8_t>(static_cast<int>(d.value)));
        else if (d.width == 16)
            block->SetU16(d.offset, static_cast<uint16_t>(static_cast<int>(d.value)));
        else
            block->SetI32(d.offset, static_cast<int32_t>(d.value));
    }
}

// Uses to_chars, which writes a point as the decimal mark whatever the locale, so the stored text
// can be read back under other regional settings. Ten significant digits are enough to restore any
// float exactly: 8.5 becomes "8.5". One byte of the buffer is held back because to_chars adds no
// terminator.
std::string RealText(double value)
{
    char text[32];
    auto result =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::general, 10);
    *result.ptr = '\0';
    return text;
}

// Leading blanks and a plus sign are skipped by hand because from_chars accepts neither. Parsing
// stops at the first character that does not fit, so "8.5 in" gives 8.5; text with no number, or
// one out of range, gives the fallback.
double ParseReal(const char* text, double fallback)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '+')
        ++text;
    double value = 0;
    auto result = std::from_chars(text, text + std::strlen(text), value);
    return result.ec == std::errc() ? value : fallback;
}

} // namespace

// Returns a pointer into the static table, or null for a number outside it; the caller must not
// free it.
const FormatSettingField* FormatSettingFieldOf(int number)
{
    return number >= 0 && number < kFormatSettingCount ? &kFields[number] : nullptr;
}

const char* FormatOptionSection(int kind)
{
    return kind == kReadingOptions || kind == kWritingOptions ? kSections[kind] : nullptr;
}

// An unlisted type leaves the extension empty, and FormatSettingName later takes that as a reason
// to refuse.
VeloqErrorCode DefaultExtensionForType(int type, CString& extension)
{
    extension.Empty();
    for (const DefaultExtension& entry : kExtensions) {
        if (entry.type == type) {
            extension = entry.extension;
            return VE_SUCCESS;
        }
    }
    return VE_INVALID_PARAMETER;
}

// An unknown kind fails before any member changes. A null section selects the standard one for the
// kind, but an empty string is kept and makes the get and set calls fail.
VeloqErrorCode CFormatSettings::Init(int kind, const char* section, int type)
{
    const char* fixed = FormatOptionSection(kind);
    if (!fixed)
        return VE_INVALID_PARAMETER;
    m_nType = type;
    m_strSection = section ? section : fixed;
    // The result is ignored on purpose of success here: a type without an extension may still be
    // set up, as long as none of its settings is named.
    DefaultExtensionForType(type, m_strExtension);
    return VE_SUCCESS;
}

// Builds the profile key from the upper-case extension: number 7 for "png" gives "PNG Interlaced".
// Changing a template or an extension therefore orphans values already stored.
VeloqErrorCode CFormatSettings::FormatSettingName(int number, CString& name) const
{
    name.Empty();
    if (m_strExtension.IsEmpty() || number < 0 || number >= kFormatSettingCount)
        return VE_INVALID_PARAMETER;
    CString upper = m_strExtension;
    upper.MakeUpper();
    name.Format(kNameTemplates[number], static_cast<const char*>(upper));
    return VE_SUCCESS;
}

// The value pointer is checked along with the profile before the name is built. The if statements
// that declare an error rely on VE_SUCCESS being zero.
VeloqErrorCode CFormatSettings::GetIntSetting(CProfileSettings* profile, int number,
                                              int defaultValue, int* value) const
{
    CString name;
    if (!profile || !value || m_strSection.IsEmpty())
        return VE_INVALID_PARAMETER;
    if (VeloqErrorCode error = FormatSettingName(number, name))
        return error;
    return profile->GetProfileInt(m_strSection, name, defaultValue, *value);
}

VeloqErrorCode CFormatSettings::SetIntSetting(CProfileSettings* profile, int number,
                                              int value) const
{
    CString name;
    if (!profile || m_strSection.IsEmpty())
        return VE_INVALID_PARAMETER;
    if (VeloqErrorCode error = FormatSettingName(number, name))
        return error;
    return profile->WriteProfileInt(m_strSection, name, value);
}

VeloqErrorCode CFormatSettings::GetRealSetting(CProfileSettings* profile, int number,
                                               float defaultValue, float* value) const
{
    CString name;
    if (!profile || !value || m_strSection.IsEmpty())
        return VE_INVALID_PARAMETER;
    if (VeloqErrorCode error = FormatSettingName(number, name))
        return error;
    // Reals are kept as text in the profile, so the default has to be turned into text too. It
    // serves again as the fallback when the stored text is not a number.
    std::string fallback = RealText(defaultValue);
    CString text;
    if (VeloqErrorCode error =
            profile->GetProfileString(m_strSection, name, fallback.c_str(), text))
        return error;
    *value = static_cast<float>(ParseReal(text, defaultValue));
    return VE_SUCCESS;
}

VeloqErrorCode CFormatSettings::SetRealSetting(CProfileSettings* profile, int number,
                                               float value) const
{
    CString name;
    if (!profile || m_strSection.IsEmpty())
        return VE_INVALID_PARAMETER;
    if (VeloqErrorCode error = FormatSettingName(number, name))
        return error;
    return profile->WriteProfileString(m_strSection, name, RealText(value).c_str());
}

// Reads the marked settings only and leaves the block's other fields alone. The first error ends
// the loop, and fields already read stay changed.
VeloqErrorCode CFormatSettings::LoadFormatSettings(CProfileSettings* profile, const uint8_t* mask,
                                                   const ModuleImageBlock* defaults,
                                                   ModuleImageBlock* block) const
{
    if (!profile || !mask || !defaults || !block)
        return VE_INVALID_PARAMETER;
    for (int number : kLoadOrder) {
        if (!mask[number])
            continue;
        const FormatSettingField& field = kFields[number];
        if (field.storage == SettingStorage::Real) {
            float value = 0;
            if (VeloqErrorCode error =
                    GetRealSetting(profile, number, defaults->F32(field.offset), &value))
                return error;
            block->SetF32(field.offset, value);
            continue;
        }
        int value = 0;
        if (VeloqErrorCode error =
                GetIntSetting(profile, number, FieldInt(defaults, number), &value))
            return error;
        // Any nonzero stored number becomes 1, so a hand-edited 5 does not reach a flag field as
        // 5.
        if (field.storage == SettingStorage::Bool)
            value = value != 0;
        // Only quality is limited to a range: a stored 0 becomes 1 and 150 becomes 99.
        if (number == 2)
            value = std::clamp(value, 1, 99);
        SetField(block, number, value);
    }
    return VE_SUCCESS;
}

// Table order will do here, since the block is only read. Flags are stored as 0 or 1, and the
// first error stops the loop with the earlier settings already written.
VeloqErrorCode CFormatSettings::SaveFormatSettings(CProfileSettings* profile, const uint8_t* mask,
                                                   const ModuleImageBlock* block) const
{
    if (!profile || !mask || !block)
        return VE_INVALID_PARAMETER;
    for (int number = 0; number < kFormatSettingCount; ++number) {
        if (!mask[number])
            continue;
        const FormatSettingField& field = kFields[number];
        VeloqErrorCode error;
        if (field.storage == SettingStorage::Real)
            error = SetRealSetting(profile, number, block->F32(field.offset));
        else if (field.storage == SettingStorage::Bool)
            error = SetIntSetting(profile, number, FieldInt(block, number) != 0);
        else
            error = SetIntSetting(profile, number, FieldInt(block, number));
        if (error)
            return error;
    }
    return VE_SUCCESS;
}

// The mask must have room for kFormatSettingCount bytes and is cleared first. A type with no
// options in the given direction succeeds with an empty mask, which callers take as nothing to do.
// The block may be null. Any setting marked here needs a default in the same call, because loading
// takes its fallback from that field.
VeloqErrorCode FillSettingDefaults(int kind, int* type, uint8_t* mask, ModuleImageBlock* block)
{
    if (!type || !mask)
        return VE_INVALID_PARAMETER;
    std::memset(mask, 0, kFormatSettingCount);
    const bool reading = kind == kReadingOptions;
    const bool writing = kind == kWritingOptions;
    switch (*type) {
    case 1:
    case 6:
        if (writing)
            Apply(mask, block, {4, 20}, {{12, 32, 1}, {8, 32, 11}});
        break;
    case 7:
    case 37:
        if (reading) {
            // Both metafile types are read with one set of options, so type 7 is turned into 37
            // and its names begin with "EMF". Writing keeps the types apart. Settings 29 and 30
            // use the same byte at offset 44, one for reading and one for writing, under different
            // names.
            Apply(mask, block, {15, 18, 19, 29},
                  {{43, 8, 1}, {44, 8, 1}, {49, 32, 100}, {45, 32, 100}});
            *type = 37;
        } else if (writing) {
            Apply(mask, block, {30}, {{44, 8, 1}});
        }
        break;
    case 8:
        // The page rectangle defaults to 8.5 by 11 at the origin, with 72 dots per inch. Width 0
        // in these rows selects a float field.
        if (reading)
            Apply(mask, block, {15, 20, 22, 23, 24, 25, 26, 27, 28},
                  {{43, 8, 1},
                   {58, 0, 0.0},
                   {62, 0, 8.5},
                   {66, 0, 0.0},
                   {70, 0, 11.0},
                   {74, 32, 72},
                   {78, 32, 1},
                   {82, 32, 1},
                   {8, 32, 152}});
        else if (writing)
            Apply(mask, block, {11, 14}, {{31, 8, 1}, {32, 8, 1}});
        break;
    case 9:
        if (writing)
            Apply(mask, block, {2, 4}, {{20, 16, 15}, {12, 32, 2}});
        break;
    case 10:
        if (writing)
            Apply(mask, block, {7, 20}, {{33, 8, 0}, {8, 32, 41}});
        break;
    case 11:
    case 19:
    case 39:
        if (writing)
            Apply(mask, block, {4}, {{12, 32, 2}});
        break;
    case 17:
        if (writing)
            Apply(mask, block, {2, 3, 20},
                  {{16, 32, 0}, {22, 8, 1}, {23, 32, 0}, {20, 16, 15}, {8, 32, 70}});
        break;
    case 20:
        if (writing)
            Apply(mask, block, {5}, {{37, 8, 0}});
        break;
    case 22:
    case 25:
    case 29:
        if (writing)
            Apply(mask, block, {20}, {{8, 32, 90}});
        break;
    case 23:
        if (reading)
            Apply(mask, block, {10, 15}, {{43, 8, 1}, {53, 32, -1}});
        break;
    case 24:
        if (writing)
            Apply(mask, block, {20}, {{8, 32, 82}});
        break;
    case 28:
        if (writing)
            Apply(mask, block, {7, 12}, {{33, 8, 0}, {57, 8, 1}});
        break;
    case 31:
        if (writing)
            Apply(mask, block, {4, 21}, {{12, 32, 8}, {625, 16, 5}});
        break;
    case 33:
        if (writing)
            Apply(mask, block, {20}, {{8, 32, 100}});
        break;
    case 34:
        if (writing)
            Apply(mask, block, {13}, {{27, 32, 2}});
        break;
    case 35:
        if (writing)
            Apply(mask, block, {0, 4}, {{42, 8, 24}, {12, 32, 2}});
        break;
    case 36:
        if (writing)
            Apply(mask, block, {4, 13}, {{27, 32, 1}, {12, 32, 9}});
        break;
    case 38:
        if (writing)
            Apply(mask, block, {20}, {{8, 32, 130}});
        break;
    case 103:
        // The five shared settings are marked in both directions; reading then adds the two
        // percentages to the same mask.
        if (reading || writing)
            Apply(mask, block, {1, 6, 8, 9, 13},
                  {{35, 8, 1}, {38, 32, 0}, {36, 8, 1}, {34, 8, 0}, {27, 32, 4}});
        if (reading)
            Apply(mask, block, {18, 19}, {{49, 32, 100}, {45, 32, 100}});
        break;
    default:
        break;
    }
    return VE_SUCCESS;
}

// Resets the block for the type the caller asked for, then overlays the remembered options.
// FillSettingDefaults may change the local type, for example 7 to 37 when reading, and that
// affects only the names, not the block.
VeloqErrorCode LoadFormatOptions(CProfileSettings* profile, int kind, int type,
                                 ModuleImageBlock* block, const char* section)
{
    if (!block)
        return VE_INVALID_PARAMETER;
    block->Reset(type);
    FormatSettingMask mask;
    // A separate block holds the defaults, so the caller's block receives a value only once the
    // profile has answered for that setting.
    ModuleImageBlock defaults;
    if (VeloqErrorCode error = FillSettingDefaults(kind, &type, mask, &defaults))
        return error;
    CFormatSettings settings;
    if (VeloqErrorCode error = settings.Init(kind, section, type))
        return error;
    // This test comes after Init, so a bad kind is still reported. Leaving here also spares types
    // without options the profile check, so a null profile is accepted for them.
    if (std::all_of(mask, mask + kFormatSettingCount, [](uint8_t bit) { return bit == 0; }))
        return VE_SUCCESS;
    return settings.LoadFormatSettings(profile, mask, &defaults, block);
}

// The type argument is unused; the block's own type decides which settings are saved. It goes
// through the same conversion as loading, so both directions arrive at the same names.
VeloqErrorCode SaveFormatOptions(CProfileSettings* profile, int kind, int,
                                 const ModuleImageBlock* block, const char* section)
{
    if (!block)
        return VE_INVALID_PARAMETER;
    int type = block->Type();
    FormatSettingMask mask;
    if (VeloqErrorCode error = FillSettingDefaults(kind, &type, mask, nullptr))
        return error;
    CFormatSettings settings;
    if (VeloqErrorCode error = settings.Init(kind, section, type))
        return error;
    if (std::all_of(mask, mask + kFormatSettingCount, [](uint8_t bit) { return bit == 0; }))
        return VE_SUCCESS;
    return settings.SaveFormatSettings(profile, mask, block);
}

// Works on text, so the number's size does not matter, and the sign is set aside so that it is not
// counted as a digit. Only the leading number of the grouping text is used: "3;0" gives groups of
// 3, as does a null or empty text. A null or empty separator becomes a comma.
void GroupDigitsWith(CString& digits, const char* separator, const char* grouping)
{
    std::string text(digits);
    std::string sign;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        sign = text.substr(0, 1);
        text.erase(0, 1);
    }
    int size = grouping ? std::atoi(grouping) : 0;
    if (size <= 0)
        size = 3;
    std::string mark = separator && *separator ? separator : ",";
    if (static_cast<int>(text.size()) > size) {
        std::string grouped;
        // The leftover digits go in front so that all later groups are full: 1234567 has 7 % 3 = 1
        // and becomes 1,234,567. With 123456 the remainder is 0, and a whole group is taken first;
        // otherwise the result would begin with a separator.
        size_t first = text.size() % static_cast<size_t>(size);
        if (first == 0)
            first = static_cast<size_t>(size);
        grouped = text.substr(0, first);
        for (size_t at = first; at < text.size(); at += static_cast<size_t>(size))
            grouped += mark + text.substr(at, static_cast<size_t>(size));
        text = grouped;
    }
    digits = (sign + text).c_str();
}

void GroupDigits(CString& digits)
{
    char separator[8] = "";
    char grouping[16] = "";
    // A failed locale query leaves an empty string, which GroupDigitsWith replaces with its own
    // defaults.
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof separator) <= 0)
        separator[0] = '\0';
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, grouping, sizeof grouping) <= 0)
        grouping[0] = '\0';
    GroupDigitsWith(digits, separator, grouping);
}

// Returns the caller's own buffer, so the call can stand directly inside an expression. With a
// comma and groups of three, 1500 gives "1,500".
char* FormatDecimalSetting(int value, char* text)
{
    CString digits;
    digits.Format("%d", value);
    GroupDigits(digits);
    std::strcpy(text, digits);
    return text;
}
