// CString. Formatting switches the calling thread to the C locale for the length of the call,
// so that numbers never take a decimal comma from the program's language.

#include <afxstate.h>
#include <afxstr.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

bool IsSpace(char ch)
{
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

char AsciiUpper(char ch)
{
    // Only a to z change; bytes from 0x80 up pass through whatever the locale.
    return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
}

char AsciiLower(char ch)
{
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool InSet(char ch, LPCSTR set)
{
    // strchr also finds the terminator, so '\0' is ruled out first; a null set holds nothing.
    return set && ch != '\0' && std::strchr(set, ch) != nullptr;
}

int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

// True when the format has a %n conversion, which would write through an argument.
bool HasCountConversion(const char* format)
{
    auto skipDigits = [](const char* p) {
        while (*p >= '0' && *p <= '9')
            ++p;
        return p;
    };
    // A conversion is walked in printf order: position, flags, width, precision, length, type. In
    // "%-5.3lln" the walk passes '-', 5, .3 and ll, then finds the n.
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // Digits count as an argument position only before '$', as in "%2$n"; otherwise p stays
        // put and they are read as flags and width.
        const char* position = skipDigits(p);
        if (*position == '$')
            p = position + 1;
        // The test of *p matters because strchr would match the terminator and carry p past the
        // end.
        while (*p && std::strchr("-+ #0'I", *p))
            ++p;
        if (*p == '*') {
            p = skipDigits(p + 1);
            if (*p == '$')
                ++p;
        } else {
            p = skipDigits(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                p = skipDigits(p + 1);
                if (*p == '$')
                    ++p;
            } else {
                p = skipDigits(p);
            }
        }
        while (*p && std::strchr("hlLqjzZt", *p))
            ++p;
        if (*p == 'n')
            return true;
        // Leaves before the loop's ++p can step over the terminator.
        if (*p == '\0')
            break;
    }
    return false;
}

// Switches the thread's locale with uselocale for the object's lifetime; being tied to a scope, it
// brings the previous one back on every way out, exceptions included. It must be destroyed on the
// thread that made it.
class CLocaleScope
{
  public:
    CLocaleScope() : m_previous(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(m_previous); }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    static locale_t CLocale()
    {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
        return locale; // a null locale only queries, leaving the thread's as it is
    }

    locale_t m_previous;
};

} // namespace

// A pointer that is really a resource number, as MAKEINTRESOURCE makes, loads that string from the
// resources; if the load fails, or for null, the text is empty.
CString::CString(LPCSTR lpsz)
{
    if (lpsz && IS_INTRESOURCE(lpsz))
        LoadString(LOWORD(lpsz));
    else if (lpsz)
        m_text = lpsz;
}

CString::CString(LPCSTR lpch, int nLength)
{
    // The length is counted, not searched for, so embedded nulls are kept.
    if (lpch && nLength > 0)
        m_text.assign(lpch, static_cast<size_t>(nLength));
}

CString::CString(const unsigned char* psz) : CString(reinterpret_cast<LPCSTR>(psz)) {}

CString::CString(char ch, int nRepeat)
{
    if (nRepeat > 0)
        m_text.assign(static_cast<size_t>(nRepeat), ch);
}

// Goes through the constructor, so a resource number loads its string here too and null empties
// this one.
CString& CString::operator=(LPCSTR lpsz)
{
    CString copy(lpsz); // lpsz may point into this string
    m_text.swap(copy.m_text);
    return *this;
}

CString& CString::operator=(const unsigned char* psz)
{
    return *this = reinterpret_cast<LPCSTR>(psz);
}

CString& CString::operator=(char ch)
{
    m_text.assign(1, ch);
    return *this;
}

