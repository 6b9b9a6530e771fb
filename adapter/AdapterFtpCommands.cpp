// The adapter's commands and their replies.
#include "adapter/AdapterFtpConnection.h"

#include "adapter/FtpLimits.h"
#include "adapter/FtpRequest.h"
#include "adapter/VersionReply.h"

namespace
{
constexpr std::size_t kReadChunk = 1024;
constexpr const char* kBurnCommand = "site execute sp(delayedFunc, 1000, Boot, \"BURNROM\")";

// The file is read in chunks of 1024 bytes into a zero-terminated buffer:
// a zero byte cuts its chunk short there.
std::string TextOf(const std::string& raw)
{
    std::string text;
    for (std::size_t start = 0; start < raw.size(); start += kReadChunk)
    {
        const std::string_view chunk = std::string_view(raw).substr(start, kReadChunk);
        // find gives npos when the chunk holds no zero byte, and substr then keeps the whole
        // chunk; with 1030 bytes and a zero at offset 5, the first chunk yields 5 bytes and the
        // second all 6.
        text.append(chunk.substr(0, chunk.find('\0')));
    }
    return text;
}
} // namespace

// The command goes out as a quote command on a request without a body, aimed at the base URL's
// root; report decides whether this layer shows the failure itself.
CommandOutcome CAdapterFtpConnection::SendCommand(const std::string& command, std::string* reply, bool report)
{
    FtpRequest request;
    request.subject = command;
    request.url = m_baseUrl + "/";
    request.rawCommands.push_back(command);
    const bool ok = Perform(request);
    if (ok)
    {
        if (reply)
        {
            // When no exchange for the command was recorded, *reply keeps what the caller put
            // there.
            if (const FtpExchange* exchange = request.Find(command))
                *reply = exchange->reply;
        }
        return CommandOutcome::Accepted;
    }
    if (report)
        ReportCommandFailure();
    // A login that is still open means the adapter answered and refused. Otherwise, whether the
    // command appears among the sent exchanges tells a line lost after sending from one lost
    // before it.
    if (IsOpen())
        return CommandOutcome::Refused;
    return request.Find(command) ? CommandOutcome::LostAfterSending : CommandOutcome::LostBeforeSending;
}

bool CAdapterFtpConnection::RawCommand(const std::string& command, std::string* reply, bool report)
{
    return SendCommand(command, reply, report) == CommandOutcome::Accepted;
}

void CAdapterFtpConnection::ReportCommandFailure()
{
    Report(CommandFailureText(m_lastError));
}

std::string CAdapterFtpConnection::SendSiteCommand(const std::string& command)
{
    std::string reply;
    RawCommand(command, &reply, true);
    return reply;
}

CVersion CAdapterFtpConnection::QueryBootRomVersion()
{
    std::string reply;
    // On failure the reply stays empty and is still turned into a version, after the failure has
    // been reported.
    RawCommand("site version", &reply, true);
    return CVersion(BootRomVersionText(reply));
}

CVersion CAdapterFtpConnection::QueryFirmwareVersion()
{
    // Any empty result reads as "0.0 ": an empty file, a missing one, or a read that failed.
    std::string versionText = "0.0 ";
    const std::string text = ReadRemoteFile("version.txt");
    if (!text.empty())
        versionText = text;
    return CVersion(versionText);
}

std::optional<CVersion> CAdapterFtpConnection::ReadBootRomVersion()
{
    std::string reply;
    if (!RawCommand("site version", &reply, false))
        return std::nullopt;
    return CVersion(BootRomVersionText(reply));
}

std::optional<CVersion> CAdapterFtpConnection::ReadFirmwareVersion()
{
    const std::optional<std::string> text = FetchText("version.txt");
    if (!text)
        return std::nullopt;
    // Unlike QueryFirmwareVersion, a failed fetch gives no version; only a file that was fetched
    // and is empty reads as "0.0 ".
    return CVersion(text->empty() ? std::string("0.0 ") : *text);
}

// The procedures that send these say what a failure means for the adapter,
// with the adapter's reply: the FTP layer shows nothing of its own.
CommandOutcome CAdapterFtpConnection::SyncFlashFileSystem()
{
    // Nothing is reported here; the caller decides what a refusal means.
    return SendCommand("site ffs sync", nullptr, false);
}

CommandOutcome CAdapterFtpConnection::FormatFlashFileSystem()
{
    return SendCommand("site ffs format", nullptr, false);
}

CommandOutcome CAdapterFtpConnection::BurnBootRom()
{
    return SendCommand(kBurnCommand, nullptr, false);
}

CommandOutcome CAdapterFtpConnection::RebootAdapter()
{
    return SendCommand("site reboot", nullptr, false);
}

std::optional<std::string> CAdapterFtpConnection::FetchText(const std::string& name)
{
    std::string raw;
    FtpRequest request;
    request.subject = name;
    request.url = UrlFor(name);
    request.transfer = true;
    request.body = &raw;
    // A small text file: what goes beyond the limit is not wanted.
    request.bodyLimit = CurrentFtpLimits().remoteFileBytes;
    // Whatever partial data arrived is discarded on failure.
    if (!Perform(request))
        return std::nullopt;
    return TextOf(raw);
}

std::string CAdapterFtpConnection::ReadRemoteFile(const std::string& name)
{
    std::string raw;
    try
    {
        FtpRequest request;
        request.subject = name;
        request.url = UrlFor(name);
        request.transfer = true;
        request.body = &raw;
        request.bodyLimit = CurrentFtpLimits().remoteFileBytes;
        // The outcome is ignored on purpose: whatever reached raw is used, even after a failure.
        Perform(request);
    }
    catch (...)
    {
        // Whatever arrived before the failure is the answer.
    }
    return TextOf(raw);
}
