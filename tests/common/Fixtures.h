#pragma once
// Where tests find their inputs: our own fixtures in tests/data, and a real
// patch archive when the user names one in KESTRUM_PATCH_ARCHIVE.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kestrum::test {

inline constexpr const char* kArchiveVariable = "KESTRUM_PATCH_ARCHIVE";
inline constexpr const char* kNoArchiveMessage =
    "KESTRUM_PATCH_ARCHIVE names no folder: the sweep over a real patch archive is skipped";

inline std::filesystem::path FixturePath(const std::string& relative) {
    return std::filesystem::path(KESTRUM_TEST_DATA_DIR) / relative;
}

// Our own small patches, one for each form and oddity the program meets.
inline std::filesystem::path PatchFixtures() {
    return FixturePath("patches");
}
// What each old fixture must look like once converted (only those that change).
inline std::filesystem::path ConvertedFixtures() {
    return FixturePath("converted");
}

// The folder named by KESTRUM_PATCH_ARCHIVE, if it names one.
inline std::optional<std::filesystem::path> PatchArchive() {
    const char* folder = std::getenv(kArchiveVariable);
    if (folder == nullptr || *folder == '\0' || !std::filesystem::is_directory(folder))
        return std::nullopt;
    return std::filesystem::path(folder);
}

// Every regular ".pch" file below the folder, in a stable order. The archive
// is only read: callers copy a file before they change it.
inline std::vector<std::filesystem::path> PatchFilesUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> patches;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pch")
            patches.push_back(entry.path());
    }
    std::sort(patches.begin(), patches.end());
    return patches;
}

} // namespace kestrum::test
