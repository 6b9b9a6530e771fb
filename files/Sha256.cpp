/*
 * Hashes a file with OpenSSL's EVP digest interface: opened by path, fed to the digest one 64 KiB
 * read at a time, finished and written out as two lower-case hex digits per byte; any failed step
 * gives nothing.
 */
#include "files/Sha256.h"

#include "files/FileDescriptor.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

std::optional<std::string> FileSha256(const std::string& path)
{
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen())
        return std::nullopt;
    // The unique_ptr's deleter frees the context on every return, the early ones included.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return std::nullopt;

    std::array<unsigned char, 65536> buffer;
    while (true)
    {
        const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
        if (got == 0)
            break;
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (EVP_DigestUpdate(digest.get(), buffer.data(), static_cast<std::size_t>(got)) != 1)
            return std::nullopt;
    }

    std::array<unsigned char, EVP_MAX_MD_SIZE> sum;
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(digest.get(), sum.data(), &length) != 1)
        return std::nullopt;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // For SHA-256 the length comes back as 32, so the text is 64 characters.
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i)
    {
        hex += kDigits[sum[i] >> 4];
        hex += kDigits[sum[i] & 0x0f];
    }
    return hex;
}
