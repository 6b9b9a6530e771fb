#pragma once

// The application: checks the network stack, then runs the wizard sheet
// modally; the program ends when the sheet closes.
class CWizApp
{
public:
    // Always false: there is nothing to do after the wizard.
    bool InitInstance();
};
