#pragma once
// Which file systems make many files durable with one sync. A group of
// rewrites is made durable by writing every new file out, then one sync that
// flushes the disk's cache, then the renames. That holds only where the
// sizes and places of all the new files reach the disk in the order they
// changed, before any rename after them: a file system with one journal for
// all of its metadata. Elsewhere each new file needs a sync of its own.

namespace kestrum {

// True for XFS, for ext3 and ext4 mounted with a journal, and for the memory
// file systems (tmpfs, ramfs), where nothing outlives a power cut anyway;
// false for every other file system and whenever it cannot be told.
bool FileSystemOrdersMetadata(int fd);

} // namespace kestrum
