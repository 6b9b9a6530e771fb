#pragma once
#include "tests/support/PromptRecorder.h"
#include "tests/support/ScopedFtpTimeouts.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestConnection.h"

#include <gtest/gtest.h>

#include <memory>

// A simulated adapter on loopback with its own file system, short time-outs,
// a prompt recorder that answers every box and a report that records what
// the FTP layer says.
class AdapterTest : public testing::Test
{
protected:
    SimulatedAdapter& StartAdapter(std::vector<std::string> extraArgs = {})
    {
        SimulatedAdapterOptions options;
        options.root = m_root.Str();
        options.adminPassword = "secret";
        options.extraArgs = std::move(extraArgs);
        m_adapter = std::make_unique<SimulatedAdapter>(options);
        return *m_adapter;
    }

    ScopedFtpTimeouts m_timeouts{3};
    TempFolder m_root;
    TempFolder m_local;
    PromptRecorder m_prompts;
    RecordingFtpReport m_report;
    std::unique_ptr<SimulatedAdapter> m_adapter;
};
