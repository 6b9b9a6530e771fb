/*
 * Turns the outcome of a login into the string id the user is shown, and sends the FTP layer's
 * refused-command messages and conversation lines to the prompts.
 */
#include "procedures/ConnectAdapter.h"

#include "adapter/AdapterFtpConnection.h"
#include "procedures/IPrompts.h"
#include "res/StringTable.h"

unsigned ConnectAdapter(CAdapterFtpConnection& connection, const std::string& server, const std::string& user,
                        const std::string& password)
{
    // Only these four exception types become ids; any other exception leaves this function as it
    // was thrown.
    try
    {
        connection.Connect(server, user, password);
        return 0;
    }
    catch (const CAdapterFtpConnectionTimeoutException&)
    {
        return IDS_ERR_TIMEOUT;
    }
    catch (const CAdapterFtpConnectionNameResolutionException&)
    {
        return IDS_ERR_NAME_RESOLUTION;
    }
    catch (const CAdapterFtpConnectionBadPasswordException&)
    {
        return IDS_ERR_BAD_PASSWORD;
    }
    catch (const CAdapterFtpConnectionGeneralException&)
    {
        return IDS_ERR_CONNECT;
    }
}

void ReportThrough(CAdapterFtpConnection& connection, IPrompts& prompts)
{
    // Both lambdas hold prompts by reference, so the prompts must outlive every callback the
    // connection makes.
    connection.SetFailureReporter([&prompts](const std::string& message) { prompts.ShowAdapterMessage(message); });
    connection.SetCommandLog([&prompts](const std::string& line) { prompts.ShowFtpLine(line); });
}
