#pragma once
// The wizard: owns the five pages for the whole run, and the state they
// share; the pages ask for changes to it through the named operations of
// IWizardOperations. Only the pages in the page list can be reached.
#include "pages/AdapterAccessPage.h"
#include "pages/FinalPage.h"
#include "pages/IWizardOperations.h"
#include "pages/IntroPage.h"
#include "pages/UpdatePage.h"
#include "pages/UpdateQueryPage.h"
#include "ui/PropertySheet.h"

class CWizSheet : public CPropertySheet, public IWizardOperations
{
    Q_OBJECT

public:
    CWizSheet(unsigned captionId, QWidget* parent = nullptr, int startPage = 0);
    ~CWizSheet() override;

    // After the operation is chosen: with the update page (Update, Restore)
    // it is appended unless it is in the list already, without it (Backup)
    // it is taken out; the final page is then appended unless it is there.
    // No page is ever in the list twice and the final page stays last.
    void ArrangePagesForOperation(bool withUpdatePage);

    void SetInstalledVersions(const CVersion& bootRom, const CVersion& firmware, bool unfinishedUpdate) override;
    void SetPackageCheck(const PackageCheck& check) override;
    void SetPackageVersions(const CVersion& bootRom, const CVersion& firmware) override;
    void SetSessionAccounts() override;
    std::string GetWorkFolder() const override;
    void SetPackage(const std::string& packagePath, const std::string& workFolder) override;
    void HandOverUnpackedRestore(const std::string& workFolder) override;
    void PrepareUpdate() override;
    void PrepareRestore(const std::string& archive) override;
    void PrepareBackupResult() override;
    void AddResultLine(unsigned id) override;
    void AddNote(const std::string& text) override;

    CIntroPage& GetIntroPage() { return m_introPage; }
    CFinalPage& GetFinalPage() { return m_finalPage; }
    CUpdateQueryPage& GetUpdateQueryPage() { return m_updateQueryPage; }
    CAdapterAccessPage& GetAccessPage() { return m_accessPage; }
    CUpdatePage& GetUpdatePage() { return m_updatePage; }

    // Declared in the order of construction.
    CIntroPage m_introPage;
    CFinalPage m_finalPage;
    CUpdateQueryPage m_updateQueryPage;
    CAdapterAccessPage m_accessPage;
    CUpdatePage m_updatePage;
    bool m_bFinalPageAdded = false;
    bool m_bUpdatePageAdded = false;
};
