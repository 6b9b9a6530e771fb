#pragma once

// The numeric ids of the pages' controls, as their dialog templates give
// them; the pages place their controls under these ids and tests find them
// by the same.
namespace control_ids
{
// Adapter access page (template 132).
constexpr int kNameEdit = 1004;
constexpr int kPasswordEdit = 1009;
constexpr int kVerifyButton = 1013;

// Operation selection page (template 131).
constexpr int kRestoreEdit = 1004;
constexpr int kRestoreBrowse = 1005;
constexpr int kBackupEdit = 1006;
constexpr int kBackupBrowse = 1007;
constexpr int kUpdateOption = 1002;
constexpr int kBackupOption = 1010;
constexpr int kRestoreOption = 1003;
constexpr int kInstalledBootRom = 1014;
constexpr int kInstalledFirmware = 1015;
constexpr int kPrompt = 1016;
constexpr int kPackageHeading = 1017;
constexpr int kPackageBootRomLabel = 1018;
constexpr int kPackageFirmwareLabel = 1019;
constexpr int kInstalledBootRomLabel = 1020;
constexpr int kInstalledFirmwareLabel = 1021;
constexpr int kPackageBootRom = 1029;
constexpr int kPackageFirmware = 1030;
constexpr int kBackupLabel = 1031;
constexpr int kRestoreLabel = 1032;
constexpr int kPackageSignature = 1033;

// Update page (template 139).
constexpr int kBackupFileEdit = 1004;
constexpr int kBootRomBox = 1020;
constexpr int kFirmwareBox = 1021;
constexpr int kBackupBox = 1022;
constexpr int kBackupFileLabel = 1023;
constexpr int kBrowseButton = 1024;

constexpr int kResultLine1 = 1025;
constexpr int kResultLine2 = 1026;
constexpr int kResultLine3 = 1027;
constexpr int kResultNotes = 1028;
} // namespace control_ids
