/*
 * Removes the held working folder when another path replaces it or when the holder is destroyed.
 */
#include "cli/ScopedWorkFolder.h"

#include "files/WorkFolder.h"

ScopedWorkFolder::~ScopedWorkFolder()
{
    Reset({});
}

void ScopedWorkFolder::Reset(std::string path)
{
    if (!m_path.empty() && path != m_path)
        RemoveWorkFolder(m_path);
    m_path = std::move(path);
}
