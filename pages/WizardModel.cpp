/*
 * Builds the logon account from the adapter name, keeps the result lines capped, appends notes as
 * printable lines separated by line breaks, and copies a package check's outcome into the model.
 */
#include "pages/WizardModel.h"

#include "files/PrintableText.h"
#include "res/StringTable.h"

SessionAccount WizardModel::Session() const
{
    return {adapter, kSessionUser, kSessionPassword};
}

void WizardModel::AddResultLine(unsigned id)
{
    if (resultLines.size() < kResultLines)
        resultLines.push_back(LoadString(id));
}

void WizardModel::AddNote(const std::string& text)
{
    if (text.empty())
        return;
    // A note may carry what the adapter answered: kept printable.
    notes += (notes.empty() ? "" : "\n") + PrintableText(text, LineBreaks::Kept);
}

void WizardModel::TakePackageCheck(const PackageCheck& check)
{
    packageSignature = check.SignatureLine();
    packageSha256 = check.signature.sha256;
    packageSha256Line = check.Sha256Line();
    packageRefused = !check.Allowed();
    if (!packageRefused)
        return;
    // Each package field is reset here, so a page that reads the model later finds no versions or
    // path left from a package checked earlier.
    packageBootRom = CVersion();
    packageFirmware = CVersion();
    packageOffered = false;
    packagePath.clear();
}
