#include "procedures/PackageVersions.h"

#include "files/FindFileNoCase.h"
#include "files/UpdatePackage.h"

PackageVersions ReadPackageVersions(const std::string& unpackedFolder, bool unpackedWhole)
{
    PackageVersions versions;
    versions.unpackedWhole = unpackedWhole;
    if (const std::string path = FindFileNoCase(unpackedFolder, "bootrom.txt"); !path.empty())
        versions.bootRom = ReadVersionFile(path);
    if (const std::string path = FindFileNoCase(unpackedFolder, "version.txt"); !path.empty())
        versions.firmware = ReadVersionFile(path);
    return versions;
}
