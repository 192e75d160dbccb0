#include "platform/PatchReadAhead.h"

#include "core/ModuleTypes.h"
#include "core/PatchVersion.h"
#include "platform/ArchiveQuery.h"
#include "platform/PatchFiles.h"
#include "platform/RegularFile.h"
#include "platform/ThreadPriority.h"
#include "support/Utf8Text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace kestrum {

namespace {

// Four readers whatever the machine: more gain nothing against one thread
// writing the index, and on two cores four finish sooner than two. A
// reader waits now and then (for a file, for a turn after the writer, which
// goes first), and a reader more is then at hand to use the core.
constexpr std::size_t kReadingThreads = 4;
// Nice levels below the thread that starts them.
constexpr int kReaderPriorityDrop = 5;

// The module types a patch uses, by the numbers their names come from.
std::vector<int> TypesUsed(const PatchInfo& info) {
    std::vector<int> types;
    types.reserve(info.poly.modules.size() + info.common.modules.size());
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

// Each label once, in the order of the modules: a patch often has many
// modules of one label. The labels seen are kept in a small open table (an
// empty view is a free place), which finds a label again at once.
std::string Labels(const PatchInfo& info) {
    const std::size_t modules = info.poly.modules.size() + info.common.modules.size();
    std::vector<std::string_view> seen(std::bit_ceil(2 * modules + 1));
    const std::size_t mask = seen.size() - 1;
    std::string text;
    text.reserve(16 * modules);
    for (const PatchArea* area : {&info.poly, &info.common}) {
        for (const PatchModule& module : area->modules) {
            const std::string_view label = module.label;
            if (label.empty())
                continue;
            const std::size_t hash = std::hash<std::string_view>{}(label);
            std::size_t at = hash & mask;
            while (!seen[at].empty() && seen[at] != label)
                at = (at + 1) & mask;
            if (!seen[at].empty())
                continue;
            seen[at] = label;
            AddWord(text, label, '\n');
        }
    }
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

PatchReadAhead::PatchReadAhead(std::vector<std::string> paths, std::size_t ahead)
    : paths_(std::move(paths)), closed_(true),
      bound_(std::max<std::size_t>(1, std::min(paths_.size(), ahead))) {
    slots_.reserve(bound_);
    StartReaders(std::min(kReadingThreads, paths_.size()));
}

PatchReadAhead::PatchReadAhead(PathsComeLater, std::size_t ahead)
    : bound_(std::max<std::size_t>(1, ahead)) {
    StartReaders(kReadingThreads);
}

void PatchReadAhead::StartReaders(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        readers_.emplace_back([this] { ReadFiles(); });
}

void PatchReadAhead::Add(std::vector<std::string> paths) {
    {
        const std::lock_guard lock(mutex_);
        paths_.insert(paths_.end(), std::make_move_iterator(paths.begin()),
                      std::make_move_iterator(paths.end()));
    }
    tookSome_.notify_all();
}

void PatchReadAhead::Close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    tookSome_.notify_all();
}

PatchReadAhead::~PatchReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    tookSome_.notify_all();
    readers_.clear();
}

std::vector<PatchReading> PatchReadAhead::Next() {
    std::unique_lock lock(mutex_);
    std::vector<PatchReading> readings;
    if (taken_ == paths_.size())
        return readings;
    readSome_.wait(lock, [&] { return inOrder_ >= Wanted(); });
    readings.reserve(inOrder_ - taken_);
    for (; taken_ < inOrder_; ++taken_) {
        readings.push_back(std::move(*Slot(taken_)));
        Slot(taken_).reset();
    }
    lock.unlock();
    tookSome_.notify_all();
    return readings;
}

// A reader takes up the next path while it stays within the bound ahead of
// the one who takes the readings, and wakes that one once a run of readings
// waits in order.
void PatchReadAhead::ReadFiles() {
    // The one who takes the readings runs first whenever it has any, the
    // readers with the rest: on a machine with few cores, readers that share
    // them evenly with it keep it behind, and it is left with thousands of
    // readings to write once they are done. A window that reads beside its
    // own thread stays quick the same way.
    LowerThisThreadsPriority(kReaderPriorityDrop);
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto allTaken = [&] { return closed_ && claimed_ == paths_.size(); };
        tookSome_.wait(lock, [&] {
            return stopping_ || allTaken() ||
                   (claimed_ < paths_.size() && claimed_ < taken_ + bound_);
        });
        if (stopping_ || allTaken())
            return;
        const std::size_t at = claimed_++;
        if (at < bound_)
            slots_.emplace_back();
        // A copy: more paths may come meanwhile, and move the others.
        const std::string path = paths_[at];
        lock.unlock();
        PatchReading reading = ReadPatchForIndex(path);
        lock.lock();
        Slot(at) = std::move(reading);
        if (at != inOrder_)
            continue;
        while (inOrder_ < claimed_ && IsRead(inOrder_))
            ++inOrder_;
        if (inOrder_ >= Wanted())
            readSome_.notify_one();
    }
}

} // namespace kestrum
