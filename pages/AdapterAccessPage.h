#pragma once
#include "platform/PropertyPage.h"

#include <string>

// The adapter's name and administrator password, checked by a short login.
class CAdapterAccessPage : public CPropertyPage
{
    Q_OBJECT

public:
    CAdapterAccessPage();
    ~CAdapterAccessPage() override;

    bool OnSetActive() override;

    std::string m_strAdapterName;
    std::string m_strAdminPassword;
    bool m_bVerified = false;
};
