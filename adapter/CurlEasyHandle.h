#pragma once
#include <curl/curl.h>

#include <memory>

// Owner of one libcurl easy handle.
class CCurlEasyHandle
{
public:
    CCurlEasyHandle() = default;
    // Creates a handle; Get() is null when libcurl could not be loaded or
    // could not make one.
    static CCurlEasyHandle Create();

    CURL* Get() const { return m_handle.get(); }
    explicit operator bool() const { return m_handle != nullptr; }
    void Reset() { m_handle.reset(); }

private:
    struct Deleter
    {
        void operator()(CURL* handle) const;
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
        void operator()(curl_slist* list) const;
    };
    std::unique_ptr<curl_slist, Deleter> m_list;
};
