#include "adapter/AdapterFtpConnection.h"
#include "tests/adapter/AdapterTestFixture.h"

#include <string>
#include <vector>

// The FTP layer shows nothing of its own: what it has to tell goes to the
// reporter it was given, and without one nowhere. The command line links no
// windows, and the wizard hands its boxes in through the procedures.
TEST_F(AdapterTest, TheFtpLayerReportsOnlyToTheReporterItIsGiven)
{
    SimulatedAdapter& adapter = StartAdapter({"--refuse", "site version"});
    struct Row
    {
        const char* what;
        bool reporter;
    };
    const Row rows[] = {{"no reporter", false}, {"a reporter given", true}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<std::string> reported;
        CAdapterFtpConnection connection;
        if (row.reporter)
            connection.SetFailureReporter([&reported](const std::string& message) { reported.push_back(message); });
        connection.Connect(adapter.Address(), "JTV_GHI", "halyard");
        // A refused "site version", asked for the versions, is told and gives
        // the default version.
        EXPECT_EQ(connection.QueryBootRomVersion().Format(), "0.00v");
        EXPECT_TRUE(m_prompts.Messages().empty()) << m_prompts.Texts().front();
        if (row.reporter)
        {
            ASSERT_EQ(reported.size(), 1u);
            EXPECT_NE(reported[0].find("550 Flash file system busy."), std::string::npos) << reported[0];
        }
    }
}
