/*
 * Tests the classification and text functions behind FTP error reports, without any server.
 * ClassifyRequest turns a libcurl result, a flag for a repeated login, the logged command–reply
 * exchanges and the raw commands asked for into an outcome, an error code and the server's reply.
 * ReplyCode reads the code of a reply's last line. CommandFailureText and DescribeFtpError turn an
 * FtpError into text, one keeping the reply's lines and one joining them after the subject. Each
 * function is driven by literal rows.
 */
#include "adapter/FtpError.h"
#include "adapter/FtpErrorCodes.h"
#include "adapter/RequestOutcome.h"

#include <gtest/gtest.h>

namespace
{
// Compares outcomes as names, so a failing EXPECT_STREQ prints ok, lost or failure reply instead
// of a bare enum value; "?" covers a value outside the three cases.
const char* Name(FtpOutcome outcome)
{
    switch (outcome)
    {
    case FtpOutcome::Ok:
        return "ok";
    case FtpOutcome::FailureReply:
        return "failure reply";
    case FtpOutcome::Lost:
        return "lost";
    }
    return "?";
}
} // namespace

TEST(RequestOutcomeTest, ClassifiesEveryWayARequestCanEnd)
{
    // Each exchange pairs a command with its whole reply, CRLF included. Multi-line replies use
    // the dash form on every line but the last.
    const std::vector<FtpExchange> listed = {{"PORT 127,0,0,1,4,1", "200 PORT command successful.\r\n"},
                                             {"LIST /", "150 Here it comes.\r\n226 Done.\r\n"}};
    const std::vector<FtpExchange> refusedRetr = {{"PORT 127,0,0,1,4,1", "200 OK\r\n"},
                                                  {"RETR /setup", "550 No such file.\r\n"}};
    const std::vector<FtpExchange> syncOk = {{"site ffs sync", "200-Flushing\r\n200 OK\r\n"}};
    const std::vector<FtpExchange> syncRefused = {{"site ffs sync", "550-busy\r\n550 Flash file system busy.\r\n"}};
    const std::vector<FtpExchange> syncGarbled = {{"site ffs sync", "what?\r\n"}};
    // No exchanges at all, as when the line ends before any command is logged.
    const std::vector<FtpExchange> nothing = {};
    const std::vector<std::string> none = {};
    const std::vector<std::string> sync = {"site ffs sync"};

    // The reference members bind to the vectors above, which outlive the table.
    struct Row
    {
        const char* what;
        CURLcode result;
        bool reconnected;
        const std::vector<FtpExchange>& exchanges;
        const std::vector<std::string>& rawCommands;
        FtpOutcome outcome;
        int code;
        std::string reply;
    };
    // A repeated login during the request makes it Lost even when the result was CURLE_OK. A
    // refused download or upload carries the reply to its last command, here the 550 to RETR. A
    // raw command with no logged exchange is Lost. A reply with no code is still a FailureReply
    // and keeps its text as given.
    const Row rows[] = {
        {"listing done", CURLE_OK, false, listed, none, FtpOutcome::Ok, FTP_OK, ""},
        {"libcurl logged in again", CURLE_OK, true, listed, none, FtpOutcome::Lost, FTP_ERROR_CONNECTION_ABORTED, ""},
        {"file refused", CURLE_REMOTE_FILE_NOT_FOUND, false, refusedRetr, none, FtpOutcome::FailureReply,
         FTP_ERROR_SERVER_FAILURE_REPLY, "550 No such file.\r\n"},
        {"upload refused", CURLE_UPLOAD_FAILED, false, refusedRetr, none, FtpOutcome::FailureReply,
         FTP_ERROR_SERVER_FAILURE_REPLY, "550 No such file.\r\n"},
        {"time-out", CURLE_OPERATION_TIMEDOUT, false, listed, none, FtpOutcome::Lost, FTP_ERROR_TIMEOUT, ""},
        {"line dropped", CURLE_RECV_ERROR, false, listed, none, FtpOutcome::Lost, FTP_ERROR_CONNECTION_ABORTED, ""},
        {"cut short", CURLE_PARTIAL_FILE, false, listed, none, FtpOutcome::Lost, FTP_ERROR_CONNECTION_ABORTED, ""},
        {"local write failed", CURLE_WRITE_ERROR, false, listed, none, FtpOutcome::Lost, FTP_ERROR_INTERNAL, ""},
        {"out of memory", CURLE_OUT_OF_MEMORY, false, nothing, none, FtpOutcome::Lost, FTP_ERROR_INTERNAL, ""},
        {"raw command accepted", CURLE_OK, false, syncOk, sync, FtpOutcome::Ok, FTP_OK, ""},
        {"raw command refused", CURLE_OK, false, syncRefused, sync, FtpOutcome::FailureReply,
         FTP_ERROR_SERVER_FAILURE_REPLY, "550-busy\r\n550 Flash file system busy.\r\n"},
        {"raw command answered with no code", CURLE_OK, false, syncGarbled, sync, FtpOutcome::FailureReply,
         FTP_ERROR_SERVER_FAILURE_REPLY, "what?\r\n"},
        {"raw command never sent", CURLE_OK, false, nothing, sync, FtpOutcome::Lost, FTP_ERROR_CONNECTION_ABORTED, ""},
        {"raw command, then logged in again", CURLE_OK, true, syncOk, sync, FtpOutcome::Lost,
         FTP_ERROR_CONNECTION_ABORTED, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const RequestOutcome outcome = ClassifyRequest(row.result, row.reconnected, row.exchanges, row.rawCommands);
        EXPECT_STREQ(Name(outcome.outcome), Name(row.outcome));
        EXPECT_EQ(outcome.code, row.code);
        EXPECT_EQ(outcome.reply, row.reply);
    }
}

TEST(RequestOutcomeTest, ReplyCodeIsTheLastLinesCode)
{
    // Only the last line's code counts, so the dashed first line and its stray quote are passed
    // over. A line without a leading code, or an empty reply, gives 0.
    EXPECT_EQ(ReplyCode("200-Boot:1.02\"\r\n200 OK\r\n"), 200);
    EXPECT_EQ(ReplyCode("550-a\r\n550 b"), 550);
    EXPECT_EQ(ReplyCode("OK\r\n"), 0);
    EXPECT_EQ(ReplyCode(""), 0);
}

TEST(FtpErrorTest, TextsNameWhatFailedAndWhy)
{
    const FtpError refused{FTP_ERROR_SERVER_FAILURE_REPLY, "/HTML/a b.gif", "550-No room.\r\n550 Flash full.\r\n", ""};
    // The box text shows the reply as it came, line breaks kept. The description puts the subject
    // first and joins the reply lines with blanks, dropping the CRLFs.
    EXPECT_EQ(CommandFailureText(refused), "550-No room.\r\n550 Flash full.\r\n");
    EXPECT_EQ(DescribeFtpError(refused), "/HTML/a b.gif: 550-No room. 550 Flash full.");

    // With no reply, the box text falls back to a fixed message with a numeric error, and the
    // description uses the detail instead.
    const FtpError lost{FTP_ERROR_CONNECTION_ABORTED, "/QRB.o", "", "Transferred a partial file"};
    EXPECT_EQ(CommandFailureText(lost), "FtpCommand failed: Error #12030");
    EXPECT_EQ(DescribeFtpError(lost), "/QRB.o: Transferred a partial file");

    // When both a reply and a detail are present, the detail follows the reply in parentheses.
    const FtpError both{FTP_ERROR_SERVER_FAILURE_REPLY, "/", "550 Permission denied.\r\n", "FTP: command PORT failed"};
    EXPECT_EQ(DescribeFtpError(both), "/: 550 Permission denied. (FTP: command PORT failed)");

    // A 3000-character reply is not quoted; the text says only that the command was refused and
    // that the reply is too long to show.
    const FtpError tooLong{FTP_ERROR_SERVER_FAILURE_REPLY, "site version", std::string(3000, 'x'), ""};
    EXPECT_EQ(CommandFailureText(tooLong),
              "FtpCommand failed: the adapter refused the command (its reply is too long to show).");
}
