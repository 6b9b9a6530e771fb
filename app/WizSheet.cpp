/*
 * Builds the wizard with three pages listed and leaves the update and final pages out until an
 * operation is chosen. The IWizardOperations methods the pages call write into the update query,
 * update and final pages, and ArrangePagesForOperation keeps the page list in step with two flags.
 */
#include "app/WizSheet.h"

#include "procedures/SessionAccount.h"
#include "res/StringTable.h"

CWizSheet::CWizSheet(unsigned captionId, QWidget* parent, int startPage)
    : CPropertySheet(LoadString(captionId), parent, startPage)
    , m_updateQueryPage(*this)
    , m_accessPage(*this)
    , m_updatePage(*this)
{
    AddPage(&m_introPage);
    AddPage(&m_accessPage);
    AddPage(&m_updateQueryPage);
}

CWizSheet::~CWizSheet() = default;

void CWizSheet::SetSessionAccounts()
{
    // Both pages take the adapter name the access page holds at this moment; a later change there
    // reaches them only through another call.
    m_updatePage.SetSessionAccount(m_accessPage.m_strAdapterName, kSessionUser, kSessionPassword);
    m_updateQueryPage.SetSessionAccount(m_accessPage.m_strAdapterName, kSessionUser, kSessionPassword);
}

void CWizSheet::ArrangePagesForOperation(bool withUpdatePage)
{
    // The flags record what is in the page list, so repeating a call with the same choice adds or
    // removes nothing.
    if (withUpdatePage && !m_bUpdatePageAdded)
    {
        AddPage(&m_updatePage);
        m_bUpdatePageAdded = true;
    }
    else if (!withUpdatePage && m_bUpdatePageAdded)
    {
        RemovePage(&m_updatePage);
        m_bUpdatePageAdded = false;
    }
    if (!m_bFinalPageAdded)
    {
        AddPage(&m_finalPage);
        m_bFinalPageAdded = true;
    }
}

void CWizSheet::SetInstalledVersions(const CVersion& bootRom, const CVersion& firmware, bool unfinishedUpdate)
{
    m_updateQueryPage.m_verInstalledBootRom = bootRom;
    m_updateQueryPage.m_verInstalledFirmware = firmware;
    m_updateQueryPage.m_bUnfinishedUpdate = unfinishedUpdate;
}

void CWizSheet::SetPackageCheck(const PackageCheck& check)
{
    // The signature and hash lines are stored whether the package is allowed or refused.
    m_updateQueryPage.m_strPackageSignature = check.SignatureLine();
    m_updateQueryPage.m_strPackageSha256 = check.Sha256Line();
    m_updateQueryPage.m_bPackageRefused = !check.Allowed();
    if (check.Allowed())
        return;
    // Nothing of a package seen earlier stays on offer.
    m_updateQueryPage.m_verPackageBootRom = CVersion();
    m_updateQueryPage.m_verPackageFirmware = CVersion();
    m_updateQueryPage.m_bPackageOffered = false;
    m_updatePage.SetPackagePath({});
}

void CWizSheet::SetPackageVersions(const CVersion& bootRom, const CVersion& firmware)
{
    m_updateQueryPage.m_verPackageBootRom = bootRom;
    m_updateQueryPage.m_verPackageFirmware = firmware;
    // Only this call offers a package; SetPackageCheck with a refused package takes the offer
    // back.
    m_updateQueryPage.m_bPackageOffered = true;
}

std::string CWizSheet::GetWorkFolder() const
{
    return m_updatePage.GetWorkFolder();
}

void CWizSheet::SetPackage(const std::string& packagePath, const std::string& workFolder)
{
    m_updatePage.SetPackagePath(packagePath);
    m_updatePage.SetWorkFolder(workFolder);
}

void CWizSheet::HandOverUnpackedRestore(const std::string& workFolder)
{
    m_updatePage.TakeUnpackedFolder(workFolder);
}

void CWizSheet::PrepareUpdate()
{
    // Update and restore differ only in m_bFromPackage and the restore archive; both then set the
    // session accounts and list the update page.
    m_updatePage.m_bFromPackage = true;
    SetSessionAccounts();
    ArrangePagesForOperation(true);
}

void CWizSheet::PrepareRestore(const std::string& archive)
{
    m_updatePage.m_bFromPackage = false;
    m_updatePage.SetRestorePath(archive);
    SetSessionAccounts();
    ArrangePagesForOperation(true);
}

void CWizSheet::PrepareBackupResult()
{
    ArrangePagesForOperation(false);
}

void CWizSheet::AddResultLine(unsigned id)
{
    m_finalPage.AddResultLine(id);
}

void CWizSheet::AddNote(const std::string& text)
{
    m_finalPage.AddNote(text);
}
