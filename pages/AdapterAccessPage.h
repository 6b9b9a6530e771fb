#pragma once
#include "ui/PropertyPage.h"
#include "res/Failure.h"

#include <string>

class WizardDriver;
struct WizardModel;

// The adapter's name and administrator password, checked by a short login
// that also reads the versions installed on the adapter. Leaving the page
// reads the versions that the update package beside the program carries.
// The name and what was read go to the wizard's model.
class CAdapterAccessPage : public CPropertyPage
{
    Q_OBJECT

public:
    explicit CAdapterAccessPage(WizardModel& model);
    ~CAdapterAccessPage() override;

    bool OnSetActive() override;
    int OnWizardNext() override;

protected:
    void DoDataExchange(bool save) override;
    void CreateControls() override;

private:
    friend class WizardDriver;

    void UpdateButtons();
    // A name or password typed (or filled): that edit's text is the field.
    void OnChangeAccessField(int id);
    void OnVerifyConnection();
    // Return typed in the name or password field.
    void OnReturnInField();
    // After a failed verification: the password field for a password the
    // adapter refused or that cannot be sent, the name field for every other
    // failure.
    void FocusFieldToCorrect(const Failure& failure);

    WizardModel& m_model;
    std::string m_strAdminPassword;
    bool m_bVerified = false;
};
