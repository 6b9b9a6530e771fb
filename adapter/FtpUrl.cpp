#include "adapter/FtpUrl.h"

#include "files/SafeName.h"

#include <cctype>
#include <string_view>

namespace
{
std::string EncodePathSegment(std::string_view segment)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : segment)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~')
        {
            out += ch;
        }
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
} // namespace

std::string FtpUrl(const std::string& baseUrl, const std::string& path)
{
    if (!IsFreeOfControlCharacters(path))
        return {};
    // The URL's path after the first "/" is what the server is given; an
    // absolute remote path therefore starts with an encoded "/".
    std::string url = baseUrl + "/";
    std::size_t start = 0;
    while (start <= path.size())
    {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        url += EncodePathSegment(std::string_view(path).substr(start, end - start));
        if (slash == std::string::npos)
            break;
        url += "%2F";
        start = slash + 1;
    }
    // Keep a folder's trailing "/" as a real separator so that libcurl
    // treats the URL as a folder (a listing).
    if (!path.empty() && path.back() == '/' && url.size() >= 3 && url.compare(url.size() - 3, 3, "%2F") == 0)
        url.replace(url.size() - 3, 3, "/");
    return url;
}

std::string FolderArgument(const std::string& folder)
{
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}
