/*
 * Makes paths and error messages fit to print on one line. QuotedPath asks NeedsQuoting whether a
 * path can stand as it is, and otherwise rebuilds it character by character; both use
 * ShownEscaped, so a character that calls for quoting is also one that gets escaped. ErrorLine
 * puts the quoted path in front of the message and in place of the raw path inside it.
 */
#include "cli/ReportText.h"

namespace kestrum {

namespace {

std::string Escaped(unsigned char byte) {
    switch (byte) {
    case '\a':
        return "\\a";
    case '\b':
        return "\\b";
    case '\t':
        return "\\t";
    case '\n':
        return "\\n";
    case '\v':
        return "\\v";
    case '\f':
        return "\\f";
    case '\r':
        return "\\r";
    default:
        break;
    }
    // Two bits and then twice three bits give three digits for every byte, so a digit that follows
    // in the path cannot be read as part of the escape: 0x9B gives \233. The array has no
    // terminator, hence the explicit length below.
    const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)),
                          static_cast<char>('0' + ((byte >> 3) & 7)),
                          static_cast<char>('0' + (byte & 7))};
    return std::string(octal, sizeof octal);
}

bool ShownEscaped(const TextCharacter& character) {
    return character.control || !character.utf8;
}

bool NeedsQuoting(std::string_view path) {
    // An empty path would leave nothing to see, and one that really begins with $' would look as
    // if it were quoted already.
    if (path.empty() || path.starts_with("$'"))
        return true;
    for (std::size_t at = 0; at < path.size();) {
        const TextCharacter character = CharacterAt(path, at);
        if (ShownEscaped(character))
            return true;
        at += character.bytes.size();
    }
    return false;
}

} // namespace

std::string QuotedPath(std::string_view path) {
    if (!NeedsQuoting(path))
        return std::string(path);
    std::string quoted = "$'";
    for (std::size_t at = 0; at < path.size();) {
        const TextCharacter character = CharacterAt(path, at);
        // The test is on the whole character but the escape is for each byte: U+202E, stored as E2
        // 80 AE, becomes \342\200\256.
        for (char c : character.bytes) {
            if (ShownEscaped(character))
                quoted += Escaped(static_cast<unsigned char>(c));
            else if (c == '\\' || c == '\'')
                quoted += std::string("\\") + c;
            else
                quoted += c;
        }
        at += character.bytes.size();
    }
    quoted += '\'';
    return quoted;
}

std::string ErrorLine(std::string_view program, const std::string& path, std::string message) {
    const std::string quoted = QuotedPath(path);
    // An empty path would match at every position. The search goes on behind the inserted text
    // because that text can hold the path again, as the quoted form of the path $' does, and the
    // loop would then never end.
    if (quoted != path && !path.empty()) {
        for (std::size_t at = message.find(path); at != std::string::npos;
             at = message.find(path, at + quoted.size()))
            message.replace(at, path.size(), quoted);
    }
    // Controls are taken out only now; done earlier, the path's raw bytes would no longer be found
    // in the message.
    return std::string(program) + ": " + quoted + ": " + WithoutControls(message);
}

} // namespace kestrum
