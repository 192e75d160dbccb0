#include "platform/FileReplace.h"

#include "platform/FileSystem.h"
#include "platform/ReplaceSteps.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kestrum {

using Stage = FileReplaceFailure::Stage;

namespace replace_steps {

void Fail(Stage stage, int error, std::string recoveryCopy) {
    throw FileReplaceFailure{stage, error, std::move(recoveryCopy)};
}

std::string DirectoryPart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void DescriptorSink::Write(std::string_view piece) {
    FileSystem& fs = FileSystem::Current();
    while (!piece.empty()) {
        const long written = fs.Write(fd_, piece.data(), piece.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            Fail(Stage::Write, errno, recoveryCopy_);
        if (written == 0)
            Fail(Stage::Write, ENOSPC, recoveryCopy_);
        piece.remove_prefix(static_cast<std::size_t>(written));
    }
}

void CheckUnchanged(int fd, const std::optional<FileIdentity>& expected) {
    if (!expected)
        return;
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        Fail(Stage::Commit, errno);
    if (!(FileIdentity::Of(status) == *expected))
        Fail(Stage::Changed, 0);
}

} // namespace replace_steps

namespace {

using namespace replace_steps;

// Follows a chain of symbolic links to the file that is really replaced, so that
// the link itself survives. A dangling link resolves to the path it points at,
// which is then created.
std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 256), '\0');
        for (;;) {
            const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
            if (length < 0)
                Fail(Stage::CheckTarget, errno);
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        current = target.starts_with('/') ? target : DirectoryPart(current) + target;
    }
    Fail(Stage::CheckTarget, ELOOP);
}

mode_t CurrentUmask() {
    // Read without changing it where the kernel tells; the swap is the fallback.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned mask = 0;
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                std::fclose(status);
                return static_cast<mode_t>(mask);
            }
        }
        std::fclose(status);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// The file to be replaced, checked before anything is written: a file that
// exists must be a regular file that we may write (asked without touching its
// content). `handle` stays open on it for taking over its attributes.
struct InspectedTarget : Target {
    FileDescriptor handle;
};

InspectedTarget InspectTarget(const ReplaceRequest& request) {
    if (request.path.empty())
        Fail(Stage::Create, ENOENT);
    InspectedTarget target;
    target.path = request.link == FinalLink::Follow ? ResolveLinks(request.path) : request.path;
    if (::lstat(target.path.c_str(), &target.status) != 0) {
        if (errno != ENOENT)
            Fail(Stage::Create, errno);
        if (request.expected)
            Fail(Stage::Changed, ENOENT);
        return target;
    }
    if (S_ISLNK(target.status.st_mode)) // only when links are refused: one stands where a file was
        Fail(request.expected ? Stage::Changed : Stage::CheckTarget, ELOOP);
    if (S_ISDIR(target.status.st_mode))
        Fail(Stage::CheckTarget, EISDIR);
    if (!S_ISREG(target.status.st_mode))
        Fail(Stage::CheckTarget, ENODEV);
    target.handle = FileDescriptor(
        ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!target.handle.IsOpen() || ::fstat(target.handle.Get(), &target.status) != 0)
        Fail(Stage::CheckTarget, errno);
    target.exists = true;
    return target;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = DirectoryPart(path);
    return folder.empty() ? std::string(".") : folder;
}

// In a sticky folder (as /tmp) only the owner of a file or of the folder may
// rename over it.
bool StickyFolderForbidsRename(const Target& target) {
    struct stat folder {};
    if (::stat(FolderOf(target.path).c_str(), &folder) != 0)
        return false; // the creation of the new file will tell
    const uid_t user = ::geteuid();
    return (folder.st_mode & S_ISVTX) != 0 && user != 0 && user != target.status.st_uid &&
           user != folder.st_uid;
}

bool MustRewriteInPlace(const Target& target) {
    return target.exists && (target.status.st_nlink > 1 || StickyFolderForbidsRename(target));
}

// The names of a file's extended attributes; none where the file system keeps
// none. False when they cannot be listed.
bool AttributeNames(int fd, std::vector<std::string>& names) {
    names.clear();
    std::string list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return true;
}

bool AttributeValue(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0)
            return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// Gives `to` exactly the extended attributes of `from`; the ACL is one of them.
