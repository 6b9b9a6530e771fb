#pragma once
#include <string>

// The URL of a path on the adapter below the login's base URL
// ("ftp://host:port"). Every segment is percent-encoded, and the path's
// first "/" goes in encoded, so that the server is given the path as it is;
// a folder's trailing "/" stays a real separator (libcurl then lists).
// Empty for a path that holds a control character: percent-encoding would
// carry it through the URL, and libcurl would send it decoded.
std::string FtpUrl(const std::string& baseUrl, const std::string& path);

// "/a/b/" as the argument of CWD: "/a/b"; the root stays "/".
std::string FolderArgument(const std::string& folder);
