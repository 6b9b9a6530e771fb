#include "cli/CliMain.h"
#include "platform/ProcessHardening.h"

int main(int argc, char** argv)
{
    // Before the password is read: a crash must not leave it in a core file.
    HardenProcess();
    return CliMain(argc, argv);
}
