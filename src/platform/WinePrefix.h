#pragma once
// Wine prefixes on disk: the folder that holds a Windows installation for Wine
// (drive_c) and the links that give it its drive letters (dosdevices).

#include "platform/WinePath.h"

#include <string>
#include <vector>

namespace kestrum {

// True when `folder` holds the folders drive_c and dosdevices.
bool IsWinePrefix(const std::string& folder);

// The drives of a prefix: each link named "<letter>:" in its dosdevices folder,
// its target made absolute (a relative target counts from the dosdevices
// folder) and normalised, in order of letter. Other entries, such as "d::" for
// a raw device or "com1", are left out; so is a link that cannot be read.
// Empty when the folder cannot be read.
std::vector<WineDrive> ReadWineDrives(const std::string& prefix);

} // namespace kestrum
