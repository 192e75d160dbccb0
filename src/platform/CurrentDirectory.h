#pragma once
// The process's current directory. The file browser keeps it equal to the
// directory it lists, and bare file names elsewhere resolve against it.

#include "support/Seam.h"

#include <dirent.h>
#include <string>

namespace kestrum {

// The system calls behind entering and reading directories, replaceable by tests
// to inject failures (a directory without permission, one that vanished).
class DirectorySystem : public Seam<DirectorySystem> {
public:
    virtual ~DirectorySystem() = default;
    // The same contract as POSIX chdir(2).
    virtual int ChangeDirectory(const char* path);
    // The same contract as POSIX opendir(3); unless `throughLink`, a link in
    // the directory's place fails (ELOOP or ENOTDIR) instead of being followed.
    virtual DIR* OpenDirectory(const char* path, bool throughLink);

    // The system's own calls.
    static DirectorySystem& Real();
};

// The current directory as the system reports it: "/" at the root, otherwise
// without a trailing "/". Throws IoError when the system cannot tell it (the
// directory was removed, for instance).
std::string CurrentDirectory();

// The current directory, for a control that starts up there. When the system
// cannot tell it (the directory was removed), "/" is entered and returned.
std::string CurrentDirectoryOrRoot();

// Makes `path` the current directory. Throws the IoError of entering a
// directory ("File not found", "File access denied", ...) and then leaves the
// current directory as it was.
void ChangeDirectory(const std::string& path);

// Enters a directory for a task that may still fail: unless Keep() is called,
// the current directory from before is put back when this goes out of scope.
class EnteredDirectory {
public:
    // Throws like ChangeDirectory.
    explicit EnteredDirectory(const std::string& directory);
    ~EnteredDirectory();
    EnteredDirectory(const EnteredDirectory&) = delete;
    EnteredDirectory& operator=(const EnteredDirectory&) = delete;

    void Keep() { kept_ = true; }

private:
    std::string previous_; // empty when the system could not tell it
    bool kept_ = false;
};

} // namespace kestrum
