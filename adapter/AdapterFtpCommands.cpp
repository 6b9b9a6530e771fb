// The adapter's commands and their replies.
#include "adapter/AdapterFtpConnection.h"

#include "adapter/FtpLimits.h"
#include "adapter/FtpRequest.h"
#include "adapter/VersionReply.h"

namespace
{
constexpr std::size_t kReadChunk = 1024;
constexpr const char* kBurnCommand = "site execute sp(delayedFunc, 1000, Boot, \"BURNROM\")";
} // namespace

bool CAdapterFtpConnection::RawCommand(const std::string& command, std::string* reply, bool report)
{
    FtpRequest request;
    request.subject = command;
    request.url = m_baseUrl + "/";
    request.rawCommands.push_back(command);
    const bool ok = Perform(request);
    if (ok && reply)
    {
        if (const FtpExchange* exchange = request.Find(command))
            *reply = exchange->reply;
    }
    if (!ok && report)
        ReportCommandFailure();
    return ok;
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
    RawCommand("site version", &reply, true);
    return CVersion(BootRomVersionText(reply));
}

CVersion CAdapterFtpConnection::QueryFirmwareVersion()
{
    std::string versionText = "0.0 ";
    const std::string text = ReadRemoteFile("version.txt");
    if (!text.empty())
        versionText = text;
    return CVersion(versionText);
}

void CAdapterFtpConnection::SyncFlashFileSystem()
{
    RawCommand("site ffs sync", nullptr, true);
}

void CAdapterFtpConnection::FormatFlashFileSystem()
{
    RawCommand("site ffs format", nullptr, true);
}

bool CAdapterFtpConnection::BurnBootRom()
{
    return RawCommand(kBurnCommand, nullptr, true);
}

void CAdapterFtpConnection::RebootAdapter()
{
    // The adapter may drop the line instead of answering: nothing to report.
    RawCommand("site reboot", nullptr, false);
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
        // A small text file: what goes beyond the limit is not wanted.
        request.bodyLimit = CurrentFtpLimits().remoteFileBytes;
        Perform(request);
    }
    catch (...)
    {
        // Whatever arrived before the failure is the answer.
    }
    // The file is read in chunks of 1024 bytes into a zero-terminated buffer:
    // a zero byte cuts its chunk short there.
    std::string text;
    for (std::size_t start = 0; start < raw.size(); start += kReadChunk)
    {
        const std::string_view chunk = std::string_view(raw).substr(start, kReadChunk);
        text.append(chunk.substr(0, chunk.find('\0')));
    }
    return text;
}
