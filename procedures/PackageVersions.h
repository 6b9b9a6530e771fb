#pragma once
#include "files/Version.h"

#include <optional>
#include <string>

// The versions an update package carries, read from the package unpacked
// into a folder: "bootrom.txt" and "version.txt" at its top, in any case.
struct PackageVersions
{
    std::optional<CVersion> bootRom;
    std::optional<CVersion> firmware;
    bool unpackedWhole = false;

    // A package that did not unpack whole would install only part of the
    // firmware, and one without both version files cannot be compared: such
    // a package offers no versions at all.
    bool Offered() const { return unpackedWhole && bootRom && firmware; }
};

PackageVersions ReadPackageVersions(const std::string& unpackedFolder, bool unpackedWhole);

// Which parts of the package are newer than what the adapter has installed.
// An update is offered only when one of them is; with nothing asked for, it
// installs those.
struct NewerParts
{
    bool bootRom = false;
    bool firmware = false;
    bool Any() const { return bootRom || firmware; }
};

NewerParts CompareWithInstalled(const CVersion& packageBootRom, const CVersion& packageFirmware,
                                const CVersion& installedBootRom, const CVersion& installedFirmware);
