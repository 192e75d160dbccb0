/*
 * Turns typed search text into a PatchQuery in two steps: cutting it into terms that keep their
 * quotes, then sorting each term into a qualifier's field or the plain words. The two
 * ParsePatchQuery overloads differ only in the cutting and meet in QueryOfTerms. Quotes come off
 * only in the second step, since they decide both where a term ends and whether its name part is a
 * qualifier. A value that cannot be read throws QueryError, which ends the parse without a partial
 * query.
 */
#include "core/PatchQuery.h"

#include "core/ModuleTypes.h"
#include "support/AsciiText.h"

#include <array>

namespace kestrum {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The terms of a text, each as typed, quotes and all. A quote that is not
// closed runs to the end: the text may be in the middle of being typed.
std::vector<std::string_view> SplitTerms(std::string_view text) {
    std::vector<std::string_view> terms;
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsBlank(text[at])) {
            ++at;
            continue;
        }
        const std::size_t start = at;
        bool quoted = false;
        // A quote may open in the middle of a term, so path:"My Patches" stays one term: the blank
        // is passed over while `quoted` is set.
        while (at < text.size() && (quoted || !IsBlank(text[at]))) {
            if (text[at] == '"')
                quoted = !quoted;
            ++at;
        }
        terms.push_back(text.substr(start, at - start));
    }
    return terms;
}

// Drops every quote, wherever it stands. There is no escape, so no word or value can hold one.
std::string WithoutQuotes(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (char c : text) {
        if (c != '"')
            plain += c;
    }
    return plain;
}

