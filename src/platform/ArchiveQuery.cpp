#include "platform/ArchiveQuery.h"

#include "support/AsciiText.h"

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

// Builds the conditions of a query, each value a numbered parameter.
class Conditions {
public:
    explicit Conditions(SqlQuery& out) : out_(out) {}

    void Add(const PatchQuery& query) {
        if (const std::string match = FtsMatchText(query.words); !match.empty())
            text_ += " AND p.id IN (SELECT rowid FROM patch_text WHERE patch_text MATCH " +
                     Parameter(match) + ")";
        for (const ModuleTypeChoice& types : query.moduleTypes)
            AddModuleTypes(types);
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
        for (const std::string& part : query.pathParts) {
            std::string lower = part;
            std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
            text_ += " AND instr(lower(CAST(p.path AS TEXT)), " + Parameter(lower) + ") > 0";
        }
    }

    std::string Parameter(SqlValue value) {
        out_.values.push_back(std::move(value));
        return "?" + std::to_string(out_.values.size());
    }

    const std::string& Text() const { return text_; }

private:
    void AddModuleTypes(const ModuleTypeChoice& types) {
        text_ += " AND p.id IN (SELECT patch FROM patch_modules WHERE type IN (";
        for (std::size_t i = 0; i < types.size(); ++i)
            text_ += (i > 0 ? ", " : "") + Parameter(std::int64_t{types[i]});
        text_ += "))";
    }

    void AddNumbers(const char* column, const std::vector<NumberCondition>& conditions) {
        for (const NumberCondition& condition : conditions)
            text_ += std::string(" AND ") + column + ComparisonOperator(condition.comparison) +
                     Parameter(std::int64_t{condition.value});
    }

    SqlQuery& out_;
    std::string text_;
};

} // namespace

std::string FtsMatchText(const std::vector<std::string>& words) {
    std::string match;
    for (const std::string& word : words) {
        if (!MayMatch(word))
            continue;
        if (!match.empty())
            match += " AND ";
        match += FtsString(word) + "*";
    }
    return match;
}

SqlQuery FindPatchesSql(const PatchQuery& query, std::optional<std::int64_t> limit) {
    SqlQuery out;
    Conditions conditions(out);
    conditions.Add(query);
    out.sql = std::string("SELECT ") + kPatchColumns + " FROM patches p WHERE 1" +
              conditions.Text() + " ORDER BY p.path";
    if (limit)
        out.sql += " LIMIT " + conditions.Parameter(*limit);
    return out;
}

SqlQuery DuplicatesSql(const PatchQuery& query) {
    SqlQuery out;
    Conditions conditions(out);
    conditions.Add(query);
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
