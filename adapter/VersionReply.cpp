#include "adapter/VersionReply.h"

namespace
{
// The reply goes through a buffer of this size; a longer one cannot be read
// and counts as no reply.
constexpr std::size_t kReplyBufferSize = 2048;
} // namespace

std::string BootRomVersionText(const std::string& reply)
{
    const std::string none = "v0.0 ";
    if (reply.size() >= kReplyBufferSize)
        return none;
    const auto marker = reply.find("Boot:");
    if (marker == std::string::npos)
        return none;
    const auto quote = reply.find('"', marker + 5);
    if (quote == std::string::npos)
        return none;
    return reply.substr(marker + 5, quote - (marker + 5));
}
