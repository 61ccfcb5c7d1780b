// The application object's profile over the registry: values under
// HKEY_CURRENT_USER\Software\<key>\<application>\<section>, their round trips and deletion, and
// the recent-file list kept there.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives each test an application object whose profile goes to the registry under a test key. The
// values are not cleared between tests, so tests use their own section or entry names.
class AfxProfile : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Must come before any profile call, since without a registry key the profile is a private
        // file.
        m_app.SetRegistryKey("Kinemo Test Company");
        ASSERT_EQ(&m_app, AfxGetApp());
    }

    // Reads a value straight from the registry, bypassing the application.
    static bool RawValue(const char* section, const char* entry, DWORD* type,
                         std::vector<BYTE>* data)
    {
        // Spells out the full path by hand, so a value that the application stored in the wrong
        // place is not found.
        std::string path = std::string("Software\\Kinemo Test Company\\Profile Test\\") + section;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // The first query passes no buffer and learns the type and size; the second fetches the
        // bytes into a vector of that size.
        bool found = RegQueryValueExA(key, entry, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
        if (found) {
            data->resize(size);
            found =
                RegQueryValueExA(key, entry, nullptr, type, data->data(), &size) == ERROR_SUCCESS;
        }
        // Reached whether or not the value exists, so the key is closed on both paths.
        RegCloseKey(key);
        return found;
    }

    CWinApp m_app{"Profile Test"};
};

TEST_F(AfxProfile, DefaultsComeBackForMissingValues)
{
    EXPECT_EQ(0u, m_app.GetProfileInt("General", "UseStdClrPicker", 0));
    EXPECT_EQ(1u, m_app.GetProfileInt("General", "DisplayRGB", 1));
    EXPECT_STREQ("0", m_app.GetProfileString("ColorBox", "MRUColors", "0"));
    EXPECT_STREQ("", m_app.GetProfileString("ColorBox", "Nothing"));
    // Both outputs start with wrong values, so null and 0 afterwards prove that the failed call
    // set them.
    LPBYTE data = reinterpret_cast<LPBYTE>(1);
    UINT bytes = 7;
    EXPECT_FALSE(m_app.GetProfileBinary("Binary", "Missing", &data, &bytes));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, bytes);
}

TEST_F(AfxProfile, ValuesRoundTripAsTheirRegistryTypes)
{
    struct IntCase
    {
        const char* entry;
        // A negative value keeps its bit pattern: -5 is stored as the DWORD 4294967291 and comes
        // back as that UINT. The default 12345 used below is none of these values, so a missing
        // entry cannot pass for a stored one.
        int value;
    } ints[] = {{"Zero", 0}, {"One", 1}, {"Negative", -5}, {"Large", 0x7FFFFFFF}};
    for (const IntCase& c : ints) {
        ASSERT_TRUE(m_app.WriteProfileInt("Ints", c.entry, c.value));
        EXPECT_EQ((UINT)c.value, m_app.GetProfileInt("Ints", c.entry, 12345)) << c.entry;
        DWORD type = 0;
        std::vector<BYTE> raw;
        ASSERT_TRUE(RawValue("Ints", c.entry, &type, &raw));
        EXPECT_EQ((DWORD)REG_DWORD, type);
        ASSERT_EQ(4u, raw.size());
        DWORD stored = 0;
        std::memcpy(&stored, raw.data(), 4);
        EXPECT_EQ((DWORD)c.value, stored);
    }

    // The empty string matters here: it must come back as stored and not be taken for a missing
    // entry, which would give "default".
    const char* strings[] = {"", "plain", "with \\ backslash and = sign", "Grüße"};
    for (const char* text : strings) {
        ASSERT_TRUE(m_app.WriteProfileString("Strings", "Text", text));
        EXPECT_STREQ(text, m_app.GetProfileString("Strings", "Text", "default")) << text;
    }

    // A fraction is kept as C-locale text.
    CString fraction;
    // Seventeen significant digits are enough to restore any double exactly, so the sum, which is
    // not quite 0.3, can be compared for equality.
    fraction.Format("%.17g", 0.1 + 0.2);
    ASSERT_TRUE(m_app.WriteProfileString("Numbers", "Gamma", fraction));
    EXPECT_EQ(0.1 + 0.2,
              std::stod(static_cast<LPCSTR>(m_app.GetProfileString("Numbers", "Gamma"))));

    // The data begins with a zero byte, so treating it as text would lose everything.
    BYTE bytes[] = {0x00, 0xFF, 0x10, 0x7F, 0x80};
    ASSERT_TRUE(m_app.WriteProfileBinary("Binary", "Bytes", bytes, sizeof bytes));
    LPBYTE data = nullptr;
    UINT count = 0;
    ASSERT_TRUE(m_app.GetProfileBinary("Binary", "Bytes", &data, &count));
    ASSERT_EQ(sizeof bytes, count);
    EXPECT_EQ(0, std::memcmp(bytes, data, count));
    // GetProfileBinary allocates the buffer and the caller owns it, to be freed with delete[].
    delete[] data;
    DWORD type = 0;
    std::vector<BYTE> raw;
    ASSERT_TRUE(RawValue("Binary", "Bytes", &type, &raw));
    EXPECT_EQ((DWORD)REG_BINARY, type);

    // A value of another type is not read as an int.
    EXPECT_EQ(99u, m_app.GetProfileInt("Strings", "Text", 99));
}

