// Preloaded into vsftpd by RealFtpServer. vsftpd authenticates every login
// through PAM, and PAM reads its service files from /etc/pam.d only: a test
// would have to write there, as root, for every server it starts. With this
// library pam_start takes the service files from the folder named by
// RQ880_PAM_CONFDIR instead, a private folder of the one server, so its user
// database lives beside its configuration. Unset, PAM behaves as usual.
#include <security/pam_appl.h>

#include <cstdlib>

extern "C" __attribute__((visibility("default"))) int pam_start(const char* service, const char* user,
                                                                const struct pam_conv* conversation,
                                                                pam_handle_t** handle)
{
    return pam_start_confdir(service, user, conversation, std::getenv("RQ880_PAM_CONFDIR"), handle);
}
