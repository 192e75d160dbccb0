#pragma once
// The undo journal of one conversion run (UndoJournal.h), begun when the run
// first keeps a file, so that a run that rewrites nothing leaves nothing.
// Where the journal cannot be begun (the state folder cannot be written), the
// run goes on without rewriting: each patch it would rewrite fails with the
// reason and keeps its old content. A conversion that could not be undone is
// not made.

#include "platform/UndoJournal.h"

#include <memory>
#include <optional>
#include <string>

namespace kestrum {

class RunJournal : public ReplacementKeeper {
public:
    explicit RunJournal(std::string what);
    ~RunJournal() override;
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    int Keep(const std::string& path, const FileIdentity& original, How how) override;
    void MakeDurable() override;
    std::vector<int> FilesToWriteOut() const override;
    void DurableWithTheGroup(const std::vector<int>& files) override;
    void Left(int entry, const std::string& path) override;
    void Dropped(int entry) override;

    // Ends the run's journal: its records on disk. Returns the run's id when
    // it replaced a file, else empty; the owner then drops the oldest runs
    // beyond the limits (PruneRuns). The journal is let go, so that the run
    // can be undone at once.
    // Never throws: a journal whose end cannot be written is undone as a run
    // cut short, file by file as far as its records go.
    std::string End() noexcept;

private:
    std::string what_;
    std::unique_ptr<UndoJournal> journal_;
    std::optional<FileReplaceFailure> refused_; // why the journal could not be begun
    bool ended_ = false;
};

} // namespace kestrum
