#pragma once
// Where the effects keep their settings: the profile of the host's application object, one
// section per effect named by its library and itself ("Tessary\Blinds", "Orrelis\Morph"). Integers
// (choices, flags and colours too) are profile integers; fractions are profile strings written
// "%lf" and read as atof reads them, both in the C locale whatever locale the host runs in. A
// profile can be edited by hand, so every value read is clamped to its range before an effect uses
// it.

#include <afxstr.h>
#include <windef.h>

#include <cstdint>
#include <vector>

class CWinApp;

namespace effect_frame {

// "%lf" in the C locale: six decimals, a point.
CString FormatFraction(double value);
// atof in the C locale: leading blanks, then the longest number there; 0 when there is none.
double ParseFraction(const char* text);

class EffectProfile
{
  public:
    // host: the application object noted on entry; without one every read answers its default
    // and writes do nothing. The section is library "\" effectSection.
    EffectProfile(CWinApp* host, const char* library, const char* effectSection);

    const CString& section() const { return m_section; }

    int ReadInt(const char* key, int defaultValue, int minimum, int maximum) const;
    // The default is the text the effect would have written; a value that is not a number
    // reads as atof reads it (0), a non-finite one as the default, and either is then clamped.
    double ReadFraction(const char* key, const char* defaultText, double minimum,
                        double maximum) const;
    void WriteInt(const char* key, int value) const;
    void WriteFraction(const char* key, double value) const;
    // A binary value of at most maximumBytes; false and no bytes when it is missing, empty or
    // longer, so that a hand-edited value never sizes an allocation of its own.
    bool ReadBinary(const char* key, uint32_t maximumBytes, std::vector<BYTE>* bytes) const;
    // At most maximumBytes of bytes are written; a longer value is not written at all.
    void WriteBinary(const char* key, const std::vector<BYTE>& bytes, uint32_t maximumBytes) const;

  private:
    CWinApp* m_host;
    CString m_section;
};

} // namespace effect_frame
