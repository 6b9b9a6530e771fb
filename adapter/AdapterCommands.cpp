// The adapter's commands and their replies.
#include "adapter/AdapterCommands.h"

#include "adapter/FtpLimits.h"
#include "adapter/FtpRequest.h"
#include "adapter/FtpSession.h"
#include "adapter/VersionReply.h"

#include <string_view>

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
        text.append(chunk.substr(0, chunk.find('\0')));
    }
    return text;
}

// What an empty version file reads as.
CVersion FirmwareVersionOf(const std::string& text)
{
    return CVersion(text.empty() ? std::string("0.0 ") : text);
}
} // namespace

CVersion CAdapterCommands::QueryFirmwareVersion()
{
    return FirmwareVersionOf(ReadTextFile("version.txt").value_or(std::string()));
}

Result<CVersion> CAdapterCommands::ReadBootRomVersion()
{
    std::string reply;
    if (m_session.SendCommand("site version", &reply) != CommandOutcome::Accepted)
        return m_session.LastFailure();
    return CVersion(BootRomVersionText(reply));
}

Result<CVersion> CAdapterCommands::ReadFirmwareVersion()
{
    Result<std::string> text = ReadTextFile("version.txt");
    if (!text)
        return std::move(text).error();
    return FirmwareVersionOf(*text);
}

Result<std::string> CAdapterCommands::ReadTextFile(const std::string& name)
{
    std::string raw;
    FtpRequest request;
    request.subject = name;
    request.url = m_session.UrlFor(name);
    request.transfer = true;
    request.body = &raw;
    // A small text file: what goes beyond the limit is not wanted.
    request.bodyLimit = CurrentFtpLimits().remoteFileBytes;
    if (!m_session.Perform(request))
        return m_session.LastFailure();
    return TextOf(raw);
}

// The procedures that send these say what a failure means for the adapter,
// with the adapter's reply: the FTP layer shows nothing of its own.
CommandOutcome CAdapterCommands::SyncFlashFileSystem()
{
    return m_session.SendCommand("site ffs sync");
}

CommandOutcome CAdapterCommands::FormatFlashFileSystem()
{
    return m_session.SendCommand("site ffs format");
}

CommandOutcome CAdapterCommands::BurnBootRom()
{
    return m_session.SendCommand(kBurnCommand);
}

CommandOutcome CAdapterCommands::RebootAdapter()
{
    return m_session.SendCommand("site reboot");
}
