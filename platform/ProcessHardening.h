#pragma once

// Keeps the secrets a process holds (the administrator password) out of
// core dumps and away from other processes of the same user: no core file
// is written, and the process cannot be attached to or read through /proc.
// Returns false when the system refused either.
bool HardenProcess();
