#include "adapter/AdapterFtpConnection.h"

#include "adapter/AdapterAddress.h"
#include "adapter/CurlLibrary.h"
#include "adapter/FtpErrorCodes.h"
#include "adapter/FtpListing.h"
#include "adapter/FtpTimeouts.h"
#include "adapter/UploadPlan.h"
#include "adapter/VersionReply.h"
#include "files/SafeName.h"
#include "platform/Prompts.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace
{
bool g_failInternetOpen = false;

constexpr std::size_t kReadChunk = 1024;
constexpr const char* kBurnCommand = "site execute sp(delayedFunc, 1000, Boot, \"BURNROM\")";

// One command sent during a request and the reply lines that followed it.
struct Exchange
{
    std::string command;
    std::string reply;
};

// The three-digit code of the last line of a reply; 0 when there is none.
int ReplyCode(const std::string& reply)
{
    std::string_view text = reply;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    const auto start = text.rfind('\n');
    const std::string_view last = start == std::string_view::npos ? text : text.substr(start + 1);
    if (last.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (last[i] < '0' || last[i] > '9')
            return 0;
        code = code * 10 + (last[i] - '0');
    }
    return code;
}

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


std::string TempNameBeside(const std::string& local)
{
    static std::mt19937 rng{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x", static_cast<unsigned>(rng()));
    return local + suffix;
}

class CFileCloser
{
public:
    explicit CFileCloser(std::FILE* file) : m_file(file) {}
    ~CFileCloser()
    {
        if (m_file)
            std::fclose(m_file);
    }
    CFileCloser(const CFileCloser&) = delete;
    CFileCloser& operator=(const CFileCloser&) = delete;
    std::FILE* Get() const { return m_file; }
    // Closes now and tells whether everything written reached the file.
    bool Close()
    {
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    std::FILE* m_file;
};
} // namespace

// Everything one libcurl request needs and leaves behind.
struct CAdapterFtpConnection::Request
{
    std::string url;
    bool nobody = true;
    std::vector<std::string> quote;
    std::string* body = nullptr;        // download into memory
    std::FILE* download = nullptr;      // download into a file
    bool downloadFailed = false;
    std::FILE* upload = nullptr;
    curl_off_t uploadSize = 0;

    std::vector<Exchange> exchanges;
    CURLcode result = CURLE_OK;
    Outcome outcome = Outcome::Ok;
    int code = FTP_OK;
    std::string failureReply;

    const Exchange* Find(const std::string& command) const
    {
        for (auto it = exchanges.rbegin(); it != exchanges.rend(); ++it)
            if (it->command == command)
                return &*it;
        return nullptr;
    }
};

namespace
{
int DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto& exchanges = *static_cast<std::vector<Exchange>*>(user);
    if (type == CURLINFO_HEADER_OUT)
    {
        std::string command(data, size);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        exchanges.push_back({std::move(command), {}});
    }
    else if (type == CURLINFO_HEADER_IN)
    {
        if (exchanges.empty())
            exchanges.push_back({});
        exchanges.back().reply.append(data, size);
    }
    return 0;
}

size_t WriteToString(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

size_t ReadFromFile(char* data, size_t size, size_t count, void* user)
{
    auto* file = static_cast<std::FILE*>(user);
    const size_t read = std::fread(data, size, count, file);
    if (read == 0 && std::ferror(file))
        return CURL_READFUNC_ABORT;
    return read;
}
} // namespace

CAdapterFtpConnection::CAdapterFtpConnection() = default;

CAdapterFtpConnection::~CAdapterFtpConnection()
{
    Close();
}

void CAdapterFtpConnection::SetFailInternetOpenForTesting(bool fail)
{
    g_failInternetOpen = fail;
}

bool CAdapterFtpConnection::IsOpen() const
{
    return m_bLoggedIn && !m_bLost;
}

void CAdapterFtpConnection::Close()
{
    // Cleaning up the easy handle sends QUIT on a live connection and closes it.
    m_hFtp.Reset();
    m_bInternetOpen = false;
    m_bLoggedIn = false;
    m_bLost = false;
}

void CAdapterFtpConnection::MarkLost()
{
    m_bLost = true;
}

void CAdapterFtpConnection::ApplyCommonOptions()
{
    CURL* curl = m_hFtp.Get();
    const FtpTimeouts& timeouts = CurrentFtpTimeouts();
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The adapter sits on the local network: no proxy from the environment.
    Curl().easy_setopt(curl, CURLOPT_PROXY, "");
    Curl().easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
    Curl().easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    // Active mode on the control connection's own address; small device
    // servers know PORT, EPRT only where PORT cannot carry the address.
    Curl().easy_setopt(curl, CURLOPT_FTPPORT, "-");
    Curl().easy_setopt(curl, CURLOPT_FTP_USE_EPRT, m_bIpv6 ? 1L : 0L);
    Curl().easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs);
    Curl().easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max(1L, (timeouts.replyMs + 999) / 1000));
    Curl().easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, timeouts.acceptMs);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    Curl().easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    Curl().easy_setopt(curl, CURLOPT_DEBUGFUNCTION, DebugCallback);
}

