#pragma once
#include <curl/curl.h>

#include <memory>

// Owner of one libcurl easy handle (and of libcurl's global set-up, made once
// per process before the first handle).
class CCurlEasyHandle
{
public:
    CCurlEasyHandle() = default;
    // Creates a handle; Get() is null when libcurl could not make one.
    static CCurlEasyHandle Create();

    CURL* Get() const { return m_handle.get(); }
    explicit operator bool() const { return m_handle != nullptr; }
    void Reset() { m_handle.reset(); }

private:
    struct Deleter
    {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    std::unique_ptr<CURL, Deleter> m_handle;
};

// Owner of a curl_slist.
class CCurlStringList
{
public:
    CCurlStringList() = default;
    void Append(const char* text);
    curl_slist* Get() const { return m_list.get(); }

private:
    struct Deleter
    {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, Deleter> m_list;
};
