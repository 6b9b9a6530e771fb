#include "files/GpgmeHandles.h"

bool GpgmeReady()
{
    // Function-local static: the check runs once, and C++ makes its start thread-safe.
    static const bool ready = gpgme_check_version(GPGME_VERSION) != nullptr;
    return ready;
}
