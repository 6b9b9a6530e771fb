#include "app/WizSheet.h"

#include "res/StringTable.h"

CWizSheet::CWizSheet(unsigned captionId, QWidget* parent, int startPage)
    : CPropertySheet(LoadString(captionId), parent, startPage)
    , m_finalPage(m_model)
    , m_updateQueryPage(m_model, *this)
    , m_accessPage(m_model)
    , m_updatePage(m_model)
{
    AddPage(&m_introPage);
    AddPage(&m_accessPage);
    AddPage(&m_updateQueryPage);
}

CWizSheet::~CWizSheet() = default;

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
