#include "pages/UpdatePage.h"

#include "platform/PropertySheet.h"

CUpdatePage::CUpdatePage()
    : CPropertyPage(139, 309, 183)
{
}

CUpdatePage::~CUpdatePage() = default;

void CUpdatePage::SetSessionAccount(const std::string& adapter, const std::string& user,
                                    const std::string& password)
{
    m_strSessionAdapter = adapter;
    m_strSessionUser = user;
    m_strSessionPassword = password;
}

bool CUpdatePage::OnSetActive()
{
    // Until the page has its controls, it lets the user through.
    GetSheet()->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
    return CPropertyPage::OnSetActive();
}
