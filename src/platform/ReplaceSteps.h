#pragma once
// The steps that the ways of replacing a file share: one file at once
// (FileReplace.cpp), many files made durable together (ReplacementBatch.cpp),
// and the rewrite in place (InPlaceRewrite.cpp); the new file is given the old
// one's owner and attributes in OwnerAndAttributes.cpp. Not for use outside the
// file layer.

#include "platform/FileReplace.h"
#include "support/Paths.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace kestrum::replace_steps {

[[noreturn]] void Fail(FileReplaceFailure::Stage stage, int error,
                       std::string recoveryCopy = std::string());

// The path up to and with its last "/" ("" for a bare name), to which a name
// in the same folder is added.
std::string DirectoryPart(const std::string& path);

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

// The file to be replaced, checked before anything is written: a file that
// exists must be a regular file that we may write.
Target InspectTarget(const ReplaceRequest& request);

// A file with more than one hard link stays one file only when it is
// rewritten in place.
bool MustRewriteInPlace(const Target& target);

// Fails at the stage Changed unless the file `fd` is open on is still `expected`.
void CheckUnchanged(int fd, const std::optional<FileIdentity>& expected);

// The new file beside the target, removed again unless it was renamed over it.
class NewFile {
public:
    NewFile(std::string path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}
    // A file that was there before (an original an undo renames back): it
    // stays where it is when it is not renamed.
    static NewFile Existing(std::string path, FileDescriptor fd) {
        NewFile file(std::move(path), std::move(fd));
        file.renamed_ = true;
        return file;
    }
    NewFile(NewFile&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::move(other.fd_)), renamed_(other.renamed_) {
        other.renamed_ = true;
    }
    NewFile& operator=(NewFile&& other) noexcept {
        if (this != &other) {
            Discard();
            path_ = std::move(other.path_);
            fd_ = std::move(other.fd_);
            renamed_ = other.renamed_;
            other.renamed_ = true;
        }
        return *this;
    }
    NewFile(const NewFile&) = delete;
    ~NewFile() { Discard(); }
    const std::string& Path() const { return path_; }
    FileDescriptor& Descriptor() { return fd_; }
    const FileDescriptor& Descriptor() const { return fd_; }
    void Renamed() { renamed_ = true; }

private:
    void Discard();

    std::string path_;
    FileDescriptor fd_;
    bool renamed_ = false;
};

// The new file, with the target's identity; none when it cannot be created
// beside the target or cannot be given its identity: the target is then
// rewritten in place. `onTooManyFiles` runs once when no descriptor is left,
// before the creation is tried again.
std::optional<NewFile> CreateBesideTarget(const Target& target,
                                          const std::function<void()>& onTooManyFiles = {});

// Gives the new file `fd` everything that makes the target what it is (see
// OwnerAndAttributes.cpp). False when any of it cannot be given, or when the
// new file could not be renamed over the target.
bool TakeOverIdentity(int fd, const Target& target);

// Closes the new file (its data already durable) and renames it over the
// target, unless the target is no longer the file that was read.
void RenameOver(NewFile& file, const std::string& target,
                const std::optional<FileIdentity>& expected);

// As RenameOver for an existing file (NewFile::Existing), also unless the
// target's status was changed at another time than `changed`; but the target
// is not removed where the file system can swap the two names: it takes the
// moved file's old name.
void ExchangeOver(NewFile& file, const std::string& target,
                  const std::optional<FileIdentity>& expected,
                  const std::optional<timespec>& changed);

// Makes the renames in a folder durable. Returns errno, 0 when it went through.
int SyncFolder(const std::string& folder);

// The rewrite in place, for an existing regular file.
void RewriteInPlace(const Target& target, const ContentWriter& write,
                    const std::optional<FileIdentity>& expected);

// The keeper's entry for one replacement (ReplaceRequest::keeper): dropped
// again unless the file was replaced.
class KeptEntry {
public:
    KeptEntry() = default;
    KeptEntry(const ReplaceRequest& request, const Target& target, ReplacementKeeper::How how);
    KeptEntry(KeptEntry&& other) noexcept
        : keeper_(std::exchange(other.keeper_, nullptr)), entry_(other.entry_) {}
    KeptEntry& operator=(KeptEntry&& other) noexcept {
        if (this != &other) {
            Drop();
            keeper_ = std::exchange(other.keeper_, nullptr);
            entry_ = other.entry_;
        }
        return *this;
    }
    KeptEntry(const KeptEntry&) = delete;
    ~KeptEntry() { Drop(); }

    ReplacementKeeper* Keeper() const { return keeper_; }
    void MakeDurable() const {
        if (keeper_ != nullptr)
            keeper_->MakeDurable();
    }
    void Left(const std::string& path) {
        if (keeper_ != nullptr)
            std::exchange(keeper_, nullptr)->Left(entry_, path);
    }

private:
    void Drop() noexcept;

    ReplacementKeeper* keeper_ = nullptr;
    int entry_ = 0;
};

// The rewrite in place, with the old content kept first when the request asks.
void RewriteInPlaceKept(const ReplaceRequest& request, const Target& target);

} // namespace kestrum::replace_steps
