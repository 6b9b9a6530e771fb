#pragma once
#include <string>

// A FILE.zip given for many adapters: "{adapter}" becomes the adapter's
// name as a file name allows it (':' and '/' as '_'), "{date}" the date
// (YYYY-MM-DD, UTC) given.
std::string ExpandFileName(const std::string& pattern, const std::string& adapter, const std::string& date);

// The adapter's name as part of a file name.
std::string AdapterFileName(const std::string& adapter);

// Today, UTC, as YYYY-MM-DD.
std::string TodayUtc();

// The time now, UTC, in a strftime format.
std::string UtcNow(const char* format);

// The folders that the pattern's placeholders name ("backups/{adapter}/"
// makes "backups/lab-7/"), made when what comes before the first
// placeholder exists already; a folder given without placeholders is never
// made. Returns the first folder it made, empty when it made none.
std::string MakePlaceholderFolders(const std::string& pattern, const std::string& expanded);

// Removes the folders made for an archive that was not written, as far as
// they are empty, up to and with `made`.
void RemoveEmptyFolders(const std::string& archive, const std::string& made);
