/*
 * Opens libcurl with dlopen, copies each function it needs into a pointer, then runs libcurl's
 * global set-up. Get() hands out one instance, built on its first call, or null if any of those
 * steps failed.
 */
#include "adapter/CurlLibrary.h"

#include <dlfcn.h>

namespace
{
template <typename Function>
bool Resolve(void* module, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(module, name));
    return function != nullptr;
}
} // namespace

const CCurlLibrary* CCurlLibrary::Get()
{
    // Built once, on the first call; a failed load is never retried, so every later Get() is null
    // as well.
    static CCurlLibrary library;
    return library.m_bReady ? &library : nullptr;
}

CCurlLibrary::CCurlLibrary()
{
    m_bReady = Load();
}

bool CCurlLibrary::Load()
{
    // RTLD_NOW resolves every symbol at load time rather than at first use.
    m_module = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!m_module)
        return false;
    const bool resolved = Resolve(m_module, "curl_global_init", m_globalInit) &&
                          Resolve(m_module, "curl_global_cleanup", m_globalCleanup) &&
                          Resolve(m_module, "curl_easy_init", easy_init) &&
                          Resolve(m_module, "curl_easy_cleanup", easy_cleanup) &&
                          Resolve(m_module, "curl_easy_reset", easy_reset) &&
                          Resolve(m_module, "curl_easy_setopt", easy_setopt) &&
                          Resolve(m_module, "curl_easy_perform", easy_perform) &&
                          Resolve(m_module, "curl_easy_getinfo", easy_getinfo) &&
                          Resolve(m_module, "curl_easy_strerror", easy_strerror) &&
                          Resolve(m_module, "curl_slist_append", slist_append) &&
                          Resolve(m_module, "curl_slist_free_all", slist_free_all);
    if (!resolved || m_globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    {
        // No global set-up happened that would need undoing, so the destructor skips the cleanup
        // call.
        m_globalCleanup = nullptr;
        return false;
    }
    return true;
}

CCurlLibrary::~CCurlLibrary()
{
    // Cleanup runs before dlclose, while the function's code is still mapped.
    if (m_globalCleanup)
        m_globalCleanup();
    if (m_module)
        dlclose(m_module);
}
