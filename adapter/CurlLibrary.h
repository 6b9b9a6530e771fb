#pragma once
#include <curl/curl.h>

// libcurl, loaded when the first FTP connection is made rather than when the
// program starts: it brings a few dozen libraries of its own (TLS, Kerberos,
// LDAP, ...) that the wizard has no use for until it talks to the adapter,
// and loading them would slow every start-up.
class CCurlLibrary
{
public:
    // The loaded library with libcurl's global set-up made, or null when it
    // cannot be loaded or set up: the FTP layer then cannot work at all.
    static const CCurlLibrary* Get();

    ~CCurlLibrary();
    CCurlLibrary(const CCurlLibrary&) = delete;
    CCurlLibrary& operator=(const CCurlLibrary&) = delete;

    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    void (*easy_reset)(CURL*) = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;

private:
    CCurlLibrary();
    bool Load();

    void* m_module = nullptr;
    CURLcode (*m_globalInit)(long) = nullptr;
    void (*m_globalCleanup)() = nullptr;
    bool m_bReady = false;
};

// The loaded library; only to be called where Get() gave one.
inline const CCurlLibrary& Curl()
{
    return *CCurlLibrary::Get();
}
