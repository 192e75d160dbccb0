#pragma once
// A LineList made from lines, and the lines a LineList holds, for tables of cases.

#include "common/LineList.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace kestrum::test {

inline std::vector<std::string> LinesOf(const LineList& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.LineCount(); ++i)
        lines.push_back(list.LineAt(i));
    return lines;
}

inline LineList ListOf(std::initializer_list<std::string> lines) {
    LineList list;
    for (const std::string& line : lines)
        list.InsertLine(list.LineCount(), line);
    return list;
}

} // namespace kestrum::test
