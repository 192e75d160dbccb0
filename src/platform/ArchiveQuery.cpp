#include "platform/ArchiveQuery.h"

#include <algorithm>

namespace kestrum {

namespace {

constexpr const char* kPatchColumns =
    "p.id, p.path, p.version, p.needs_converting, p.voices, p.poly_modules, p.common_modules,"
    " p.poly_cables, p.common_cables, p.patch_name, p.module_names, p.fingerprint, p.unreadable";

// A word FTS5's tokenizer keeps anything of: a letter or digit of ASCII, or
// any character beyond it.
bool MayMatch(const std::string& word) {
    return std::any_of(word.begin(), word.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
               (c >= 'A' && c <= 'Z');
    });
}

std::string FtsString(const std::string& word) {
    std::string quoted = "\"";
    for (char c : word) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

const char* ComparisonOperator(Comparison comparison) {
    switch (comparison) {
    case Comparison::Less:
        return " < ";
    case Comparison::LessOrEqual:
        return " <= ";
    case Comparison::Greater:
        return " > ";
    case Comparison::GreaterOrEqual:
        return " >= ";
    case Comparison::Equal:
        break;
    }
    return " = ";
}

// The text as a LIKE pattern that finds it anywhere: "\\" escapes "%", "_"
// and itself.
std::string ContainsPattern(const std::string& text) {
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// How the words are found: as a set that the patches are tested against, or
// as the rows FTS5 gives one after the other, the patches joined to them.
enum class WordsAs { Set, Rows };

// Builds the conditions of a query, each value a numbered parameter.
class Conditions {
public:
    explicit Conditions(SqlQuery& out) : out_(out) {}

    // The words' text for FTS5; empty for a query without words or module types.
    void Add(const PatchQuery& query, WordsAs words) {
        if (const std::string match = FtsMatchText(query.words, query.moduleTypes);
            !match.empty()) {
            const std::string value = Parameter(match);
            text_ += words == WordsAs::Rows
                         ? " AND patch_text MATCH " + value
                         : " AND p.id IN (SELECT rowid FROM patch_text WHERE patch_text MATCH " +
                               value + ")";
            usesWords_ = true;
        }
        for (const std::string& prefix : query.versionPrefixes) {
            const std::string value = Parameter(prefix);
            text_ += " AND substr(p.version_number, 1, length(" + value + ")) = " + value;
        }
        if (query.needsConverting)
            text_ += " AND p.needs_converting = " +
                     Parameter(std::int64_t{*query.needsConverting ? 1 : 0});
        AddNumbers("p.voices", query.voices);
        AddNumbers("(p.poly_modules + p.common_modules)", query.modules);
        AddNumbers("(p.poly_cables + p.common_cables)", query.cables);
        // LIKE ignores the case of a to z; the index of paths is read instead of the rows.
        for (const std::string& part : query.pathParts)
            text_ += " AND p.id IN (SELECT id FROM patches WHERE CAST(path AS TEXT) LIKE " +
                     Parameter(ContainsPattern(part)) + " ESCAPE char(92))";
    }

    bool UsesWords() const { return usesWords_; }

    std::string Parameter(SqlValue value) {
        out_.values.push_back(std::move(value));
        return "?" + std::to_string(out_.values.size());
    }

    const std::string& Text() const { return text_; }

private:
    void AddNumbers(const char* column, const std::vector<NumberCondition>& conditions) {
        for (const NumberCondition& condition : conditions)
            text_ += std::string(" AND ") + column + ComparisonOperator(condition.comparison) +
                     Parameter(std::int64_t{condition.value});
    }

    SqlQuery& out_;
    std::string text_;
    bool usesWords_ = false;
};

} // namespace

std::string ModuleTypeWord(int type) {
    return "t" + std::to_string(type);
}

std::string FtsMatchText(const std::vector<std::string>& words,
                         const std::vector<ModuleTypeChoice>& moduleTypes) {
    std::string match;
    const auto add = [&match](const std::string& term) {
        match += (match.empty() ? "" : " AND ") + term;
    };
    std::string typed;
    for (const std::string& word : words) {
        if (MayMatch(word))
            typed += (typed.empty() ? "" : " AND ") + FtsString(word) + "*";
    }
    if (!typed.empty())
        add("{name notes labels modules} : (" + typed + ")");
    for (const ModuleTypeChoice& types : moduleTypes) {
        std::string any;
        for (int type : types)
            any += (any.empty() ? "" : " OR ") + ModuleTypeWord(type);
        add("types : (" + any + ")");
    }
    return match;
}

SqlQuery FindPatchesSql(const PatchQuery& query) {
    SqlQuery out;
    Conditions conditions(out);
    conditions.Add(query, WordsAs::Set);
    out.sql = std::string("SELECT ") + kPatchColumns + " FROM patches p WHERE 1" +
              conditions.Text() + " ORDER BY p.path";
    return out;
}

// FTS5 gives its rows in the order of their ids one by one, so that the first
// patches are found without finding every one.
SqlQuery FirstPatchesSql(const PatchQuery& query, std::int64_t limit) {
    SqlQuery out;
    Conditions conditions(out);
    conditions.Add(query, WordsAs::Rows);
    out.sql = std::string("SELECT ") + kPatchColumns +
              (conditions.UsesWords() ? " FROM patch_text JOIN patches p ON p.id = patch_text.rowid"
                                      : " FROM patches p") +
              " WHERE 1" + conditions.Text() +
              (conditions.UsesWords() ? " ORDER BY patch_text.rowid" : " ORDER BY p.id") +
              " LIMIT " + conditions.Parameter(limit);
    return out;
}

SqlQuery DuplicatesSql(const PatchQuery& query) {
    SqlQuery out;
    Conditions conditions(out);
    conditions.Add(query, WordsAs::Set);
    out.sql = std::string("WITH found AS (SELECT p.id, p.path, p.fingerprint FROM patches p"
                          " WHERE p.fingerprint IS NOT NULL") +
              conditions.Text() +
              "), groups AS (SELECT fingerprint, count(*) AS copies, min(path) AS first"
              " FROM found GROUP BY fingerprint HAVING count(*) > 1) SELECT " +
              kPatchColumns +
              ", g.copies FROM groups g JOIN found f ON f.fingerprint = g.fingerprint"
              " JOIN patches p ON p.id = f.id ORDER BY g.copies DESC, g.first, p.path";
    return out;
}

} // namespace kestrum
