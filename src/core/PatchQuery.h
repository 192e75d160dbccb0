#pragma once
// What a search of the archive asks, read from what a user types. Terms are
// separated by blanks, and every term must hold:
//
//   WORD, "TWO WORDS"  a word (or the words in that order) that begins a word
//                      of the patch's name, notes, module labels or the names
//                      of its module types, ignoring case and accents
//   module:NAME        a module of a type whose name begins with NAME
//                      ("module:osc" is any oscillator), or of that type number
//   version:V          the version's number begins with V ("version:2" is 2.00
//                      and 2.10; "version:3.0")
//   needs:yes|no       converting to 2.10 would rewrite it, or would not
//   voices:N           the voices asked for: N, =N, >N, >=N, <N or <=N
//   modules:N          the modules of both areas, compared the same way
//   cables:N           the cables of both areas, compared the same way
//   path:TEXT          the path holds TEXT, ignoring the case of a to z
//
// A qualifier's name is read in any letter case; a value may be quoted
// (path:"My Patches"). A term with a colon whose name is no qualifier is a
// word. What the terms mean to the index is in platform/ArchiveQuery.h; here
// they are only read, so that no text typed reaches a query as anything but a
// value.

#include "support/Error.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

enum class Comparison { Equal, Less, LessOrEqual, Greater, GreaterOrEqual };

struct NumberCondition {
    Comparison comparison = Comparison::Equal;
    int value = 0;

    bool operator==(const NumberCondition&) const = default;
};

// What a module: term stands for: any of these type numbers.
using ModuleTypeChoice = std::vector<int>;

struct PatchQuery {
    std::vector<std::string> words; // each a word or the words of a phrase, as typed
    std::vector<ModuleTypeChoice> moduleTypes;
    std::vector<std::string> versionPrefixes;
    std::optional<bool> needsConverting;
    std::vector<NumberCondition> voices;
    std::vector<NumberCondition> modules;
    std::vector<NumberCondition> cables;
    std::vector<std::string> pathParts;

    bool operator==(const PatchQuery&) const = default;
};

// A term that cannot be read: the message names it and says what it takes.
class QueryError : public Error {
public:
    using Error::Error;
};

// Reads the terms. Throws QueryError for a qualifier without a value or with
// one it does not take, a module name no type begins with, and an unclosed quote.
PatchQuery ParsePatchQuery(std::string_view text);

// The terms of several arguments, as a shell hands them over: each argument
// is one term, blanks and all, unless it holds a quote.
PatchQuery ParsePatchQuery(const std::vector<std::string>& arguments);

} // namespace kestrum
