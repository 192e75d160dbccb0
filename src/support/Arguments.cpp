/*
 * Cuts a list of arguments into options and operands by a table of OptionSpecs. Read walks the
 * list and hands each option argument to ReadLong or ReadLetters, which look it up, settle its
 * value and record it through Given as an index into that table. The position next_ is shared, so
 * that either of them can take the following argument as a value. Given also sets ended_, which
 * stops both the walk and a group of letters. Mistakes leave as UsageError, and then no partial
 * result is returned.
 */
#include "support/Arguments.h"

#include "support/Utf8Text.h"

namespace kestrum {

namespace {

std::string Quoted(std::string_view text) {
    return "'" + WithoutControls(text) + "'";
}

// Keeps a reference to the arguments and a view of the options, so both must outlive it. Read
// moves the result out, so a reader serves for one call.
class ArgumentReader {
public:
    ArgumentReader(const std::vector<std::string>& arguments, std::span<const OptionSpec> options)
        : arguments_(arguments), options_(options) {}

    ReadArgumentsResult Read() {
        bool optionsEnded = false;
        for (next_ = 0; next_ < arguments_.size() && !ended_;) {
            // next_ already stands past this argument while it is handled, so a value taken with
            // next_++ is not read again. With an option "f" that takes a value, "-f -- x" gives f
            // the value "--" and leaves x as an operand.
            const std::string& argument = arguments_[next_++];
            // The length test lets an empty argument and "-" through as operands, and it
            // guarantees that argument[1] exists below.
            if (optionsEnded || argument.size() < 2 || argument[0] != '-')
                result_.operands.push_back(argument);
            else if (argument == "--")
                optionsEnded = true;
            else if (argument[1] == '-')
                ReadLong(std::string_view(argument).substr(2));
            else
                ReadLetters(std::string_view(argument).substr(1));
        }
        return std::move(result_);
    }

private:
    // "--NAME" or "--NAME=VALUE", `text` without the dashes.
    void ReadLong(std::string_view text) {
        const std::size_t equals = text.find('=');
        // Without an "=" the position is npos, and substr then gives the whole text as the name.
        const std::string_view name = text.substr(0, equals);
        const std::size_t option = LongOption(name, text);
        // Messages show the full name even when a shortened one was typed: "--rec=1" is reported
        // as '--recursive'.
        const std::string shownName = "--" + std::string(options_[option].name);
        if (!options_[option].takesValue) {
            if (equals != std::string_view::npos)
                throw UsageError("option " + Quoted(shownName) + " doesn't allow an argument");
            Given(option, {});
        } else if (equals != std::string_view::npos) {
            // "--name=" gives an empty value, which counts as given; the next argument is not
            // taken.
            Given(option, std::string(text.substr(equals + 1)));
        } else if (next_ < arguments_.size()) {
            Given(option, arguments_[next_++]);
        } else {
            throw UsageError("option " + Quoted(shownName) + " requires an argument");
        }
    }

    // The option a long name stands for: the one of that name, else the only
    // one whose name begins with it.
    std::size_t LongOption(std::string_view name, std::string_view text) const {
        std::vector<std::size_t> beginning;
        for (std::size_t i = 0; i < options_.size(); ++i) {
            // A whole name returns at once, even when longer names were already collected as
            // candidates. An empty name, as in "--=x", matches nothing and ends as an unknown
            // option.
            if (options_[i].name == name && !name.empty())
                return i;
            if (!name.empty() && options_[i].name.starts_with(name))
                beginning.push_back(i);
        }
        if (beginning.size() == 1)
            return beginning.front();
        if (beginning.empty())
            throw UsageError("unknown option " + Quoted("--" + std::string(text)));
        std::string possibilities;
        for (std::size_t i : beginning)
            possibilities += " " + Quoted("--" + std::string(options_[i].name));
        throw UsageError("option " + Quoted("--" + std::string(name)) +
                         " is ambiguous; possibilities:" + possibilities);
    }

    // "-abc": each letter an option; the first that takes a value takes the
    // rest of the argument, or the next argument.
    void ReadLetters(std::string_view letters) {
        // ended_ is tested before each letter, so in "-hz" with an "h" that ends the reading, z is
        // never looked up and cannot raise an error.
        for (std::size_t at = 0; at < letters.size() && !ended_; ++at) {
            const std::size_t option = LetterOption(letters[at]);
            if (!options_[option].takesValue) {
                Given(option, {});
                continue;
            }
            // In "-rfFILE", with f taking a value, f stands at 1 and gets "FILE". An "=" is not
            // special here: "-f=x" gives "=x".
            if (at + 1 < letters.size())
                Given(option, std::string(letters.substr(at + 1)));
            else if (next_ < arguments_.size())
                Given(option, arguments_[next_++]);
            else
                throw UsageError("option requires an argument -- " +
                                 Quoted(std::string(1, letters[at])));
            return;
        }
    }

    void Given(std::size_t option, std::string value) {
        result_.options.push_back({option, std::move(value)});
        // Overwriting the flag is harmless, because both loops test it before they go on to
        // another option.
        ended_ = options_[option].endsReading;
    }

    std::size_t LetterOption(char letter) const {
        for (std::size_t i = 0; i < options_.size(); ++i) {
            // 0 marks an option without a letter; the first test keeps such an option from
            // matching a zero character in an argument.
            if (options_[i].letter != 0 && options_[i].letter == letter)
                return i;
        }
        throw UsageError("unknown option " + Quoted(std::string("-") + letter));
    }

    const std::vector<std::string>& arguments_;
    std::span<const OptionSpec> options_;
    std::size_t next_ = 0;
    bool ended_ = false;
    ReadArgumentsResult result_;
};

} // namespace

ReadArgumentsResult ReadArguments(const std::vector<std::string>& arguments,
                                  std::span<const OptionSpec> options) {
    return ArgumentReader(arguments, options).Read();
}

std::string UsageErrorText(std::string_view program, std::string_view message) {
    const std::string name(program);
    return name + ": " + std::string(message) + "\nTry '" + name +
           " --help' for more information.\n";
}

std::string VersionText(std::string_view program, std::string_view product,
                        std::string_view version, std::string_view copyright) {
    std::string first(program);
    if (program != product)
        first += " (" + std::string(product) + ")";
    return first + " " + std::string(version) + "\n" + "Copyright " + std::string(copyright) +
           "\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

} // namespace kestrum
