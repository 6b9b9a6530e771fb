#include "pages/AdapterAccessPage.h"

#include "platform/PropertySheet.h"

CAdapterAccessPage::CAdapterAccessPage()
    : CPropertyPage(132, 308, 182)
{
}

CAdapterAccessPage::~CAdapterAccessPage() = default;

bool CAdapterAccessPage::OnSetActive()
{
    // Until the page has its controls, it lets the user through.
    GetSheet()->PostWizardButtons(CPropertySheet::WizardBack | CPropertySheet::WizardNext);
    return CPropertyPage::OnSetActive();
}