std::string CAdapterFtpConnection::UrlFor(const std::string& path) const
{
    // Percent-encoding would carry a control character through the URL and
    // libcurl would send it decoded: such a path gets no URL at all.
    if (!IsFreeOfControlCharacters(path))
        return {};
    // The URL's path after the first "/" is what the server is given; an
    // absolute remote path therefore starts with an encoded "/".
    std::string url = m_baseUrl + "/";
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

bool CAdapterFtpConnection::Perform(Request& request)
{
    if (!m_hFtp || !m_bLoggedIn || m_bLost)
    {
        request.outcome = Outcome::Lost;
        request.code = FTP_ERROR_NOT_OPEN;
        LastFtpError() = {request.code, {}};
        return false;
    }
    const bool safe = !request.url.empty() &&
                      std::all_of(request.quote.begin(), request.quote.end(),
                                  [](const std::string& command) { return IsFreeOfControlCharacters(command); });
    if (!safe)
    {
        // Last line of defence: a CR or LF in a command or a path would put
        // a second command of somebody else's choosing on the wire. Nothing
        // is sent, and the login stays as it was.
        request.outcome = Outcome::Other;
        request.code = FTP_ERROR_INTERNAL;
        LastFtpError() = {request.code, {}};
        return false;
    }
    CURL* curl = m_hFtp.Get();
    Curl().easy_reset(curl);
    ApplyCommonOptions();
    Curl().easy_setopt(curl, CURLOPT_DEBUGDATA, &request.exchanges);
    Curl().easy_setopt(curl, CURLOPT_URL, request.url.c_str());

    CCurlStringList quote;
    for (const auto& command : request.quote)
        quote.Append(("*" + command).c_str());
    if (!request.quote.empty())
        Curl().easy_setopt(curl, CURLOPT_QUOTE, quote.Get());

    if (request.upload)
    {
        Curl().easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        Curl().easy_setopt(curl, CURLOPT_READFUNCTION, ReadFromFile);
        Curl().easy_setopt(curl, CURLOPT_READDATA, request.upload);
        Curl().easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, request.uploadSize);
    }
    else if (request.body)
    {
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToString);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, request.body);
    }
    else if (request.download)
    {
        Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        Curl().easy_setopt(curl, CURLOPT_WRITEDATA, request.download);
    }
    else
    {
        Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    }

    request.result = Curl().easy_perform(curl);

    long connects = 0;
    Curl().easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    if (connects > 0)
    {
        // libcurl found the login gone and logged in again by itself: what
        // this request did, it did on a new login, and the adapter may have
        // restarted in between. Report the loss instead.
        MarkLost();
        request.outcome = Outcome::Lost;
        request.code = FTP_ERROR_CONNECTION_ABORTED;
        LastFtpError() = {request.code, {}};
        return false;
    }

    switch (request.result)
    {
    case CURLE_OK:
        break;
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_COULDNT_RETR_FILE:
    {
        request.outcome = Outcome::FailureReply;
        request.code = FTP_ERROR_SERVER_FAILURE_REPLY;
        request.failureReply = request.exchanges.empty() ? std::string() : request.exchanges.back().reply;
        break;
    }
    case CURLE_OPERATION_TIMEDOUT:
        request.outcome = Outcome::Lost;
        request.code = FTP_ERROR_TIMEOUT;
        break;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        request.outcome = Outcome::Other;
        request.code = FTP_ERROR_INTERNAL;
        break;
    default:
        request.outcome = Outcome::Lost;
        request.code = FTP_ERROR_CONNECTION_ABORTED;
        break;
    }
    if (request.outcome == Outcome::Lost)
        MarkLost();

    // A local write or read failure also leaves the transfer half done; the
    // connection state after it is not to be trusted.
    if (request.outcome == Outcome::Other)
        MarkLost();

    // Quoted commands start with "*", so libcurl goes on after a failure
    // reply; their outcome is read from the reply itself.
    if (request.outcome == Outcome::Ok)
    {
        for (const auto& command : request.quote)
        {
            const Exchange* exchange = request.Find(command);
            if (!exchange)
            {
                MarkLost();
                request.outcome = Outcome::Lost;
                request.code = FTP_ERROR_CONNECTION_ABORTED;
                break;
            }
            const int code = ReplyCode(exchange->reply);
            if (code == 0 || code >= 400)
            {
                request.outcome = Outcome::FailureReply;
                request.code = FTP_ERROR_SERVER_FAILURE_REPLY;
                request.failureReply = exchange->reply;
                break;
            }
        }
    }

    LastFtpError() = {request.code, request.failureReply};
    return request.outcome == Outcome::Ok;
}