// An attribute the new file got from its folder (a default ACL) and the old
// file has not is taken away.
bool CopyExtendedAttributes(int from, int to) {
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!AttributeNames(from, wanted) || !AttributeNames(to, present))
        return false;
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    std::string value;
    for (const std::string& name : wanted) {
        if (!AttributeValue(from, name, value) ||
            ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// Gives the new file everything that makes the old one what it is: owner and
// group first (a change of owner clears the set-ID bits), then the mode, then
// the extended attributes. False when any of it cannot be given.
bool TakeOverIdentity(int fd, const InspectedTarget& target) {
    if (!target.exists) {
        // A file system that holds no permission bits refuses the change; the
        // content matters more than bits it could not keep anyway.
        if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0 && errno != EPERM && errno != EOPNOTSUPP)
            Fail(Stage::Create, errno);
        return true;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != target.status.st_uid || now.st_gid != target.status.st_gid) &&
        ::fchown(fd, target.status.st_uid, target.status.st_gid) != 0)
        return false;
    const mode_t mode = target.status.st_mode & 07777;
    // The set-group-ID bit is dropped without an error when we are not in the group.
    if (::fchmod(fd, mode) != 0 || ::fstat(fd, &now) != 0 || (now.st_mode & 07777) != mode)
        return false;
    return CopyExtendedAttributes(target.handle.Get(), fd);
}

// A hidden name beside the target; the stem is shortened so that the whole name
// stays within the file system's limit of 255 bytes.
std::string TemporaryTemplate(const std::string& target) {
    std::string stem = NamePart(target);
    if (stem.size() > 200)
        stem.resize(200);
    return DirectoryPart(target) + "." + stem + ".kst-XXXXXX";
}

// The new file beside the target, removed again unless it was renamed over it.
class NewFile {
public:
    NewFile(std::string path, FileDescriptor fd) : path_(std::move(path)), fd_(std::move(fd)) {}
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
    void Renamed() { renamed_ = true; }

private:
    void Discard() {
        if (!renamed_)
            ::unlink(path_.c_str());
        renamed_ = true;
    }

    std::string path_;
    FileDescriptor fd_;
    bool renamed_ = false;
};

// The new file, with the target's identity; none when it cannot be created
// beside the target or cannot be given its identity: the target is then
// rewritten in place. `onTooManyFiles` runs once when no descriptor is left,
// before the creation is tried again.
std::optional<NewFile> CreateBesideTarget(const InspectedTarget& target,
                                          const std::function<void()>& onTooManyFiles = {}) {
    std::string name = TemporaryTemplate(target.path);
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.IsOpen() && (errno == EMFILE || errno == ENFILE) && onTooManyFiles) {
        onTooManyFiles();
        name = TemporaryTemplate(target.path);
        fd = FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
    }
    if (!fd.IsOpen()) {
        if (target.exists && (errno == EACCES || errno == EPERM))
            return std::nullopt; // a folder we may not write to
        Fail(Stage::Create, errno);
    }
    NewFile file(std::move(name), std::move(fd));
    if (!TakeOverIdentity(file.Descriptor().Get(), target))
        return std::nullopt;
    return file;
}

// Fails at the stage Changed unless `path` still names the file that was read,
// as it was read.
void CheckStillTheFileRead(const std::string& path, const std::optional<FileIdentity>& expected) {
    if (!expected)
        return;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        Fail(Stage::Changed, errno);
    if (!(FileIdentity::Of(status) == *expected))
        Fail(Stage::Changed, 0);
}

// Closes the new file (its data already synced) and renames it over the target.
void RenameOver(NewFile& file, const std::string& target,
                const std::optional<FileIdentity>& expected) {
    if (file.Descriptor().Close() != 0)
        Fail(Stage::Commit, errno);
    CheckStillTheFileRead(target, expected);
    if (FileSystem::Current().Rename(file.Path().c_str(), target.c_str()) != 0)
        Fail(Stage::Commit, errno);
    file.Renamed();
}

// Makes the renames in a folder durable. Returns errno, 0 when it went through.
int SyncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen())
        return errno;
    return FileSystem::Current().SyncFolder(fd.Get()) == 0 ? 0 : errno;
}

} // namespace

void ReplaceFile(const ReplaceRequest& request) {
    InspectedTarget target = InspectTarget(request);
    std::optional<NewFile> file;
    if (!MustRewriteInPlace(target))
        file = CreateBesideTarget(target);
    if (!file) {
        RewriteInPlace(target, request.write, request.expected);
        return;
    }
    DescriptorSink sink(file->Descriptor().Get());
    request.write(sink);
    if (FileSystem::Current().SyncData(file->Descriptor().Get()) != 0)
        Fail(Stage::Commit, errno);
    RenameOver(*file, target.path, request.expected);
    if (const int error = SyncFolder(FolderOf(target.path)))
        Fail(Stage::Commit, error);
}

void ReplaceFileContents(const std::string& path, std::string_view content) {
    ReplaceFile({path, [content](TextSink& out) { out.Write(content); }, std::nullopt,
                 FinalLink::Follow});
}

// ---------------------------------------------------------------- batch

