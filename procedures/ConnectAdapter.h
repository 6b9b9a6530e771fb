#pragma once
#include <string>

class CAdapterFtpConnection;
class IPrompts;

// The adapter and account with which a procedure logs on.
struct SessionAccount
{
    std::string adapter;
    std::string user;
    std::string password;
};

// The manufacturing account, with which every procedure after the
// verification logs on.
inline constexpr char kSessionUser[] = "JTV_GHI";
inline constexpr char kSessionPassword[] = "halyard";

// Logs the connection in and turns the failure kind into the message the
// user is shown: 0 when the adapter accepted the login, else the string id
// (timeout 110, name resolution 111, bad password 112, any other 113).
unsigned ConnectAdapter(CAdapterFtpConnection& connection, const std::string& server, const std::string& user,
                        const std::string& password);

// The FTP layer's own messages (a refused command) go to these prompts, and
// so does every line of the conversation (IPrompts::ShowFtpLine).
void ReportThrough(CAdapterFtpConnection& connection, IPrompts& prompts);
