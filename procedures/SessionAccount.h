#pragma once
#include <string>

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
