/*
 * Replaces a file's content by writing a new file beside it and renaming that over the old one, or
 * by rewriting the old file where a rename would not do. ReplaceFile drives the steps: inspect the
 * target, create and fill the new file, sync its data, let the keeper save the old file, rename,
 * sync the folder. The order matters, since the new name must not reach the disk before the bytes
 * it stands for. Failures found here are thrown through Fail, and their stage tells how far the
 * work got.
 */
#include "platform/FileReplace.h"

#include "platform/FileSystem.h"
#include "platform/ReplaceSteps.h"
#include "support/Paths.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kestrum {

using Stage = FileReplaceFailure::Stage;

namespace {

constexpr std::string_view kTemporaryMark = ".kst-";
constexpr std::size_t kTemporaryUniquePart = 6; // what mkostemp puts for XXXXXX
constexpr std::size_t kLongestTemporaryStem = 200;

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
            // A result that fills the buffer may have been cut, so only a shorter one is taken. A
            // target of 5 bytes read into 5 fills it, the buffer grows to 10, and the second read
            // returns 5 and ends the loop.
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                break;
            }
            target.resize(target.size() * 2);
        }
        // A relative target counts from the link's own folder: /a/link leading to ../b/x gives
        // /a/../b/x.
        path = target.starts_with('/') ? target : DirectoryPart(path) + target;
    }
    Fail(Stage::CheckTarget, ELOOP);
}

// A hidden name beside the target; the stem is shortened so that the whole name
// stays within the file system's limit of 255 bytes.
std::string TemporaryTemplate(const std::string& target) {
    std::string stem = LastPart(target);
    if (stem.size() > kLongestTemporaryStem)
        stem.resize(kLongestTemporaryStem);
    return DirectoryPart(target) + "." + stem + std::string(kTemporaryMark) +
           std::string(kTemporaryUniquePart, 'X');
}

// Fails at the stage Changed unless `path` still names the file that was read,
// as it was read.
void CheckStillTheFileRead(const std::string& path, const std::optional<FileIdentity>& expected,
                           const std::optional<timespec>& changed) {
    if (!expected)
        return;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        Fail(Stage::Changed, errno);
    if (!(FileIdentity::Of(status) == *expected))
        Fail(Stage::Changed, 0);
    if (changed &&
        (status.st_ctim.tv_sec != changed->tv_sec || status.st_ctim.tv_nsec != changed->tv_nsec))
        Fail(Stage::Changed, 0);
}

} // namespace

namespace replace_steps {

void Fail(Stage stage, int error, std::string recoveryCopy) {
    throw FileReplaceFailure{stage, error, std::move(recoveryCopy)};
}

std::string DirectoryPart(const std::string& path) {
    return path.substr(0, path.size() - LastPart(path).size());
}

void DescriptorSink::Write(std::string_view piece) {
    FileSystem& fs = FileSystem::Current();
    // write may take only part of a piece: of 10 bytes with 4 written, the remaining 6 go round
    // again. A result of 0 is treated as a full disk, because repeating it could loop forever.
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

// Looks through the open descriptor, so it judges the file held open even if its name has
// meanwhile gone to another; CheckStillTheFileRead judges the name.
void CheckUnchanged(int fd, const std::optional<FileIdentity>& expected) {
    if (!expected)
        return;
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        Fail(Stage::Commit, errno);
    if (!(FileIdentity::Of(status) == *expected))
        Fail(Stage::Changed, 0);
}

Target InspectTarget(const ReplaceRequest& request) {
    if (request.path.empty())
        Fail(Stage::Create, ENOENT);
    Target target;
    target.path = request.path;
    // Both branches leave the errno of lstat for the test below, so no other call may come
    // between.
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
    // Devices, pipes and sockets end here; a rename over one would put a plain file in its place.
    if (!S_ISREG(target.status.st_mode))
        Fail(Stage::CheckTarget, ENODEV);
    // A read-only file is not replaced, although its folder would allow the rename.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        Fail(Stage::CheckTarget, errno);
    target.exists = true;
    return target;
}

bool MustRewriteInPlace(const Target& target) {
    // A rename moves just one name to the new file; the other hard links would keep the old
    // content.
    return target.exists && target.status.st_nlink > 1;
}

void NewFile::Discard() {
    if (!renamed_)
        ::unlink(path_.c_str());
    renamed_ = true;
}

std::optional<NewFile> CreateBesideTarget(const Target& target,
                                          const std::function<void()>& onTooManyFiles) {
    std::string name = TemporaryTemplate(target.path);
    FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.IsOpen() && (errno == EMFILE || errno == ENFILE) && onTooManyFiles) {
        // The callback gets one chance to free descriptors before the second and last try. The
        // template is built again because mkostemp writes into the name it is given.
        onTooManyFiles();
        name = TemporaryTemplate(target.path);
        fd = FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
    }
    if (!fd.IsOpen()) {
        // An empty result sends ReplaceFile to the rewrite in place. A missing target has nothing
        // to rewrite, so there the error is final.
        if (target.exists && (errno == EACCES || errno == EPERM))
            return std::nullopt; // a folder we may not write to
        Fail(Stage::Create, errno);
    }
    NewFile file(std::move(name), std::move(fd));
    if (!TakeOverIdentity(file.Descriptor().Get(), target))
        return std::nullopt;
    return file;
}

void RenameOver(NewFile& file, const std::string& target,
                const std::optional<FileIdentity>& expected) {
    // close can report a late write error, so it comes before the rename, while the old file is
    // still in place.
    if (file.Descriptor().Close() != 0)
        Fail(Stage::Commit, errno);
    CheckStillTheFileRead(target, expected, std::nullopt);
    if (FileSystem::Current().Rename(file.Path().c_str(), target.c_str()) != 0)
        Fail(Stage::Commit, errno);
    file.Renamed();
}

void ExchangeOver(NewFile& file, const std::string& target,
                  const std::optional<FileIdentity>& expected,
                  const std::optional<timespec>& changed) {
    if (file.Descriptor().Close() != 0)
        Fail(Stage::Commit, errno);
    CheckStillTheFileRead(target, expected, changed);
    FileSystem& fs = FileSystem::Current();
    // The swap leaves the old file under the temporary name. Where the kernel or the file system
    // does not offer it, a plain rename is tried instead; other errors are final.
    if (fs.Exchange(file.Path().c_str(), target.c_str()) != 0) {
        const bool notDoneHere = errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
        if (!notDoneHere || fs.Rename(file.Path().c_str(), target.c_str()) != 0)
            Fail(Stage::Commit, errno);
    }
    // Gives up the temporary name in both cases: after a swap it holds the old file, which Discard
    // would otherwise delete.
    file.Renamed();
}

int SyncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen())
        return errno;
    return FileSystem::Current().SyncFolder(fd.Get()) == 0 ? 0 : errno;
}

