#pragma once
// The terms of a search (core/PatchQuery.h) as SQL on the archive index's
// tables (ArchiveIndex.cpp): the text of each statement is fixed by the kinds
// of terms alone, and every value typed is a bound parameter. Words reach
// FTS5's query syntax only inside its string quotes, so that no word can act
// as an operator, a column filter or a syntax error.

#include "core/PatchQuery.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrum {

using SqlValue = std::variant<std::int64_t, std::string>;

struct SqlQuery {
    std::string sql;
    std::vector<SqlValue> values; // for ?1, ?2, ... in order

    bool operator==(const SqlQuery&) const = default;
};

// The columns every statement below gives first, in this order (read by
// ArchiveIndex.cpp): id, path, version, needs_converting, voices,
// poly_modules, common_modules, poly_cables, common_cables, patch_name,
// module_names, fingerprint, unreadable.
inline constexpr int kPatchColumnCount = 13;

// The word the index holds, in a column of its own, for each module type a
// patch uses: "t51". No word typed reaches that column.
std::string ModuleTypeWord(int type);

// The words and module types as an FTS5 query. Each word is a string (its
// double quotes doubled) that a word of the patch's name, notes, labels or
// module names must begin with; words that hold no letter or digit can match
// nothing and are left out. Each choice of module types is one of their words
// (ModuleTypeWord). All are required; without any the text is empty.
std::string FtsMatchText(const std::vector<std::string>& words,
                         const std::vector<ModuleTypeChoice>& moduleTypes);

// Every patch the query finds, by path.
SqlQuery FindPatchesSql(const PatchQuery& query);

// The first `limit` patches the query finds in the order the index holds
// them (the order of their paths for an archive indexed at once, new and
// moved files last), found without finding the others.
SqlQuery FirstPatchesSql(const PatchQuery& query, std::int64_t limit);

// The patches the query finds that share their fingerprint with another
// patch it finds, with the number of them as one more column (`copies`):
// the largest groups first, each group by path.
SqlQuery DuplicatesSql(const PatchQuery& query);

} // namespace kestrum
