#pragma once
// Whether names in a directory compare with or without regard to case. Volumes
// that come from the Windows world (FAT, exFAT, NTFS, SMB shares) ignore case;
// the native file systems do not.

#include "support/Seam.h"

#include <string>
#include <string_view>

namespace kestrum {

// True for the statfs magic numbers of the case-insensitive file systems.
bool IsCaseInsensitiveFileSystem(unsigned long magic);

// Asks the system about the volume that holds a directory; replaceable by tests.
class VolumeCase : public Seam<VolumeCase> {
public:
    virtual ~VolumeCase() = default;
    // False when the volume cannot be asked (a vanished directory, ...).
    virtual bool IsCaseInsensitive(const std::string& directory);

    // Asks the system.
    static VolumeCase& Real();
};

// Compares two names; ignoring case folds only the letters a to z.
bool SameName(std::string_view a, std::string_view b, bool ignoreCase);

// Whether `a` and `b` name the same directory by text, compared as the volume
// holding `shown` (the directory on display) compares names.
bool SameDirectoryText(const std::string& a, const std::string& shown);

} // namespace kestrum
