/*
 * Hands files one at a time to a batch and keeps one slot for each in a queue that is told only
 * from its front. Take and Tell append a slot, Settle fills it, at once or later from the batch's
 * callback, and TellSettled counts and reports what is filled at the head. Finish comes last: it
 * commits what still waits, tells the rest and closes the journal. ConvertPatchAsRun bypasses the
 * queue and converts one file with a journal of its own.
 */
#include "platform/ConversionRun.h"

#include "platform/ReplaceSteps.h"
#include "platform/StaleTemporaries.h"

#include <exception>

namespace kestrum {

namespace {

// Outcomes wait to be told while an earlier file's rewrite waits for its group
// to be made durable; past this many the group is committed early, so that
// memory stays flat over a run of any length.
constexpr std::size_t kMostWaitingOutcomes = 1024;

FileOutcome::Kind KindOf(ConvertResult::Outcome outcome) {
    switch (outcome) {
    case ConvertResult::Outcome::Converted:
        return FileOutcome::Kind::Converted;
    case ConvertResult::Outcome::NotAPatch:
        return FileOutcome::Kind::NotAPatch;
    case ConvertResult::Outcome::SkippedPatchList:
        return FileOutcome::Kind::PatchList;
    case ConvertResult::Outcome::Unchanged:
        break;
    }
    return FileOutcome::Kind::Unchanged;
}

FileOutcome Failure(const std::string& path, const std::string& message,
                    const std::string& reason) {
    return {FileOutcome::Kind::Failed, path, {}, message, reason};
}

} // namespace

// Owned jointly by the queue and the batch's callback, so it lives as long as either holds it.
struct ConversionRun::Slot {
    std::optional<FileOutcome> outcome; // none while its rewrite waits
};

// `options` is moved from first, so the later members must read options_. batch_ is declared after
// journal_ and is therefore destroyed before the keeper its conversions point to.
ConversionRun::ConversionRun(Options options)
    : options_(std::move(options)), journal_(options_.description),
      batch_(options_.endAtFirstFailure ? ReplacementBatch::OnFailure::StopTheRest
                                        : ReplacementBatch::OnFailure::GoOn,
             ReplacementBatch::Commits::Beside) {}

ConversionRun::~ConversionRun() = default;

bool ConversionRun::Over() const {
    return (options_.endAtFirstFailure && failed_) ||
           (options_.stopRequested && options_.stopRequested());
}

std::optional<ConvertResult> ConversionRun::Take(const RunFile& file) {
    auto slot = std::make_shared<Slot>();
    slots_.push_back(slot);
    std::optional<ConvertResult> result;
    try {
        ConvertOptions convert;
        convert.dryRun = options_.dryRun;
        convert.link = file.link;
        convert.findHeaderVersion = options_.findHeaderVersion;
        convert.keeper = options_.keepForUndo ? &journal_ : nullptr;
        // The callback may run in a later Take or in Finish, when `file` may be gone, so it holds
        // its own copy of the path.
        result = batch_.Convert(
            file.path, convert, [this, slot, path = file.path](const FileError* failure) {
                if (failure == nullptr)
                    Settle(*slot, {FileOutcome::Kind::Converted, path, {}, {}, {}});
                else
                    Settle(*slot, Failure(path, failure->what(), failure->Reason()));
            });
        // A rewrite settles once it is durable (or at once, when it failed or
        // was written in place); a dry run writes nothing.
        if (result->outcome != ConvertResult::Outcome::Converted || options_.dryRun)
            Settle(*slot, {KindOf(result->outcome), file.path, result->versionValue, {}, {}});
        else
            SweepFolderOf(file.path);
    } catch (const FileError& error) {
        Settle(*slot, Failure(file.path, error.what(), error.Reason()));
    } catch (const std::exception& error) {
        Settle(*slot, Failure(file.path, error.what(), error.what()));
    }
    // Ended by a failure, the run first makes the rewrites before it durable:
    // they stay converted, and an earlier one's failure comes first.
    if ((options_.endAtFirstFailure && failed_) || slots_.size() > kMostWaitingOutcomes)
        batch_.Commit();
    TellSettled();
    return result;
}

void ConversionRun::Tell(FileOutcome outcome) {
    auto slot = std::make_shared<Slot>();
    slots_.push_back(slot);
    Settle(*slot, std::move(outcome));
    TellSettled();
}

void ConversionRun::Finish() {
    // The commit comes first so that the callbacks can fill their slots; one left empty would stop
    // TellSettled and hold back every outcome behind it.
    batch_.Commit();
    // What a failure stopped in its group was not written: it has no outcome.
    std::erase_if(slots_, [](const std::shared_ptr<Slot>& slot) { return !slot->outcome; });
    TellSettled();
    undoRunId_ = journal_.End();
}

void ConversionRun::SweepFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    if (!sweptFolders_.insert(folder).second)
        return;
    for (const std::string& removed : RemoveStaleTemporaries(folder)) {
        if (options_.removedTemporary)
            options_.removedTemporary(removed);
    }
}

// Exceptions reach the caller here, where Take turns them into outcomes. A keeper already set in
// `options` is replaced, and `undoRunId` keeps its old value unless the file was rewritten.
ConvertResult ConvertPatchAsRun(const std::string& path, ConvertOptions options,
                                const std::string& description, std::string& undoRunId) {
    RunJournal journal(description);
    options.keeper = options.dryRun ? nullptr : &journal;
    const ConvertResult result = ConvertPatchFile(path, options);
    if (result.outcome == ConvertResult::Outcome::Converted && !options.dryRun) {
        RemoveStaleTemporaries(FolderOf(path));
        undoRunId = journal.End();
    }
    return result;
}

// Only records the outcome. failed_ turns true as soon as a failure is known and never turns back,
// so Over() can see it while earlier files still wait and FirstFailure() is empty.
void ConversionRun::Settle(Slot& slot, FileOutcome outcome) {
    failed_ = failed_ || outcome.kind == FileOutcome::Kind::Failed;
    slot.outcome = std::move(outcome);
}

// Stops at the first empty slot. With file 1 waiting for its group and file 2 unchanged, nothing
// is told after file 2 is taken; once file 1 settles, the next call tells 1, then 2.
void ConversionRun::TellSettled() {
    while (!slots_.empty() && slots_.front()->outcome) {
        // The slot leaves the queue before the owner is called, and this pointer keeps its outcome
        // alive during the call.
        const std::shared_ptr<Slot> slot = std::move(slots_.front());
        slots_.pop_front();
        const FileOutcome& outcome = *slot->outcome;
        Count(outcome);
        if (outcome.kind == FileOutcome::Kind::Failed && !firstFailure_)
            firstFailure_ = outcome;
        if (options_.settled)
            options_.settled(outcome);
    }
}

void ConversionRun::Count(const FileOutcome& outcome) {
    switch (outcome.kind) {
    case FileOutcome::Kind::Converted:
        ++counts_.converted;
        break;
    case FileOutcome::Kind::Unchanged:
        ++counts_.unchanged;
        break;
    case FileOutcome::Kind::NotAPatch:
        ++counts_.notPatches;
        break;
    case FileOutcome::Kind::PatchList:
        ++counts_.patchLists;
        break;
    case FileOutcome::Kind::PassedBy:
        ++counts_.passedBy;
        break;
    case FileOutcome::Kind::Failed:
        ++counts_.failed;
        break;
    }
}

} // namespace kestrum
