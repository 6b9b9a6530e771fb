#pragma once

// What a page may ask of the wizard that holds it beyond the shared model
// (WizardModel): the pages that follow the chosen operation.
class IWizardOperations
{
public:
    virtual ~IWizardOperations() = default;

    // After the operation is chosen: the update page follows (Update,
    // Restore) or not (Backup, a setup copy put back), then the final page.
    virtual void ArrangePagesForOperation(bool withUpdatePage) = 0;
};
