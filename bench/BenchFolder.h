#pragma once
#include <filesystem>

// A fresh folder under the temporary folder; removed with everything in it
// when the object goes.
class CBenchFolder
{
public:
    CBenchFolder();
    ~CBenchFolder();
    CBenchFolder(const CBenchFolder&) = delete;
    CBenchFolder& operator=(const CBenchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Puts the temporary folder (TMPDIR, inherited by the servers and tools the
// benchmark starts) in memory when the machine has /dev/shm and the caller
// chose none: the write-back of other programs on a shared disk otherwise
// stalls file creation now and then and swamps the figures.
void PreferMemoryTempFolder();

// Points XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR (inherited by the
// programs the benchmark starts) at owner-only folders below `folder`: the
// setup copies, the notes of unfinished updates and the adapters' locks
// that the procedures keep then go with the benchmark's folder instead of
// piling up in the user's home.
void KeepUserFoldersIn(const std::filesystem::path& folder);
