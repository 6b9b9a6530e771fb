/*
 * Reads the boot ROM and firmware versions from an unpacked package's version files, found by name
 * in any case, and compares them with the adapter's installed versions part by part.
 */
#include "procedures/PackageVersions.h"

#include "files/FindFileNoCase.h"
#include "files/UpdatePackage.h"

PackageVersions ReadPackageVersions(const std::string& unpackedFolder, bool unpackedWhole)
{
    PackageVersions versions;
    versions.unpackedWhole = unpackedWhole;
    // A missing file leaves its optional empty, which makes Offered() false; nothing fails here.
    if (const std::string path = FindFileNoCase(unpackedFolder, "bootrom.txt"); !path.empty())
        versions.bootRom = ReadVersionFile(path);
    if (const std::string path = FindFileNoCase(unpackedFolder, "version.txt"); !path.empty())
        versions.firmware = ReadVersionFile(path);
    return versions;
}

NewerParts CompareWithInstalled(const CVersion& packageBootRom, const CVersion& packageFirmware,
                                const CVersion& installedBootRom, const CVersion& installedFirmware)
{
    // Each part is judged on its own: a newer boot ROM with an unchanged firmware gives {true,
    // false}, so only the boot ROM is installed.
    return {packageBootRom.Compare(installedBootRom) < Same, packageFirmware.Compare(installedFirmware) < Same};
}
