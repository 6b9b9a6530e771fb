/*
 * Spawns a program with stdin from /dev/null and stdout and stderr on one pipe, reads that pipe to
 * end of file, then reaps the child; any failure before the exit status is known leaves status at
 * -1.
 */
#include "tests/support/RunProgram.h"

#include "tests/support/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ProgramRun RunProgram(const std::vector<std::string>& arguments)
{
    ProgramRun run;
    int ends[2];
    if (arguments.empty() || ::pipe2(ends, O_CLOEXEC) != 0)
        return run;
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);

    // posix_spawnp takes non-const char pointers, so it gets pointers into copies rather than into
    // the caller's strings.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writing.Get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, writing.Get(), STDERR_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end here; otherwise the read loop would never see end of file
    // after the child exits.
    writing.Reset();
    if (spawned != 0)
        return run;

    char buffer[4096];
    while (true)
    {
        const ssize_t got = ::read(reading.Get(), buffer, sizeof buffer);
        if (got > 0)
            run.output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
    {
        if (errno != EINTR)
            return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
