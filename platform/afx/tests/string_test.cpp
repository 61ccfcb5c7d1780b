/*
 * Checks CString through its public calls, from formatting and searching to buffer access,
 * editing, comparison and construction. Table-driven tests compute their results while the table
 * is being built and compare them afterwards in one loop, where a label or trace names the failing
 * row. Text turns a result into a std::string by its reported length, so those comparisons cover
 * the length as well as the characters. DecimalCommaLocale changes the process's locale, and
 * perhaps its environment, for the span of one test and puts both back when it is destroyed.
 */
#include <afx.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

// setlocale with LOCPATH set keeps a copy of the path list that the C library never frees; the
// leak checker of the sanitizer build is told, for that allocation only.
extern "C" const char* __lsan_default_suppressions()
{
    // The text after "leak:" is matched against the names in the allocation's call stack, so leaks
    // from other callers are still reported.
    return "leak:__argz_add_sep\n";
}

namespace {

// Copies by GetLength and not up to the terminator: a string that holds "ab" but reports a length
// of 3 becomes three characters and fails against "ab".
std::string Text(const CString& string)
{
    return std::string(static_cast<LPCSTR>(string), static_cast<size_t>(string.GetLength()));
}

// Switches the process's numbers to a locale that writes decimal commas: an installed German
// one, else the one the build compiled (KINEMO_TEST_LOCALES).
class DecimalCommaLocale
{
  public:
    // The name that setlocale returns is copied at once, because a later setlocale call may
    // overwrite the C library's buffer.
    DecimalCommaLocale() : m_previous(std::setlocale(LC_ALL, nullptr))
    {
        // Installed locales are tried first, so LOCPATH stays untouched when one of them will do.
        if (TrySet())
            return;
#ifdef KINEMO_TEST_LOCALES
        const char* locales = std::getenv("LOCPATH");
        // The old value is copied before setenv can invalidate the pointer from getenv. The flag
        // beside it records whether the variable existed, which tells Restore to set it again or
        // to remove it.
        m_previousLocales = locales ? locales : "";
        m_hadLocales = locales != nullptr;
        setenv("LOCPATH", KINEMO_TEST_LOCALES, 1);
        m_setLocales = true;
        if (TrySet())
            return;
#endif
        // Neither attempt gave a decimal comma, so the changes are undone at once and Active stays
        // false.
        Restore();
    }
    // After a failed constructor this is a second Restore. It just sets the saved locale again,
    // since m_setLocales is already false and the environment is left alone.
    ~DecimalCommaLocale()
    {
        Restore();
    }
    bool Active() const
    {
        return m_active;
    }

  private:
    bool TrySet()
    {
        // Systems spell the same locale differently. setlocale returns null for a name it does not
        // have and changes nothing; the check of the decimal point also rejects a locale that
        // loads but does not write a comma.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') {
                m_active = true;
                return true;
            }
        }
        return false;
    }
    void Restore()
    {
        // The name saved for LC_ALL covers every category, so a process whose categories differed
        // gets its mixture back.
        std::setlocale(LC_ALL, m_previous.c_str());
        if (m_setLocales && m_hadLocales)
            setenv("LOCPATH", m_previousLocales.c_str(), 1);
        else if (m_setLocales)
            unsetenv("LOCPATH");
        m_setLocales = false;
        m_active = false;
    }

    std::string m_previous;
    std::string m_previousLocales;
    bool m_hadLocales = false;
    bool m_setLocales = false;
    bool m_active = false;
};

} // namespace

