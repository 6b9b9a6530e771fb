#pragma once
#include "files/Version.h"
#include "procedures/PackageCheck.h"
#include "procedures/SessionAccount.h"

#include <string>
#include <vector>

// What the pages of one run of the wizard share. The sheet (CWizSheet) owns
// it and hands it to every page it makes; a page reads it and changes it,
// and no page reaches into another. What only one page needs (the texts of
// its fields, its progress window) stays in that page.
struct WizardModel
{
    // The adapter's name or address, as typed on the access page.
    std::string adapter;

    // Read by the last successful verification: the versions installed on
    // the adapter, and whether this PC keeps a note of an update of it that
    // did not finish (an update is offered then, whatever the versions say).
    CVersion installedBootRom;
    CVersion installedFirmware;
    bool unfinishedUpdate = false;

    // The update package, and the versions it carries (packageOffered once
    // they were read whole).
    std::string packagePath;
    CVersion packageBootRom;
    CVersion packageFirmware;
    bool packageOffered = false;
    // What the package's signature says (PackageCheck::SignatureLine), its
    // SHA-256 and the line that shows it; a refused package offers no
    // versions and no update.
    std::string packageSignature;
    std::string packageSha256;
    std::string packageSha256Line;
    bool packageRefused = false;

    // What the update page installs: the package, or the backup at
    // restorePath.
    bool fromPackage = true;
    std::string restorePath;

    // The update page's working folder; empty until one was made.
    // unpackedWhole: the archive came out of it whole. handedOver: the
    // selection page unpacked the backup to restore into it, and the update
    // page's next activation works from it as it is.
    std::string workFolder;
    bool unpackedWhole = false;
    bool handedOver = false;

    // What the final page shows: up to three result lines (the string
    // table's texts), and notes below them, one a line, printable.
    std::vector<std::string> resultLines;
    std::string notes;

    // What the update package's signature says, before it is unpacked: for a
    // refused package nothing of a package seen earlier stays on offer.
    void TakePackageCheck(const PackageCheck& check);

    // The account every procedure after the verification logs on with: the
    // manufacturing account, on this adapter.
    SessionAccount Session() const;
    // One more result line; with three there already, nothing changes.
    void AddResultLine(unsigned id);
    // A line below the results: what the adapter reported after its
    // restart, or a step that did not finish. Empty text adds nothing.
    void AddNote(const std::string& text);

    static constexpr std::size_t kResultLines = 3;
};
