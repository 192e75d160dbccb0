#include "platform/PatchFiles.h"

#include "core/PatchConversion.h"
#include "core/PatchInfo.h"
#include "core/PatchList.h"
#include "core/PatchVersion.h"
#include "platform/TextFiles.h"
#include "support/Error.h"
#include "support/IoErrors.h"
#include "support/TextLines.h"
#include "support/Utf8Text.h"

namespace kestrum {

namespace {

// A patch of up to this size keeps its converted text from the first reading;
// a larger one is read and converted a second time, straight into the new
// file, so that memory stays small whatever the size of the patch.
constexpr off_t kMostHeldPatchSize = 1 << 20;

// A patch file read once to learn whether it converts; the file stays open, so
// that a second reading reads the very bytes that were scanned.
struct ScannedPatch {
    RegularFile file;
    PatchScan scan;
    std::optional<std::string> converted; // the converted text of a small patch
    std::optional<std::string> headerVersion;
};

// The version ReadPatchVersion finds, looked up in blocks that are read anyway.
class HeaderVersionLookup {
public:
    // False once the answer is known.
    bool Feed(std::string_view block) {
        if (!over_)
            over_ =
                !cutter_.Feed(block, [this](std::string_view line) { return lookup_.Line(line); });
        return !over_;
    }
    // The answer, once the file has been read to its end or the lookup is over.
    std::string Finish() {
        if (!over_)
            cutter_.Finish([this](std::string_view line) { return lookup_.Line(line); });
        over_ = true;
        return PatchVersionFound(lookup_);
    }

private:
    IniLookup lookup_ = PatchVersionLookup();
    LineCutter cutter_;
    bool over_ = false;
};

struct ScanWish {
    FinalLink link = FinalLink::Follow;
    bool keepText = false;
    bool findHeaderVersion = false;
};

ScannedPatch ScanPatchFile(const std::string& fileName, const ScanWish& wish) {
    try {
        RegularFile file = RegularFile::Open(fileName, wish.link);
        std::optional<StringSink> sink;
        if (wish.keepText && file.Identity().size <= kMostHeldPatchSize) {
            sink.emplace();
            sink->text.reserve(static_cast<std::size_t>(file.Identity().size) * 5 / 4 + 64);
        }
        PatchTextConversion conversion(sink ? &*sink : nullptr);
        std::optional<HeaderVersionLookup> header;
        if (wish.findHeaderVersion)
            header.emplace();
        bool scanning = true;
        file.ReadBlocks([&](std::string_view block) {
            if (scanning) {
                conversion.Feed(block);
                scanning = !conversion.LeavesPatchAlone();
            }
            const bool lookingUp = header && header->Feed(block);
            return scanning || lookingUp;
        });
        PatchScan scan = conversion.Finish();
        std::optional<std::string> converted;
        if (sink && scan.versionRewritten)
            converted = std::move(sink->text);
        std::optional<std::string> headerVersion;
        if (header)
            headerVersion = header->Finish();
        return {std::move(file), std::move(scan), std::move(converted), std::move(headerVersion)};
    } catch (const FileReadFailure& failure) {
        throw ReadFailureError(fileName, failure);
    }
}

// Writes the converted patch: the text kept from the first reading, or the file
// read and converted once more. A file that no longer converts was changed
// meanwhile.
ContentWriter ConvertedContent(const ScannedPatch& patch) {
    if (patch.converted)
        return [&text = *patch.converted](TextSink& out) { out.Write(text); };
    return [&file = patch.file](TextSink& out) {
        PatchTextConversion conversion(&out);
        file.ReadBlocks([&conversion](std::string_view block) {
            conversion.Feed(block);
            return true;
        });
        if (!conversion.Finish().versionRewritten)
            throw FileReplaceFailure{FileReplaceFailure::Stage::Changed, 0, {}};
    };
}

// The outcome of a conversion up to the write; `patch` is set when a write is due.
struct PreparedConversion {
    ConvertResult result;
    std::optional<ScannedPatch> patch;
};

ConvertResult::Outcome OutcomeOf(const PatchScan& scan) {
    if (scan.versionRewritten)
        return ConvertResult::Outcome::Converted;
    return scan.notAPatch ? ConvertResult::Outcome::NotAPatch : ConvertResult::Outcome::Unchanged;
}

PreparedConversion PrepareConversion(const std::string& fileName, const ConvertOptions& options) {
    if (IsPatchListName(fileName))
        return {{ConvertResult::Outcome::SkippedPatchList, std::nullopt, std::nullopt},
                std::nullopt};
    ScannedPatch patch =
        ScanPatchFile(fileName, {options.link, !options.dryRun, options.findHeaderVersion});
    ConvertResult result{OutcomeOf(patch.scan), patch.scan.firstVersionValue, patch.headerVersion};
    if (!patch.scan.versionRewritten)
        return {std::move(result), std::nullopt};
    if (options.onVersionRewritten)
        options.onVersionRewritten();
    if (options.dryRun)
        return {std::move(result), std::nullopt};
    return {std::move(result), std::move(patch)};
}

ReplaceRequest RewriteRequest(const std::string& fileName, const ScannedPatch& patch,
                              const ConvertOptions& options) {
    return {fileName, ConvertedContent(patch), patch.file.Identity(), options.link, options.keeper};
}

// Reading the file for the rewrite failed: the same message as reading it first.
[[noreturn]] void ThrowReadFailure(const std::string& fileName, const FileReadFailure& failure) {
    throw ReadFailureError(fileName, failure);
}

} // namespace

ConvertResult ConvertPatchFile(const std::string& fileName, const ConvertOptions& options) {
    PreparedConversion prepared = PrepareConversion(fileName, options);
    if (prepared.patch) {
        try {
            ReplaceFile(RewriteRequest(fileName, *prepared.patch, options));
        } catch (const FileReplaceFailure& failure) {
            throw WriteFailureError(fileName, failure);
        } catch (const FileReadFailure& failure) {
            ThrowReadFailure(fileName, failure);
        }
    }
    return prepared.result;
}

PatchConversionBatch::PatchConversionBatch(ReplacementBatch::OnFailure policy,
                                           ReplacementBatch::Commits commits)
    : batch_(policy, commits) {}

ConvertResult PatchConversionBatch::Convert(const std::string& fileName,
                                            const ConvertOptions& options, Written written) {
    PreparedConversion prepared = PrepareConversion(fileName, options);
    // The same file again (by a link, or a second name): its first rewrite goes
    // first, and this one reads what that one wrote.
    if (prepared.patch && batch_.Awaits(prepared.patch->file.Identity())) {
        batch_.Commit();
        prepared = PrepareConversion(fileName, options);
    }
    if (prepared.patch) {
        auto done = [fileName, written = std::move(written)](const FileReplaceFailure* failure) {
            if (failure == nullptr) {
                written(nullptr);
                return;
            }
            const FileError error = WriteFailureError(fileName, *failure);
            written(&error);
        };
        try {
            batch_.Add(RewriteRequest(fileName, *prepared.patch, options), std::move(done));
        } catch (const FileReadFailure& failure) {
            ThrowReadFailure(fileName, failure);
        }
    }
    return prepared.result;
}

std::string ReadPatchText(const std::string& fileName, FinalLink link) {
    return ReadPatchText(RegularFile::Open(fileName, link));
}

std::string ReadPatchText(const RegularFile& file) {
    std::optional<std::string> text = file.ReadAllWithin(kLargestPatchFile);
    if (!text)
        throw Error(std::string("Too large for a patch: over ") + kLargestPatchFileText);
    return std::move(*text);
}

std::string ReadPatchVersion(const std::string& fileName) {
    HeaderVersionLookup lookup;
    try {
        RegularFile::Open(fileName).ReadBlocks(
            [&lookup](std::string_view block) { return lookup.Feed(block); });
    } catch (const FileReadFailure&) {
        // A file that cannot be read has no version to show.
        return kInvalidVersion;
    }
    return lookup.Finish();
}

std::optional<bool> PatchFileNeedsConversion(const RegularFile& file, std::size_t limit) {
    std::optional<bool> settled;
    bool first = true;
    const auto line = [&settled, &first](std::string_view text) {
        settled = ConversionNeedSettledBy(std::exchange(first, false) ? WithoutByteOrderMark(text)
                                                                      : text);
        return !settled;
    };
    const auto size = static_cast<std::size_t>(file.Identity().size);
    LineCutter cutter;
    std::size_t read = 0;
    bool cutShort = false; // stopped at the limit before the end of the file
    file.ReadBlocks([&](std::string_view block) {
        const std::string_view within = block.substr(0, limit - read);
        read += within.size();
        if (!cutter.Feed(within, line))
            return false;
        cutShort = read == limit && (size == 0 || read < size);
        return !cutShort;
    });
    if (!settled && !cutShort)
        cutter.Finish(line);
    if (!settled && !cutShort)
        return false;
    return settled;
}

void WritePatchList(const std::string& fileName, const std::vector<std::string>& names) {
    try {
        ReplaceFileContents(fileName, PatchListText(names));
    } catch (const FileReplaceFailure& failure) {
        const IoError error = MakeIoError(IoOperation::CreateFile, failure.error);
        throw IoError(error.code(), WithRecoveryNote(error.what(), failure));
    }
}

} // namespace kestrum
