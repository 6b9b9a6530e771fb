#pragma once
#include "res/Failure.h"

#include <optional>
#include <string>

// An update (or restore) that formatted an adapter's flash file system and
// has not yet seen the adapter restart with what it wrote. From the moment
// before the format until that restart is seen, a record of it is kept in
// the program's state folder ($XDG_STATE_HOME/rq880/unfinished/), one file
// per adapter, written in one step. It names the copy of the adapter's own
// setup file kept on this PC: the next update, restore or put-back on that
// adapter writes that copy back as its setup, instead of whatever "/setup"
// the half-written adapter holds by then (nothing, or a part).
struct UnfinishedUpdate
{
    std::string adapter;   // as the user named it
    std::string key;       // where the login went: address and port (CFtpSession::AdapterKey)
    std::string operation; // "update" or "restore"
    std::string began;     // UTC, e.g. "2026-12-13T06:17:08Z"
    // The copy of the adapter's setup file; empty when the adapter had no
    // setup file of its own (then the installed files' own one serves).
    std::string setupCopy;
};

// The record of the adapter at key, if there is one. A record that cannot
// be read is a failure (LocalFile, naming it): the caller must not go on as
// if there were none.
Result<std::optional<UnfinishedUpdate>> FindUnfinishedUpdate(const std::string& key);

// Writes the record (replacing an earlier one of that adapter); a failure
// (LocalFile) when it could not be written.
Result<> RecordUnfinishedUpdate(const UnfinishedUpdate& record);

// Removes the record of the adapter at key, if there is one.
void ForgetUnfinishedUpdate(const std::string& key);

// The folder the records are kept in.
std::string UnfinishedUpdatesFolder();

// Whether any record names this setup copy (such a copy is never pruned).
bool IsSetupCopyOfUnfinishedUpdate(const std::string& setupCopy);

// What a record says, for a message's detail: the setup copy it names (or
// that the adapter had none), the operation and when it began.
std::string DescribeUnfinishedRecord(const UnfinishedUpdate& record);

// The time now, as a record writes it.
std::string UtcTimestamp();
