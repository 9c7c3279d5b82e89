// Reading kova-host's input files line by line: a file, standard input, or a text in memory.
//
// A line is everything up to a line feed, without it and without a carriage return just before
// it. A UTF-8 byte-order mark at the very start of the input (Notepad writes one) is not part of
// the first line: it is skipped, each time the input is read from its start. Every line is held to
// a length limit, and a read that fails is reported as a failure with the system's reason, never
// taken for the end of the input.
#pragma once

#include <cstddef>
#include <string>

namespace kova_host {

// The longest line accepted: room for a text of a megabyte even when every byte of it is written
// as an escape.
constexpr std::size_t maxLineLength = 4u * 1024u * 1024u + 1024u;

class line_input {
public:
    enum class status {
        line,     // a line was read
        end,      // the end of the input
        too_long, // the line runs past maxLineLength; skipRestOfLine() goes past it
        failed,   // reading failed: error() says why
    };

    line_input() = default;
    ~line_input();
    line_input(const line_input&) = delete;
    line_input& operator=(const line_input&) = delete;

    // Opens a file, or standard input for "-". False, with error() set, when it cannot be opened.
    bool open(const std::string& path);
    // Reads from a text held in memory.
    void openText(std::string text);

    status next(std::string& line);
    // Discards the rest of a line that was too long, up to and with its line end.
    status skipRestOfLine();
    // Goes back to the first line. False for an input that cannot (a pipe or a terminal).
    bool rewind();

    const std::string& error() const { return error_; }

private:
    bool fill(); // more bytes into the buffer; false at the end or on a failure
    void skipByteOrderMark();

    int input_ = -1;
    bool inMemory_ = false;
    std::string buffer_;
    std::size_t at_ = 0;
    bool atStart_ = true; // nothing read yet since the input was opened or rewound
    bool ended_ = false;
    bool failed_ = false;
    std::string error_;
};

} // namespace kova_host
