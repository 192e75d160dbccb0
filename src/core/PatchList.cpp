#include "core/PatchList.h"

#include "core/PatchConversion.h"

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

} // namespace kestrum
