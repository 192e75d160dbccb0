/*
 * Recognises a Wine prefix by its folders and reads its drive letters from the links in
 * dosdevices. ReadWineDrives filters the entries by name, resolves each link's text with ReadLink
 * and normalises it, which gives targets in the form that WineDosPath compares against.
 */
#include "platform/WinePrefix.h"

#include "platform/FileAccess.h"
#include "support/AsciiText.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace {

// "c:" to "z:" in either case gives the upper-case letter; anything else 0.
char DriveLetterOf(const std::string& name) {
    if (name.size() != 2 || name[1] != ':')
        return 0;
    const char letter = AsciiUpper(name[0]);
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

bool ReadLink(const std::string& path, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (got < 0)
            return false;
        // readlink cuts a long target without an error and adds no terminator, so only a result
        // shorter than the buffer is known to be whole. A target of exactly 256 bytes therefore
        // goes round again with 512.
        if (static_cast<std::size_t>(got) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(got));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

bool IsWinePrefix(const std::string& folder) {
    return IsFolder(folder + "/drive_c") && IsFolder(folder + "/dosdevices");
}

std::vector<WineDrive> ReadWineDrives(const std::string& prefix) {
    const std::string devices = prefix + "/dosdevices";
    std::vector<WineDrive> drives;
    DIR* folder = ::opendir(devices.c_str());
    if (folder == nullptr)
        return drives;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        const char letter = DriveLetterOf(name);
        std::string target;
        if (letter == 0 || !ReadLink(devices + "/" + name, target))
            continue;
        // A link "c:" to "../drive_c" in "/p/dosdevices" becomes "/p/drive_c"; an absolute target
        // ignores the folder.
        drives.push_back({letter, NormalisedAbsolutePath(target, devices)});
    }
    ::closedir(folder);
    std::sort(drives.begin(), drives.end(),
              [](const WineDrive& a, const WineDrive& b) { return a.letter < b.letter; });
    return drives;
}

} // namespace kestrum
