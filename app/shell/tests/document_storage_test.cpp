/*
 * Checks the temporary files that CreateExternalStorageFile makes, first on their own and then
 * through opening and closing a document in a TestApp. The cases steer the code through the
 * environment: PATH decides whether an opener can be found, TMPDIR where the storage goes. The
 * DocumentStorage fixture prepares a picture, a folder with an opener and a temporary folder, and
 * each case sets the variables before it opens the picture. Message boxes are collected, so a
 * silent open can be told from one that complained.
 */
#include <shell/animation_doc.h>
#include <shell/document_files.h>
#include <shell/frame_export.h>
#include <shell/kinemo_app.h>

#include "document_test_support.h"
#include "shell_test_support.h"

#include <formats/module_image_block.h>
#include <model/frame_set.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An environment value for the test's span.
class ScopedEnvironment
{
  public:
    // The name is kept as a pointer, not copied, so it must outlive the object; the string
    // literals used here do.
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        // Copied before setenv runs, because changing the environment may make the pointer from
        // getenv invalid.
        m_old = old ? old : "";
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was set to an empty value gets that value back, while one that was not set
    // is removed again. Objects for the same variable undo in reverse order, so they can be
    // nested.
    ~ScopedEnvironment()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

  private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

TEST(ExternalStorage, AFreshFileOfItsOwnInTheTemporaryFolder)
{
    const std::string folder = shell_test::ScratchFolder("external_storage");
    ScopedEnvironment temp("TMPDIR", folder);
    const CString first = CreateExternalStorageFile();
    const CString second = CreateExternalStorageFile();
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_NE(first, second);
    for (const CString& path : {first, second}) {
        const fs::path file(static_cast<LPCSTR>(path));
        // The folder ends with a separator, so parent_path only strips that: "/tmp/x/" becomes
        // "/tmp/x", the form in which the file's parent comes out.
        EXPECT_EQ(file.parent_path(), fs::path(folder).parent_path());
        EXPECT_EQ(file.filename().string().substr(0, 3), "~KM");
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(fs::file_size(file), 0u);
        // Nobody else may read or write it.
        const fs::perms others = fs::perms::group_all | fs::perms::others_all;
        // The mask keeps the group and other bits: mode 0600 leaves 0 and passes, 0644 would leave
        // 0044.
        EXPECT_EQ(fs::status(file).permissions() & others, fs::perms::none);
    }
    // Covers the value set above with a folder that does not exist. The failure shows as an empty
    // path.
    ScopedEnvironment missing("TMPDIR", folder + "gone/");
    EXPECT_TRUE(CreateExternalStorageFile().IsEmpty());
}

// A file opened while an external program is at hand gets its storage, which goes with the
// document; without storage the document still opens, says so and forgets the program.
class DocumentStorage : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_app = std::make_unique<shell_test::TestApp>();
        shell_test::PrepareApp(*m_app);
        ASSERT_TRUE(m_app->InitInstance());
        // Works off what the start left in the message queue, so that it does not mix with the
        // open under test.
        kinemo::testing::PumpUntilIdle();
        CFrameSet frames;
        shell_test::MakeFrames(frames, 1, 12, 8);
        ModuleImageBlock options;
        options.Reset(kPngType);
        m_picture = m_folder + "picture.png";
        ASSERT_EQ(WriteFrameFile(&m_app->Catalogue(), m_picture.c_str(), options, &frames, 0),
                  VE_SUCCESS);
        // The program: an opener on the search path.
        fs::create_directories(m_folder + "bin");
        // The script has no commands, so running it does nothing and succeeds.
        shell_test::WriteFileBytes(m_folder + "bin/xdg-open", "#!/bin/sh\n");
        // Includes the execute permission, without which the file would not count as a program on
        // the search path.
        fs::permissions(m_folder + "bin/xdg-open", fs::perms::owner_all);
        fs::create_directories(m_folder + "tmp");
    }
    void TearDown() override
    {
        // EndApp needs the live object, so the reset comes after it.
        if (m_app)
            shell_test::EndApp(*m_app);
        m_app.reset();
    }
    static constexpr int kPngType = 28;
    std::string m_folder = shell_test::ScratchFolder("document_storage");
    std::string m_picture;
    std::unique_ptr<shell_test::TestApp> m_app;
    std::vector<std::string> m_messages;
    // Declared after m_messages and so destroyed before it, which keeps the captured vector valid
    // for as long as boxes can be answered. Answering OK at once keeps a box from holding up the
    // test.
    kinemo::testing::ScopedMessageBoxResponder m_boxes{
        [this](const kinemo::testing::MessageBoxCall& call) {
            m_messages.push_back(call.text);
            return IDOK;
        }};
};

TEST_F(DocumentStorage, TheOpenMakesItAndTheCloseRemovesIt)
{
    ScopedEnvironment path("PATH", m_folder + "bin");
    ScopedEnvironment temp("TMPDIR", m_folder + "tmp");
    // The cast gives null both when the open failed and when the document is of another class, so
    // one ASSERT covers the two.
    auto* document = dynamic_cast<CAnimationDoc*>(m_app->OpenDocumentFile(m_picture.c_str()));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(document->FrameSet().GetFrameCount(), 1);
    EXPECT_TRUE(document->HasExternalProgram());
    // Copied out before the close, since an MFC document by default deletes itself in
    // OnCloseDocument and cannot be asked afterwards.
    const std::string storage = static_cast<LPCSTR>(document->GetTempFile());
    ASSERT_FALSE(storage.empty());
    EXPECT_EQ(fs::path(storage).parent_path(), fs::path(m_folder + "tmp"));
    EXPECT_TRUE(fs::exists(storage));
    document->OnCloseDocument();
    EXPECT_FALSE(fs::exists(storage));
}

TEST_F(DocumentStorage, WithoutStorageTheDocumentOpensAndForgetsTheProgram)
{
    ScopedEnvironment path("PATH", m_folder + "bin");
    // This folder is never created, so the program is found but its storage cannot be made.
    ScopedEnvironment temp("TMPDIR", m_folder + "no such folder");
    auto* document = dynamic_cast<CAnimationDoc*>(m_app->OpenDocumentFile(m_picture.c_str()));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->FrameSet().GetFrameCount(), 1);
    EXPECT_FALSE(document->HasExternalProgram());
    EXPECT_TRUE(document->GetTempFile().IsEmpty());
    // One message, and it names the picture, so the user can tell which file it is about.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("picture.png"), std::string::npos) << m_messages[0];
    EXPECT_TRUE(fs::is_empty(m_folder + "tmp"));
}

TEST_F(DocumentStorage, WithoutAProgramNoStorageIsMade)
{
    fs::create_directories(m_folder + "empty");
    ScopedEnvironment path("PATH", m_folder + "empty");
    ScopedEnvironment temp("TMPDIR", m_folder + "tmp");
    auto* document = dynamic_cast<CAnimationDoc*>(m_app->OpenDocumentFile(m_picture.c_str()));
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->HasExternalProgram());
    EXPECT_TRUE(document->GetTempFile().IsEmpty());
    // The temporary folder was usable, so finding it empty shows that no storage was made. The
    // absent message tells this from the failed attempt in the case above.
    EXPECT_TRUE(fs::is_empty(m_folder + "tmp"));
    EXPECT_TRUE(m_messages.empty());
}

} // namespace
