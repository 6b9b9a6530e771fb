#pragma once
// Base of the GUI tests: every prompt of the test is answered by prompts,
// and the clean-up fails the test when a window is still on screen (and
// hides it, so the next test starts clean). Windows a test makes should be
// gone before TearDown: make them in the test body, or destroy them in the
// derived fixture's TearDown before calling this one.
#include "tests/support/PromptRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class QWidget;

class GuiTestFixture : public ::testing::Test
{
public:
    // Delivers what is waiting: posted calls (the wizard buttons), paints.
    static void ProcessEvents();

protected:
    void TearDown() override;

    // The visible top-level windows, by caption.
    static std::vector<std::string> VisibleWindowTitles();

    PromptRecorder prompts;
};
