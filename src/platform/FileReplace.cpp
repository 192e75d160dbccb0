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
#include <utility>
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
// which is then created. `status` gets what lstat says of the path returned;
// the result is false when there is nothing there (or lstat failed: errno).
bool ResolveLinks(std::string& path, struct stat& status) {
    for (int hops = 0; hops < 40; ++hops) {
        if (::lstat(path.c_str(), &status) != 0)
            return false;
        if (!S_ISLNK(status.st_mode))
            return true;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 256),
                           '\0');
        for (;;) {
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            if (length < 0)
                Fail(Stage::CheckTarget, errno);
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        path = target.starts_with('/') ? target : DirectoryPart(path) + target;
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
// exists must be a regular file that we may write.
Target InspectTarget(const ReplaceRequest& request) {
    if (request.path.empty())
        Fail(Stage::Create, ENOENT);
    Target target;
    target.path = request.path;
    const bool found = request.link == FinalLink::Follow
                           ? ResolveLinks(target.path, target.status)
                           : ::lstat(target.path.c_str(), &target.status) == 0;
    if (!found) {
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
    // A read-only file is not replaced, although its folder would allow the rename.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        Fail(Stage::CheckTarget, errno);
    target.exists = true;
    return target;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = DirectoryPart(path);
    return folder.empty() ? std::string(".") : folder;
}

// In a sticky folder (as /tmp) only the owner of a file or of the folder may
// rename over it. `user` is the owner of the files we create.
bool StickyFolderForbidsRename(const Target& target, uid_t user) {
    if (user == 0 || user == target.status.st_uid)
        return false;
    struct stat folder {};
    if (::stat(FolderOf(target.path).c_str(), &folder) != 0)
        return false; // the creation of the new file will tell
    return (folder.st_mode & S_ISVTX) != 0 && user != folder.st_uid;
}

bool MustRewriteInPlace(const Target& target) {
    return target.exists && target.status.st_nlink > 1;
}

// The calls on extended attributes, by path (the old file, links resolved) or
// by descriptor (the new file).
struct Attributes {
    std::function<ssize_t(char*, std::size_t)> list;
    std::function<ssize_t(const char*, void*, std::size_t)> get;
};

Attributes AttributesOf(const std::string& path) {
    return {
        [&path](char* list, std::size_t size) { return ::llistxattr(path.c_str(), list, size); },
        [&path](const char* name, void* value, std::size_t size) {
            return ::lgetxattr(path.c_str(), name, value, size);
        }};
}

Attributes AttributesOf(int fd) {
    return {[fd](char* list, std::size_t size) { return ::flistxattr(fd, list, size); },
            [fd](const char* name, void* value, std::size_t size) {
                return ::fgetxattr(fd, name, value, size);
            }};
}

// Reads what `call(buffer, size)` gives, trying a small buffer first (most
// files have no attributes at all) and asking for the size only when it is
// too small. False when the call fails.
template <class Call> bool ReadSized(Call&& call, std::string& result) {
    result.resize(256);
    for (;;) {
        const ssize_t got = call(result.data(), result.size());
        if (got >= 0) {
            result.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE)
            return false;
        const ssize_t size = call(nullptr, 0);
        if (size < 0)
            return false;
        result.resize(static_cast<std::size_t>(size) + 1);
    }
}

// The names of a file's extended attributes; none where the file system keeps
// none. False when they cannot be listed.
bool AttributeNames(const Attributes& file, std::vector<std::string>& names) {
    names.clear();
    std::string list;
    if (!ReadSized(file.list, list))
        return errno == ENOTSUP || errno == ENOSYS;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return true;
}

// Gives the new file `to` exactly the extended attributes of the old file; the
// ACL is one of them. An attribute the new file got from its folder (a default
// ACL) and the old file has not is taken away.
bool CopyExtendedAttributes(const std::string& from, int to) {
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!AttributeNames(AttributesOf(from), wanted) || !AttributeNames(AttributesOf(to), present))
        return false;
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    const Attributes old = AttributesOf(from);
    std::string value;
    for (const std::string& name : wanted) {
        const auto get = [&](char* buffer, std::size_t size) {
            return old.get(name.c_str(), buffer, size);
        };
        if (!ReadSized(get, value) ||
            ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            return false;
    }
    return true;
}

// Gives the new file everything that makes the old one what it is: owner and
// group first (a change of owner clears the set-ID bits), then the mode, then
// the extended attributes. False when any of it cannot be given, or when the
// new file could not be renamed over the old one.
bool TakeOverIdentity(int fd, const Target& target) {
    if (!target.exists) {
        // A file system that holds no permission bits refuses the change; the
        // content matters more than bits it could not keep anyway.
        if (::fchmod(fd, 0666 & ~CurrentUmask()) != 0 && errno != EPERM && errno != EOPNOTSUPP)
            Fail(Stage::Create, errno);
        return true;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0 || StickyFolderForbidsRename(target, now.st_uid))
        return false;
    if ((now.st_uid != target.status.st_uid || now.st_gid != target.status.st_gid) &&
        ::fchown(fd, target.status.st_uid, target.status.st_gid) != 0)
        return false;
    const mode_t mode = target.status.st_mode & 07777;
    if (::fchmod(fd, mode) != 0)
        return false;
    // The set-group-ID bit is dropped without an error when we are not in the group.
    if ((mode & S_ISGID) != 0 && (::fstat(fd, &now) != 0 || (now.st_mode & 07777) != mode))
        return false;
    return CopyExtendedAttributes(target.path, fd);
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
std::optional<NewFile> CreateBesideTarget(const Target& target,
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

// The keeper's entry for one replacement: dropped again unless the file was
// replaced.
class KeptEntry {
public:
    KeptEntry() = default;
    KeptEntry(const ReplaceRequest& request, const Target& target, ReplacementKeeper::How how) {
        if (request.keeper == nullptr || !target.exists)
            return;
        keeper_ = request.keeper;
        entry_ = keeper_->Keep(target.path,
                               request.expected.value_or(FileIdentity::Of(target.status)), how);
    }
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
    void Drop() noexcept {
        if (keeper_ == nullptr)
            return;
        try {
            std::exchange(keeper_, nullptr)->Dropped(entry_);
        } catch (...) {
            // The entry stays as kept; an undo finds the file still its original.
        }
    }

    ReplacementKeeper* keeper_ = nullptr;
    int entry_ = 0;
};

// The rewrite in place, with the old content kept first when asked.
void RewriteInPlaceKept(const ReplaceRequest& request, const Target& target) {
    KeptEntry kept(request, target, ReplacementKeeper::How::InPlace);
    kept.MakeDurable();
    RewriteInPlace(target, request.write, request.expected);
    kept.Left(target.path);
}

} // namespace

void ReplaceFile(const ReplaceRequest& request) {
    Target target = InspectTarget(request);
    std::optional<NewFile> file;
    if (!MustRewriteInPlace(target))
        file = CreateBesideTarget(target);
    if (!file) {
        RewriteInPlaceKept(request, target);
        return;
    }
    DescriptorSink sink(file->Descriptor().Get());
    request.write(sink);
    if (FileSystem::Current().SyncData(file->Descriptor().Get()) != 0)
        Fail(Stage::Commit, errno);
    KeptEntry kept(request, target, ReplacementKeeper::How::Rename);
    kept.MakeDurable();
    RenameOver(*file, target.path, request.expected);
    if (const int error = SyncFolder(FolderOf(target.path)))
        Fail(Stage::Commit, error);
    kept.Left(target.path);
}

void ReplaceFileContents(const std::string& path, std::string_view content) {
    ReplaceFile(
        {path, [content](TextSink& out) { out.Write(content); }, std::nullopt, FinalLink::Follow});
}

// ---------------------------------------------------------------- batch

struct ReplacementBatch::Group {
    struct Waiting {
        NewFile file;
        std::string target;
        std::optional<FileIdentity> expected;
        Done done;
        dev_t device = 0;      // where the new file is
        ino_t targetInode = 0; // the file it replaces (on the same device)
        std::optional<FileReplaceFailure> failure;
        KeptEntry kept;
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

bool ReplacementBatch::Awaits(const FileIdentity& file) const {
    return std::any_of(group_->waiting.begin(), group_->waiting.end(), [&](const auto& waiting) {
        return waiting.targetInode != 0 && waiting.device == file.device &&
               waiting.targetInode == file.inode;
    });
}

void ReplacementBatch::Add(const ReplaceRequest& request, Done done) {
    try {
        Target target = InspectTarget(request);
        std::optional<NewFile> file;
        if (!MustRewriteInPlace(target))
            file = CreateBesideTarget(target, [this] { Commit(); });
        if (!file) {
            RewriteInPlaceKept(request, target);
            done(nullptr);
            return;
        }
        DescriptorSink sink(file->Descriptor().Get());
        request.write(sink);
        struct stat status = target.status; // the new file is in the same folder
        if (!target.exists)
            ::fstat(file->Descriptor().Get(), &status);
        KeptEntry kept(request, target, ReplacementKeeper::How::Rename);
        group_->waiting.push_back({std::move(*file),
                                   target.path,
                                   request.expected,
                                   std::move(done),
                                   status.st_dev,
                                   target.exists ? target.status.st_ino : 0,
                                   {},
                                   std::move(kept)});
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

// What the keepers kept of the group is on disk before the first rename.
template <class WaitingList> void MakeKeptDurable(WaitingList& waiting) {
    std::vector<ReplacementKeeper*> keepers;
    for (auto& file : waiting) {
        ReplacementKeeper* keeper = file.kept.Keeper();
        if (keeper != nullptr && std::find(keepers.begin(), keepers.end(), keeper) == keepers.end())
            keepers.push_back(keeper);
    }
    for (ReplacementKeeper* keeper : keepers)
        keeper->MakeDurable();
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
    MakeKeptDurable(waiting);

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
    for (std::size_t i = 0; i < settled; ++i) {
        if (!waiting[i].failure)
            waiting[i].kept.Left(waiting[i].target);
        waiting[i].done(waiting[i].failure ? &*waiting[i].failure : nullptr);
    }
}

} // namespace kestrum
