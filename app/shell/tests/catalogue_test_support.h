#pragma once
// The file tests' fixture: the application's file-type catalogue, and message boxes that answer
// OK and keep their texts.

#include "document_test_support.h"

#include <formats/filter_catalogue.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell_test {

// The child panel of a file dialog that holds the control.
inline HWND DialogPanel(HWND dialog, int controlId)
{
    for (HWND w = ::GetWindow(dialog, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT))
        if (::GetDlgItem(w, controlId))
            return w;
    return nullptr;
}

class CatalogueTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsureMemoryLibrary();
        ASSERT_EQ(m_catalogue.Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
    }
    void TearDown() override { m_catalogue.Reset(); }

    CAppFilterCatalogue m_catalogue;
    std::vector<std::string> m_messages;
    kinemo::testing::ScopedMessageBoxResponder m_boxes{
        [this](const kinemo::testing::MessageBoxCall& call) {
            m_messages.push_back(call.text);
            return IDOK;
        }};
};

} // namespace shell_test
