#pragma once
// A stand-in for the file system's calls (platform/FileSystem.h): it records
// every write, sync, rename and reservation in order, naming each file by its
// path, and fails the calls a test chooses. Reads are only counted, by path.
// It installs itself for its lifetime.

#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <functional>
#include <map>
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
    enum class Kind { Write, SyncData, SyncFileSystem, SyncFolder, Rename, Reserve } kind;
    std::string path; // the file written or synced, the folder synced, what is renamed
    std::string to;   // for a rename: the new name
};

class FakeFileSystem : public FileSystem {
public:
    using Kind = FileSystemCall::Kind;

    // Returns the errno a call fails with, or 0 to let it through. Writes come
    // here once per call, with the bytes written so far to that file in `written`.
    std::function<int(const FileSystemCall& call, std::size_t written)> fail;
    // Writes never hand more than this many bytes through at once (0: no limit).
    std::size_t chunk = 0;

    // Every call, a run of writes to one file recorded once.
    std::vector<FileSystemCall> calls;
    // The number of reads of each file, by path, made on the thread that made
    // this fake: what the program reads in answer to the test, not what a
    // thread of the pool looks at meanwhile (the file list's marks).
    std::map<std::string, int> reads;

    long ReadAt(int fd, char* data, unsigned long size, off_t offset) override {
        if (std::this_thread::get_id() == owner_)
            ++reads[PathOfDescriptor(fd)];
        return FileSystem::ReadAt(fd, data, size, offset);
    }

    long Write(int fd, const char* data, unsigned long size) override {
        const std::string path = PathOfDescriptor(fd);
        if (calls.empty() || calls.back().kind != Kind::Write || calls.back().path != path) {
            calls.push_back({Kind::Write, path, {}});
            written_ = 0;
        }
        if (const int error = Failure(calls.back(), written_)) {
            errno = error;
            return -1;
        }
        if (chunk > 0 && size > chunk)
            size = chunk;
        const long result = FileSystem::Write(fd, data, size);
        if (result > 0)
            written_ += static_cast<std::size_t>(result);
        return result;
    }
    int Rename(const char* from, const char* to) override {
        return Record({Kind::Rename, from, to}, [&] { return FileSystem::Rename(from, to); });
    }
    int SyncData(int fd) override {
        return Record({Kind::SyncData, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::SyncData(fd); });
    }
    int SyncFileSystem(int fd) override {
        return Record({Kind::SyncFileSystem, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::SyncFileSystem(fd); });
    }
    int SyncFolder(int fd) override {
        return Record({Kind::SyncFolder, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::SyncFolder(fd); });
    }
    int Reserve(int fd, off_t size) override {
        return Record({Kind::Reserve, PathOfDescriptor(fd), {}},
                      [&] { return FileSystem::Reserve(fd, size); });
    }

    int Count(Kind kind) const {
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
        calls.push_back(std::move(call));
        if (const int error = Failure(calls.back(), 0)) {
            errno = error;
            return -1;
        }
        return real();
    }

    std::size_t written_ = 0;
    std::thread::id owner_ = std::this_thread::get_id();
    Override override_{*this};
};

} // namespace kestrum::test
