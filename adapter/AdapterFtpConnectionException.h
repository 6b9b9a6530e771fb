#pragma once

// The four ways a login on the adapter can fail. They carry nothing: the kind
// is the whole message. Only CAdapterFtpConnection::Connect throws them.
class CAdapterFtpConnectionException
{
};

class CAdapterFtpConnectionTimeoutException : public CAdapterFtpConnectionException
{
};

class CAdapterFtpConnectionNameResolutionException : public CAdapterFtpConnectionException
{
};

class CAdapterFtpConnectionBadPasswordException : public CAdapterFtpConnectionException
{
};

class CAdapterFtpConnectionGeneralException : public CAdapterFtpConnectionException
{
};
