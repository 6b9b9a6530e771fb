#pragma once
#include "adapter/CommandOutcome.h"
#include "files/Version.h"
#include "res/Failure.h"

#include <string>

class CFtpSession;

// The adapter's own commands and version queries, over a logged-in session.
// Each command tells the caller how it ended and shows nothing itself: the
// caller says what a refusal means, with the adapter's reply
// (CFtpSession::LastError).
class CAdapterCommands
{
public:
    explicit CAdapterCommands(CFtpSession& session) : m_session(session) {}

    // The firmware's version as the verification reads it: "0.0" when the
    // adapter has no version file (or an empty one); a line lost on the way
    // reads as that too, and the session's IsOpen() then tells.
    CVersion QueryFirmwareVersion();
    // Only what the adapter really answered: a failure when the request
    // failed (refused, or the line lost). A version reply that cannot be
    // parsed reads as the version text's fallback (0.00v, Unknown).
    Result<CVersion> ReadBootRomVersion();
    Result<CVersion> ReadFirmwareVersion();
    // A small text file of the adapter, as its version file is read.
    Result<std::string> ReadTextFile(const std::string& name);

    CommandOutcome SyncFlashFileSystem();
    CommandOutcome FormatFlashFileSystem();
    // Accepted: the burn has begun and the adapter restarts by itself.
    CommandOutcome BurnBootRom();
    // The adapter drops the line instead of answering: LostAfterSending is
    // what a restart that has begun looks like from here.
    CommandOutcome RebootAdapter();

private:
    CFtpSession& m_session;
};
