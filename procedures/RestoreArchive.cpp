#include "procedures/RestoreArchive.h"

#include <unistd.h>

bool RestoreArchiveReadable(const std::string& archive)
{
    return ::access(archive.c_str(), R_OK) == 0;
}
