// The rules for texts and lines that both input formats share.
#include "line_format.h"

namespace kova_host {

namespace {

// The value 0 to 15 of a hex digit in either case, or -1, which readQuoted also uses for a digit
// past the end of the text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

bool isSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

std::string trim(const std::string& text) {
    std::string::size_type first = 0;
    while (first < text.size() && isSpaceOrTab(text[first])) {
        ++first;
    }
    std::string::size_type last = text.size();
    // Stopping at first keeps the length from going below zero: a text of blanks alone gives an
    // empty string.
    while (last > first && isSpaceOrTab(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// The caller must have checked that text[at] is the opening quote, as it is stepped over unseen.
// On failure out keeps what was decoded so far and at stays where reading stopped, so neither is
// of use then.
bool readQuoted(const std::string& text, std::string::size_type& at, std::string& out,
                std::string& error) {
    out.clear();
    ++at;
    while (at < text.size()) {
        const char c = text[at++];
        // An escaped quote never gets here, because the escape branch below consumes the character
        // after its backslash.
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end escapes nothing; the text is reported as lacking its closing
        // quote.
        if (at >= text.size()) {
            break;
        }
        const char escape = text[at++];
        switch (escape) {
        case '\\':
        case '"':
            out += escape;
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Here at is on the first digit, and it moves past both only once they are accepted.
            const int high = at < text.size() ? hexDigit(text[at]) : -1;
            const int low = at + 1 < text.size() ? hexDigit(text[at + 1]) : -1;
            if (high < 0 || low < 0) {
                error = "expected two hex digits after \\x";
                return false;
            }
            if (high == 0 && low == 0) {
                error = "a text cannot hold a NUL byte (\\x00)";
                return false;
            }
            // One byte, not a code point: \x4A gives 4 * 16 + 10 = 74, the letter J, and a UTF-8
            // character of two bytes takes two escapes.
            out += static_cast<char>(high * 16 + low);
            at += 2;
            break;
        }
        default:
            error = std::string("unknown escape '\\") + escape +
                    "' (use \\\\ \\\" \\n \\r \\t or \\xHH)";
            return false;
        }
    }
    error = "missing closing double quote";
    return false;
}

bool isComment(const std::string& line) {
    const std::string trimmed = trim(line);
    return trimmed.empty() || trimmed[0] == '#';
}

bool readLines(line_input& in, const std::string& name, bool skipBadLines,
               const line_error_report& report, const line_reader& take) {
    std::string line;
    int number = 0;
    bool stop = false;
    while (!stop) {
        const line_input::status got = in.next(line);
        if (got == line_input::status::end) {
            break;
        }
        if (got == line_input::status::failed) {
            report(name + ": cannot read: " + in.error() +
                   (number > 0 ? " (after line " + std::to_string(number) + ")" : ""));
            return false;
        }
        // Counted before any check, so lines that are refused or skipped keep the numbers of later
        // ones right.
        ++number;
        std::string problem;
        bool good = false;
        if (got == line_input::status::too_long) {
            problem = "the line is longer than " + std::to_string(maxLineLength) + " bytes";
            // next() leaves an overlong line unconsumed, so without this step it would meet the
            // same line again. Reaching the end of the input here is no failure: the following
            // next() reports it.
            if (skipBadLines && in.skipRestOfLine() == line_input::status::failed) {
                report(name + ": cannot read: " + in.error());
                return false;
            }
        } else if (line.find('\0') != std::string::npos) {
            problem = "a raw NUL byte in column " + std::to_string(line.find('\0') + 1) +
                      " (no text can hold one)";
        } else {
            // The reader sees comments and blank lines too; nothing is filtered out here.
            good = take(line, number, problem, stop);
        }
        if (!good) {
            report(name + ":" + std::to_string(number) + ": " + problem);
            if (!skipBadLines) {
                return false;
            }
        }
    }
    // True also when bad lines were skipped: the caller learns of those only through report.
    return true;
}

} // namespace kova_host
