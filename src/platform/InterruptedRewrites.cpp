#include "platform/InterruptedRewrites.h"

#include "platform/DirectoryReader.h"
#include "platform/FileDescriptor.h"
#include "platform/FileReplace.h"
#include "platform/InPlaceCopy.h"
#include "platform/RegularFile.h"
#include "platform/RewriteNotes.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

namespace {

using rewrite_notes::Intent;

// Notes without an intent are what a rewrite leaves while it prepares, or
// after it was stopped before the file was touched: those of no live rewrite
// are this old at least, as their content is written without pause.
constexpr time_t kOrphanAge = 10 * 60;

bool EndsWith(const std::string& text, std::string_view suffix) {
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class InterruptedRewrite {
public:
    InterruptedRewrite(const std::string& folder, const std::string& intentName)
        : stem_(folder + "/" +
                intentName.substr(0, intentName.size() - rewrite_notes::kIntent.size())) {}

    // The sentence for the user, or nothing.
    std::optional<std::string> PutRight() {
        FileDescriptor intentFd(::open(Path(rewrite_notes::kIntent).c_str(), O_RDWR | O_CLOEXEC));
        if (!intentFd.IsOpen() || ::flock(intentFd.Get(), LOCK_EX | LOCK_NB) != 0)
            return std::nullopt; // gone meanwhile, or a live rewrite
        if (!StillNamed(intentFd.Get(), Path(rewrite_notes::kIntent)))
            return std::nullopt; // finished and removed while we opened it
        std::string text;
        try {
            text = RegularFile::Open(Path(rewrite_notes::kIntent)).ReadAll();
        } catch (const FileReadFailure&) {
            return std::nullopt;
        }
        const auto intent = rewrite_notes::ParseIntent(text);
        if (!intent)
            return "A note of an interrupted rewrite cannot be read: " +
                   Path(rewrite_notes::kIntent) + " is left as it is.";
        return PutRight(*intent);
    }

private:
    std::string Path(std::string_view suffix) const { return stem_ + std::string(suffix); }

    static bool StillNamed(int fd, const std::string& path) {
        struct stat open {};
        struct stat named {};
        return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
               open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    }

    std::optional<std::string> PutRight(const Intent& intent) {
        FileDescriptor old(::open(Path(rewrite_notes::kOld).c_str(), O_RDONLY | O_CLOEXEC));
        if (!old.IsOpen()) {
            // The old bytes go only after the file is whole: the rewrite had
            // finished and was tidying up.
            RemoveNotes();
            return std::nullopt;
        }
        FileDescriptor file(
            ::open(intent.path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
        struct stat status {};
        if (!file.IsOpen() || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_dev != intent.device || status.st_ino != intent.inode)
            return KeepOldBytes(intent);
        if (replace_steps::SameBytes(file.Get(), old.Get()) || HoldsNewContent(file.Get())) {
            RemoveNotes();
            return std::nullopt;
        }
        if (!replace_steps::RestoreInPlace(file.Get(), Path(rewrite_notes::kOld)))
            return intent.path +
                   " was being rewritten when Kestrum was stopped, and its old "
                   "content could not be put back yet: it is kept in " +
                   Path(rewrite_notes::kOld) + ".";
        RemoveNotes();
        return intent.path +
               " was being rewritten when Kestrum was stopped: its old content was put back.";
    }

    bool HoldsNewContent(int file) const {
        FileDescriptor fresh(::open(Path(rewrite_notes::kNew).c_str(), O_RDONLY | O_CLOEXEC));
        return fresh.IsOpen() && replace_steps::SameBytes(file, fresh.Get());
    }

    // The file is gone, or another file has its name now: its old bytes stay,
    // under a name that says whose they were.
    std::optional<std::string> KeepOldBytes(const Intent& intent) {
        const std::string kept = stem_;
        if (::rename(Path(rewrite_notes::kOld).c_str(), kept.c_str()) != 0)
            return std::nullopt; // tried again next time
        RemoveNotes();
        return intent.path +
               " was being rewritten when Kestrum was stopped, and has been replaced or "
               "removed since: its old content is kept in " +
               kept + ".";
    }

    void RemoveNotes() const {
        ::unlink(Path(rewrite_notes::kNew).c_str());
        ::unlink(Path(rewrite_notes::kOld).c_str());
        ::unlink(Path(".part").c_str());
        ::unlink(Path(rewrite_notes::kIntent).c_str());
    }

    std::string stem_;
};

bool IsOrphanNote(const std::string& folder, const std::string& name, time_t now) {
    const bool note = EndsWith(name, rewrite_notes::kNew) || EndsWith(name, rewrite_notes::kOld) ||
                      EndsWith(name, ".part");
    if (!note)
        return false;
    const std::string stem = name.substr(0, name.rfind('.'));
    struct stat status {};
    if (::lstat((folder + "/" + stem + std::string(rewrite_notes::kIntent)).c_str(), &status) == 0)
        return false;
    if (::lstat((folder + "/" + name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    return status.st_uid == ::geteuid() && now - status.st_mtime >= kOrphanAge;
}

} // namespace

std::vector<std::string> RecoverInterruptedRewrites() noexcept {
    std::vector<std::string> told;
    try {
        const std::string folder = RecoveryFolder();
        std::vector<std::string> names;
        DirectoryReader reader(folder, false);
        if (reader.OpenError() != 0)
            return told; // no rewrite in place ever happened here
        reader.ForEach([&](const dirent& entry) { names.emplace_back(entry.d_name); });
        const time_t now = std::time(nullptr);
        for (const std::string& name : names) {
            if (EndsWith(name, rewrite_notes::kIntent)) {
                if (auto sentence = InterruptedRewrite(folder, name).PutRight())
                    told.push_back(std::move(*sentence));
            } else if (IsOrphanNote(folder, name, now)) {
                ::unlink((folder + "/" + name).c_str());
            }
        }
    } catch (...) {
        // Nothing could be looked at now: tried again next time.
    }
    return told;
}

} // namespace kestrum
