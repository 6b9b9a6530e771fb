#pragma once
// Ground of the procedures' tests: a program folder of the test's own
// (working folders land there), short FTP time-outs, a recorded blocking
// sleep that does not sleep, the simulated adapter on a folder of the test's
// own, and the progress and prompts a procedure is given, recorded.
#include "tests/support/RecordingProgress.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/ScopedBlockingSleep.h"
#include "tests/support/ScopedFtpTimeouts.h"
#include "tests/support/ScopedProgramFolder.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TreeFiles.h"
#include "tests/support/ZipFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ProcedureFixture : public ::testing::Test
{
protected:
    // The simulated adapter on m_adapterRoot as it is.
    SimulatedAdapter& StartAdapterAsIs()
    {
        SimulatedAdapterOptions options;
        options.root = m_adapterRoot.Str();
        m_adapter = std::make_unique<SimulatedAdapter>(options);
        return *m_adapter;
    }

    ScopedFtpTimeouts m_timeouts{3};
    TempFolder m_programFolder;
    ScopedProgramFolder m_programFolderScope{m_programFolder.Str()};
    TempFolder m_adapterRoot;
    std::unique_ptr<SimulatedAdapter> m_adapter;
    std::vector<int> sleeps;
    ScopedBlockingSleep m_sleep{[this](int ms) { sleeps.push_back(ms); }};
    RecordingProgress progress;
    RecordingPrompts prompts;
};