KeptEntry::KeptEntry(const ReplaceRequest& request, const Target& target,
                     ReplacementKeeper::How how) {
    if (request.keeper == nullptr || !target.exists)
        return;
    keeper_ = request.keeper;
    entry_ =
        keeper_->Keep(target.path, request.expected.value_or(FileIdentity::Of(target.status)), how);
}

void KeptEntry::Drop() noexcept {
    if (keeper_ == nullptr)
        return;
    try {
        // The pointer is cleared before the call, so an entry is dropped at most once, even if
        // Dropped throws.
        std::exchange(keeper_, nullptr)->Dropped(entry_);
    } catch (...) {
        // The entry stays as kept; an undo finds the file still its original.
    }
}

// The rewrite in place, with the old content kept first when asked.
void RewriteInPlaceKept(const ReplaceRequest& request, const Target& target) {
    KeptEntry kept(request, target, ReplacementKeeper::How::InPlace);
    // The old content has to be on disk before the first byte of the file is overwritten.
    kept.MakeDurable();
    RewriteInPlace(target, request.write, request.expected);
    kept.Left(target.path);
}

} // namespace replace_steps

using namespace replace_steps;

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
    // The data must be on disk before the rename, or a power cut could leave the name on an empty
    // or partial file.
    if (FileSystem::Current().SyncData(file->Descriptor().Get()) != 0)
        Fail(Stage::Commit, errno);
    KeptEntry kept(request, target, ReplacementKeeper::How::Rename);
    kept.MakeDurable();
    RenameOver(*file, target.path, request.expected);
    // The rename is sure to last only once the folder is synced, so the keeper hears of success
    // after that.
    if (const int error = SyncFolder(FolderOf(target.path)))
        Fail(Stage::Commit, error);
    kept.Left(target.path);
}

bool IsReplacementTemporaryName(std::string_view name) {
    const std::size_t fixed = 1 + kTemporaryMark.size() + kTemporaryUniquePart;
    // The fixed part is 1 + 5 + 6 = 12 bytes, so names of 13 to 212 bytes pass, which means a stem
    // of 1 to 200.
    if (name.size() <= fixed || name.size() > fixed + kLongestTemporaryStem || name[0] != '.')
        return false;
    const std::string_view unique = name.substr(name.size() - kTemporaryUniquePart);
    const bool alphanumeric = std::all_of(unique.begin(), unique.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    return alphanumeric && name.substr(name.size() - kTemporaryUniquePart - kTemporaryMark.size(),
                                       kTemporaryMark.size()) == kTemporaryMark;
}

void ReplaceFileContents(const std::string& path, std::string_view content) {
    ReplaceFile(
        {path, [content](TextSink& out) { out.Write(content); }, std::nullopt, FinalLink::Follow});
}

} // namespace kestrum
