#pragma once
#include "adapter/AdapterFtpConnection.h"
#include "files/PrintableText.h"
#include "ui/MessageBoxes.h"

// The FTP layer shows nothing itself. A test that holds it to what it shows
// the user hands a connection the wizard's box for its reports (the text
// made printable, as CWizardPrompts does), so that the prompt recorder sees
// each one as it would have appeared.
inline void ReportInBoxes(CAdapterFtpConnection& connection)
{
    connection.SetFailureReporter(
        [](const std::string& message) { ShowFtpMessage(PrintableText(message, LineBreaks::Kept)); });
}
