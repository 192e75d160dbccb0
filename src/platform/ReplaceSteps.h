#pragma once
// The steps that the two ways of replacing a file share (FileReplace.cpp and
// InPlaceRewrite.cpp). Not for use outside the file layer.

#include "platform/FileReplace.h"

#include <string>
#include <sys/stat.h>

namespace kestrum::replace_steps {

[[noreturn]] void Fail(FileReplaceFailure::Stage stage, int error,
                       std::string recoveryCopy = std::string());

std::string DirectoryPart(const std::string& path); // up to and with the last "/"
std::string NamePart(const std::string& path);

// Writes everything through FileSystem::Write, going on after short writes;
// a failure is the stage Write, naming `recoveryCopy` when one is kept.
class DescriptorSink : public TextSink {
public:
    explicit DescriptorSink(int fd, std::string recoveryCopy = std::string())
        : fd_(fd), recoveryCopy_(std::move(recoveryCopy)) {}
    void Write(std::string_view piece) override;

private:
    int fd_;
    std::string recoveryCopy_;
};

// The file a replacement is for, as found before anything is written.
struct Target {
    std::string path; // links resolved
    bool exists = false;
    struct stat status {};
};

// Fails at the stage Changed unless the file `fd` is open on is still `expected`.
void CheckUnchanged(int fd, const std::optional<FileIdentity>& expected);

// The rewrite in place, for an existing regular file.
void RewriteInPlace(const Target& target, const ContentWriter& write,
                    const std::optional<FileIdentity>& expected);

} // namespace kestrum::replace_steps
