#include "core/PatchList.h"

#include "core/PatchConversion.h"
#include "platform/IoErrors.h"
#include "support/SafeFile.h"

namespace kestrum {

std::string PatchListText(const std::vector<std::string>& names) {
    std::string text = "1\r\n";
    for (const std::string& name : names) {
        if (IsPatchListName(name))
            continue;
        text += name;
        text += "\r\n";
    }
    return text;
}

void WritePatchList(const std::string& fileName, const std::vector<std::string>& names) {
    const std::string text = PatchListText(names);
    try {
        ReplaceFileContents(fileName, text);
    } catch (const FileReplaceFailure& failure) {
        ThrowIoError(IoOperation::CreateFile, failure.error);
    }
}

} // namespace kestrum
