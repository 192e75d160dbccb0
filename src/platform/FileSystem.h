#pragma once
// The system calls through which files are read, written and made durable,
// behind one object that tests replace to make a write, a sync or a rename
// fail, or to count the reads.

#include "support/Seam.h"

#include <sys/types.h>

namespace kestrum {

class FileSystem : public Seam<FileSystem> {
public:
    virtual ~FileSystem() = default;
    // The same contract as POSIX pread(2).
    virtual long ReadAt(int fd, char* data, unsigned long size, off_t offset);
    // The same contract as POSIX write(2).
    virtual long Write(int fd, const char* data, unsigned long size);
    // The same contract as POSIX rename(2).
    virtual int Rename(const char* from, const char* to);
    // renameat2(2) with RENAME_EXCHANGE: the two names swap their files at once.
    virtual int Exchange(const char* first, const char* second);
    // fdatasync(2): the file's bytes, and what is needed to read them back, are on disk.
    virtual int SyncData(int fd);
    // sync_file_range(2) that starts writing the file's bytes to the disk and
    // returns at once; nothing is flushed from the disk's cache.
    virtual int StartWriteout(int fd);
    // sync_file_range(2) that waits until every byte of the file has been
    // handed to the disk (not flushed from its cache).
    virtual int WaitForWriteout(int fd);
    // Whether the file system that holds `fd` commits every file's size and
    // place on disk in the order they changed, through one journal (XFS, ext3
    // and ext4 with a journal), or keeps nothing over a power cut anyway
    // (tmpfs): then one file's SyncData after the others' writeout has ended
    // makes all of them durable. False where that is not known to hold
    // (btrfs, ext4 without a journal, network and FUSE file systems, ...).
    virtual bool OneSyncCoversOthers(int fd);
    // fsync(2) of a folder: the names it holds (after a rename) are on disk.
    virtual int SyncFolder(int fd);
    // fallocate(2) that reserves `size` bytes from the start without changing
    // the file's size.
    virtual int Reserve(int fd, off_t size);

    // The system's own calls.
    static FileSystem& Real();
};

// A write past the file-size limit (RLIMIT_FSIZE) would end the process with
// SIGXFSZ; ignored, such a write fails with EFBIG and is reported for its file.
void IgnoreFileSizeSignal();

} // namespace kestrum
