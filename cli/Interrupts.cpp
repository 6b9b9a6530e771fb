#include "cli/Interrupts.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnInterrupt(int) noexcept
{
    const int count = ++g_interrupts;
    const char* note = count == 1 ? "\nrq880: stopping as soon as it is safe (Ctrl-C again ends a wait for the adapter)\n"
                                  : "\nrq880: ending the wait\n";
    // write(2) is safe in a signal handler; its result does not matter here.
    const ssize_t ignored = ::write(STDERR_FILENO, note, std::strlen(note));
    (void)ignored;
}
} // namespace

void InstallInterruptHandlers()
{
    struct sigaction action{};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a question waiting for its answer ends with the
    // interrupt instead of going on waiting.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that went away (rq880 ... | head) ends no command half way:
    // a write to its pipe fails with EPIPE, and what rq880 writes is lost
    // quietly while the command runs to its end and keeps its exit status.
    // GPGME, which checks the package's signature, ignores SIGPIPE from its
    // first use on anyway (it talks to gpg over pipes); ignoring it here
    // makes that so from the start, whether a package was checked or not.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int InterruptCount()
{
    return g_interrupts.load();
}
