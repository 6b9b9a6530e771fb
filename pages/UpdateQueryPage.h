#pragma once
#include "files/Version.h"
#include "ui/ProgressWindow.h"
#include "ui/PropertyPage.h"

#include <cstdint>
#include <memory>
#include <string>

class CProgressWindow;
class IWizardOperations;
class WizardDriver;
struct WizardModel;

// The installed and packaged versions side by side, and the choice of
// Update (offered only when the package is newer), Backup or Restore.
// Backup and the put-back of a setup copy run from here; Update and Restore
// go on to the update page. The versions come from the wizard's model.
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

    CUpdateQueryPage(WizardModel& model, IWizardOperations& wizard);
    ~CUpdateQueryPage() override;

    void OnCancel() override;
    bool OnSetActive() override;
    int OnWizardNext() override;

protected:
    void DoDataExchange(bool save) override;
    void CreateControls() override;

private:
    friend class WizardDriver;

    void UpdateButtons();
    void OnUpdateOption();
    void OnBackupOption();
    void OnRestoreOption();
    // A file name typed (or filled) into the backup or restore edit.
    void OnChangeFileName(int id);
    void OnBrowseRestore();
    void OnBrowseBackup();

    // Copies the adapter into the archive m_strBackupFile; true when it ran
    // to its end.
    bool RunBackup();
    // Puts a saved copy of the adapter's setup file back; false when the
    // user did not want it after all.
    bool PutBackSetup();

    unsigned ButtonsForOperation() const;
    void EnableControls(const int (&ids)[3], bool enable);
    void PlaceSignatureLine();
    void ShowSignatureLine();

    WizardModel& m_model;
    IWizardOperations& m_wizard;

    std::string m_strRestoreFile;
    std::int32_t m_nOperation = OperationUpdate;
    std::string m_strInstalledBootRom;
    std::string m_strInstalledFirmware;
    std::string m_strPrompt;
    std::string m_strBackupFile;
    std::string m_strPackageBootRom;
    std::string m_strPackageFirmware;
    std::string m_strPackageSignature;
    std::unique_ptr<CProgressWindow> m_pProgress;
};
