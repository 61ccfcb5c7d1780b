// Switching the language of the texts: a language library built from the tests' own script,
// the first language restored by an empty or unloadable name, and names that must not load.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kinemo_testing_ui.h"
#include "nuvel.h"
#include "nuvel_test_support.h"
#include "winuser.h"

namespace {

namespace fs = std::filesystem;
using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedMessageBoxResponder;
using nuvel_test::ReturnedText;
using nuvel_test::UndefinedText;

// The test language library, by its name in the program folder and by its full path.
constexpr char kLanguageName[] = NUVEL_TEST_LANGUAGE_FILE;
constexpr char kLanguagePath[] = NUVEL_TEST_LANGUAGE_PATH;

// The text as it should arrive: the number stands where the first "%u" was, and the other percent
// signs, a second "%u" among them, are left literally. Were the text ever used as a printf format,
// "%s" and "%n" would read arguments that do not exist.
std::string Translated9000()
{
    return "Unbekannter Fehler 9000 (%s, %n, %x, 100%, %u)";
}

// The folder is shared by the tests here and is not emptied, so files from an earlier run may be
// present and writers have to overwrite.
fs::path ScratchFolder()
{
    const char* home = std::getenv("KINEMO_HOME");
    fs::path folder = fs::path(home != nullptr ? home : fs::temp_directory_path().string()) /
                      "nuvel-language-test";
    fs::create_directories(folder);
    return folder;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<char> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The stream closes on return, so the bytes are in the file before the library is asked to load
// it.
void WriteFile(const fs::path& path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The selected language outlives a test, so it is reset on both sides: before, to start from known
// texts, and after, so that a translation does not leak into other tests.
class Language : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_EQ(SetNuvelLanguage(""), VE_SUCCESS); }
    void TearDown() override { SetNuvelLanguage(""); }
};

TEST_F(Language, LibraryInTheProgramFolderGivesItsTexts)
{
    ASSERT_EQ(SetNuvelLanguage(kLanguageName), VE_SUCCESS);
    EXPECT_EQ(ReturnedText(VE_PERMISSION_DENIED), "Zugriff verweigert.");
    EXPECT_EQ(ReturnedText(VE_FILE_OPEN), "Die Datei konnte nicht geöffnet werden.");
    EXPECT_EQ(ReturnedText(VE_CDR_VERSION), "Dies ist keine CDR-Datei der Version 4.\n"
                                            "Nur CDR-Dateien der Version 4 werden unterstützt.");
}

TEST_F(Language, NameWithTheClassicExtensionOrNoneFindsTheContainer)
{
    for (const char* name : {"nuvel_test_language.dll", "nuvel_test_language"}) {
        // Back to the first language each time; otherwise the second name could pass on the texts
        // the first one had loaded.
        ASSERT_EQ(SetNuvelLanguage(""), VE_SUCCESS);
        EXPECT_EQ(SetNuvelLanguage(name), VE_SUCCESS) << name;
        EXPECT_EQ(ReturnedText(VE_PERMISSION_DENIED), "Zugriff verweigert.") << name;
    }
}

TEST_F(Language, TranslatedUndefinedTextIsFilledInButNeverUsedAsAFormat)
{
    ASSERT_EQ(SetNuvelLanguage(kLanguageName), VE_SUCCESS);
    EXPECT_EQ(ReturnedText(VE_PROGRAM_ERROR), Translated9000());
    // A code the library does not translate takes the library's undefined text, not the
    // first language's own text.
    EXPECT_EQ(ReturnedText(VE_FILE_WRITE), "Unbekannter Fehler 203 (%s, %n, %x, 100%, %u)");
    // Size 22 leaves 21 characters, "Unbekannter Fehler 90", so the cut falls inside the inserted
    // number.
    EXPECT_EQ(ReturnedText(VE_PROGRAM_ERROR, 22), Translated9000().substr(0, 21));
}

TEST_F(Language, MessageBoxShowsTheTranslatedTextCutTo511Characters)
{
    ASSERT_EQ(SetNuvelLanguage(kLanguageName), VE_SUCCESS);
    std::vector<MessageBoxCall> calls;
    ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
        calls.push_back(call);
        return IDOK;
    });
    VeloqLibErrorMessage("Kinemo", VE_FILE_NOT_FOUND);
    VeloqLibErrorMessage("Kinemo", VE_IMPORT_UNDEFINED);

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Die Datei wurde nicht gefunden.");
    std::string whole = ReturnedText(VE_IMPORT_UNDEFINED, 32767);
    // Without a text longer than 511 characters the comparison with its first 511 would prove
    // nothing about the cut.
    ASSERT_GT(whole.size(), 511u);
    // The marker at the end shows that the large buffer received the text uncut.
    EXPECT_EQ(whole.substr(whole.size() - 3), "END");
    EXPECT_EQ(calls[1].text, whole.substr(0, 511));
}

