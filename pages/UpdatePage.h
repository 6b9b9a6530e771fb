#pragma once
#include "procedures/UnpackedArchive.h"
#include "ui/PropertyPage.h"

#include <memory>
#include <string>

class CProgressWindow;
class IWizardOperations;

// The page that runs the chosen procedures, in the fixed order backup, boot
// ROM, run-time firmware, under one progress window. Fed either from the
// update package or from a backup to restore, which it unpacks into the
// working folder on every activation.
class CUpdatePage : public CPropertyPage
{
    Q_OBJECT

public:
    explicit CUpdatePage(IWizardOperations& wizard);
    ~CUpdatePage() override;

    void SetSessionAccount(const std::string& adapter, const std::string& user, const std::string& password);
    void SetPackagePath(const std::string& path) { m_strPackagePath = path; }
    void SetWorkFolder(const std::string& path) { m_strWorkFolder = path; }
    std::string GetWorkFolder() const { return m_strWorkFolder; }
    void SetRestorePath(const std::string& path) { m_strRestorePath = path; }
    // A working folder that already holds the archive, unpacked whole: the
    // next activation uses it as it is.
    void TakeUnpackedFolder(const std::string& folder);

    bool OnSetActive() override;
    bool OnKillActive() override;
    int OnWizardNext() override;
    void OnCancel() override;

    std::string m_strBackupFile;
    int m_bBackup = 0;
    int m_bBootRom = 0;
    int m_bFirmware = 0;
    std::unique_ptr<CProgressWindow> m_pProgress;
    std::string m_strSessionUser;
    std::string m_strSessionPassword;
    std::string m_strSessionAdapter;
    std::string m_strPackagePath;
    std::string m_strRestorePath;
    std::string m_strWorkFolder;
    bool m_bFromPackage = true;
    // The last activation unpacked the whole archive into the working folder.
    bool m_bUnpacked = false;
    // The working folder was handed over unpacked; the next activation keeps it.
    bool m_bHandedOver = false;

protected:
    void DoDataExchange(bool save) override;

private:
    void RefreshControls();
    void OnOptionChanged();
    void OnBrowse();
    void RunProcedures();
    void SetButtonText(int id, const char* text);
    // The package (after its signature is checked again) or the backup to
    // restore, unpacked into a new working folder.
    Result<UnpackedArchive> UnpackForUpdate() const;

    IWizardOperations& m_wizard;
};
