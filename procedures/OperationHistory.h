#pragma once
#include "files/UpdateRecord.h"
#include "files/Version.h"

#include <string>

class IPrompts;

// The update history (files/UpdateHistory) as the procedures keep it: each
// operation on an adapter, by either face, appends one record when it ends
// (the verification, a backup, an update or restore run, a setup copy put
// back). Nothing above the procedures writes to it.

// Where the history is kept: $XDG_STATE_HOME/rq880/history.jsonl; empty
// when there is no home folder to keep it in.
std::string OperationHistoryPath();

// The versions a verification read from the adapter (as named by the user):
// the "before" of the operations that follow on it in this process. A
// verification that read none forgets what an earlier one read.
void RememberVerifiedVersions(const std::string& adapter, const CVersion& bootRom, const CVersion& firmware);
void ForgetVerifiedVersions(const std::string& adapter);

// Appends the record of an operation that ended now: its time, the program
// that ran it and, unless the record has them, the versions the last
// verification of the adapter read. A history that cannot be written is told
// through prompts (one line: the operation itself went as it went). Its
// files are named from the root.
void RecordOperation(UpdateRecord record, IPrompts& prompts);
