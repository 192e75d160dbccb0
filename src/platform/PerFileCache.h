#pragma once
// What was learnt from reading a file, kept by the file's path together with
// what the file was when it was read (its identity: size, time of last change,
// inode). A value is only good while the file is still as it was: the caller
// asks with the identity it sees now. The cache holds a bounded number of
// files; when it is full it starts afresh, which costs a few readings again
// and keeps its memory small whatever the number of files met.

#include "platform/RegularFile.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

namespace kestrum {

template <class Value> class PerFileCache {
public:
    struct Entry {
        FileIdentity identity;
        Value value;
    };

    explicit PerFileCache(std::size_t capacity) : capacity_(capacity) {}

    // The value kept for the file, when the file is still as it was read.
    const Value* Find(const std::string& path, const FileIdentity& now) const {
        const Entry* entry = FindEntry(path);
        return entry != nullptr && entry->identity == now ? &entry->value : nullptr;
    }

    // Whatever is kept for the path, with the identity the file had then.
    const Entry* FindEntry(const std::string& path) const {
        const auto found = entries_.find(path);
        return found == entries_.end() ? nullptr : &found->second;
    }

    void Keep(const std::string& path, const FileIdentity& identity, Value value) {
        if (entries_.size() >= capacity_ && entries_.find(path) == entries_.end())
            entries_.clear();
        entries_.insert_or_assign(path, Entry{identity, std::move(value)});
    }

    void Forget(const std::string& path) { entries_.erase(path); }
    std::size_t Size() const { return entries_.size(); }

private:
    std::size_t capacity_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace kestrum
