// Data connections: active mode first; a server that refuses PORT and EPRT
// gets passive mode (EPSV, then PASV) for the rest of the login; a server
// that refuses both is told with its own reply.
#include "adapter/FtpError.h"
#include "tests/adapter/AdapterTestFixture.h"

namespace
{
struct DataRow
{
    const char* name;
    std::vector<std::string> sim;
    bool works;
    std::vector<std::string> shown; // in the first failure's description, when it fails
};

TEST_F(AdapterTest, RefusedActiveModeGoesOnInPassiveModeForTheWholeLogin)
{
    m_root.WriteFile("version.txt", "1.02\r\n");
    m_root.WriteFile("HTML/index.html", std::string(5000, 'i'));
    const DataRow rows[] = {
        {"active mode", {}, true, {}},
        {"PORT refused, vsftpd's words", {"--refuse-port", "550 Permission denied."}, true, {}},
        {"PORT not implemented", {"--refuse-port", "502 'port' not implemented"}, true, {}},
        {"both refused",
         {"--refuse-port", "550 Permission denied.", "--refuse-pasv", "502 Passive mode not allowed."},
         false,
         {"550 Permission denied.", "502 Passive mode not allowed."}},
    };
    for (const DataRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        m_report.Clear();
        SimulatedAdapter& adapter = StartAdapter(row.sim);
        TestConnection connection(m_report);
        ASSERT_TRUE(connection.session.Connect(adapter.Address(), "JTV_GHI", "halyard"));

        const std::string version = connection.commands.ReadTextFile("version.txt").value_or(std::string());
        const std::string firstFailure = DescribeFtpError(connection.session.LastError());
        connection.Walk();
        const bool fetched = connection.Fetch("/HTML/index.html", (m_local.Path() / "index.html").string()).has_value();
        EXPECT_EQ(fetched, row.works) << DescribeFtpError(connection.session.LastError()) << "\n"
                                      << testing::PrintToString(adapter.Commands());
        EXPECT_EQ(connection.list.Complete(), row.works);
        if (row.works)
        {
            EXPECT_EQ(version, "1.02\r\n");
            EXPECT_EQ(ReadWholeFile(m_local.Path() / "index.html"), std::string(5000, 'i'));
            EXPECT_TRUE(connection.session.IsOpen()) << "the login goes on";
            EXPECT_TRUE(m_report.Messages().empty()) << m_report.Messages().front();
            const bool passive = !row.sim.empty();
            EXPECT_EQ(connection.session.UsesPassiveMode(), passive);
            if (passive)
            {
                EXPECT_TRUE(adapter.SawCommand("EPSV") || adapter.SawCommand("PASV"));
                // Once refused, active mode is not tried again on that login.
                EXPECT_EQ(adapter.CountCommands("EPRT") + adapter.CountCommands("PORT"), 1)
                    << testing::PrintToString(adapter.Commands());
            }
        }
        else
        {
            EXPECT_EQ(version, "");
            // The server's own words for both refusals, not a bare code.
            for (const std::string& reply : row.shown)
                EXPECT_NE(firstFailure.find(reply), std::string::npos) << firstFailure;
            EXPECT_EQ(firstFailure.find("Error #"), std::string::npos) << firstFailure;
            const std::string later = DescribeFtpError(connection.session.LastError());
            EXPECT_NE(later.find("/HTML/index.html: 502 Passive mode not allowed."), std::string::npos) << later;
        }
        connection.session.Close();
        m_adapter.reset();
    }
}

} // namespace
