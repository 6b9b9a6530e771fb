#pragma once
#include "files/Version.h"
#include "platform/PropertyPage.h"

#include <string>

// The installed and packaged versions, and the choice of Update, Backup or
// Restore.
class CUpdateQueryPage : public CPropertyPage
{
    Q_OBJECT

public:
    CUpdateQueryPage();
    ~CUpdateQueryPage() override;

    void SetSessionAccount(const std::string& adapter, const std::string& user, const std::string& password);

    bool OnSetActive() override;

    CVersion m_verPackageBootRom;
    CVersion m_verPackageFirmware;
    CVersion m_verInstalledBootRom;
    CVersion m_verInstalledFirmware;
    std::string m_strSessionUser;
    std::string m_strSessionPassword;
    std::string m_strSessionAdapter;
};
