/*
 * Keeps the program's messages in a map from string id to text and fills their "%s" places.
 * LoadString(id) is the single lookup the other two functions build on, and the map is built once,
 * on the first lookup. An id missing from the map (106, 115 or 170, for example) gives an empty
 * text rather than an error. LoadString with args then returns that empty text, while
 * MessageWithDetail returns just the separator and the detail. An entry's "%s" places are filled
 * in order, so callers pass as many values as it has.
 */
#include "res/StringTable.h"

#include <map>

namespace
{
// A function-local static, so the map is built on the first call only and lives to the end of the
// program. C++ builds it once even when several threads make that first call together, and the
// reference returned stays valid for every caller.
const std::map<unsigned, std::string>& Table()
{
    // Ids are not contiguous: nothing exists for 106 to 108, 115 or 160 to 179, so a lookup there
    // yields an empty text. Entries such as 131, 132 and 139 hold "%s" places; 132 holds three,
    // filled in the order the caller gives them.
    static const std::map<unsigned, std::string> table = {
        {103, "Windows sockets initialization failed."},
        {104, "Insert Title Here"},
        {105, "Marwellco RQ880 GPIB-LAN Adapter Update Wizard"},
        {109, "Select one of the following options:"},
        {110, "Timed out while waiting for a responce from the adapter. Please make sure the adapter is powered "
              "on, connected to the network and that you have supplied the correct name/address."},
        {111, "Could not find an internet address for the name that you specified. Please make sure that you "
              "have supplied the correct network name for the adapter."},
        {112, "Could not log onto the adapter with the specified password. Please supply the correct password "
              "for the administrator's account for the adapter."},
        {113, "Unable to connect to the given adapter. Please make sure that you have supplied the correct "
              "network name for the adapter; that the adapter is connected to  the network and powered on."},
        {114, "Successfully verified the adapter name and administration account password."},
        {116, "The adapter's run-time firmware has been successfully backed up."},
        {117, "The run-time firmware has been successfully updated."},
        {118, "The bootrom has been successfully updated."},
        {119, "There is no update package in the application folder. You will be able to continue and backup "
              "the adapter however, you will not be able to update the adapter."},
        {120, "WARNING! The operations that are about to be performing will replace some or all of the system "
              "software on the remote adapter. Are you absolutely sure this is what you want to do?"},
        {121, "Unable to access the specified file for the restore operation."},
        {122, "Restore file specified is invalid."},
        {123, "The backup could not be completed: some files could not be read from the adapter, or the backup "
              "archive could not be written. No backup archive was written."},
        {124, "The new Boot ROM image could not be uploaded to the adapter. The Boot ROM has not been changed."},
        {125, "The adapter did not answer after burning the new Boot ROM. Please make sure the adapter is powered "
              "on and connected to the network, then verify the connection again."},
        {126, "The adapter's setup file could not be saved. The adapter's run-time firmware has not been changed."},
        {127, "The files to install could not be found. The adapter's run-time firmware has not been changed."},
        {128, "Some run-time firmware files could not be written to the adapter. The adapter has not been "
              "restarted: please run the update or the restore again."},
        {129, "The backup was cancelled. No backup archive was written."},
        {130, "A working folder for the files could not be made. Nothing has been changed on the adapter."},
        {131, "The adapter has restarted and reports the versions that were installed: boot ROM %s, run-time "
              "firmware %s."},
        {132, "The adapter has restarted but reports boot ROM %s and run-time firmware %s, although %s was "
              "installed."},
        {133, "The adapter did not come back in time after its restart, so its versions could not be checked."},
        {134, "The backup could not be made."},
        {135, "The boot ROM was not updated."},
        {136, "The run-time firmware was not updated."},
        {137, "The adapter's setup file has been put back from a saved copy."},
        {138, "The saved copy of the setup file could not be put back on the adapter."},
        {139, "The adapter's setup file will be replaced by the saved copy %s. Are you sure this is what you want "
              "to do?"},
        {140, "The wait for the adapter was ended before it came back, so its versions were not checked."},
        {141, "The setup file was not put back."},
        {142, "A copy of the adapter's own setup file is kept on this PC: %s"},
        {143, "The adapter did not restart: it went on answering as before, so what was installed is not "
              "running. Run the update or the restore again to finish it."},
        {144, "The adapter has restarted, but its versions could not be read (%s). Verify the adapter again to "
              "read them."},
        {145, "The adapter did not take the commands that begin the update, so nothing was written to it. The "
              "adapter's run-time firmware has not been changed."},
        {146, "The line to the adapter was lost while its flash file system was to be formatted (%s): whether "
              "it was formatted is not known. Run the update or the restore again to finish it."},
        {147, "All files were written, but the adapter did not confirm that it saved them to its flash (%s), so "
              "it was not restarted. Run the update or the restore again to finish it."},
        {148, "All files were written, but the adapter was not restarted (%s). Run the update or the restore "
              "again to finish it."},
        {149, "The adapter did not take the commands that begin the Boot ROM update (%s). The Boot ROM has not "
              "been changed."},
        {150, "The adapter refused to burn the new Boot ROM (%s). The Boot ROM has not been changed."},
        {151, "An earlier update of this adapter did not finish. The adapter's own setup file is put back from "
              "what was kept of it on this PC."},
        {152, "An earlier update of this adapter did not finish. The next update or restore finishes it and puts "
              "back the adapter's own setup file from what was kept of it on this PC."},
        {153, "Another program is working on this adapter. Nothing was written to it; please try again when "
              "that program has finished."},
        {154, "The program could not note on this PC that an update begins (%s). Nothing has been changed on "
              "the adapter."},
        {155, "An earlier update of this adapter did not finish, and what this PC noted of it cannot be used "
              "(%s). Nothing has been changed on the adapter."},
        {156, "The adapter accepted the name and password, but its versions could not be read. Please verify the "
              "connection again."},
        {157, "The program could not make sure that no other program works on this adapter at the same time "
              "(%s). Nothing was sent to the adapter."},
        {158, "The run-time firmware update was not begun: the adapter was not seen back with its new Boot ROM, "
              "and writing to it now could interrupt the burn."},
        {159, "The password holds a control character (a line break, a tab or an escape, for example), which "
              "could carry a command of its own to the adapter. It was not sent: please type the password "
              "again."},
        {180, "Use FILE as the update package instead of looking for one."},
        {181, "%s: there is no such update package (a readable file is needed)."},
        {182, "Signed by %s."},
        {183, "Not signed: nothing shows who made this package."},
        {184, "Refused: the package is not signed, and a signature is required."},
        {185, "Refused: the signature does not match the package."},
        {186, "Refused: signed by a key that is not trusted (fingerprint %s)."},
        {187, "Refused: the signature or its key has expired (signed by %s)."},
        {188, "Refused: the signing key has been revoked (signed by %s)."},
        {189, "Refused: the signature cannot be checked (%s)."},
        {190, "The update package is refused: it is not unpacked, and nothing of it is sent to the adapter."},
        {191, "Warning: the update package is not signed, so nothing shows who made it. Use it only if you know "
              "where it came from (RQ880_REQUIRE_SIGNATURE=1 refuses unsigned packages)."},
        {192, "SHA-256 of the update package: %s"},
        {193, "%s, fingerprint %s"},
        {194, "the key with fingerprint %s"},
        {195, "A record of each operation on the adapter is kept in %s."},
        {196, "The operation's record could not be added to the history of operations (the operation itself "
              "is not affected):"},
    };
    // Returned by reference, so no lookup copies the map.
    return table;
}
} // namespace

