#pragma once
#include "files/Version.h"
#include "files/VersionFileReader.h"
#include "ui/PropertyPage.h"

class IWizardOperations;

#include <optional>
#include <string>
#include <string_view>

// The adapter's name and administrator password, checked by a short login
// that also reads the versions installed on the adapter. Leaving the page
// reads the versions that the update package beside the program carries.
class CAdapterAccessPage : public CPropertyPage
{
    Q_OBJECT

public:
    explicit CAdapterAccessPage(IWizardOperations& wizard);
    ~CAdapterAccessPage() override;

    bool OnSetActive() override;
    int OnWizardNext() override;

    void UpdateButtons();
    void OnChangeAccessField();
    void OnVerifyConnection();
    // Return typed in the name or password field.
    void OnReturnInField();
    // After a failed verification: the password field for a refused
    // password, the name field for every other failure.
    void FocusFieldToCorrect(unsigned failure);

    // The update package and its version files.
    bool FindUpdatePackage(std::string& path);
    std::optional<CVersion> ReadVersionFile(const std::string& path);
    std::optional<std::string_view> MapFileForReading(const std::string& path);
    void UnmapFile(std::optional<std::string_view> view);

    std::string m_strAdapterName;
    std::string m_strAdminPassword;
    bool m_bVerified = false;

protected:
    void DoDataExchange(bool save) override;

private:
    IWizardOperations& m_wizard;
    CVersionFileReader m_versionFile;
    bool m_bFilling = false;
};
