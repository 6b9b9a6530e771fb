/*
 * Makes a path absolute against the working folder and normalizes it lexically; on empty input or
 * error the input returns unchanged.
 */
#include "platform/AbsolutePath.h"

#include <filesystem>
#include <system_error>

std::string AbsolutePath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}
