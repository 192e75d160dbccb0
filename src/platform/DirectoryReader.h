#pragma once
// Reading the entries of one directory, for the file browser and for the
// command line's walks alike. An entry's kind comes from the listing itself
// where the file system gives it, so that most entries cost no call of their
// own; whether a link counts as what it leads to or as a link is the caller's
// choice.

#include <cerrno>
#include <dirent.h>
#include <string>

namespace kestrum {

enum class EntryKind { File, Folder, Link, Other }; // File: a regular file

class DirectoryReader {
public:
    // Opens `directory` through DirectorySystem. A link in the directory's own
    // place is followed only `throughLink`: a folder swapped for a link between
    // listing and entering it is then not entered. See OpenError().
    explicit DirectoryReader(const std::string& directory, bool throughLink = true);
    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // 0 when the directory is open, else the system's error number.
    int OpenError() const { return openError_; }
    // The open directory's descriptor, for calls relative to it.
    int Fd() const { return ::dirfd(dir_); }

    // Calls `visit(entry)` for every entry but "." and "..". Returns 0, or the
    // system's error number when reading failed part way.
    template <class Visit> int ForEach(Visit&& visit) {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir_);
            if (entry == nullptr)
                return errno;
            if (!IsDotOrDotDot(entry->d_name))
                visit(*entry);
        }
    }

    // What `entry` is. With `followLinks` a link counts as what it leads to,
    // and one that leads nowhere as Other; without, a link is a Link.
    EntryKind KindOf(const dirent& entry, bool followLinks) const;

private:
    static bool IsDotOrDotDot(const char* name) {
        return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
    }

    DIR* dir_ = nullptr;
    int openError_ = 0;
};

} // namespace kestrum
