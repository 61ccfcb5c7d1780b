/*
 * Stores an effect's settings in the host's profile and reads them back within given limits.
 * Fractions travel as text through a formatter and a parser that ignore the locale, so a value
 * written under one regional setting reads the same under another. Without a host, number reads
 * give their clamped defaults, binary reads fail and writes do nothing.
 */
#include <effect_frame/effect_settings.h>

#include <afxwin.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace effect_frame {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

CString FormatFraction(double value)
{
    // Large enough for the longest value: a double has at most 309 digits before the point, and
    // sign, point and 6 decimals bring that to 317. One byte is held back for the terminator.
    char text[400];
    auto [end, error] =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
    if (error != std::errc())
        return CString("0.000000");
    *end = '\0';
    return CString(text);
}

// Reads the number at the start of a text and ignores what follows: " -2.5x" gives -2.5. Null or a
// text without a number gives 0.
double ParseFraction(const char* text)
{
    if (text == nullptr)
        return 0.0;
    while (IsBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // from_chars takes no sign of its own before a digit; atof takes one.
    if (*text == '-' || *text == '+')
        return 0.0;
    double value = 0.0;
    auto [end, error] =
        std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too small reads as 0, too large as infinity (which callers replace by a default).
        const char* exponent = std::find_if(text, end, [](char c) { return c == 'e' || c == 'E'; });
        // from_chars leaves the value unset when it is out of range, so the exponent's sign
        // decides: 1e-999 becomes 0 and 1e999 becomes HUGE_VAL.
        value = exponent + 1 < end && exponent[1] == '-' ? 0.0 : HUGE_VAL;
    } else if (error != std::errc()) {
        return 0.0;
    }
    return negative ? -value : value;
}

// The section nests the effect under its library, so two libraries may use the same effect name.
// The host is only pointed to and must outlive this object.
EffectProfile::EffectProfile(CWinApp* host, const char* library, const char* effectSection)
    : m_host(host), m_section(CString(library) + "\\" + effectSection)
{
}

int EffectProfile::ReadInt(const char* key, int defaultValue, int minimum, int maximum) const
{
    int value = defaultValue;
    if (m_host != nullptr)
        value = static_cast<int>(m_host->GetProfileInt(m_section, key, defaultValue));
    // The default is clamped too. The minimum must not exceed the maximum, or clamp has no defined
    // result.
    return std::clamp(value, minimum, maximum);
}

double EffectProfile::ReadFraction(const char* key, const char* defaultText, double minimum,
                                   double maximum) const
{
    CString text(defaultText);
    if (m_host != nullptr)
        text = m_host->GetProfileString(m_section, key, defaultText);
    double value = ParseFraction(text);
    // Has to come before the clamp: a NaN compares false with both limits and would pass through
    // it unchanged.
    if (!std::isfinite(value))
        value = ParseFraction(defaultText);
    return std::clamp(value, minimum, maximum);
}

void EffectProfile::WriteInt(const char* key, int value) const
{
    if (m_host != nullptr)
        m_host->WriteProfileInt(m_section, key, value);
}

void EffectProfile::WriteFraction(const char* key, double value) const
{
    if (m_host != nullptr)
        m_host->WriteProfileString(m_section, key, FormatFraction(value));
}

// On false the vector is empty. A stored value that is empty or longer than the maximum is refused
// whole, not cut.
bool EffectProfile::ReadBinary(const char* key, uint32_t maximumBytes,
                               std::vector<BYTE>* bytes) const
{
    bytes->clear();
    if (m_host == nullptr)
        return false;
    BYTE* data = nullptr;
    UINT count = 0;
    if (!m_host->GetProfileBinary(m_section, key, &data, &count) || data == nullptr) {
        delete[] data;
        return false;
    }
    const bool fits = count > 0 && count <= maximumBytes;
    if (fits)
        bytes->assign(data, data + count);
    // GetProfileBinary allocates the buffer with new[] and leaves it to the caller, so it is
    // released whether or not the data fitted.
    delete[] data;
    return fits;
}

void EffectProfile::WriteBinary(const char* key, const std::vector<BYTE>& bytes,
                                uint32_t maximumBytes) const
{
    // Data over the limit is not written, so a value stored earlier stays in place.
    if (m_host == nullptr || bytes.size() > maximumBytes)
        return;
    // The framework's parameter is not const although the call only reads the bytes, hence the
    // cast.
    m_host->WriteProfileBinary(m_section, key, const_cast<BYTE*>(bytes.data()),
                               static_cast<UINT>(bytes.size()));
}

} // namespace effect_frame
