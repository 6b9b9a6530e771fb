#include "tests/support/ExpectedBox.h"

#include "res/StringTable.h"
#include "tests/support/PromptRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

void ExpectBoxes(const std::vector<std::string>& shown, const std::vector<Box>& expected, const std::string& context)
{
    EXPECT_EQ(shown.size(), expected.size()) << context << ": " << testing::PrintToString(shown);
    for (std::size_t i = 0; i < std::min(shown.size(), expected.size()); ++i)
    {
        if (expected[i].id)
        {
            EXPECT_EQ(PromptRecorder::Headline(shown[i]), LoadString(expected[i].id)) << context << " box " << i;
            if (expected[i].id >= IDS_BACKUP_FAILED)
            {
                EXPECT_NE(PromptRecorder::Detail(shown[i]), "") << context << " box " << i;
            }
            if (!expected[i].contains.empty())
            {
                EXPECT_NE(PromptRecorder::Detail(shown[i]).find(expected[i].contains), std::string::npos)
                    << context << " box " << i << ": " << shown[i];
            }
        }
        else
        {
            EXPECT_NE(shown[i].find(expected[i].contains), std::string::npos)
                << context << " box " << i << ": " << shown[i];
        }
    }
}
