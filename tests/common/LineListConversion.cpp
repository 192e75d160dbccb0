/*
 * Runs a list's lines in order through PatchLineConversion into a second list, which replaces the
 * caller's only when the conversion reports a change.
 */
#include "common/LineListConversion.h"

#include <string>
#include <utility>

namespace kestrum {

namespace {

// The converted lines, into a new LineList.
class ListOutput : public ConvertedLineSink {
public:
    void Line(std::string_view line) override {
        // Copies the view, so its bytes need to last only for this call.
        lines_.InsertLine(lines_.LineCount(), std::string(line));
    }
    LineList Take() { return std::move(lines_); }

private:
    LineList lines_;
};

} // namespace

PatchScan ScanPatchLines(LineList& lines) {
    ListOutput output;
    PatchLineConversion conversion(output);
    for (int i = 0; i < lines.LineCount(); ++i)
        conversion.Line(lines.LineAt(i));
    const PatchScan scan = conversion.Finish();
    // Otherwise the caller's list stays untouched and the output is dropped.
    if (conversion.Changed())
        lines = output.Take();
    return scan;
}

bool ConvertPatchLines(LineList& lines) {
    return ScanPatchLines(lines).versionRewritten;
}

} // namespace kestrum
