#pragma once

// The FTP layer's failure codes. The numbers are the ones a Windows internet
// layer would report, so that "FtpCommand failed: Error #%d" reads the same
// on every platform the wizard runs on. A failed login has no code of its
// own: its FailureKind (res/Failure.h) tells how it failed.
enum FtpErrorCode : int
{
    FTP_OK = 0,
    FTP_ERROR_NOT_OPEN = 6,                 // no logged-in connection
    FTP_ERROR_TIMEOUT = 12002,              // the adapter did not answer in time
    FTP_ERROR_SERVER_FAILURE_REPLY = 12003, // the adapter answered with a failure reply
    FTP_ERROR_INTERNAL = 12004,             // anything the FTP client could not do, or refused to send
    FTP_ERROR_CONNECTION_ABORTED = 12030,   // the control or data connection was lost
};
