#pragma once

// The whole of rq880: reads the command line, runs the command on one
// adapter or a fleet, and returns the exit status.
int CliMain(int argc, char** argv);
