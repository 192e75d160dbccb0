#pragma once
// Reading and writing the records of an undo journal (the format is told in
// UndoJournal.h). Not for use outside the undo journal's files.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kestrum::journal_records {

inline constexpr const char* kHeading = "Kestrum undo journal 1";
inline constexpr const char* kJournalName = "journal";

// What a replacement left: the file must still be exactly this to be put back.
struct LeftIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    timespec modified{};
    timespec changed{};

    static LeftIdentity Of(const struct stat& status);
    bool operator==(const LeftIdentity& other) const;
};

// The file's own old inode, kept by a hard link: the one an undo may rename
// back, and by which it knows the file after an undo cut short.
struct KeptInode {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool Is(const struct stat& status) const {
        return device == status.st_dev && inode == status.st_ino;
    }
};

struct Entry {
    int number = 0;
    std::string path;
    std::optional<KeptInode> linked;
    std::optional<LeftIdentity> left;
    bool dropped = false;
    bool undone = false;
};

struct Journal {
    std::int64_t began = 0;
    std::string what;
    std::vector<Entry> entries; // by number, from 1
    bool ended = false;
    bool undone = false;
    // What the run's folder took once the run ended.
    std::optional<std::uint64_t> bytes;
};

// The record lines.
std::string HeadingAndRun(std::int64_t began, const std::string& what);
std::string Kept(int number, const std::string& path);
std::string Linked(int number, const KeptInode& kept);
std::string Left(int number, const LeftIdentity& identity);
std::string Dropped(int number);
std::string UndoneEntry(int number);
std::string Bytes(std::uint64_t bytes);
std::string Ended();
std::string UndoneRun();

// What a journal's text says. Lines that cannot be read (the last one, cut
// short by a crash) are passed over. None when the heading is not there.
std::optional<Journal> Parse(const std::string& text);

// The name of the file that keeps entry `number`'s original.
std::string OriginalName(int number);

} // namespace kestrum::journal_records
