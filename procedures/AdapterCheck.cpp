/*
 * Judges an adapter's restart by comparing the versions it reported with those the run installed,
 * and turns the result into the line shown to the user, with versions trimmed of trailing spaces.
 * Judge reads bootRom, firmware and the installed versions, so they must be set first.
 */
#include "procedures/AdapterCheck.h"

#include "res/StringTable.h"

namespace
{
// "1.10 " reads "1.10" inside a sentence.
std::string Shown(const CVersion& version)
{
    std::string text = version.Format();
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}
} // namespace

void AdapterCheck::Judge()
{
    // A version this run did not install counts as matching, so a run that installed only firmware
    // is judged by the firmware alone; with neither installed the result is Expected.
    const bool bootRomAsInstalled = !installedBootRom || bootRom.Compare(*installedBootRom) == Same;
    const bool firmwareAsInstalled = !installedFirmware || firmware.Compare(*installedFirmware) == Same;
    result = bootRomAsInstalled && firmwareAsInstalled ? Result::Expected : Result::Different;
}

bool AdapterCheck::Restarted() const
{
    return result == Result::Expected || result == Result::Different || result == Result::Unreadable;
}

bool AdapterCheck::BootRomAsInstalled() const
{
    // Unlike Judge, a version that was not installed gives false here, and so does Unreadable,
    // since no version was read.
    return (result == Result::Expected || result == Result::Different) && installedBootRom &&
           bootRom.Compare(*installedBootRom) == Same;
}

bool AdapterCheck::FirmwareAsInstalled() const
{
    return (result == Result::Expected || result == Result::Different) && installedFirmware &&
           firmware.Compare(*installedFirmware) == Same;
}

std::string DescribeAdapterCheck(const AdapterCheck& check)
{
    switch (check.result)
    {
    case AdapterCheck::Result::NotChecked:
        return {};
    case AdapterCheck::Result::Expected:
        return LoadString(IDS_CHECK_EXPECTED, {Shown(check.bootRom), Shown(check.firmware)});
    case AdapterCheck::Result::Different:
    {
        // Lists only what was installed: with both, "boot ROM X and run-time firmware Y"; with
        // firmware alone, "run-time firmware Y".
        std::string installed;
        if (check.installedBootRom)
            installed = "boot ROM " + Shown(*check.installedBootRom);
        if (check.installedFirmware)
            installed += (installed.empty() ? "" : " and ") + std::string("run-time firmware ") +
                         Shown(*check.installedFirmware);
        return LoadString(IDS_CHECK_DIFFERENT, {Shown(check.bootRom), Shown(check.firmware), installed});
    }
    case AdapterCheck::Result::NoReturn:
        return LoadString(IDS_CHECK_NO_RETURN);
    case AdapterCheck::Result::Cancelled:
        return LoadString(IDS_CHECK_CANCELLED);
    case AdapterCheck::Result::NotRestarted:
        return LoadString(IDS_CHECK_NOT_RESTARTED);
    case AdapterCheck::Result::Unreadable:
        return LoadString(IDS_CHECK_UNREADABLE, {check.problem});
    }
    return {};
}
