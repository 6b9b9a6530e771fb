/*
 * Checks the message boxes a test recorded against a list of expected boxes, pairing them by
 * position. An expected box with a string id is compared with that loaded string: either as a
 * frame around the "%s" detail, or as the headline with the detail read from below it. An expected
 * box without an id only needs its text to appear somewhere in the shown box.
 */
#include "tests/support/ExpectedBox.h"

#include "res/StringTable.h"
#include "tests/support/PromptRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

void ExpectBoxes(const std::vector<std::string>& shown, const std::vector<Box>& expected, const std::string& context)
{
    // A count mismatch fails the check, but the common prefix is still compared, so one missing
    // box doesn't hide errors in the others.
    EXPECT_EQ(shown.size(), expected.size()) << context << ": " << testing::PrintToString(shown);
    for (std::size_t i = 0; i < std::min(shown.size(), expected.size()); ++i)
    {
        if (expected[i].id)
        {
            // A message with a place for its detail shows the detail there;
            // any other shows it below the message, after a blank line.
            const std::string message = LoadString(expected[i].id);
            std::string detail;
            if (const std::size_t mark = message.find("%s"); mark != std::string::npos)
            {
                const std::string before = message.substr(0, mark);
                const std::string after = message.substr(mark + 2);
                // The size check keeps the substr length from going negative when before and after
                // overlap, e.g. message "a%sa" against shown text "a".
                const bool framed = shown[i].size() >= before.size() + after.size() &&
                                    shown[i].starts_with(before) && shown[i].ends_with(after);
                EXPECT_TRUE(framed) << context << " box " << i << ": " << shown[i] << "\nexpected: " << message;
                if (framed)
                    detail = shown[i].substr(before.size(), shown[i].size() - before.size() - after.size());
            }
            else
            {
                EXPECT_EQ(PromptRecorder::Headline(shown[i]), message) << context << " box " << i;
                detail = PromptRecorder::Detail(shown[i]);
            }
            // Ids numerically at or above IDS_BACKUP_FAILED must also show a non-empty detail.
            if (expected[i].id >= IDS_BACKUP_FAILED)
            {
                EXPECT_NE(detail, "") << context << " box " << i;
            }
            if (!expected[i].contains.empty())
            {
                EXPECT_NE(detail.find(expected[i].contains), std::string::npos)
                    << context << " box " << i << ": " << shown[i];
            }
        }
        else
        {
            // Without an id, the text is searched for in the whole box, so an empty contains
            // matches any box.
            EXPECT_NE(shown[i].find(expected[i].contains), std::string::npos)
                << context << " box " << i << ": " << shown[i];
        }
    }
}
