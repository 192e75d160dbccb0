/*
 * Forwards file operations to the matching system calls and hands back their results, leaving
 * errno for the caller to read and an interrupted call for the caller to repeat.
 */
#include "platform/FileSystem.h"

#include "platform/MetadataOrder.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace kestrum {

long FileSystem::ReadAt(int fd, char* data, unsigned long size, off_t offset) {
    return static_cast<long>(::pread(fd, data, size, offset));
}

long FileSystem::Write(int fd, const char* data, unsigned long size) {
    return static_cast<long>(::write(fd, data, size));
}

int FileSystem::Rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int FileSystem::Exchange(const char* first, const char* second) {
    return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE);
}

int FileSystem::SyncData(int fd) {
    return ::fdatasync(fd);
}

int FileSystem::StartWriteout(int fd) {
    // Offset 0 with length 0 means the whole file, up to its end.
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int FileSystem::WaitForWriteout(int fd) {
    // The three flags together wait for pages already on their way, start the remaining ones and
    // wait for those too.
    return ::sync_file_range(
        fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

bool FileSystem::OneSyncCoversOthers(int fd) {
    return FileSystemOrdersMetadata(fd);
}

int FileSystem::SyncFolder(int fd) {
    return ::fsync(fd);
}

int FileSystem::Reserve(int fd, off_t size) {
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
}

FileSystem& FileSystem::Real() {
    static FileSystem real;
    return real;
}

void IgnoreFileSizeSignal() {
    // The setting holds for the whole process, so one call before the first write is enough.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace kestrum
