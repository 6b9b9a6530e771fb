#pragma once
#include "platform/PropertyPage.h"

#include <string>

// Runs the chosen procedures: backup, boot ROM, run-time firmware.
class CUpdatePage : public CPropertyPage
{
    Q_OBJECT

public:
    CUpdatePage();
    ~CUpdatePage() override;

    void SetSessionAccount(const std::string& adapter, const std::string& user, const std::string& password);
    void SetPackagePath(const std::string& path) { m_strPackagePath = path; }
    void SetWorkFolder(const std::string& path) { m_strWorkFolder = path; }
    std::string GetWorkFolder() const { return m_strWorkFolder; }
    void SetRestorePath(const std::string& path) { m_strRestorePath = path; }

    bool OnSetActive() override;

    std::string m_strSessionUser;
    std::string m_strSessionPassword;
    std::string m_strSessionAdapter;
    std::string m_strPackagePath;
    std::string m_strRestorePath;
    std::string m_strWorkFolder;
    bool m_bFromPackage = true;
};
