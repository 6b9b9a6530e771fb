#pragma once
#include <string>

class CAdapterFtpConnection;

// Logs the connection in and turns the failure kind into the message the
// user is shown: 0 when the adapter accepted the login, else the string id
// (timeout 110, name resolution 111, bad password 112, any other 113).
unsigned ConnectAdapter(CAdapterFtpConnection& connection, const std::string& server, const std::string& user,
                        const std::string& password);
