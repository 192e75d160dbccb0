#pragma once
// The patch operations on files: converting a patch file in place, reading the
// version a patch file shows, writing a patch list file. The rules are the
// core's; here they meet the file layer, so that a conversion reads the file as
// a stream (memory stays small whatever its size), writes it back only when
// its version line was rewritten, durably and keeping what the file is, and
// never over a file that someone else changed in the meantime.

#include "platform/RegularFile.h"
#include "platform/ReplacementBatch.h"
#include "support/Error.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrum {

struct ConvertResult {
    enum class Outcome {
        SkippedPatchList,
        Unchanged,
        NotAPatch, // the version line is not a patch's: no byte is written
        Converted,
    } outcome;
    // The value of the first version line seen, as it stood before the conversion.
    std::optional<std::string> versionValue;
    // When asked for (ConvertOptions::findHeaderVersion) and the file was read:
    // what ReadPatchVersion gives for the file as it was read.
    std::optional<std::string> headerVersion;
};

struct ConvertOptions {
    bool dryRun = false; // nothing is written
    FinalLink link = FinalLink::Follow;
    // Runs as soon as the scan has rewritten the version line, before the file
    // is written, so a caller that shows the new version shows it even when the
    // write then fails.
    std::function<void()> onVersionRewritten;
    // Also finds the version a reader of the file is shown (ReadPatchVersion),
    // in the same reading as the conversion.
    bool findHeaderVersion = false;
    // Keeps the patch's old content before it is rewritten, for undo (an
    // UndoJournal): a patch whose old content cannot be kept is not rewritten.
    ReplacementKeeper* keeper = nullptr;
};

// Converts the named patch in place. Names that contain ".pchlist" are skipped
// without being opened; a file whose version line is not a patch's is left as
// it is (Outcome::NotAPatch). Throws FileError("Cannot open file <name>") for a
// file that cannot be opened or is not a regular file, FileError("Stream read
// error"), FileError("Cannot create file <name>"), FileError("Stream write
// error") or FileError("<name> changed while it was being converted"), each
// with the system's reason (TextFiles.h); on any failure the file keeps its old
// content (a failed rewrite in place names its recovery copy).
ConvertResult ConvertPatchFile(const std::string& fileName, const ConvertOptions& options = {});

// Converts patches whose rewrites are made durable together (ReplacementBatch).
class PatchConversionBatch {
public:
    // Runs once a rewrite is durable (null) or has failed (its error).
    using Written = std::function<void(const FileError* failure)>;

    explicit PatchConversionBatch(
        ReplacementBatch::OnFailure policy = ReplacementBatch::OnFailure::GoOn,
        ReplacementBatch::Commits commits = ReplacementBatch::Commits::InTurn);

    // As ConvertPatchFile, but a converted file is written at the next commit,
    // when `written` runs; for the other outcomes it does not run. The errors
    // of reading the file are thrown at once.
    ConvertResult Convert(const std::string& fileName, const ConvertOptions& options,
                          Written written);
    void Commit() { batch_.Commit(); }
    std::size_t Waiting() const { return batch_.Waiting(); }

private:
    ReplacementBatch batch_;
};

// The whole text of a patch file. Throws FileReadFailure, or Error for a file
// past kLargestPatchFile (PatchInfo.h), the one limit of every reader, whether
// it says so by its size or only while it is read.
std::string ReadPatchText(const std::string& fileName, FinalLink link);
// The same of a file opened already.
std::string ReadPatchText(const RegularFile& file);

// The value of "Version" in the first section "Header" of the file, or
// kInvalidVersion when the file, the section or the key is missing or the file
// is not a regular file. Reads only until the answer is known. Raises nothing.
std::string ReadPatchVersion(const std::string& fileName);

// Whether converting the file would rewrite it (PatchTextNeedsConversion), read
// line by line only until a line settles it, and no further than its first
// `limit` bytes: none when those leave it open. Throws FileReadFailure (Read).
std::optional<bool> PatchFileNeedsConversion(const RegularFile& file,
                                             std::size_t limit = RegularFile::kBlockSize);

// Writes the list to the file, replacing any old one durably: a failed write
// leaves the old list whole. Throws IoError with the message of the failure's meaning.
void WritePatchList(const std::string& fileName, const std::vector<std::string>& names);

} // namespace kestrum