// Fills each "%s" with the next argument, left to right. Example: id 131 with {"1.10", "2.10a"}
// gives "... boot ROM 1.10, run-time firmware 2.10a." Arguments beyond the last "%s" are ignored.
// With too few, the remaining "%s" places stay in the text as they are. An unknown id gives an
// empty text whatever the arguments.
std::string LoadString(unsigned id, std::initializer_list<std::string> args)
{
    std::string text = LoadString(id);
    std::size_t from = 0;
    for (const std::string& arg : args)
    {
        // The search begins at from, past the last argument put in, so inserted text is never
        // searched.
        const std::size_t mark = text.find("%s", from);
        if (mark == std::string::npos)
            break;
        // Two characters are replaced: the length of "%s".
        text.replace(mark, 2, arg);
        // Moving past the argument keeps an argument that itself holds "%s" from being filled by
        // the next one. With {"%s", "x"} on "a %s b %s", the first place becomes "%s" and from
        // lands at 4, after it. The next search finds the place at 7, giving "a %s b x".
        from = mark + arg.size();
    }
    return text;
}

// Puts detail in the first "%s" of the message or, when it has none, after the text. Example: 144
// with detail "timeout" puts it inside the parentheses. 196, which has no "%s", gives its text,
// then separator, then "timeout".
std::string MessageWithDetail(unsigned id, const std::string& detail, std::string_view separator)
{
    std::string text = LoadString(id);
    // With no detail the text is returned untouched, so a place such as 144's "%s" stays visible
    // in it.
    if (detail.empty())
        return text;
    // Only the first "%s" is filled; a message with more keeps the rest as they are.
    if (const std::size_t mark = text.find("%s"); mark != std::string::npos)
        return text.replace(mark, 2, detail);
    // For an id missing from the table the text is empty, so the result is the separator followed
    // by the detail.
    return text.append(separator).append(detail);
}

// Returns a copy of the entry, which the other two functions then change in place; an unknown id
// gives an empty string.
std::string LoadString(unsigned id)
{
    const auto& table = Table();
    const auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}
