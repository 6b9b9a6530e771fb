#pragma once
#include <gpgme.h>

#include <memory>
#include <type_traits>

// Owners of GPGME's handles: each is released with its own function when it
// goes. Made empty, and filled with Adopt*() from what GPGME hands out.
using OwnedGpgmeContext = std::unique_ptr<std::remove_pointer_t<gpgme_ctx_t>, decltype(&gpgme_release)>;
using OwnedGpgmeData = std::unique_ptr<std::remove_pointer_t<gpgme_data_t>, decltype(&gpgme_data_release)>;
using OwnedGpgmeKey = std::unique_ptr<std::remove_pointer_t<gpgme_key_t>, decltype(&gpgme_key_unref)>;

inline OwnedGpgmeContext AdoptGpgmeContext(gpgme_ctx_t context = nullptr)
{
    return OwnedGpgmeContext(context, &gpgme_release);
}

inline OwnedGpgmeData AdoptGpgmeData(gpgme_data_t data = nullptr)
{
    return OwnedGpgmeData(data, &gpgme_data_release);
}

inline OwnedGpgmeKey AdoptGpgmeKey(gpgme_key_t key = nullptr)
{
    return OwnedGpgmeKey(key, &gpgme_key_unref);
}

// Sets GPGME up once for the process, whichever thread comes first; false
// when the library found at run time is older than the one built against.
// GPGME ignores SIGPIPE from then on (its engines are reached over pipes),
// so a write to a closed pipe fails with EPIPE instead of ending the program.
bool GpgmeReady();
