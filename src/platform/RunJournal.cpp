/*
 * Forwards a replacement keeper's calls to an undo journal that is begun at the first Keep. Before
 * that, or once beginning it was refused, MakeDurable, Left and Dropped do nothing and
 * FilesToWriteOut gives an empty list. After End has returned a run's id, a further Keep throws.
 */
#include "platform/RunJournal.h"

#include <stdexcept>

namespace kestrum {

RunJournal::RunJournal(std::string what) : what_(std::move(what)) {}

RunJournal::~RunJournal() = default;

int RunJournal::Keep(const std::string& path, const FileIdentity& original, How how) {
    if (ended_)
        throw std::logic_error("a run journal keeps nothing once ended");
    // A refusal is remembered: when Begin fails for the first file, the second gets the same
    // failure without another try.
    if (!journal_ && !refused_) {
        try {
            journal_ = UndoJournal::Begin(what_);
        } catch (const JournalRefused& refused) {
            refused_ = FileReplaceFailure{FileReplaceFailure::Stage::Recovery, refused.Code(),
                                          refused.Folder()};
        }
    }
    if (refused_)
        throw *refused_;
    return journal_->Keep(path, original, how);
}

void RunJournal::MakeDurable() {
    if (journal_)
        journal_->MakeDurable();
}

std::vector<int> RunJournal::FilesToWriteOut() const {
    return journal_ ? journal_->FilesToWriteOut() : std::vector<int>();
}

void RunJournal::DurableWithTheGroup(const std::vector<int>& files) {
    if (journal_)
        journal_->DurableWithTheGroup(files);
}

void RunJournal::Left(int entry, const std::string& path) {
    if (journal_)
        journal_->Left(entry, path);
}

void RunJournal::Dropped(int entry) {
    if (journal_)
        journal_->Dropped(entry);
}

std::string RunJournal::End() noexcept {
    // On this path ended_ stays false and the journal is not let go, so a later Keep still works.
    if (!journal_ || !journal_->KeptAny())
        return {};
    try {
        journal_->End();
    } catch (...) {
        // Its records so far stand; an undo takes it as a run cut short.
    }
    std::string id = journal_->Id();
    journal_.reset(); // and with it the lock: the run may be undone now
    ended_ = true;
    return id;
}

} // namespace kestrum