bool BeginsIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::optional<int> WholeNumber(std::string_view text) {
    constexpr std::size_t kMostDigits = 9;
    // Nine digits reach 999999999 at most, which keeps the sum below within a 32-bit int. Longer
    // text is refused even if it only has leading zeros.
    if (text.empty() || text.size() > kMostDigits)
        return std::nullopt;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

ModuleTypeChoice ModuleTypesNamed(std::string_view name) {
    // Must come before the prefix search, where an empty name would match every type.
    if (name.empty())
        throw QueryError("module: needs the name or number of a module type");
    // Digits alone are taken as a type number without a look at the table, so "7" gives a list
    // holding just 7.
    if (const std::optional<int> number = WholeNumber(name))
        return {*number};
    ModuleTypeChoice types;
    for (const ModuleType& type : ModuleTypes()) {
        if (BeginsIgnoringCase(type.name, name))
            types.push_back(type.number);
    }
    if (types.empty())
        throw QueryError("No module type's name begins with \"" + std::string(name) + "\"");
    return types;
}

NumberCondition ConditionOf(std::string_view qualifier, std::string_view text) {
    struct Operator {
        std::string_view text;
        Comparison comparison;
    };
    // Two-character operators first, so that ">=" is not read as ">".
    constexpr std::array<Operator, 5> kOperators = {{
        {">=", Comparison::GreaterOrEqual},
        {"<=", Comparison::LessOrEqual},
        {">", Comparison::Greater},
        {"<", Comparison::Less},
        {"=", Comparison::Equal},
    }};
    NumberCondition condition;
    for (const Operator& op : kOperators) {
        // Only one operator is taken off: ">=8" leaves "8", while "> 8" leaves a blank that
        // WholeNumber refuses. Without an operator the comparison stays Equal.
        if (text.starts_with(op.text)) {
            condition.comparison = op.comparison;
            text.remove_prefix(op.text.size());
            break;
        }
    }
    const std::optional<int> number = WholeNumber(text);
    if (!number)
        throw QueryError(std::string(qualifier) +
                         ": takes a number, perhaps after >, >=, <, <= or =");
    condition.value = *number;
    return condition;
}

bool YesOrNo(std::string_view text) {
    if (EqualIgnoringAsciiCase(text, "yes"))
        return true;
    if (EqualIgnoringAsciiCase(text, "no"))
        return false;
    throw QueryError("needs: takes yes or no");
}

std::string NonEmpty(std::string_view qualifier, std::string value) {
    if (value.empty())
        throw QueryError(std::string(qualifier) + ": needs a value");
    return value;
}

enum class Qualifier { Module, Version, Needs, Voices, Modules, Cables, Path };

struct QualifierName {
    std::string_view name;
    Qualifier qualifier;
};

// Names are compared whole, so "module" and "modules" cannot be confused and the order here is
// free. Error messages take the name from here, not as typed.
constexpr std::array<QualifierName, 7> kQualifiers = {{
    {"module", Qualifier::Module},
    {"version", Qualifier::Version},
    {"needs", Qualifier::Needs},
    {"voices", Qualifier::Voices},
    {"modules", Qualifier::Modules},
    {"cables", Qualifier::Cables},
    {"path", Qualifier::Path},
}};

void AddQualified(PatchQuery& query, const QualifierName& q, std::string value) {
    switch (q.qualifier) {
    case Qualifier::Module:
        query.moduleTypes.push_back(ModuleTypesNamed(value));
        break;
    case Qualifier::Version:
        query.versionPrefixes.push_back(NonEmpty(q.name, std::move(value)));
        break;
    case Qualifier::Needs:
        query.needsConverting = YesOrNo(value);
        break;
    case Qualifier::Voices:
        // Conditions add up: voices:>2 and voices:<8 leave two entries, one for each bound.
        query.voices.push_back(ConditionOf(q.name, value));
        break;
    case Qualifier::Modules:
        query.modules.push_back(ConditionOf(q.name, value));
        break;
    case Qualifier::Cables:
        query.cables.push_back(ConditionOf(q.name, value));
        break;
    case Qualifier::Path:
        query.pathParts.push_back(NonEmpty(q.name, std::move(value)));
        break;
    }
}

// One term: a qualifier when the text before its first colon (unquoted) names
// one, else a word.
void AddTerm(PatchQuery& query, std::string_view term) {
    // Only the first colon divides, so path:a:b has the value "a:b". The name keeps its quotes
    // here: "path:x" typed in quotes matches no qualifier and becomes the word path:x.
    const std::size_t colon = term.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view name = term.substr(0, colon);
        for (const QualifierName& q : kQualifiers) {
            if (EqualIgnoringAsciiCase(name, q.name)) {
                AddQualified(query, q, WithoutQuotes(term.substr(colon + 1)));
                return;
            }
        }
    }
    std::string word = WithoutQuotes(term);
    // A term of nothing but quotes leaves no text and adds no word.
    if (!word.empty())
        query.words.push_back(std::move(word));
}

// The terms of one argument, as a shell hands it over: the whole argument,
// blanks and all, unless it holds a quote; none when it is blank.
void AddTermsOfArgument(std::vector<std::string_view>& terms, std::string_view argument) {
    if (argument.find('"') != std::string_view::npos) {
        const std::vector<std::string_view> quoted = SplitTerms(argument);
        terms.insert(terms.end(), quoted.begin(), quoted.end());
    } else if (argument.find_first_not_of(" \t\n\r") != std::string_view::npos) {
        // Blanks stay inside the term, so the argument path:My Patches needs no quotes of its own.
        terms.push_back(argument);
    }
}

PatchQuery QueryOfTerms(const std::vector<std::string_view>& terms) {
    PatchQuery query;
    for (std::string_view term : terms)
        AddTerm(query, term);
    return query;
}

} // namespace

PatchQuery ParsePatchQuery(std::string_view text) {
    return QueryOfTerms(SplitTerms(text));
}

PatchQuery ParsePatchQuery(const std::vector<std::string>& arguments) {
    // These views point into `arguments`, which must stay unchanged until QueryOfTerms has copied
    // the text into the query's own strings.
    std::vector<std::string_view> terms;
    for (const std::string& argument : arguments)
        AddTermsOfArgument(terms, argument);
    return QueryOfTerms(terms);
}

} // namespace kestrum
