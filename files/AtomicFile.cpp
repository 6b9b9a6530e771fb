/*
 * Splits path at its last slash into a folder and a name, opens that folder once and does every
 * later step relative to its descriptor. Writes the content into a hidden, randomly named file
 * there, flushes it and renames it over the name. Then flushes the folder too. On failure the
 * temporary file is unlinked and errno names the cause.
 */
#include "files/AtomicFile.h"

#include "files/FileDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

Result<> WriteFileAtomically(const std::string& path, std::string_view content)
{
    const auto slash = path.rfind('/');
    // For "cfg" the folder is "." and the name "cfg". For "/cfg" it is "/". For "a/b/cfg" it is
    // "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const CFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.IsOpen())
        return MakeFailure(FailureKind::LocalFile, folder + ": " + std::strerror(errno));
    // One generator per thread, seeded once, so no lock is needed. A name that already exists
    // makes O_EXCL fail instead of opening someone else's file.
    static thread_local std::mt19937 rng{std::random_device{}()};
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(rng()));
    const std::string temp = "." + name + suffix;
    CFileDescriptor out(::openat(dir.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.IsOpen())
        return MakeFailure(FailureKind::LocalFile, folder + "/" + temp + ": " + std::strerror(errno));
    const char* data = content.data();
    std::size_t left = content.size();
    bool ok = true;
    while (ok && left > 0)
    {
        // write may take fewer bytes than asked, so the loop advances past what went out. EINTR is
        // retried, and a return of 0 counts as failure, so the loop cannot spin forever.
        const ssize_t written = ::write(out.Get(), data, left);
        if (written < 0 && errno == EINTR)
            continue;
        ok = written > 0;
        if (ok)
        {
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    // The flush must come before the rename, so that the name never points at data still only in
    // memory.
    ok = ok && ::fsync(out.Get()) == 0;
    // Close runs even after an earlier failure, so the descriptor is always released, and an error
    // reported only at close fails the call.
    ok = out.Close() && ok;
    ok = ok && ::renameat(dir.Get(), temp.c_str(), dir.Get(), name.c_str()) == 0;
    if (!ok)
    {
        // The message takes errno before unlinkat can change it.
        Failure failure = MakeFailure(FailureKind::LocalFile, path + ": " + std::strerror(errno));
        ::unlinkat(dir.Get(), temp.c_str(), 0);
        return failure;
    }
    ::fsync(dir.Get());
    return {};
}
