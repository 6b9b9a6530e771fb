#include "adapter/CurlEasyHandle.h"

#include <mutex>
#include <new>

CCurlEasyHandle CCurlEasyHandle::Create()
{
    static std::once_flag once;
    static bool globalReady = false;
    std::call_once(once, [] { globalReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    CCurlEasyHandle handle;
    if (globalReady)
        handle.m_handle.reset(curl_easy_init());
    return handle;
}

void CCurlStringList::Append(const char* text)
{
    curl_slist* grown = curl_slist_append(m_list.get(), text);
    if (!grown)
        throw std::bad_alloc();
    (void)m_list.release();
    m_list.reset(grown);
}
