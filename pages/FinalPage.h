#pragma once
#include "ui/PropertyPage.h"

#include <string>

struct WizardModel;

// The last page: up to three result lines and the notes below them, as the
// wizard's model holds them when the page is shown; Finish only.
class CFinalPage : public CPropertyPage
{
    Q_OBJECT

public:
    explicit CFinalPage(WizardModel& model);
    ~CFinalPage() override;

    bool OnSetActive() override;

protected:
    void DoDataExchange(bool save) override;
    void CreateControls() override;

private:
    WizardModel& m_model;
    std::string m_strResult1;
    std::string m_strResult2;
    std::string m_strResult3;
    std::string m_strNotes; // one line each
};
