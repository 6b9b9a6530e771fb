#include "cli/PasswordSource.h"

#include "files/AdapterPassword.h"
#include "files/FileDescriptor.h"
#include "files/PrintableText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// Every password refused here is input refused before anything was sent.
Failure Refused(std::string why)
{
    return MakeFailure(FailureKind::BadInput, std::move(why));
}

// Wipes the text it holds when it goes.
class CSecretText
{
public:
    CSecretText() = default;
    ~CSecretText() { ::explicit_bzero(text.data(), text.size()); }
    CSecretText(const CSecretText&) = delete;
    CSecretText& operator=(const CSecretText&) = delete;

    std::string text;
};

// Reads at most limit + 1 bytes: enough to tell that there is more than the
// limit, however large the file says it is (the files of /proc say 0).
bool ReadBounded(int fd, std::size_t limit, std::string& into)
{
    char buffer[256];
    while (into.size() <= limit)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ::explicit_bzero(buffer, sizeof buffer);
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(got));
    }
    ::explicit_bzero(buffer, sizeof buffer);
    return true;
}
} // namespace

Result<std::string> ReadPasswordFile(const std::string& file, std::string* warning)
{
    // Opened without waiting (a pipe with no writer would block for ever,
    // and a terminal is not taken as ours), then judged by what was opened.
    const CFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0)
        return Refused(file + ": the password file cannot be read (" + std::strerror(errno) + ")");
    if (!S_ISREG(info.st_mode))
        return Refused(file + ": the password file is not a regular file (a pipe, a device or a folder cannot be "
                              "one); nothing was sent to the adapter");
    const std::string tooLarge = file + ": the password file holds more than " +
                                 std::to_string(kPasswordFileMaxBytes) +
                                 " bytes; it holds the password alone, on one line. Nothing was sent to the adapter";
    if (static_cast<unsigned long long>(info.st_size) > kPasswordFileMaxBytes)
        return Refused(tooLarge);
    CSecretText content;
    if (!ReadBounded(fd.Get(), kPasswordFileMaxBytes, content.text))
        return Refused(file + ": the password file cannot be read (" + std::strerror(errno) + ")");
    if (content.text.size() > kPasswordFileMaxBytes)
        return Refused(tooLarge);
    // The line break that ends the line is no part of the password.
    std::string& text = content.text;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty())
        return Refused(file + ": the password file is empty");
    if (text.find('\n') != std::string::npos)
        return Refused(file + ": the password file holds more than one line; it holds the password alone. "
                              "Nothing was sent to the adapter");
    if (const std::string refused = AdapterPasswordProblem(text); !refused.empty())
        return Refused(file + ": " + refused + ", which could carry a command of its own to the adapter. "
                                               "Nothing was sent to the adapter");
    // As ssh does for a private key: said, not refused.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && warning)
    {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        *warning = "the password file " + file + " can be read or written by others (mode " + mode +
                   "); make it yours alone: chmod 600 " + file;
    }
    return std::string(text);
}

Result<std::string> ObtainPassword(const std::string& passwordFile, const std::string& promptFor,
                                   std::string* warning)
{
    if (!passwordFile.empty())
        return ReadPasswordFile(passwordFile, warning);
    if (const char* fromEnvironment = std::getenv("RQ880_PASSWORD"))
    {
        if (const std::string refused = AdapterPasswordProblem(fromEnvironment); !refused.empty())
            return Refused("RQ880_PASSWORD: " + refused +
                           ", which could carry a command of its own to the adapter. Nothing was sent to the adapter");
        return std::string(fromEnvironment);
    }
    if (!::isatty(STDIN_FILENO))
        return Refused("no password: set RQ880_PASSWORD, give --password-file FILE, or run on a terminal");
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
    std::fprintf(stderr, "Password of the administrator's account (rq880) of %s: ", PrintableText(promptFor).c_str());
    std::fflush(stderr);
    CSecretText typed;
    char ch = 0;
    ssize_t got = 0;
    while ((got = ::read(STDIN_FILENO, &ch, 1)) == 1 && ch != '\n')
    {
        // What goes beyond any password is read to the line's end and dropped.
        if (typed.text.size() <= kPasswordFileMaxBytes)
            typed.text += ch;
    }
    ch = 0;
    if (echoOff)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (got < 0)
        return Refused("no password was typed");
    if (typed.text.size() > kPasswordFileMaxBytes)
        return Refused("the password typed is longer than " + std::to_string(kPasswordFileMaxBytes) +
                       " bytes. Nothing was sent to the adapter");
    if (const std::string refused = AdapterPasswordProblem(typed.text); !refused.empty())
        return Refused("the password typed: " + refused +
                       ", which could carry a command of its own to the adapter. Nothing was sent to the adapter");
    return std::string(typed.text);
}
