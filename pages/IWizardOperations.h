#pragma once
#include "files/Version.h"
#include "procedures/PackageCheck.h"

#include <string>

// What a page may ask of the wizard that holds it. Pages never reach into
// each other: the sheet owns the state they share and carries out these
// named operations on it.
class IWizardOperations
{
public:
    virtual ~IWizardOperations() = default;

    // A successful verification: the versions installed on the adapter, and
    // whether an update of it did not finish (the update is offered then
    // whatever the versions say).
    virtual void SetInstalledVersions(const CVersion& bootRom, const CVersion& firmware, bool unfinishedUpdate) = 0;
    // What the update package's signature says, before it is unpacked; a
    // refused package offers no versions and no update.
    virtual void SetPackageCheck(const PackageCheck& check) = 0;
    // The versions that the update package carries.
    virtual void SetPackageVersions(const CVersion& bootRom, const CVersion& firmware) = 0;
    // Gives the manufacturing account, with the adapter's name as the access
    // page holds it, to the pages that open sessions of their own.
    virtual void SetSessionAccounts() = 0;

    // The update page's working folder; empty until one was made.
    virtual std::string GetWorkFolder() const = 0;
    // The update package found beside the program and the working folder
    // that it was unpacked into.
    virtual void SetPackage(const std::string& packagePath, const std::string& workFolder) = 0;
    // A backup archive that the selection page unpacked whole into a working
    // folder of its own: the update page works from that folder instead of
    // unpacking the archive a second time.
    virtual void HandOverUnpackedRestore(const std::string& workFolder) = 0;

    // Next on the selection page: the update page is fed from the package
    // (PrepareUpdate) or from a backup archive (PrepareRestore), the accounts
    // are handed over, and the update and final pages follow.
    virtual void PrepareUpdate() = 0;
    virtual void PrepareRestore(const std::string& archive) = 0;
    // Next with Backup: the final page follows at once.
    virtual void PrepareBackupResult() = 0;

    // One more result line on the final page.
    virtual void AddResultLine(unsigned id) = 0;
    // A line below the results: what the adapter reported after its
    // restart, or a step that did not finish.
    virtual void AddNote(const std::string& text) = 0;
};
