#pragma once
#include "res/Failure.h"

#include <string>

// A GnuPG home folder for one piece of work, apart from the user's own
// (~/.gnupg, $GNUPGHOME): a new "rq880-gnupg-XXXXXX" made with mkdtemp under
// $TMPDIR (or /tmp when that is not set or not absolute), so only its owner
// may enter it. When the object goes, whatever GnuPG started for the folder
// (an agent, a dirmngr) is told to stop and the folder goes with all it
// holds.
class CTemporaryGnupgHome
{
public:
    CTemporaryGnupgHome();
    ~CTemporaryGnupgHome();
    CTemporaryGnupgHome(const CTemporaryGnupgHome&) = delete;
    CTemporaryGnupgHome& operator=(const CTemporaryGnupgHome&) = delete;

    // The folder; empty when it could not be made, and Made() says why.
    const std::string& Path() const { return m_path; }
    // Whether the folder was made; the failure (LocalFile) names the folder
    // it was to be made in and the system's words.
    const Result<>& Made() const { return m_made; }

    // Writes (or replaces) a file in the folder, readable by its owner only.
    // A failure (LocalFile) naming the file when it was not written whole.
    Result<> WriteFile(const std::string& name, const std::string& text) const;

private:
    // Runs "gpgconf --homedir <folder> <arguments>" and waits for it.
    void RunGpgconf(const char* first, const char* second) const;

    std::string m_path;
    Result<> m_made;
};
