#pragma once

// Ctrl-C (SIGINT) and SIGTERM. The handler only counts them (and says once
// what happens now): the procedures learn of the first through
// IProgress::IsCancelled and wind down as after Cancel in the wizard, so that
// working folders go and no half-written archive stays; a second ends a wait
// for the adapter. Nothing exits from the handler. SIGPIPE is ignored: a
// write to a pipe whose reader went away fails with EPIPE and is lost.
void InstallInterruptHandlers();

// How many interrupts arrived so far.
int InterruptCount();