void CAdapterFtpConnection::Connect(const std::string& server, const std::string& user, const std::string& password)
{
    m_hFtp = g_failInternetOpen ? CCurlEasyHandle() : CCurlEasyHandle::Create();
    if (!m_hFtp)
    {
        MessagePrompt prompt;
        prompt.caption = GetApplicationName();
        prompt.text = "InternetOpen failed";
        prompt.icon = PromptIcon::Warning;
        ShowPromptMessage(prompt);
        // Without the FTP layer there is no login: say so as a failure, so
        // that nobody goes on as if the adapter had accepted one.
        throw CAdapterFtpConnectionGeneralException();
    }
    m_bInternetOpen = true;
    m_bLoggedIn = false;
    m_bLost = false;

    const auto address = ParseAdapterAddress(server);
    if (!address || IsReservedInvalidName(address->host))
        throw CAdapterFtpConnectionNameResolutionException();
    m_bIpv6 = address->ipv6;
    m_baseUrl = "ftp://" + address->host + ":" + std::to_string(address->port);
    m_user = user;
    m_password = password;

    CURL* curl = m_hFtp.Get();
    ApplyCommonOptions();
    std::vector<Exchange> exchanges;
    Curl().easy_setopt(curl, CURLOPT_DEBUGDATA, &exchanges);
    const std::string url = m_baseUrl + "/";
    Curl().easy_setopt(curl, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode result = Curl().easy_perform(curl);
    switch (result)
    {
    case CURLE_OK:
        m_bLoggedIn = true;
        return;
    case CURLE_OPERATION_TIMEDOUT:
        throw CAdapterFtpConnectionTimeoutException();
    case CURLE_COULDNT_RESOLVE_HOST:
        throw CAdapterFtpConnectionNameResolutionException();
    case CURLE_LOGIN_DENIED:
        throw CAdapterFtpConnectionBadPasswordException();
    default:
        throw CAdapterFtpConnectionGeneralException();
    }
}

bool CAdapterFtpConnection::RawCommand(const std::string& command, std::string* reply, bool report)
{
    Request request;
    request.url = m_baseUrl + "/";
    request.quote.push_back(command);
    const bool ok = Perform(request);
    if (ok && reply)
    {
        if (const Exchange* exchange = request.Find(command))
            *reply = exchange->reply;
    }
    if (!ok && report)
        ReportCommandFailure();
    return ok;
}

std::string CAdapterFtpConnection::SendSiteCommand(const std::string& command)
{
    std::string reply;
    RawCommand(command, &reply, true);
    return reply;
}

CVersion CAdapterFtpConnection::QueryBootRomVersion()
{
    std::string reply;
    RawCommand("site version", &reply, true);
    return CVersion(BootRomVersionText(reply));
}

CVersion CAdapterFtpConnection::QueryFirmwareVersion()
{
    std::string versionText = "0.0 ";
    const std::string text = ReadRemoteFile("version.txt");
    if (!text.empty())
        versionText = text;
    return CVersion(versionText);
}

void CAdapterFtpConnection::SyncFlashFileSystem()
{
    RawCommand("site ffs sync", nullptr, true);
}

void CAdapterFtpConnection::FormatFlashFileSystem()
{
    RawCommand("site ffs format", nullptr, true);
}

bool CAdapterFtpConnection::BurnBootRom()
{
    return RawCommand(kBurnCommand, nullptr, true);
}

void CAdapterFtpConnection::RebootAdapter()
{
    // The adapter may drop the line instead of answering: nothing to report.
    RawCommand("site reboot", nullptr, false);
}

std::string CAdapterFtpConnection::ReadRemoteFile(const std::string& name)
{
    std::string raw;
    try
    {
        Request request;
        request.url = UrlFor(name);
        request.body = &raw;
        Perform(request);
    }
    catch (...)
    {
        // Whatever arrived before the failure is the answer.
    }
    // The file is read in chunks of 1024 bytes into a zero-terminated buffer:
    // a zero byte cuts its chunk short there.
    std::string text;
    for (std::size_t start = 0; start < raw.size(); start += kReadChunk)
    {
        const std::string_view chunk = std::string_view(raw).substr(start, kReadChunk);
        text.append(chunk.substr(0, chunk.find('\0')));
    }
    return text;
}

std::optional<std::vector<FtpListingEntry>> CAdapterFtpConnection::ListFolder(const std::string& folder)
{
    std::string listing;
    Request request;
    request.url = UrlFor(folder);
    request.body = &listing;
    if (!Perform(request))
        return std::nullopt;
    return ParseListing(listing);
}

void CAdapterFtpConnection::BuildRemoteFileList()
{
    m_bListComplete = true;
    std::vector<std::string> folders{"/"};
    for (std::size_t i = 0; i < folders.size(); ++i)
    {
        const auto entries = ListFolder(folders[i]);
        if (!entries)
        {
            m_bListComplete = false;
            continue;
        }
        for (const auto& entry : *entries)
        {
            if (entry.name == "." || entry.name == "..")
                continue;
            if (!IsSafePathPart(entry.name))
            {
                // A name that cannot be one local name, or that would carry a
                // control character into the next command, is never used; the
                // list is then not the whole adapter.
                m_bListComplete = false;
                continue;
            }
            if (entry.isDirectory)
                folders.push_back(folders[i] + entry.name + "/");
        }
    }
    for (const auto& folder : folders)
    {
        const auto entries = ListFolder(folder);
        if (!entries)
        {
            m_bListComplete = false;
            continue;
        }
        for (const auto& entry : *entries)
        {
            if (!entry.isDirectory && IsSafePathPart(entry.name))
                remoteFiles.push_back(folder + entry.name);
        }
    }
}

bool CAdapterFtpConnection::GetNextRemoteFile(std::string& path)
{
    if (remoteFiles.empty())
        BuildRemoteFileList();
    if (nextRemoteFile < 0 || static_cast<std::size_t>(nextRemoteFile) >= remoteFiles.size())
        return false;
    path = remoteFiles[static_cast<std::size_t>(nextRemoteFile++)];
    return true;
}

int CAdapterFtpConnection::GetRemoteFileCount()
{
    if (remoteFiles.empty())
        BuildRemoteFileList();
    return static_cast<int>(remoteFiles.size());
}

FtpGetResult CAdapterFtpConnection::FetchFile(const std::string& remote, const std::string& local)
{
    const std::string temp = TempNameBeside(local);
    Request request;
    bool ok = false;
    {
        CFileCloser file(std::fopen(temp.c_str(), "wb"));
        if (!file.Get())
        {
            LastFtpError() = {FTP_ERROR_INTERNAL, {}};
            return FtpGetResult::Failed;
        }
        request.url = UrlFor(remote);
        request.download = file.Get();
        ok = Perform(request);
        ok = file.Close() && ok;
    }
    std::error_code ec;
    if (ok)
    {
        fs::rename(temp, local, ec);
        if (!ec)
            return FtpGetResult::Ok;
        LastFtpError() = {FTP_ERROR_INTERNAL, {}};
    }
    fs::remove(temp, ec);
    if (request.result == CURLE_REMOTE_FILE_NOT_FOUND && request.outcome == Outcome::FailureReply)
        return FtpGetResult::NoSuchFile;
    return FtpGetResult::Failed;
}

bool CAdapterFtpConnection::GetFile(const std::string& remote, const std::string& local)
{
    return FetchFile(remote, local) == FtpGetResult::Ok;
}

bool CAdapterFtpConnection::PutFile(const std::string& local, const std::string& remote)
{
    CFileCloser file(std::fopen(local.c_str(), "rb"));
    if (!file.Get())
    {
        LastFtpError() = {FTP_ERROR_INTERNAL, {}};
        return false;
    }
    std::error_code ec;
    const auto size = fs::file_size(local, ec);
    if (ec)
    {
        LastFtpError() = {FTP_ERROR_INTERNAL, {}};
        return false;
    }
    Request request;
    request.url = UrlFor(remote);
    request.upload = file.Get();
    request.uploadSize = static_cast<curl_off_t>(size);
    return Perform(request);
}

bool CAdapterFtpConnection::CreateRemoteFolder(const std::string& remote)
{
    return RawCommand("MKD " + remote, nullptr, false);
}

bool CAdapterFtpConnection::PutTree(const std::string& localFolder, const std::string& remoteFolder)
{
    UploadPlan plan;
    if (!PlanUpload(localFolder, remoteFolder, plan))
    {
        LastFtpError() = {FTP_ERROR_INTERNAL, {}};
        return false;
    }
    return PutTree(plan);
}

bool CAdapterFtpConnection::PutTree(const UploadPlan& plan)
{
    bool allDone = true;
    // A folder that could not be made is skipped with everything below it.
    std::string skipped;
    for (const UploadPlan::Step& step : plan.steps)
    {
        if (!skipped.empty() && step.remote.compare(0, skipped.size(), skipped) == 0)
            continue;
        skipped.clear();
        if (step.folder)
        {
            if (!CreateRemoteFolder(step.remote))
            {
                allDone = false;
                skipped = step.remote + "/";
            }
        }
        else if (!PutFile(step.local, step.remote))
        {
            allDone = false;
        }
    }
    return allDone;
}