TEST_F(Language, CutNeverSplitsACharacter)
{
    ASSERT_EQ(SetNuvelLanguage(kLanguageName), VE_SUCCESS);
    // "ö" takes bytes 25 and 26 of the text; a buffer of 27 holds 26 bytes.
    EXPECT_EQ(ReturnedText(VE_FILE_OPEN, 27), "Die Datei konnte nicht ge");
    // One byte more holds 27: the 25 before the letter and both of its own.
    EXPECT_EQ(ReturnedText(VE_FILE_OPEN, 28), "Die Datei konnte nicht geö");
}

TEST_F(Language, EmptyNameRestoresTheFirstLanguage)
{
    ASSERT_EQ(SetNuvelLanguage(kLanguageName), VE_SUCCESS);
    EXPECT_EQ(SetNuvelLanguage(""), VE_SUCCESS);
    EXPECT_EQ(ReturnedText(VE_PERMISSION_DENIED), "Permission denied.");
    EXPECT_EQ(ReturnedText(VE_PROGRAM_ERROR), UndefinedText(9000));

    // Loaded again, so that the null name has a translation to undo, just as the empty name had.
    ASSERT_EQ(SetNuvelLanguage(kLanguageName), VE_SUCCESS);
    EXPECT_EQ(SetNuvelLanguage(nullptr), VE_SUCCESS);
    EXPECT_EQ(ReturnedText(VE_PERMISSION_DENIED), "Permission denied.");
}

TEST_F(Language, UnloadableNameAnswers104AndRestoresTheFirstLanguage)
{
    fs::path folder = ScratchFolder();
    WriteFile(folder / "garbage.lang", std::vector<char>(300, 'x'));
    std::vector<char> real = ReadFile(kLanguagePath);
    // Guards the iterator arithmetic below and makes sure that 40 bytes really are a cut file.
    ASSERT_GT(real.size(), 64u);
    WriteFile(folder / "truncated.lang", std::vector<char>(real.begin(), real.begin() + 40));
    WriteFile(folder / "empty.lang", {});
    fs::create_directories(folder / "a-folder.lang");
    // A genuine library outside the program folder, so that refusal cannot be put down to a
    // missing or damaged file.
    fs::copy_file(NUVEL_LIBRARY_PATH, folder / "code.dll", fs::copy_options::overwrite_existing);

    const std::string names[] = {
        "no-such-language.lang",
        (folder / "no-such-language.lang").string(),
        (folder / "garbage.lang").string(),
        (folder / "truncated.lang").string(),
        (folder / "empty.lang").string(),
        (folder / "a-folder.lang").string(),
        // Code is never loaded as a language, whatever its name.
        NUVEL_LIBRARY_PATH,
        "Nuvel",
        (folder / "code.dll").string(),
        (folder / "code").string(),
    };
    for (const std::string& name : names) {
        // The translation is loaded before each name, so the English text afterwards shows that a
        // failed load drops the previous language instead of keeping it.
        ASSERT_EQ(SetNuvelLanguage(kLanguageName), VE_SUCCESS);
        EXPECT_EQ(SetNuvelLanguage(name.c_str()), VE_LIBRARY_NOT_LOADED) << name;
        EXPECT_EQ(ReturnedText(VE_PERMISSION_DENIED), "Permission denied.") << name;
    }
}

TEST_F(Language, RelativeNameIsTakenFromTheProgramFolderNotTheCurrentFolder)
{
    fs::path folder = ScratchFolder();
    fs::copy_file(kLanguagePath, folder / "elsewhere.lang", fs::copy_options::overwrite_existing);
    fs::path before = fs::current_path();
    fs::current_path(folder);
    VeloqErrorCode relative = SetNuvelLanguage("elsewhere.lang");
    // Restored before the expectations and the next load, so that the changed folder cannot affect
    // them or later tests.
    fs::current_path(before);

    EXPECT_EQ(relative, VE_LIBRARY_NOT_LOADED);
    // The same file loads by its full path, so the refusal above was about where the name was
    // looked up and not about the file.
    EXPECT_EQ(SetNuvelLanguage((folder / "elsewhere.lang").string().c_str()), VE_SUCCESS);
    EXPECT_EQ(ReturnedText(VE_PERMISSION_DENIED), "Zugriff verweigert.");
}

TEST_F(Language, EveryTruncationOfALanguageFileIsRefusedOrReadSafely)
{
    // Outside input: a cut file must never crash the reader, whatever it answers.
    std::vector<char> real = ReadFile(kLanguagePath);
    fs::path path = ScratchFolder() / "cut.lang";
    // Steps of seven bytes from the empty file upwards keep the number of loads down. The full
    // length is never written, so a refusal is expected each time.
    for (size_t length = 0; length < real.size(); length += 7) {
        WriteFile(path, std::vector<char>(real.begin(), real.begin() + static_cast<long>(length)));
        VeloqErrorCode answer = SetNuvelLanguage(path.string().c_str());
        EXPECT_EQ(answer, VE_LIBRARY_NOT_LOADED) << "length " << length;
        // The answers are ignored: after a refused file, both an own text and the undefined text
        // must still be readable without a crash.
        ReturnedText(VE_PERMISSION_DENIED);
        ReturnedText(VE_PROGRAM_ERROR);
    }
}

} // namespace
