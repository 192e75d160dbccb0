#include "platform/PatchReadAhead.h"

#include "core/ModuleTypes.h"
#include "core/PatchVersion.h"
#include "platform/ArchiveQuery.h"
#include "platform/PatchFiles.h"
#include "platform/RegularFile.h"
#include "support/Utf8Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace kestrum {

namespace {

// Files per chunk: enough to keep the threads busy, few enough that a stop
// waits only for a moment.
constexpr std::size_t kChunk = 256;
// More threads than this gain nothing against one thread writing the index.
constexpr unsigned kMostThreads = 4;

// Reading a patch costs more than writing it to the index, so the writer
// waits for the readers most of the time: a reader per core keeps every core
// busy, and on a machine busy with other work the readers get their share.
unsigned ReadingThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

// The module types a patch uses, by the numbers their names come from.
std::vector<int> TypesUsed(const PatchInfo& info) {
    std::vector<int> types;
    for (const PatchArea* area : {&info.poly, &info.common}) {
        for (const PatchModule& module : area->modules)
            types.push_back(ModuleTypeNumber(info, module));
    }
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    return types;
}

void AddWord(std::string& words, std::string_view word, char between) {
    if (!words.empty())
        words += between;
    words += word;
}

// Each label once: a patch often has many modules of one label.
std::string Labels(const PatchInfo& info) {
    std::vector<std::string_view> labels;
    for (const PatchArea* area : {&info.poly, &info.common}) {
        for (const PatchModule& module : area->modules) {
            if (!module.label.empty())
                labels.push_back(module.label);
        }
    }
    std::sort(labels.begin(), labels.end());
    labels.erase(std::unique(labels.begin(), labels.end()), labels.end());
    std::string text;
    for (std::string_view label : labels)
        AddWord(text, label, '\n');
    return Utf8FromWindows1252(text);
}

int Count(std::size_t n) {
    return static_cast<int>(n);
}

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The stamp of a file that could not be opened, so that it is read again only
// once it changes; none when it is gone.
std::optional<FileStamp> StampOfPath(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileStamp::Of(status);
}

} // namespace

FileStamp FileStamp::Of(const struct stat& status) {
    return {static_cast<std::int64_t>(status.st_size), Nanoseconds(status.st_ctim),
            Nanoseconds(status.st_mtim), static_cast<std::int64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_dev)};
}

PatchReading ReadingOf(const PatchInfo& info, std::optional<SoundFingerprint> fingerprint) {
    PatchReading reading;
    IndexedPatch& facts = reading.facts;
    facts.version = info.version;
    if (info.version)
        reading.versionNumber = VersionNumber(*info.version);
    facts.needsConverting = info.needsConverting;
    facts.voices = info.voices;
    facts.polyModules = Count(info.poly.modules.size());
    facts.commonModules = Count(info.common.modules.size());
    facts.polyCables = Count(info.poly.cables.size());
    facts.commonCables = Count(info.common.cables.size());
    facts.name = info.name;
    for (int type : TypesUsed(info)) {
        if (const ModuleType* known = FindModuleType(type))
            AddWord(facts.moduleNames, known->name, ' ');
        AddWord(reading.typeWords, ModuleTypeWord(type), ' ');
    }
    facts.fingerprint = fingerprint;
    reading.nameText = Utf8FromWindows1252(info.name);
    reading.notesText = Utf8FromWindows1252(info.notes);
    reading.labelsText = Labels(info);
    return reading;
}

PatchReading ReadPatchForIndex(const std::string& path) {
    PatchReading reading;
    std::optional<FileStamp> stamp;
    try {
        const RegularFile file = RegularFile::Open(path, FinalLink::Refuse);
        const FileIdentity& identity = file.Identity();
        stamp = FileStamp{static_cast<std::int64_t>(identity.size), Nanoseconds(identity.changed),
                          Nanoseconds(identity.modified), static_cast<std::int64_t>(identity.inode),
                          static_cast<std::int64_t>(identity.device)};
        const std::string text = ReadPatchText(file);
        const SoundReading sound = ReadPatchSound(text);
        reading = ReadingOf(sound.info, sound.fingerprint);
    } catch (const FileReadFailure& failure) {
        reading.facts.unreadable = failure.stage == FileReadFailure::Stage::NotRegular
                                       ? "Not a regular file"
                                       : std::strerror(failure.error);
    } catch (const std::exception& error) {
        reading.facts.unreadable = error.what();
    }
    reading.stamp = stamp ? stamp : StampOfPath(path);
    return reading;
}

PatchReadAhead::PatchReadAhead(std::vector<std::string> paths)
    : paths_(std::move(paths)), threads_(ReadingThreads()) {}

PatchReadAhead::~PatchReadAhead() {
    if (ahead_.valid())
        ahead_.wait();
}

std::vector<PatchReading> PatchReadAhead::Next() {
    std::vector<PatchReading> chunk;
    if (ahead_.valid())
        chunk = ahead_.get();
    else if (next_ < paths_.size())
        chunk = ReadChunk(next_);
    next_ = std::min(paths_.size(), next_ + chunk.size());
    if (next_ < paths_.size()) {
        const std::size_t begin = next_;
        ahead_ = std::async(std::launch::async, [this, begin] { return ReadChunk(begin); });
    }
    return chunk;
}

std::vector<PatchReading> PatchReadAhead::ReadChunk(std::size_t begin) const {
    const std::size_t end = std::min(paths_.size(), begin + kChunk);
    std::vector<PatchReading> chunk(end - begin);
    std::atomic<std::size_t> next = begin;
    const auto read = [&] {
        for (std::size_t at; (at = next++) < end;)
            chunk[at - begin] = ReadPatchForIndex(paths_[at]);
    };
    std::vector<std::jthread> helpers;
    for (unsigned i = 1; i < threads_; ++i)
        helpers.emplace_back(read);
    read();
    return chunk;
}

} // namespace kestrum
