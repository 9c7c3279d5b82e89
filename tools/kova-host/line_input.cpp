// Reading input files line by line, with a length limit and read failures seen as such.
#include "line_input.h"

#include "platform.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kova_host {

namespace {

const std::size_t chunk = 64 * 1024;

const char byteOrderMark[] = "\xef\xbb\xbf";
const std::size_t byteOrderMarkLength = 3;

} // namespace

line_input::~line_input() {
    closeInput(input_);
}

bool line_input::open(const std::string& path) {
    input_ = openInput(path, error_);
    return input_ >= 0;
}

void line_input::openText(std::string text) {
    inMemory_ = true;
    buffer_ = std::move(text);
    at_ = 0;
    atStart_ = true;
}

bool line_input::fill() {
    if (inMemory_ || ended_ || failed_ || input_ < 0) {
        return false;
    }
    // Bytes already handed out go first, so the buffer holds at most one line and a chunk.
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + chunk);
    const long got = readInput(input_, &buffer_[had], chunk, error_);
    buffer_.resize(had + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got < 0) {
        failed_ = true;
    } else if (got == 0) {
        ended_ = true;
    }
    return got > 0;
}

// Reads on only while the bytes so far could still be the mark, so that a line typed at a
// terminal is taken at once.
void line_input::skipByteOrderMark() {
    atStart_ = false;
    const auto couldBeMark = [this]() {
        const std::size_t have = std::min(buffer_.size() - at_, byteOrderMarkLength);
        return buffer_.compare(at_, have, byteOrderMark, have) == 0;
    };
    while (buffer_.size() - at_ < byteOrderMarkLength && couldBeMark() && fill()) {
    }
    if (buffer_.size() - at_ >= byteOrderMarkLength && couldBeMark()) {
        at_ += byteOrderMarkLength;
    }
}

line_input::status line_input::next(std::string& line) {
    if (atStart_) {
        skipByteOrderMark();
    }
    std::size_t searched = at_;
    for (;;) {
        const char* start = buffer_.data() + searched;
        const void* feed = std::memchr(start, '\n', buffer_.size() - searched);
        if (feed != nullptr) {
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data());
            if (end - at_ > maxLineLength) {
                return status::too_long;
            }
            line.assign(buffer_, at_, end - at_);
            at_ = end + 1;
            break;
        }
        if (buffer_.size() - at_ > maxLineLength) {
            return status::too_long;
        }
        searched = buffer_.size();
        const std::size_t offset = searched - at_;
        if (!fill()) {
            if (failed_) {
                return status::failed;
            }
            if (at_ >= buffer_.size()) {
                return status::end;
            }
            // The last line, without a line end.
            line.assign(buffer_, at_, std::string::npos);
            at_ = buffer_.size();
            break;
        }
        searched = at_ + offset; // fill() moved the unread bytes to the front
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return status::line;
}

line_input::status line_input::skipRestOfLine() {
    for (;;) {
        const void* feed = std::memchr(buffer_.data() + at_, '\n', buffer_.size() - at_);
        if (feed != nullptr) {
            at_ = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.data()) + 1;
            return status::line;
        }
        at_ = buffer_.size();
        if (!fill()) {
            return failed_ ? status::failed : status::end;
        }
    }
}

bool line_input::rewind() {
    if (inMemory_) {
        at_ = 0;
        atStart_ = true;
        return true;
    }
    if (failed_ || input_ < 0 || !rewindInput(input_)) {
        return false;
    }
    buffer_.clear();
    at_ = 0;
    atStart_ = true;
    ended_ = false;
    return true;
}

} // namespace kova_host
