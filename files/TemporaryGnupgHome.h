#pragma once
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

    // The folder; empty when it could not be made, and Problem() says why.
    const std::string& Path() const { return m_path; }
    const std::string& Problem() const { return m_problem; }

    // Writes (or replaces) a file in the folder, readable by its owner only.
    // False with problem set when it could not be written whole.
    bool WriteFile(const std::string& name, const std::string& text, std::string& problem) const;

private:
    // Runs "gpgconf --homedir <folder> <arguments>" and waits for it.
    void RunGpgconf(const char* first, const char* second) const;

    std::string m_path;
    std::string m_problem;
};
