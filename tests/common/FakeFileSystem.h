#pragma once
// A stand-in for the file system's calls (platform/FileSystem.h): it records
// every write, sync, writeout, rename, exchange and reservation in order, naming each
// file by its path, and fails the calls a test chooses. Reads are only
// counted, by path. It installs itself for its lifetime. Calls may come from
// several threads (a run beside the window, syncs made together); `fail` is
// asked outside the record's lock, so it may wait for the test.

#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrum::test {

// The path an open descriptor is for ("... (deleted)" for a file without a name).
inline std::string PathOfDescriptor(int fd) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

struct FileSystemCall {
    enum class Kind {
        Write,
        SyncData,
        StartWriteout,
        WaitForWriteout,
        SyncFolder,
        Rename,
        Reserve,
        Exchange
    } kind;
    std::string path; // the file written or synced, the folder synced, what is renamed
    std::string to;   // for a rename: the new name; for an exchange: the other name
};

class FakeFileSystem : public FileSystem {
public:
    using Kind = FileSystemCall::Kind;

    // Returns the errno a call fails with, or 0 to let it through. Writes come
    // here once per call, with the bytes written so far to that file in `written`.
    std::function<int(const FileSystemCall& call, std::size_t written)> fail;
    // Writes never hand more than this many bytes through at once (0: no limit).
    std::size_t chunk = 0;
    // What OneSyncCoversOthers answers: by default the file system of a
    // journal, so that a test's record does not depend on where /tmp is.
    bool oneSyncCoversOthers = true;

    // Every call, a run of writes to one file recorded once.
    std::vector<FileSystemCall> calls;
    // The number of reads of each file, by path, made on the threads counted:
    // what the program reads in answer to the test, not what a thread of the
    // pool looks at meanwhile (the file list's marks).
    std::map<std::string, int> reads;
    // Whether the reads of the calling thread are counted; by default those of
    // the thread that made this fake.
    std::function<bool()> countsReadsHere = [owner = std::this_thread::get_id()] {
        return std::this_thread::get_id() == owner;
    };

    long ReadAt(int fd, char* data, unsigned long size, off_t offset) override {
        if (countsReadsHere()) {
            const std::string path = PathOfDescriptor(fd);
            const std::lock_guard lock(mutex_);
            ++reads[path];
        }
        return FileSystem::ReadAt(fd, data, size, offset);
    }

    long Write(int fd, const char* data, unsigned long size) override {
        const std::string path = PathOfDescriptor(fd);
        FileSystemCall call;
        std::size_t writtenBefore = 0;
        {
            const std::lock_guard lock(mutex_);
            if (calls.empty() || calls.back().kind != Kind::Write || calls.back().path != path) {
                calls.push_back({Kind::Write, path, {}});
                written_[path] = 0;
            }
            call = calls.back();
            writtenBefore = written_[path];
        }
        if (const int error = Failure(call, writtenBefore)) {
            errno = error;
            return -1;
        }
        if (chunk > 0 && size > chunk)
            size = chunk;
        const long result = FileSystem::Write(fd, data, size);
        if (result > 0) {
            const std::lock_guard lock(mutex_);
            written_[path] += static_cast<std::size_t>(result);
        }
        return result;
    }
    int Rename(const char* from, const char* to) override {
        return Record({Kind::Rename, from, to}, [&] { return FileSystem::Rename(from, to); });
    }
    int Exchange(const char* first, const char* second) override {
        return Record({Kind::Exchange, first, second},
                      [&] { return FileSystem::Exchange(first, second); });
    }
    int SyncData(int fd) override {
        return Record({Kind::SyncData, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::SyncData(fd); });
    }
    int StartWriteout(int fd) override {
        return Record({Kind::StartWriteout, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::StartWriteout(fd); });
    }
    int WaitForWriteout(int fd) override {
        return Record({Kind::WaitForWriteout, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::WaitForWriteout(fd); });
    }
    bool OneSyncCoversOthers(int) override { return oneSyncCoversOthers; }
    int SyncFolder(int fd) override {
        return Record({Kind::SyncFolder, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::SyncFolder(fd); });
    }
    int Reserve(int fd, off_t size) override {
        return Record({Kind::Reserve, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::Reserve(fd, size); });
    }

    // The reads so far, for a test that looks while another thread may read.
    std::map<std::string, int> Reads() const {
        const std::lock_guard lock(mutex_);
        return reads;
    }

    int Count(Kind kind) const {
        const std::lock_guard lock(mutex_);
        int count = 0;
        for (const FileSystemCall& call : calls)
            count += call.kind == kind ? 1 : 0;
        return count;
    }

private:
    int Failure(const FileSystemCall& call, std::size_t written) const {
        return fail ? fail(call, written) : 0;
    }
    template <class Real> int Record(FileSystemCall call, Real real) {
        {
            const std::lock_guard lock(mutex_);
            calls.push_back(call);
        }
        if (const int error = Failure(call, 0)) {
            errno = error;
            return -1;
        }
        return real();
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::size_t> written_; // by path, in the present run of writes
    Override override_{*this};
};

} // namespace kestrum::test
