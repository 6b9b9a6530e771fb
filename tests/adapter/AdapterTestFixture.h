#pragma once
#include "adapter/FtpTimeouts.h"
#include "tests/support/PromptRecorder.h"
#include "tests/support/SimulatedAdapter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

// A simulated adapter on loopback with its own file system, short time-outs
// and a prompt recorder that answers every box.
class AdapterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedTimeouts = CurrentFtpTimeouts();
        CurrentFtpTimeouts().connectMs = 3000;
        CurrentFtpTimeouts().replyMs = 3000;
        CurrentFtpTimeouts().acceptMs = 3000;
        CurrentFtpTimeouts().stallSeconds = 3;
    }

    void TearDown() override { CurrentFtpTimeouts() = m_savedTimeouts; }

    SimulatedAdapter& StartAdapter(std::vector<std::string> extraArgs = {})
    {
        SimulatedAdapterOptions options;
        options.root = m_root.Str();
        options.adminPassword = "secret";
        options.extraArgs = std::move(extraArgs);
        m_adapter = std::make_unique<SimulatedAdapter>(options);
        return *m_adapter;
    }

    TempFolder m_root;
    TempFolder m_local;
    PromptRecorder m_prompts;
    std::unique_ptr<SimulatedAdapter> m_adapter;

private:
    FtpTimeouts m_savedTimeouts;
};
