#pragma once
#include "ui/PropertyPage.h"
#include "res/Failure.h"

#include <string>

class IWizardOperations;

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
    // After a failed verification: the password field for a password the
    // adapter refused or that cannot be sent, the name field for every other
    // failure.
    void FocusFieldToCorrect(const Failure& failure);

    // The update package beside the program (or in the user's data folder).
    bool FindUpdatePackage(std::string& path);

    std::string m_strAdapterName;
    std::string m_strAdminPassword;
    bool m_bVerified = false;

protected:
    void DoDataExchange(bool save) override;

private:
    IWizardOperations& m_wizard;
    bool m_bFilling = false;
};
