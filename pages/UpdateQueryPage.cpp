#include "pages/UpdateQueryPage.h"

#include "platform/PropertySheet.h"

CUpdateQueryPage::CUpdateQueryPage()
    : CPropertyPage(131, 309, 182)
{
}

CUpdateQueryPage::~CUpdateQueryPage() = default;

void CUpdateQueryPage::SetSessionAccount(const std::string& adapter, const std::string& user,
                                         const std::string& password)
{
    m_strSessionAdapter = adapter;
    m_strSessionUser = user;
    m_strSessionPassword = password;
}

bool CUpdateQueryPage::OnSetActive()
{
    // Until the page has its controls, it lets the user through.
    GetSheet()->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
    return CPropertyPage::OnSetActive();
}
