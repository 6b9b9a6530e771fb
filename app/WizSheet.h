#pragma once
// The wizard: owns the model that its pages share (WizardModel) and the five
// pages for the whole run, and hands the model to each page as it makes it.
// Only the pages in the page list can be reached.
#include "pages/AdapterAccessPage.h"
#include "pages/FinalPage.h"
#include "pages/IWizardOperations.h"
#include "pages/IntroPage.h"
#include "pages/UpdatePage.h"
#include "pages/UpdateQueryPage.h"
#include "pages/WizardModel.h"
#include "ui/PropertySheet.h"

class CWizSheet : public CPropertySheet, public IWizardOperations
{
    Q_OBJECT

public:
    CWizSheet(unsigned captionId, QWidget* parent = nullptr, int startPage = 0);
    ~CWizSheet() override;

    // After the operation is chosen: with the update page (Update, Restore)
    // it is appended unless it is in the list already, without it (Backup)
    // it is taken out; the final page is then appended unless it is there.
    // No page is ever in the list twice and the final page stays last.
    void ArrangePagesForOperation(bool withUpdatePage) override;

    WizardModel& Model() { return m_model; }

    CIntroPage& GetIntroPage() { return m_introPage; }
    CFinalPage& GetFinalPage() { return m_finalPage; }
    CUpdateQueryPage& GetUpdateQueryPage() { return m_updateQueryPage; }
    CAdapterAccessPage& GetAccessPage() { return m_accessPage; }
    CUpdatePage& GetUpdatePage() { return m_updatePage; }

private:
    // Declared in the order of construction: the model first.
    WizardModel m_model;
    CIntroPage m_introPage;
    CFinalPage m_finalPage;
    CUpdateQueryPage m_updateQueryPage;
    CAdapterAccessPage m_accessPage;
    CUpdatePage m_updatePage;
    bool m_bFinalPageAdded = false;
    bool m_bUpdatePageAdded = false;
};