TEST(AfxStringFormat, PrintfConversions)
{
    struct Case
    {
        const char* expected;
        CString actual;
    };
    // The parameters are taken by value, so a literal such as "abc" decays to the pointer that %s
    // needs before it enters the variable argument list.
    auto format = [](auto... arguments) {
        CString s;
        s.Format(arguments...);
        return s;
    };
    // The rows cover padding with blanks ("  3") and zeros ("003"), the 0x prefix (31 is 0x1f),
    // rounding to two places, and an unsigned value above INT_MAX, which must not come out as -1.
    const Case cases[] = {
        {"42", format("%d", 42)},
        {"-7|  3|003", format("%d|%3d|%03d", -7, 3, 3)},
        {"ff FF 0x1f", format("%x %X %#x", 255, 255, 31)},
        {"3.14", format("%.2f", 3.14159)},
        {"2.500000e+00", format("%e", 2.5)},
        {"[abc  ]", format("[%-5s]", "abc")},
        {"100%", format("%d%%", 100)},
        {"4294967295", format("%u", 0xFFFFFFFFu)},
        {"c", format("%c", 'c')},
        {"", format("%s", "")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Text(c.actual));
}

TEST(AfxStringFormat, KeepsTheDecimalPointUnderADecimalCommaLocale)
{
    DecimalCommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << "no German locale is installed or could be compiled";
    char native[32];
    std::snprintf(native, sizeof native, "%.1f", 1.5);
    ASSERT_STREQ("1,5", native); // the locale really is in force
    CString s;
    // The same kind of value that snprintf has just written as "1,5" must come out of Format with
    // a point, in each of the three floating-point conversions.
    s.Format("%.1f %g %e", 1.5, 0.25, 1.0);
    EXPECT_EQ("1.5 0.25 1.000000e+00", Text(s));
    // The process's locale is left as it was.
    std::snprintf(native, sizeof native, "%.1f", 1.5);
    EXPECT_STREQ("1,5", native);

    // A thread's own locale does not reach the formatting either, and stays the thread's.
    locale_t german = newlocale(LC_NUMERIC_MASK, std::setlocale(LC_NUMERIC, nullptr), locale_t{});
    // The new locale took its name from the process's LC_NUMERIC, so it had to be made before the
    // next line sets that back to "C".
    ASSERT_NE(locale_t{}, german);
    // With the process back in "C", a comma can come only from the thread's own locale.
    std::setlocale(LC_NUMERIC, "C");
    locale_t previous = uselocale(german);
    s.Format("%.2f", 0.75);
    EXPECT_EQ("0.75", Text(s));
    std::snprintf(native, sizeof native, "%.1f", 1.5);
    // The comma shows that Format left the thread's locale in force.
    EXPECT_STREQ("1,5", native);
    // The thread must leave the locale before it is freed, as freeing one still in use is
    // undefined. The checks above are EXPECT and not ASSERT, so a failure still reaches this
    // clean-up.
    uselocale(previous);
    freelocale(german);
}

TEST(AfxStringFormat, LongResultsAreComplete)
{
    std::string big(5000, 'x');
    CString s;
    // The result has 1 + 5000 + 1 + 5 + 1 = 5008 characters; the digits and the bracket at the end
    // would be the first to go if it were cut.
    s.Format("<%s|%d>", big.c_str(), 12345);
    EXPECT_EQ("<" + big + "|12345>", Text(s));
}

TEST(AfxStringFormat, ArgumentsMayBeTheStringItself)
{
    CString s("abc");
    // Both arguments point into the text that Format is about to replace, so the result of 7
    // characters has to be complete before the old 3 are given up.
    s.Format("%s-%s", static_cast<LPCSTR>(s), static_cast<LPCSTR>(s));
    EXPECT_EQ("abc-abc", Text(s));
}

namespace {
// Forwards its arguments to FormatV. The format reaches it as an ordinary parameter, so the
// compiler does not check it against the arguments, which the refused formats below rely on.
CString FormatThrough(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Starting with text makes an empty result meaningful: FormatV must have cleared the string,
    // not just left it as it was.
    CString s("before");
    s.FormatV(format, arguments);
    va_end(arguments);
    return s;
}
} // namespace

TEST(AfxStringFormat, RefusesTheCountConversion)
{
    // The conversion is also hidden behind length modifiers, a position, a flag, a width and a
    // precision, so a search for the two characters "%n" alone would miss most of these.
    const char* formats[] = {"%n", "a%nb", "%hn", "%lln", "%1$n", "%-5n", "%.3n", "%5n", "x%d%n"};
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        // A count that was stored would be zero or more, so -1 proves that nothing was written.
        // The pointer is passed twice because "x%d%n" uses up one argument before it reaches the
        // count.
        int count = -1;
        CString s = FormatThrough(format, &count, &count);
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_EQ(-1, count);
    }
    // %% followed by n is text, not a conversion.
    CString s;
    s.Format("%%n %d", 5);
    EXPECT_EQ("%n 5", Text(s));
}

