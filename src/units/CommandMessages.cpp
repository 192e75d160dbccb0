/*
 * Words the result of a conversion or of writing a patch list as one line, naming the file only by
 * the part behind its last slash.
 */
#include "units/CommandMessages.h"

namespace kestrum {

namespace {

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string ConversionMessage(const std::string& path, ConvertResult::Outcome outcome) {
    const std::string name = NameOf(path);
    switch (outcome) {
    case ConvertResult::Outcome::Converted:
        return "Converted " + name + " to 2.10";
    case ConvertResult::Outcome::Unchanged:
        return name + " needs no converting";
    case ConvertResult::Outcome::SkippedPatchList:
        return name + " is a patch list: nothing converted";
    case ConvertResult::Outcome::NotAPatch:
        // Leaves the switch for the last return, which also answers a value that is none of the
        // enumerators, so that a string is returned on every path.
        break;
    }
    return name + " is not a Nord Modular patch";
}

std::string ListWrittenMessage(const std::string& path, std::size_t patches) {
    const std::string count = patches == 0   ? "no patches"
                              : patches == 1 ? "1 patch"
                                             : std::to_string(patches) + " patches";
    return "Wrote " + NameOf(path) + ": " + count;
}

} // namespace kestrum
