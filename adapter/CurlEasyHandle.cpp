/*
 * Frees easy handles and string lists through the run-time loaded libcurl reached by Curl().
 */
#include "adapter/CurlEasyHandle.h"

#include "adapter/CurlLibrary.h"

#include <new>

CCurlEasyHandle CCurlEasyHandle::Create()
{
    CCurlEasyHandle handle;
    if (const CCurlLibrary* curl = CCurlLibrary::Get())
        handle.m_handle.reset(curl->easy_init());
    return handle;
}

void CCurlEasyHandle::Deleter::operator()(CURL* handle) const
{
    Curl().easy_cleanup(handle);
}

void CCurlStringList::Append(const char* text)
{
    // The old head is released only once a non-null result has come back, so on failure the list
    // stays owned and unchanged.
    curl_slist* grown = Curl().slist_append(m_list.get(), text);
    if (!grown)
        throw std::bad_alloc();
    (void)m_list.release();
    m_list.reset(grown);
}

void CCurlStringList::Deleter::operator()(curl_slist* list) const
{
    Curl().slist_free_all(list);
}