TEST_F(AfxProfile, NullValueDeletesTheEntryAndNullEntryTheSection)
{
    ASSERT_TRUE(m_app.WriteProfileString("Gone", "A", "1"));
    ASSERT_TRUE(m_app.WriteProfileString("Gone", "B", "2"));
    // Null text deletes just this entry; B must survive until the null entry below removes the
    // whole section.
    ASSERT_TRUE(m_app.WriteProfileString("Gone", "A", nullptr));
    EXPECT_STREQ("none", m_app.GetProfileString("Gone", "A", "none"));
    EXPECT_STREQ("2", m_app.GetProfileString("Gone", "B", "none"));
    ASSERT_TRUE(m_app.WriteProfileString("Gone", nullptr, nullptr));
    EXPECT_STREQ("none", m_app.GetProfileString("Gone", "B", "none"));
    DWORD type = 0;
    std::vector<BYTE> raw;
    // Asks the registry itself, since the default returned above could also hide a value that is
    // still stored.
    EXPECT_FALSE(RawValue("Gone", "B", &type, &raw));
}

TEST_F(AfxProfile, TheApplicationKeyIsTheParentOfTheSections)
{
    ASSERT_TRUE(m_app.WriteProfileInt("ColorPalette", "ColorMode", 2));
    // The caller owns the returned key and closes it, as it does the section opened beneath it.
    HKEY appKey = m_app.GetAppRegistryKey();
    ASSERT_NE(nullptr, appKey);
    HKEY section = nullptr;
    // The section opens by its bare name, which works only if the returned key is its direct
    // parent.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(appKey, "ColorPalette", 0, KEY_READ, &section));
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(ERROR_SUCCESS,
              RegQueryValueExA(section, "ColorMode", nullptr, nullptr, (LPBYTE)&value, &size));
    EXPECT_EQ(2u, value);
    RegCloseKey(section);
    RegCloseKey(appKey);
}

TEST_F(AfxProfile, RecentFilesPersistMostRecentFirst)
{
    // With room for three, the additions give a, then b a, then c b a. "A.ANI" replaces a at the
    // front, giving A c b, and d pushes b out, which leaves d A c.
    m_app.LoadStdProfileSettings(3);
    ASSERT_NE(nullptr, m_app.m_pRecentFileList);
    for (const char* path : {"/tmp/a.ani", "/tmp/b.ani", "/tmp/c.ani", "/tmp/A.ANI", "/tmp/d.ani"})
        m_app.AddToRecentFileList(path);
    // "A.ANI" is "a.ani" without regard to case: moved to the front, not repeated.
    CRecentFileList& list = *m_app.m_pRecentFileList;
    ASSERT_EQ(3, list.GetSize());
    EXPECT_STREQ("/tmp/d.ani", list[0]);
    EXPECT_STREQ("/tmp/A.ANI", list[1]);
    EXPECT_STREQ("/tmp/c.ani", list[2]);
    m_app.SaveStdProfileSettings();
    EXPECT_STREQ("/tmp/d.ani", m_app.GetProfileString("Recent File List", "File1"));
    EXPECT_STREQ("/tmp/c.ani", m_app.GetProfileString("Recent File List", "File3"));

    // Loads again with room for four, so the three saved paths return in order and the fourth
    // place is empty. The list is fetched anew from the application instead of using the earlier
    // reference.
    m_app.LoadStdProfileSettings(4);
    CRecentFileList& again = *m_app.m_pRecentFileList;
    ASSERT_EQ(4, again.GetSize());
    EXPECT_STREQ("/tmp/A.ANI", again[1]);
    EXPECT_STREQ("", again[3]);
    // The later paths move up, leaving A and c. WriteList must also clear the old File3, or the c
    // stored there would come back twice.
    again.Remove(0);
    again.WriteList();
    EXPECT_STREQ("/tmp/A.ANI", m_app.GetProfileString("Recent File List", "File1"));
    EXPECT_STREQ("", m_app.GetProfileString("Recent File List", "File3", ""));
}

TEST(AfxApplication, TheApplicationObjectBelongsToItsModuleStateWhileItLives)
{
    // This needs a test program with no application object of its own, and no earlier test may
    // leave one registered.
    EXPECT_EQ(nullptr, AfxGetApp());
    {
        // The inner scope ends the object's life before the last check, which shows that its
        // destructor unregisters it.
        CWinApp app("Short Lived");
        EXPECT_EQ(&app, AfxGetApp());
        EXPECT_EQ(&app, AfxGetModuleState()->m_pCurrentWinApp.load());
        EXPECT_STREQ("Short Lived", AfxGetAppName());
        EXPECT_EQ(&app, AfxGetThread()); // no framework thread of its own here
        EXPECT_EQ(nullptr, AfxGetMainWnd());
    }
    EXPECT_EQ(nullptr, AfxGetApp());
}

TEST(AfxApplication, WithoutARegistryKeyTheProfileIsAPrivateFile)
{
    // It is given neither a name nor a registry key, so the profile name has to come from
    // elsewhere.
    CWinApp app;
    ASSERT_NE(nullptr, app.m_pszProfileName); // from the executable's name
    EXPECT_TRUE(CString(app.m_pszProfileName).Right(4) == ".INI");
    ASSERT_TRUE(app.WriteProfileInt("Palette", "SortOrder", 3));
    EXPECT_EQ(3u, app.GetProfileInt("Palette", "SortOrder", 0));
    BYTE bytes[] = {1, 0xAB};
    // Binary data must survive the file as well, including a byte above 0x7F.
    ASSERT_TRUE(app.WriteProfileBinary("Palette", "Raw", bytes, 2));
    LPBYTE data = nullptr;
    UINT count = 0;
    ASSERT_TRUE(app.GetProfileBinary("Palette", "Raw", &data, &count));
    ASSERT_EQ(2u, count);
    EXPECT_EQ(0xAB, data[1]);
    delete[] data;
}

} // namespace
