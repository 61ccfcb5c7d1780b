#pragma once
// The options of every file type for reading and writing it: which of the 31 setting numbers
// apply to a type, their defaults and fields in the ModuleImageBlock, the names they are
// remembered under in the profile, and each type's default extension.
//
// Reals go through text in the C locale whatever locale the program runs in ("%.10g"), so a
// decimal-comma locale cannot turn 8.5 into 8. Setting 2 (the quality of the numeric dialogs)
// is clamped to 1..99 when it is read.

#include <afxstr.h>
#include <veloq_error.h>

#include <cstdint>

class CProfileSettings;
struct ModuleImageBlock;

inline constexpr int kFormatSettingCount = 31;
using FormatSettingMask = uint8_t[kFormatSettingCount];

// Kinds of options: those a format module reads a file with, and those it writes with.
enum FormatOptionKind : int
{
    kReadingOptions = 0,
    kWritingOptions = 1,
};

// How a setting is kept: its field of the ModuleImageBlock, its width and its storage form.
enum class SettingStorage
{
    Int,
    Bool,
    Real,
};
struct FormatSettingField
{
    uint16_t offset;
    uint8_t width; // bits: 8, 16 or 32
    SettingStorage storage;
};
// The field of setting number 0..30; null past 30.
const FormatSettingField* FormatSettingFieldOf(int number);

// 0 and the type's default extension, or 101 and an empty text.
VeloqErrorCode DefaultExtensionForType(int type, CString& extension);

class CFormatSettings
{
  public:
    // 101 for a kind other than 0 and 1; a type without a default extension leaves the
    // extension empty, and its settings' names then answer 101.
    VeloqErrorCode Init(int kind, const char* section, int type);
    VeloqErrorCode FormatSettingName(int number, CString& name) const;

    VeloqErrorCode GetIntSetting(CProfileSettings* profile, int number, int defaultValue,
                                 int* value) const;
    VeloqErrorCode SetIntSetting(CProfileSettings* profile, int number, int value) const;
    VeloqErrorCode GetRealSetting(CProfileSettings* profile, int number, float defaultValue,
                                  float* value) const;
    VeloqErrorCode SetRealSetting(CProfileSettings* profile, int number, float value) const;

    // Every setting of the mask, in the order 0..15, 18, 19, 20, 16, 17, 21..30; the first
    // error ends it.
    VeloqErrorCode LoadFormatSettings(CProfileSettings* profile, const uint8_t* mask,
                                      const ModuleImageBlock* defaults,
                                      ModuleImageBlock* block) const;
    VeloqErrorCode SaveFormatSettings(CProfileSettings* profile, const uint8_t* mask,
                                      const ModuleImageBlock* block) const;

    int Type() const { return m_nType; }
    const CString& Section() const { return m_strSection; }
    const CString& Extension() const { return m_strExtension; }

  private:
    int m_nType = 0;
    CString m_strSection;
    CString m_strExtension;
};

// The fixed profile sections of the two kinds.
const char* FormatOptionSection(int kind);

// Fills the mask (31 bytes) of the type's settings for the kind and, when block is given, their
// defaults into it. Reading options of type 7 are those of type 37: *type becomes 37.
VeloqErrorCode FillSettingDefaults(int kind, int* type, uint8_t* mask, ModuleImageBlock* block);

// The block stamped (size 641, the type), then the remembered settings of the type over their
// defaults. section null: the kind's fixed section.
VeloqErrorCode LoadFormatOptions(CProfileSettings* profile, int kind, int type,
                                 ModuleImageBlock* block, const char* section);
// Writes the settings of the block's own type (the type argument is not consulted: the block's
// type is the one its fields belong to).
VeloqErrorCode SaveFormatOptions(CProfileSettings* profile, int kind, int type,
                                 const ModuleImageBlock* block, const char* section);

// Decimal text of value with the locale's digit groups; answers text, which must hold 32 bytes.
char* FormatDecimalSetting(int value, char* text);
// Inserts the locale's thousands separator (default ",") every n digits from the right, n the
// locale's first grouping size (default 3); a leading sign stays in front.
void GroupDigits(CString& digits);
// The same with a given separator and grouping text ("3;0"); empty or null take the defaults.
void GroupDigitsWith(CString& digits, const char* separator, const char* grouping);