char CString::GetAt(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowInvalidArgException();
    return m_text[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch)
{
    if (nIndex < 0 || nIndex >= GetLength())
        AfxThrowInvalidArgException();
    m_text[static_cast<size_t>(nIndex)] = ch;
}

CString& CString::operator+=(const CString& string)
{
    m_text += string.m_text;
    return *this;
}

CString& CString::operator+=(LPCSTR lpsz)
{
    if (lpsz)
        m_text += std::string(lpsz); // a copy first: lpsz may point into this string
    return *this;
}

CString& CString::operator+=(char ch)
{
    m_text += ch;
    return *this;
}

int CString::Compare(LPCSTR lpsz) const
{
    return std::strcmp(m_text.c_str(), lpsz ? lpsz : "");
}

// Bytes compare as unsigned after folding to lower case, so '_' (0x5F) sorts before letters of
// either case.
int CString::CompareNoCase(LPCSTR lpsz) const
{
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_text.c_str());
    const unsigned char* b = reinterpret_cast<const unsigned char*>(lpsz ? lpsz : "");
    for (;; ++a, ++b) {
        int ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*a)));
        int cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*b)));
        // Equal bytes end the loop only at the shared terminator. If one string is shorter, its 0
        // already differs from the other's byte.
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

CString CString::Mid(int nFirst) const
{
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const
{
    // Both ends are clamped: on "hello", Mid(3, 10) gives first 3 and count 2, so "lo". A negative
    // start becomes 0 without shortening the count: Mid(-2, 3) is "hel".
    int length = GetLength();
    int first = Clamp(nFirst, 0, length);
    int count = static_cast<int>(std::clamp<int64_t>(nCount, 0, length - first));
    return CString(m_text.data() + first, count);
}

CString CString::Left(int nCount) const
{
    return CString(m_text.data(), Clamp(nCount, 0, GetLength()));
}

CString CString::Right(int nCount) const
{
    int count = Clamp(nCount, 0, GetLength());
    return CString(m_text.data() + GetLength() - count, count);
}

CString CString::SpanIncluding(LPCSTR lpszCharSet) const
{
    size_t length = 0;
    while (length < m_text.size() && InSet(m_text[length], lpszCharSet))
        ++length;
    return CString(m_text.data(), static_cast<int>(length));
}

// With a null set nothing stops the scan and the whole string comes back, where SpanIncluding
// gives an empty one.
CString CString::SpanExcluding(LPCSTR lpszCharSet) const
{
    size_t length = 0;
    while (length < m_text.size() && !InSet(m_text[length], lpszCharSet))
        ++length;
    return CString(m_text.data(), static_cast<int>(length));
}

void CString::MakeUpper()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiUpper);
}

void CString::MakeLower()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiLower);
}

void CString::MakeReverse()
{
    std::reverse(m_text.begin(), m_text.end());
}

void CString::TrimLeft()
{
    auto first = std::find_if_not(m_text.begin(), m_text.end(), IsSpace);
    m_text.erase(m_text.begin(), first);
}

void CString::TrimLeft(char chTarget)
{
    auto first = std::find_if_not(m_text.begin(), m_text.end(),
                                  [chTarget](char ch) { return ch == chTarget; });
    m_text.erase(m_text.begin(), first);
}

void CString::TrimLeft(LPCSTR lpszTargets)
{
    auto first = std::find_if_not(m_text.begin(), m_text.end(),
                                  [lpszTargets](char ch) { return InSet(ch, lpszTargets); });
    m_text.erase(m_text.begin(), first);
}

void CString::TrimRight()
{
    auto last = std::find_if_not(m_text.rbegin(), m_text.rend(), IsSpace);
    // base() is the position just after the last kept character. If all are spaces it is begin(),
    // and the text is emptied.
    m_text.erase(last.base(), m_text.end());
}

void CString::TrimRight(char chTarget)
{
    auto last = std::find_if_not(m_text.rbegin(), m_text.rend(),
                                 [chTarget](char ch) { return ch == chTarget; });
    m_text.erase(last.base(), m_text.end());
}

