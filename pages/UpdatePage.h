#pragma once
#include "procedures/UnpackedArchive.h"
#include "ui/PropertyPage.h"

#include <memory>
#include <string>

class CProgressWindow;
class WizardDriver;
struct WizardModel;

// The page that runs the chosen procedures, in the fixed order backup, boot
// ROM, run-time firmware, under one progress window. Fed either from the
// update package or from a backup to restore (as the wizard's model says),
// which it unpacks into the model's working folder on every activation.
class CUpdatePage : public CPropertyPage
{
    Q_OBJECT

public:
    explicit CUpdatePage(WizardModel& model);
    ~CUpdatePage() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    int OnWizardNext() override;
    void OnCancel() override;

protected:
    void DoDataExchange(bool save) override;
    void CreateControls() override;

private:
    friend class WizardDriver;

    void RefreshControls();
    void OnOptionChanged();
    void OnBrowse();
    void RunProcedures();
    void SetButtonText(int id, const char* text);
    // The package (after its signature is checked again) or the backup to
    // restore, unpacked into a new working folder.
    Result<UnpackedArchive> UnpackForUpdate();

    WizardModel& m_model;
    std::string m_strBackupFile;
    int m_bBackup = 0;
    int m_bBootRom = 0;
    int m_bFirmware = 0;
    std::unique_ptr<CProgressWindow> m_pProgress;
};