struct ReplacementBatch::Group {
    struct Waiting {
        NewFile file;
        std::string target;
        std::optional<FileIdentity> expected;
        Done done;
        dev_t device = 0;       // where the new file is
        ino_t targetInode = 0;  // the file it replaces (on the same device)
        std::optional<FileReplaceFailure> failure;
    };

    OnFailure policy;
    std::size_t size;
    std::vector<Waiting> waiting;
};

ReplacementBatch::ReplacementBatch(OnFailure policy, std::size_t groupSize)
    : group_(std::make_unique<Group>(Group{policy, std::max<std::size_t>(groupSize, 1), {}})) {}

ReplacementBatch::~ReplacementBatch() = default;

std::size_t ReplacementBatch::Waiting() const {
    return group_->waiting.size();
}

bool ReplacementBatch::Awaits(const std::string& path) const {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    return std::any_of(group_->waiting.begin(), group_->waiting.end(), [&](const auto& file) {
        return file.device == status.st_dev && file.targetInode == status.st_ino;
    });
}

void ReplacementBatch::Add(const ReplaceRequest& request, Done done) {
    try {
        InspectedTarget target = InspectTarget(request);
        std::optional<NewFile> file;
        if (!MustRewriteInPlace(target))
            file = CreateBesideTarget(target, [this] { Commit(); });
        if (!file) {
            RewriteInPlace(target, request.write, request.expected);
            done(nullptr);
            return;
        }
        DescriptorSink sink(file->Descriptor().Get());
        request.write(sink);
        struct stat status {};
        ::fstat(file->Descriptor().Get(), &status);
        group_->waiting.push_back({std::move(*file), target.path, request.expected, std::move(done),
                                   status.st_dev, target.status.st_ino, {}});
    } catch (const FileReplaceFailure& failure) {
        done(&failure);
        return;
    }
    if (Waiting() >= group_->size)
        Commit();
}

namespace {

// Syncs the data of every new file: one sync of each file system they are on
// (a group of one syncs its file alone). Where a file system's sync fails, each
// of its files is synced on its own, so that the failure is found where it is.
template <class WaitingList> void SyncData(WaitingList& waiting) {
    FileSystem& fs = FileSystem::Current();
    auto syncEach = [&fs](auto& file) {
        if (fs.SyncData(file.file.Descriptor().Get()) != 0)
            file.failure = FileReplaceFailure{Stage::Commit, errno, {}};
    };
    if (waiting.size() == 1) {
        syncEach(waiting.front());
        return;
    }
    std::vector<dev_t> synced;
    for (auto& file : waiting) {
        if (std::find(synced.begin(), synced.end(), file.device) != synced.end())
            continue;
        synced.push_back(file.device);
        if (fs.SyncFileSystem(file.file.Descriptor().Get()) == 0)
            continue;
        for (auto& other : waiting) {
            if (other.device == file.device)
                syncEach(other);
        }
    }
}

// The folders, each once even when named in more than one way ("a/" and "/x/a/").
std::vector<std::string> FoldersToSync(const std::vector<std::string>& folders) {
    std::vector<std::string> distinct;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& folder : folders) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0) {
            const auto id = std::make_pair(status.st_dev, status.st_ino);
            if (std::find(seen.begin(), seen.end(), id) != seen.end())
                continue;
            seen.push_back(id);
        }
        distinct.push_back(folder);
    }
    return distinct;
}

} // namespace

void ReplacementBatch::Commit() {
    std::vector<Group::Waiting> waiting = std::move(group_->waiting);
    group_->waiting.clear();
    if (waiting.empty())
        return;
    SyncData(waiting);

    std::size_t settled = 0; // the files whose outcome is reported
    std::vector<std::string> folders;
    for (Group::Waiting& file : waiting) {
        ++settled;
        if (!file.failure) {
            try {
                RenameOver(file.file, file.target, file.expected);
                const std::string folder = FolderOf(file.target);
                if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                    folders.push_back(folder);
            } catch (const FileReplaceFailure& failure) {
                file.failure = failure;
            }
        }
        if (file.failure && group_->policy == OnFailure::StopTheRest)
            break;
    }
    for (const std::string& folder : FoldersToSync(folders)) {
        if (const int error = SyncFolder(folder)) {
            for (std::size_t i = 0; i < settled; ++i) {
                if (!waiting[i].failure && FolderOf(waiting[i].target) == folder)
                    waiting[i].failure = FileReplaceFailure{Stage::Commit, error, {}};
            }
        }
    }
    for (std::size_t i = 0; i < settled; ++i)
        waiting[i].done(waiting[i].failure ? &*waiting[i].failure : nullptr);
}

} // namespace kestrum
