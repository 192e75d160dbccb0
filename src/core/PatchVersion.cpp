#include "core/PatchVersion.h"

#include "core/PatchText.h"
#include "support/Error.h"
#include "support/IniFile.h"

#include <sys/stat.h>

namespace kestrum {

bool HasPatchListExtension(const std::string& fileName) {
    const std::size_t componentStart = fileName.find_last_of("/\\:");
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (componentStart != std::string::npos && dot < componentStart))
        return false;
    return EqualsUpper(std::string_view(fileName).substr(dot), ".PCHLIST");
}

bool IsExistingPlainFile(const std::string& fileName) {
    struct stat status {};
    return !fileName.empty() && ::stat(fileName.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string ReadPatchVersion(const std::string& fileName) {
    try {
        return IniFile(fileName).ReadText("Header", "Version", kInvalidVersion);
    } catch (const Error&) {
        // A file that cannot be read as settings has no version to show.
        return kInvalidVersion;
    }
}

} // namespace kestrum