void CString::TrimRight(LPCSTR lpszTargets)
{
    auto last = std::find_if_not(m_text.rbegin(), m_text.rend(),
                                 [lpszTargets](char ch) { return InSet(ch, lpszTargets); });
    m_text.erase(last.base(), m_text.end());
}

int CString::Replace(char chOld, char chNew)
{
    int count = 0;
    for (char& ch : m_text) {
        if (ch == chOld) {
            ch = chNew;
            ++count;
        }
    }
    return count;
}

int CString::Replace(LPCSTR lpszOld, LPCSTR lpszNew)
{
    // An empty search text would match at start without moving it, and the loop would not end.
    if (!lpszOld || *lpszOld == '\0')
        return 0;
    const std::string from(lpszOld);
    const std::string to(lpszNew ? lpszNew : ""); // copies: either may point into this string
    std::string result;
    int count = 0;
    size_t start = 0;
    // The search goes on after each match in the unchanged m_text, so inserted text is not
    // searched again. Replacing "aa" by "b" in "aaa" matches at 0, resumes at 2 and gives "ba"
    // with count 1.
    for (size_t found; (found = m_text.find(from, start)) != std::string::npos;
         start = found + from.size()) {
        result.append(m_text, start, found - start);
        result += to;
        ++count;
    }
    if (count > 0) {
        result.append(m_text, start, std::string::npos);
        m_text.swap(result);
    }
    return count;
}

int CString::Remove(char chRemove)
{
    size_t before = m_text.size();
    std::erase(m_text, chRemove);
    return static_cast<int>(before - m_text.size());
}

int CString::Insert(int nIndex, char ch)
{
    // A negative index inserts at the front, one past the end appends.
    m_text.insert(static_cast<size_t>(Clamp(nIndex, 0, GetLength())), 1, ch);
    return GetLength();
}

int CString::Insert(int nIndex, LPCSTR pstr)
{
    if (pstr)
        m_text.insert(static_cast<size_t>(Clamp(nIndex, 0, GetLength())), std::string(pstr));
    return GetLength();
}

int CString::Delete(int nIndex, int nCount)
{
    int first = Clamp(nIndex, 0, GetLength());
    // Cut to what follows first: Delete(3, 10) on "hello" removes "lo" and returns 3.
    int count = static_cast<int>(std::clamp<int64_t>(nCount, 0, GetLength() - first));
    m_text.erase(static_cast<size_t>(first), static_cast<size_t>(count));
    return GetLength();
}

int CString::Find(char ch) const
{
    return Find(ch, 0);
}