TEST(AfxStringSearch, FindAndReverseFind)
{
    // Indexes used below: the backslashes are at 1 and 3, the dot at 5, the two t's at 6 and 8,
    // and the length is 9.
    const CString s("a\\b\\c.txt");
    struct Case
    {
        const char* what;
        int actual;
        int expected;
    };
    // The start index is included in the search, so starting at 1 finds 1 and starting at 2 finds
    // 3. A negative start counts as 0, and a character is not found from the length onwards. Empty
    // text is found at the start index itself, even at 9, while null text gives -1.
    const Case cases[] = {
        {"Find char", s.Find('\\'), 1},
        {"Find char from its own index", s.Find('\\', 1), 1},
        {"Find char after it", s.Find('\\', 2), 3},
        {"Find char from the end", s.Find('t', s.GetLength()), -1},
        {"Find char from past the end", s.Find('a', 100), -1},
        {"Find char from a negative start", s.Find('a', -5), 0},
        {"Find missing char", s.Find('z'), -1},
        {"Find text", s.Find(".txt"), 5},
        {"Find text from after it", s.Find(".txt", 6), -1},
        {"Find empty text", s.Find(""), 0},
        {"Find empty text at the end", s.Find("", s.GetLength()), s.GetLength()},
        {"Find null text", s.Find(static_cast<LPCSTR>(nullptr)), -1},
        {"Find text longer than the string", s.Find("a\\b\\c.txt!"), -1},
        {"ReverseFind", s.ReverseFind('\\'), 3},
        {"ReverseFind missing", s.ReverseFind('/'), -1},
        {"ReverseFind in empty", CString().ReverseFind('\\'), -1},
        {"FindOneOf", s.FindOneOf(".\\"), 1},
        {"FindOneOf none", s.FindOneOf("qyz"), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.actual) << c.what;
}

TEST(AfxStringSearch, MidLeftRightClampToTheString)
{
    const CString s("abcdef");
    struct Case
    {
        const char* what;
        CString actual;
        const char* expected;
    };
    // Mid moves a negative start to 0 and keeps the count, so Mid(-2, 3) is "abc" and not "a".
    // Counts are cut to what remains: Mid(4, 10) has two characters left. For Mid(1, INT_MAX) the
    // sum of start and count does not fit an int, yet the result must be the remaining 6 - 1 = 5
    // characters. The Span calls take the leading run, so "aabxa" stops at the x.
    const Case cases[] = {
        {"Mid(2)", s.Mid(2), "cdef"},
        {"Mid(0)", s.Mid(0), "abcdef"},
        {"Mid(6)", s.Mid(6), ""},
        {"Mid(7)", s.Mid(7), ""},
        {"Mid(-3)", s.Mid(-3), "abcdef"},
        {"Mid(1, 2)", s.Mid(1, 2), "bc"},
        {"Mid(4, 10)", s.Mid(4, 10), "ef"},
        {"Mid(2, 0)", s.Mid(2, 0), ""},
        {"Mid(2, -1)", s.Mid(2, -1), ""},
        {"Mid(-2, 3)", s.Mid(-2, 3), "abc"},
        {"Mid(1, INT_MAX)", s.Mid(1, INT_MAX), "bcdef"},
        {"Mid(INT_MAX, INT_MAX)", s.Mid(INT_MAX, INT_MAX), ""},
        {"Left(3)", s.Left(3), "abc"},
        {"Left(0)", s.Left(0), ""},
        {"Left(-1)", s.Left(-1), ""},
        {"Left(99)", s.Left(99), "abcdef"},
        {"Right(2)", s.Right(2), "ef"},
        {"Right(-1)", s.Right(-1), ""},
        {"Right(99)", s.Right(99), "abcdef"},
        {"SpanIncluding", CString("aabxa").SpanIncluding("ab"), "aab"},
        {"SpanIncluding none", CString("xab").SpanIncluding("ab"), ""},
        {"SpanExcluding", CString("name.ext").SpanExcluding("."), "name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Text(c.actual)) << c.what;
}

TEST(AfxStringBuffer, GetBufferKeepsTheTextAndReleaseBufferSetsTheLength)
{
    CString s("abc");
    // The requested length does not count the terminator: the ten digits copied below write eleven
    // bytes.
    char* buffer = s.GetBuffer(10);
    EXPECT_STREQ("abc", buffer);
    std::strcpy(buffer, "0123456789"); // fills the whole requested length
    s.ReleaseBuffer();
    EXPECT_EQ("0123456789", Text(s));

    buffer = s.GetBuffer(2); // smaller than the text: the text stays
    EXPECT_STREQ("0123456789", buffer);
    // ReleaseBuffer without an argument measures up to the first terminator, so writing one at
    // index 4 leaves "0123".
    buffer[4] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ("0123", Text(s));

    buffer = s.GetBuffer(8);
    // The terminator is at index 4, so measuring would give "wxyz"; the explicit 3 gives "wxy".
    std::memcpy(buffer, "wxyz\0abc", 8);
    s.ReleaseBuffer(3); // an explicit length wins over the terminator
    EXPECT_EQ("wxy", Text(s));

    // The text has 3 characters here and 4 are requested. The limit is this latest request, not
    // the 10 asked for earlier, so releasing with 100 gives 4.
    s.GetBuffer(4);
    s.ReleaseBuffer(100); // clamped to the buffer
    EXPECT_EQ(4, s.GetLength());

    // This call sets the length itself, so the two characters can be read back without
    // ReleaseBuffer.
    char* set = s.GetBufferSetLength(2);
    set[0] = 'o';
    set[1] = 'k';
    EXPECT_EQ("ok", Text(s));
    CString empty;
    // A request for no characters on an empty string must still give a buffer that can be
    // released, and must leave the string empty.
    empty.GetBuffer(0);
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(AfxStringEdit, CaseTrimReplaceInsertDelete)
{
    struct Case
    {
        const char* what;
        CString actual;
        const char* expected;
    };
    // Applies one change to a fresh string, so no row depends on another.
    auto edit = [](const char* text, auto change) {
        CString s(text);
        change(s);
        return s;
    };
    // Case changes leave bytes above 0x7F as they are. Replace goes on after the text it has dealt
    // with: "aa" with "a" doubled ends as "aaaa", and in "aaa" the match at 0 leaves a single "a",
    // giving "ba". A null replacement removes, and an empty search text changes nothing. Insert
    // and Delete clamp their positions, so inserting at 9 appends, inserting at -4 prepends, and
    // Delete(4, 10) removes the last two.
    const Case cases[] = {
        {"MakeUpper", edit("abc\xC3\xA4z1", [](CString& s) { s.MakeUpper(); }), "ABC\xC3\xA4Z1"},
        {"MakeLower", edit("ABC\xC3\x84Z1", [](CString& s) { s.MakeLower(); }), "abc\xC3\x84z1"},
        {"MakeReverse", edit("abc", [](CString& s) { s.MakeReverse(); }), "cba"},
        {"TrimLeft", edit(" \t\r\n\v\fx y ", [](CString& s) { s.TrimLeft(); }), "x y "},
        {"TrimRight", edit(" x y \t\r\n", [](CString& s) { s.TrimRight(); }), " x y"},
        {"TrimRight all", edit("   ", [](CString& s) { s.TrimRight(); }), ""},
        {"TrimLeft char", edit("xxaxx", [](CString& s) { s.TrimLeft('x'); }), "axx"},
        {"TrimRight set", edit("a.,.,", [](CString& s) { s.TrimRight(".,"); }), "a"},
        {"Replace char", edit("a-b-c", [](CString& s) { s.Replace('-', '+'); }), "a+b+c"},
        {"Replace text", edit("aXXbXXc", [](CString& s) { s.Replace("XX", "y"); }), "aybyc"},
        {"Replace growing", edit("aa", [](CString& s) { s.Replace("a", "aa"); }), "aaaa"},
        {"Replace removing", edit("abab", [](CString& s) { s.Replace("b", nullptr); }), "aa"},
        {"Replace empty old", edit("abc", [](CString& s) { s.Replace("", "x"); }), "abc"},
        {"Replace not overlapping", edit("aaa", [](CString& s) { s.Replace("aa", "b"); }), "ba"},
        {"Remove", edit("a b c", [](CString& s) { s.Remove(' '); }), "abc"},
        {"Insert char", edit("ac", [](CString& s) { s.Insert(1, 'b'); }), "abc"},
        {"Insert past end", edit("ab", [](CString& s) { s.Insert(9, "cd"); }), "abcd"},
        {"Insert negative", edit("cd", [](CString& s) { s.Insert(-4, "ab"); }), "abcd"},
        {"Delete", edit("abcdef", [](CString& s) { s.Delete(1, 2); }), "adef"},
        {"Delete past end", edit("abcdef", [](CString& s) { s.Delete(4, 10); }), "abcd"},
        {"Delete nothing", edit("abc", [](CString& s) { s.Delete(1, 0); }), "abc"},
        {"SetAt", edit("abc", [](CString& s) { s.SetAt(1, 'X'); }), "aXc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Text(c.actual)) << c.what;

    // The calls build on one another: the first replacement leaves "1 two 1", which is why Remove
    // then counts two.
    CString counted("one two one");
    EXPECT_EQ(2, counted.Replace("one", "1"));
    EXPECT_EQ(0, counted.Replace("zzz", "1"));
    EXPECT_EQ(2, counted.Remove('1'));
}

TEST(AfxStringEdit, BadIndexesThrow)
{
    CString s("abc");
    // The exception arrives as a pointer that the catcher must release with Delete. One of another
    // type is not caught here and fails the test.
    auto throwsInvalidArg = [](auto call) {
        try {
            call();
        } catch (CInvalidArgException* exception) {
            exception->Delete();
            return true;
        }
        return false;
    };
    // Valid indexes of "abc" run from 0 to 2. Index 3, where the terminator is, is refused as
    // well.
    EXPECT_TRUE(throwsInvalidArg([&] { s.GetAt(3); }));
    EXPECT_TRUE(throwsInvalidArg([&] { s.GetAt(-1); }));
    EXPECT_TRUE(throwsInvalidArg([&] { s.SetAt(3, 'x'); }));
    EXPECT_TRUE(throwsInvalidArg([&] { (void)s[5]; }));
    EXPECT_EQ('c', s.GetAt(2));
    EXPECT_EQ('a', s[0]);
}

TEST(AfxStringCompare, OrderAndCase)
{
    struct Case
    {
        const char* a;
        const char* b;
        // Compare promises just a sign, so the size of its result is removed before the check.
        int compare;       // sign
        int compareNoCase; // sign
    };
    // Bytes compare as unsigned: 0xC3 is above 'a' (0x61), though as a signed char it would be
    // negative. "Zeta" is below "alpha" because 'Z' is 0x5A, but above it once case is ignored. In
    // "a_" and "A[" the letters match without case and '_' (0x5F) is above '[' (0x5B).
    const Case cases[] = {
        {"abc", "abc", 0, 0},  {"abc", "ABC", 1, 0},    {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1}, {"", "", 0, 0},          {"", "a", -1, -1},
        {"a_", "A[", 1, 1},    {"\xC3\xA4", "a", 1, 1}, {"Zeta", "alpha", -1, 1},
    };
    auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        CString a(c.a);
        EXPECT_EQ(c.compare, sign(a.Compare(c.b)));
        EXPECT_EQ(c.compareNoCase, sign(a.CompareNoCase(c.b)));
        // The operators must agree with Compare, with the plain text on either side. In c.b < a
        // the operands are swapped, so it holds when Compare is positive.
        EXPECT_EQ(c.compare == 0, a == c.b);
        EXPECT_EQ(c.compare == 0, c.b == a);
        EXPECT_EQ(c.compare != 0, a != CString(c.b));
        EXPECT_EQ(c.compare < 0, a < c.b);
        EXPECT_EQ(c.compare > 0, c.b < a);
        EXPECT_EQ(c.compare >= 0, a >= CString(c.b));
    }
}

TEST(AfxStringBuild, ConstructionAndConcatenation)
{
    // Null text, a negative repeat count and a negative length all give an empty string instead of
    // failing.
    EXPECT_EQ("", Text(CString()));
    EXPECT_EQ("", Text(CString(static_cast<LPCSTR>(nullptr))));
    EXPECT_EQ("xxx", Text(CString('x', 3)));
    EXPECT_EQ("", Text(CString('x', -1)));
    EXPECT_EQ("ab", Text(CString("abcdef", 2)));
    EXPECT_EQ("", Text(CString("abc", -2)));

    CString s("a");
    s += "b";
    s += 'c';
    s += CString("d");
    EXPECT_EQ("abcd", Text(s));
    EXPECT_EQ("abcd!", Text(s + "!"));
    EXPECT_EQ("<abcd", Text("<" + s));
    EXPECT_EQ("abcd.", Text(s + '.'));
    EXPECT_EQ("-abcd", Text('-' + s));
    EXPECT_EQ("abcdabcd", Text(s + s));

    // The source lies in the buffer that has to grow, so its characters must outlive any
    // reallocation.
    s += static_cast<LPCSTR>(s); // appending the string's own text
    EXPECT_EQ("abcdabcd", Text(s));
    // The pointer leads to the second half of "abcdabcd", inside the buffer being overwritten.
    s = static_cast<LPCSTR>(s) + 4; // assigning a part of itself
    EXPECT_EQ("abcd", Text(s));

    CString copy = s;
    copy.SetAt(0, 'X');
    EXPECT_EQ("abcd", Text(s)); // copies do not share their text
    EXPECT_EQ(4, s.GetLength());
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    // An emptied string still converts to a valid pointer to a terminator, not to null.
    EXPECT_STREQ("", static_cast<LPCSTR>(s));
}
