/*
 * Reads one directory at a time, reports its patches in sorted order, then descends into its
 * subdirectories when asked. FindPatches gathers the whole listing first, with KindOf telling
 * files from directories, and closes the directory before it calls onPatch or descends. Results
 * and read errors leave through the two callbacks of PatchFinderEvents, which are called without a
 * check, so both must be set.
 */
#include "cli/PatchFinder.h"

#include "core/PatchText.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestrum {

namespace {

// Owns the directory stream and closes it on every way out of the scope, the early return on a
// read error included. Copying is deleted because two owners would close the same stream twice.
// Get() is null when opening failed.
class DirectoryHandle {
public:
    explicit DirectoryHandle(const std::string& path) : dir_(::opendir(path.c_str())) {}
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle() {
        if (dir_ != nullptr)
            ::closedir(dir_);
    }
    DIR* Get() const { return dir_; }

private:
    DIR* dir_;
};

enum class EntryKind { Patchable, Directory, Other };

// The listing's own type tells most entries apart without a call per file; only
// links and file systems that leave the type open need a look at the entry.
EntryKind KindOf(DIR* dir, const dirent& entry) {
    struct stat status {};
    switch (entry.d_type) {
    case DT_REG:
        return EntryKind::Patchable;
    case DT_DIR:
        return EntryKind::Directory;
    case DT_LNK:
        // A link counts when it leads to a file; a link to a directory is not entered.
        if (::fstatat(::dirfd(dir), entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode))
            return EntryKind::Patchable;
        return EntryKind::Other;
    case DT_UNKNOWN:
        // Looked at without following links first, so that a link to a directory is seen as a link
        // and not entered.
        if (::fstatat(::dirfd(dir), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return EntryKind::Other;
        if (S_ISDIR(status.st_mode))
            return EntryKind::Directory;
        // The second call overwrites status with the link's target, so the last test judges the
        // target: a directory gives Other, and a link that leads nowhere fails the call itself.
        if (S_ISLNK(status.st_mode) && ::fstatat(::dirfd(dir), entry.d_name, &status, 0) != 0)
            return EntryKind::Other;
        return S_ISREG(status.st_mode) ? EntryKind::Patchable : EntryKind::Other;
    default:
        return EntryKind::Other;
    }
}

// Without this test a recursive walk would enter the directory itself and its parent again and
// again. A name such as "..a" is no match, as its third character is not the end.
bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// "a" and "a/" joined with "b" both give "a/b"; an empty directory gives the bare name, not one
// under the root.
std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/')
        return directory + name;
    return directory + '/' + name;
}

} // namespace

bool HasPatchExtension(const std::string& name) {
    constexpr std::string_view extension = ".PCH";
    // The size test comes first because the subtraction would wrap around for a shorter name.
    return name.size() >= extension.size() &&
           EqualsUpper(std::string_view(name).substr(name.size() - extension.size()), extension);
}

bool NameLessIgnoringCase(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // As unsigned values, bytes from 0x80 up sort after ASCII whether or not plain char is
        // signed.
        const auto ca = static_cast<unsigned char>(UpperAscii(a[i]));
        const auto cb = static_cast<unsigned char>(UpperAscii(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    // Reached when one name begins with the other: "ab" comes before "ABC". Names of equal length
    // that differ only in case fall through to their bytes, "A" before "a".
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

void FindPatches(const std::string& directory, bool recursive, const PatchFinderEvents& events) {
    std::vector<std::string> patches;
    std::vector<std::string> subdirectories;
    {
        DirectoryHandle dir(directory);
        if (dir.Get() == nullptr) {
            events.onDirectoryError(directory, errno);
            return;
        }
        for (;;) {
            // readdir returns null both at the end and on an error, and only errno tells them
            // apart. It is cleared on each round because KindOf may have left an error there.
            errno = 0;
            const dirent* entry = ::readdir(dir.Get());
            if (entry == nullptr) {
                if (errno != 0) {
                    // The names gathered so far are dropped: a listing that breaks off reports the
                    // error and no patches.
                    events.onDirectoryError(directory, errno);
                    return;
                }
                break;
            }
            if (IsDotOrDotDot(entry->d_name))
                continue;
            const EntryKind kind = KindOf(dir.Get(), *entry);
            if (kind == EntryKind::Patchable && HasPatchExtension(entry->d_name))
                patches.emplace_back(entry->d_name);
            else if (kind == EntryKind::Directory && recursive)
                subdirectories.emplace_back(entry->d_name);
        }
    }

    std::sort(patches.begin(), patches.end(), NameLessIgnoringCase);
    std::string path;
    for (const std::string& name : patches) {
        path = JoinPath(directory, name);
        events.onPatch(path);
    }
    // Lets the names go before the descent, so that the levels of a deep tree do not each keep
    // theirs.
    patches = {};

    std::sort(subdirectories.begin(), subdirectories.end(), NameLessIgnoringCase);
    for (const std::string& name : subdirectories)
        FindPatches(JoinPath(directory, name), recursive, events);
}

} // namespace kestrum