int CString::Find(char ch, int nStart) const
{
    if (nStart > GetLength())
        return -1;
    size_t found = m_text.find(ch, static_cast<size_t>(std::max(nStart, 0)));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::Find(LPCSTR lpszSub) const
{
    return Find(lpszSub, 0);
}

int CString::Find(LPCSTR lpszSub, int nStart) const
{
    // nStart equal to the length is allowed: an empty lpszSub is found there.
    if (!lpszSub || nStart > GetLength())
        return -1;
    size_t found = m_text.find(lpszSub, static_cast<size_t>(std::max(nStart, 0)));
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::ReverseFind(char ch) const
{
    size_t found = m_text.rfind(ch);
    return found == std::string::npos ? -1 : static_cast<int>(found);
}

int CString::FindOneOf(LPCSTR lpszCharSet) const
{
    for (size_t i = 0; i < m_text.size(); ++i) {
        if (InSet(m_text[i], lpszCharSet))
            return static_cast<int>(i);
    }
    return -1;
}

void CString::Format(LPCSTR lpszFormat, ...)
{
    va_list arguments;
    va_start(arguments, lpszFormat);
    FormatV(lpszFormat, arguments);
    va_end(arguments);
}

void CString::Format(UINT nFormatID, ...)
{
    // Loaded apart from this string, so arguments that point into it stay valid until FormatV has
    // used them.
    CString format;
    if (!format.LoadString(nFormatID)) {
        Empty();
        return;
    }
    va_list arguments;
    va_start(arguments, nFormatID);
    FormatV(format, arguments);
    va_end(arguments);
}

void CString::FormatV(LPCSTR lpszFormat, va_list argList)
{
    if (!lpszFormat || HasCountConversion(lpszFormat)) {
        Empty();
        return;
    }
    CLocaleScope cLocale;
    // Formatted into a buffer of its own: an argument may point into this string.
    char small[256];
    // vsnprintf uses up its va_list, so the first pass takes a copy and leaves argList for the
    // second.
    va_list first;
    va_copy(first, argList);
    int length = std::vsnprintf(small, sizeof small, lpszFormat, first);
    va_end(first);
    if (length < 0) {
        Empty();
        return;
    }
    // length leaves out the terminator: 255 characters just fit in small, 256 need the second
    // pass.
    if (static_cast<size_t>(length) < sizeof small) {
        m_text.assign(small, static_cast<size_t>(length));
        return;
    }
    std::string text(static_cast<size_t>(length), '\0');
    // size() + 1 lets vsnprintf put its terminator where the string already has one; with size()
    // alone the last character would be lost.
    std::vsnprintf(text.data(), text.size() + 1, lpszFormat, argList);
    m_text.swap(text);
}

BOOL CString::LoadString(UINT nID)
{
    HINSTANCE module = AfxGetResourceHandle();
    // LoadStringA cuts a string to the buffer; a full buffer may mean more is there.
    constexpr size_t kLargest = size_t{1} << 20;
    std::vector<char> buffer(256);
    for (;;) {
        int length = LoadStringA(module, nID, buffer.data(), static_cast<int>(buffer.size()));
        // An empty string resource and a missing one look the same here: both empty the text and
        // return FALSE.
        if (length <= 0) {
            Empty();
            return FALSE;
        }
        // A buffer of 256 holds at most 255 characters. A length of 254 proves that nothing was
        // cut; 255 may be a cut string, so it is tried again with 512. At kLargest what was read
        // is accepted as it is.
        if (static_cast<size_t>(length) + 1 < buffer.size() || buffer.size() >= kLargest) {
            m_text.assign(buffer.data(), static_cast<size_t>(length));
            return TRUE;
        }
        buffer.resize(buffer.size() * 2);
    }
}

LPSTR CString::GetBuffer(int nMinBufLength)
{
    // Growth fills with nulls and makes them part of the length, so ReleaseBuffer has to follow.
    // The pointer lasts only until the string next changes.
    if (nMinBufLength > GetLength())
        m_text.resize(static_cast<size_t>(nMinBufLength));
    return m_text.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    // A negative length means up to the first null: GetBuffer(10) on "abc", then "hi" written with
    // its terminator, ends as length 2. A length above the current size can't enlarge the text.
    size_t length = nNewLength < 0 ? std::strlen(m_text.c_str())
                                   : std::min(static_cast<size_t>(nNewLength), m_text.size());
    m_text.resize(length);
}

LPSTR CString::GetBufferSetLength(int nNewLength)
{
    m_text.resize(static_cast<size_t>(std::max(nNewLength, 0)));
    return m_text.data();
}

void CString::FreeExtra()
{
    m_text.shrink_to_fit();
}

CString AFXAPI operator+(const CString& string1, const CString& string2)
{
    CString result(string1);
    result += string2;
    return result;
}

CString AFXAPI operator+(const CString& string, LPCSTR lpsz)
{
    CString result(string);
    result += lpsz;
    return result;
}

CString AFXAPI operator+(LPCSTR lpsz, const CString& string)
{
    CString result(lpsz);
    result += string;
    return result;
}

CString AFXAPI operator+(const CString& string, char ch)
{
    CString result(string);
    result += ch;
    return result;
}

CString AFXAPI operator+(char ch, const CString& string)
{
    CString result(ch);
    result += string;
    return result;
}
