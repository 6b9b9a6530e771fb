#pragma once
#include "ui/PropertyPage.h"

// The welcome page: a picture, Next only; it gives the sheet its title.
class CIntroPage : public CPropertyPage
{
    Q_OBJECT

public:
    CIntroPage();
    ~CIntroPage() override;

    bool OnSetActive() override;

protected:
    void DoDataExchange(bool save) override;
    void CreateControls() override;
};
