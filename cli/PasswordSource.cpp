#include "cli/PasswordSource.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <termios.h>
#include <unistd.h>

std::optional<std::string> ReadPasswordFile(const std::string& file, std::string& problem)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line))
    {
        problem = file + ": the password file cannot be read";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> ObtainPassword(const std::string& passwordFile, const std::string& promptFor,
                                          std::string& problem)
{
    if (!passwordFile.empty())
        return ReadPasswordFile(passwordFile, problem);
    if (const char* fromEnvironment = std::getenv("RQ880_PASSWORD"))
        return std::string(fromEnvironment);
    if (!::isatty(STDIN_FILENO))
    {
        problem = "no password: set RQ880_PASSWORD, give --password-file FILE, or run on a terminal";
        return std::nullopt;
    }
    // Echo goes off before the prompt shows, and what was typed ahead is
    // kept: the password is never shown, nor lost.
    termios saved{};
    const bool echoOff = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (echoOff)
    {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::fprintf(stderr, "Password of the administrator's account (rq880) of %s: ", promptFor.c_str());
    std::fflush(stderr);
    std::string password;
    char ch = 0;
    ssize_t got = 0;
    while ((got = ::read(STDIN_FILENO, &ch, 1)) == 1 && ch != '\n')
        password += ch;
    if (echoOff)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (got < 0)
    {
        problem = "no password was typed";
        return std::nullopt;
    }
    return password;
}
