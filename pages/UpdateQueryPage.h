#pragma once
#include "files/Version.h"
#include "ui/ProgressWindow.h"
#include "ui/PropertyPage.h"

#include <cstdint>
#include <memory>
#include <string>

class CProgressWindow;
class IWizardOperations;

// The installed and packaged versions side by side, and the choice of
// Update (offered only when the package is newer), Backup or Restore.
// Backup runs from here; Update and Restore go on to the update page.
class CUpdateQueryPage : public CPropertyPage
{
    Q_OBJECT

public:
    enum Operation : std::int32_t
    {
        OperationUpdate = 0,
        OperationBackup = 1,
        OperationRestore = 2,
    };

    explicit CUpdateQueryPage(IWizardOperations& wizard);
    ~CUpdateQueryPage() override;

    void SetSessionAccount(const std::string& adapter, const std::string& user, const std::string& password);

    void OnCancel() override;
    bool OnSetActive() override;
    int OnWizardNext() override;

    void UpdateButtons();
    void OnUpdateOption();
    void OnBackupOption();
    void OnRestoreOption();
    void OnChangeFileName();
    void OnBrowseRestore();
    void OnBrowseBackup();

    // Copies the adapter into the archive m_strBackupFile; true when it ran
    // to its end.
    bool RunBackup();
    // Puts a saved copy of the adapter's setup file back; false when the
    // user did not want it after all.
    bool PutBackSetup();

    std::string m_strRestoreFile;
    std::int32_t m_nOperation = OperationUpdate;
    std::string m_strInstalledBootRom;
    std::string m_strInstalledFirmware;
    std::string m_strPrompt;
    std::string m_strBackupFile;
    std::string m_strPackageBootRom;
    std::string m_strPackageFirmware;
    CVersion m_verPackageBootRom;
    CVersion m_verPackageFirmware;
    CVersion m_verInstalledBootRom;
    CVersion m_verInstalledFirmware;
    // The package's versions were read; an update of the adapter did not
    // finish (it is offered then, whatever the versions say).
    bool m_bPackageOffered = false;
    bool m_bUnfinishedUpdate = false;
    // What the package's signature says (PackageCheck::SignatureLine), and
    // the package's SHA-256 line; a refused package offers no update.
    std::string m_strPackageSignature;
    std::string m_strPackageSha256;
    bool m_bPackageRefused = false;
    std::unique_ptr<CProgressWindow> m_pProgress;
    std::string m_strSessionUser;
    std::string m_strSessionPassword;
    std::string m_strSessionAdapter;

protected:
    void DoDataExchange(bool save) override;

private:
    unsigned ButtonsForOperation() const;
    void PlaceSignatureLine();
    void ShowSignatureLine();
    void EnableControls(const int (&ids)[3], bool enable);

    IWizardOperations& m_wizard;

    bool m_bFilling = false;
};
