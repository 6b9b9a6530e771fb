#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

// The program's string table. Every sentence the user reads outside the
// dialog templates comes from here (or from a fixed progress text).
enum StringId : unsigned
{
    IDS_SOCKETS_INIT_FAILED = 103,
    IDS_TITLE_PLACEHOLDER = 104,
    IDS_WIZARD_TITLE = 105,
    IDS_SELECT_OPERATION = 109,
    IDS_ERR_TIMEOUT = 110,
    IDS_ERR_NAME_RESOLUTION = 111,
    IDS_ERR_BAD_PASSWORD = 112,
    IDS_ERR_CONNECT = 113,
    IDS_VERIFIED = 114,
    IDS_RESULT_BACKUP = 116,
    IDS_RESULT_FIRMWARE = 117,
    IDS_RESULT_BOOTROM = 118,
    IDS_NO_PACKAGE = 119,
    IDS_CONFIRM_UPDATE = 120,
    IDS_RESTORE_NO_ACCESS = 121,
    IDS_RESTORE_INVALID = 122,
    IDS_BACKUP_FAILED = 123,
    IDS_BOOTROM_UPLOAD_FAILED = 124,
    IDS_BOOTROM_NO_RETURN = 125,
    IDS_SETUP_NOT_SAVED = 126,
    IDS_FILES_MISSING = 127,
    IDS_FIRMWARE_INCOMPLETE = 128,
    IDS_BACKUP_CANCELLED = 129,
    IDS_NO_WORK_FOLDER = 130,
    IDS_CHECK_EXPECTED = 131,
    IDS_CHECK_DIFFERENT = 132,
    IDS_CHECK_NO_RETURN = 133,
    IDS_NOT_DONE_BACKUP = 134,
    IDS_NOT_DONE_BOOTROM = 135,
    IDS_NOT_DONE_FIRMWARE = 136,
    IDS_RESULT_SETUP_PUT_BACK = 137,
    IDS_SETUP_NOT_PUT_BACK = 138,
    IDS_CONFIRM_PUT_BACK_SETUP = 139,
    IDS_CHECK_CANCELLED = 140,
    IDS_NOT_DONE_SETUP = 141,
    IDS_SETUP_COPY_KEPT = 142,
    IDS_CHECK_NOT_RESTARTED = 143,
    IDS_CHECK_UNREADABLE = 144,
    IDS_FIRMWARE_NOT_STARTED = 145,
    IDS_FORMAT_UNCERTAIN = 146,
    IDS_NOT_SYNCED = 147,
    IDS_NOT_RESTARTED = 148,
    IDS_BOOTROM_NOT_STARTED = 149,
    IDS_BURN_REFUSED = 150,
    IDS_UNFINISHED_RESUMED = 151,
    IDS_UNFINISHED_NOTE = 152,
    IDS_ADAPTER_BUSY = 153,
    IDS_NO_RECORD = 154,
    IDS_UNFINISHED_UNREADABLE = 155,
    IDS_VERSIONS_NOT_READ = 156,
    IDS_NO_LOCK = 157,
    IDS_FIRMWARE_NOT_AFTER_BURN = 158,
    IDS_PASSWORD_REFUSED = 159,
    IDS_OPTION_PACKAGE = 180,
    IDS_NAMED_PACKAGE_MISSING = 181,
    IDS_SIGNATURE_GOOD = 182,
    IDS_SIGNATURE_UNSIGNED = 183,
    IDS_SIGNATURE_UNSIGNED_REQUIRED = 184,
    IDS_SIGNATURE_BAD = 185,
    IDS_SIGNATURE_UNKNOWN_KEY = 186,
    IDS_SIGNATURE_EXPIRED = 187,
    IDS_SIGNATURE_REVOKED = 188,
    IDS_SIGNATURE_UNVERIFIABLE = 189,
    IDS_PACKAGE_REFUSED = 190,
    IDS_PACKAGE_UNSIGNED_WARNING = 191,
    IDS_PACKAGE_SHA256 = 192,
    IDS_SIGNER = 193,
    IDS_SIGNER_KEY_ONLY = 194,
    IDS_HISTORY_KEPT = 195,
    IDS_HISTORY_NOT_WRITTEN = 196,
};

// The text of a string id; empty for an id that is not in the table.
std::string LoadString(unsigned id);

// The text with each "%s" in turn replaced by the next of args.
std::string LoadString(unsigned id, std::initializer_list<std::string> args);

// A message with the detail that comes with it (a path, the adapter's reply):
// in the place the text keeps for it ("%s"), else after the text, apart from
// it by separator. The text alone when there is no detail.
std::string MessageWithDetail(unsigned id, const std::string& detail, std::string_view separator);
