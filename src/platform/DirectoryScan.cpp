#include "platform/DirectoryScan.h"

#include "platform/CurrentDirectory.h"
#include "support/IoErrors.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kestrum {

namespace {

unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

// One pattern: "*" any run, "?" any one character, the rest by folded byte.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
    std::size_t n = 0, p = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

enum class EntryKind { PlainFile, Directory, Other };

EntryKind KindOf(int directoryFd, const dirent& entry) {
    switch (entry.d_type) {
    case DT_REG:
        return EntryKind::PlainFile;
    case DT_DIR:
        return EntryKind::Directory;
    case DT_LNK:
    case DT_UNKNOWN:
        break; // follow the link, or ask the file system that gives no type
    default:
        return EntryKind::Other;
    }
    struct stat info {};
    if (::fstatat(directoryFd, entry.d_name, &info, 0) != 0)
        return EntryKind::Other; // a dangling link
    if (S_ISREG(info.st_mode))
        return EntryKind::PlainFile;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Directory;
    return EntryKind::Other;
}

class DirectoryReader {
public:
    explicit DirectoryReader(const std::string& directory)
        : dir_(DirectorySystem::Current().OpenDirectory(directory.c_str())) {
        if (dir_ == nullptr)
            ThrowIoError(IoOperation::EnterDirectory, errno);
    }
    ~DirectoryReader() { ::closedir(dir_); }
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Calls `visit(entry, directoryFd)` for every entry that is not hidden.
    template <class Visit> void ForEachVisible(Visit&& visit) {
        const int fd = ::dirfd(dir_);
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir_);
            if (entry == nullptr) {
                if (errno != 0)
                    ThrowIoError(IoOperation::EnterDirectory, errno);
                return;
            }
            if (entry->d_name[0] == '.')
                continue;
            visit(*entry, fd);
        }
    }

private:
    DIR* dir_;
};

} // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = mask.find(';', start);
        const std::string_view pattern =
            mask.substr(start, end == std::string_view::npos ? end : end - start);
        if (pattern == "*.*" || (!pattern.empty() && MatchesPattern(name, pattern)))
            return true;
        if (end == std::string_view::npos)
            return false;
        start = end + 1;
    }
}

bool NameLessNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char fa = Fold(a[i]), fb = Fold(b[i]);
        if (fa != fb)
            return fa < fb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

void SortNamesNoCase(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return NameLessNoCase(a, b); });
}

std::vector<std::string> ListFiles(const std::string& directory, const std::string& mask) {
    std::vector<std::string> names;
    DirectoryReader reader(directory);
    reader.ForEachVisible([&](const dirent& entry, int fd) {
        // The mask first: it spares a stat for every name it turns away.
        if (MatchesMask(entry.d_name, mask) && KindOf(fd, entry) == EntryKind::PlainFile)
            names.emplace_back(entry.d_name);
    });
    SortNamesNoCase(names);
    return names;
}

std::vector<std::string> ListSubdirectories(const std::string& directory) {
    std::vector<std::string> names;
    DirectoryReader reader(directory);
    reader.ForEachVisible([&](const dirent& entry, int fd) {
        if (KindOf(fd, entry) == EntryKind::Directory)
            names.emplace_back(entry.d_name);
    });
    SortNamesNoCase(names);
    return names;
}

} // namespace kestrum
