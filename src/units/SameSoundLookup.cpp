/*
 * Turns the path of an index file into a callable that lists the other paths with the same sound.
 * Copies of the callable share one index object, and with it one connection and one lock; the
 * object goes with the last copy.
 */
#include "units/SameSoundLookup.h"

#include "platform/ArchiveIndex.h"
#include "support/Error.h"

#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace kestrum {

namespace {

class SameSoundIndex {
public:
    explicit SameSoundIndex(std::string file) : file_(std::move(file)) {}

    std::vector<std::string> OtherPaths(const std::string& path) {
        std::lock_guard lock(mutex_);
        try {
            if (!index_ && !Exists())
                return {};
            // Kept for later calls once opened. A call that fails drops it, so the next one looks
            // for the file and opens it again.
            if (!index_)
                index_ = std::make_unique<ArchiveIndex>(file_);
            return index_->SameSoundAs(path);
        } catch (const Error&) {
            // A cache that cannot answer adds nothing to the details.
            index_.reset();
            return {};
        }
    }

private:
    bool Exists() const {
        struct stat status {};
        return ::stat(file_.c_str(), &status) == 0;
    }

    std::mutex mutex_;
    std::string file_;
    std::unique_ptr<ArchiveIndex> index_;
};

} // namespace

std::function<std::vector<std::string>(const std::string& path)>
SameSoundLookupIn(std::string indexFile) {
    auto index = std::make_shared<SameSoundIndex>(std::move(indexFile));
    return [index](const std::string& path) { return index->OtherPaths(path); };
}

} // namespace kestrum
