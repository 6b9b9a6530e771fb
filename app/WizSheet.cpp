#include "app/WizSheet.h"

#include "res/StringTable.h"

namespace
{
constexpr char kSessionUser[] = "JTV_GHI";
constexpr char kSessionPassword[] = "halyard";
} // namespace

CWizSheet::CWizSheet(unsigned captionId, QWidget* parent, int startPage)
    : CPropertySheet(LoadString(captionId), parent, startPage)
{
    AddPage(&m_introPage);
    AddPage(&m_accessPage);
    AddPage(&m_updateQueryPage);
}

CWizSheet::~CWizSheet() = default;

CWizSheet* CWizSheet::FromPage(const CPropertyPage& page)
{
    return qobject_cast<CWizSheet*>(page.GetSheet());
}

void CWizSheet::SetSessionAccounts()
{
    m_updatePage.SetSessionAccount(m_accessPage.m_strAdapterName, kSessionUser, kSessionPassword);
    m_updateQueryPage.SetSessionAccount(m_accessPage.m_strAdapterName, kSessionUser, kSessionPassword);
}

void CWizSheet::ArrangePagesForOperation(bool withUpdatePage)
{
    if (withUpdatePage && !m_bUpdatePageAdded)
    {
        AddPage(&m_updatePage);
        m_bUpdatePageAdded = true;
    }
    else if (!withUpdatePage && m_bUpdatePageAdded)
    {
        RemovePage(&m_updatePage);
        m_bUpdatePageAdded = false;
    }
    if (!m_bFinalPageAdded)
    {
        AddPage(&m_finalPage);
        m_bFinalPageAdded = true;
    }
}
