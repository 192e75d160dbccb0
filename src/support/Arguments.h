#pragma once
// Reading a program's arguments as GNU getopt_long reads them, so that every
// program of ours takes its options as the rest of the system does:
//
// - "--name" or any unambiguous beginning of it ("--rec" for "--recursive";
//   a name given whole wins over longer names it begins); "--name=VALUE" or
//   "--name VALUE" for an option that takes a value.
// - "-x" for an option with a letter; letters may share one argument ("-rq"),
//   and the value of the last may follow at once ("-fFILE") or as the next
//   argument.
// - Options and operands in any order; "--" ends the options, and "-" alone is
//   an operand (it stands for standard input).
//
// The programs' front ends (units/CommandLine.h, cli/CommandLine.h) say what
// each option means; here only how arguments are cut into options and
// operands, and the usage errors of doing so.

#include "support/Error.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum {

struct OptionSpec {
    std::string_view name; // without the leading "--"
    char letter = 0;       // 0 for none
    bool takesValue = false;
    // The reading stops here, leaving the arguments after it unread (--help,
    // --version: what follows them does not matter, not even a mistake).
    bool endsReading = false;
};

// The options every program of ours has: --help (-h) and --version, each of
// which ends the reading.
inline constexpr OptionSpec kHelpOption{"help", 'h', false, true};
inline constexpr OptionSpec kVersionOption{"version", 0, false, true};

struct GivenOption {
    std::size_t option; // its place in the list of OptionSpecs
    std::string value;  // empty for an option that takes none
};

struct ReadArgumentsResult {
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;
};

// A mistake on the command line; its message names it in one line, without
// the program's name: "unknown option '--force'".
class UsageError : public Error {
public:
    using Error::Error;
};

// Throws UsageError for an unknown or ambiguous option, a value given to an
// option that takes none, or a value missing. An argument shown in a message
// has each control character replaced by "?".
ReadArgumentsResult ReadArguments(const std::vector<std::string>& arguments,
                                  std::span<const OptionSpec> options);

// A usage error as GNU programs tell it, on two ended lines: "PROGRAM:
// MESSAGE", then "Try 'PROGRAM --help' for more information.".
std::string UsageErrorText(std::string_view program, std::string_view message);

// The text of --version, as GNU programs give it: "kestrum-convert (Kestrum)
// 1.0.0" ("Kestrum 1.0.0" when the program is the product), the copyright
// line, the licence and the lines that go with it; each line ended.
std::string VersionText(std::string_view program, std::string_view product,
                        std::string_view version, std::string_view copyright);

} // namespace kestrum
