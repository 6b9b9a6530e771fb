#pragma once
#include <string>

// Makes every missing folder of an absolute path, each readable and
// writable by its owner only; folders that are there already are left as
// they are. False with errno set when one could not be made.
bool MakeOwnerOnlyFolders(const std::string& path);
