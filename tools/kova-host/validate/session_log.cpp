// Writing a check's session as it runs, and saying why when that fails.
#include "validate/session_log.h"

#include "validate/check_runner.h"

#include <cerrno>
#include <cstring>

namespace kova_host {

// Writes the whole answer table first and opens the session file only once that succeeds. After a
// failed write the log returned is not null but closed, so step does nothing on it.
std::unique_ptr<session_log> session_log::take(check_context& context,
                                               const answer_table& answers) {
    if (context.settings.reproducer.empty() || context.reproducerTaken) {
        return nullptr;
    }
    // Set before a file is opened, so a failed attempt uses up the check's turn too and a later
    // session does not try again.
    context.reproducerTaken = true;
    std::unique_ptr<session_log> log(new session_log(context.settings.reproducer));
    const std::string tableFile = log->prefix_ + ".answers";
    std::FILE* table = std::fopen(tableFile.c_str(), "wb");
    bool written = table != nullptr && std::fputs("clear\n", table) >= 0;
    // Once written is false no further fputs runs, which also keeps a null table from reaching it.
    for (const answer_entry& entry : answers.entries()) {
        written = written && std::fputs((answerLine(entry) + "\n").c_str(), table) >= 0;
    }
    // Buffered text may reach the disk only at fclose, so its failure counts as a failed write.
    if (table != nullptr && std::fclose(table) != 0) {
        written = false;
    }
    if (!written) {
        log->failed(tableFile);
        return log;
    }
    const std::string sessionFile = log->prefix_ + ".session";
    log->session_ = std::fopen(sessionFile.c_str(), "wb");
    if (log->session_ == nullptr) {
        log->failed(sessionFile);
    }
    return log;
}

session_log::~session_log() {
    close();
}

void session_log::failed(const std::string& file) {
    // Read first, since the fclose below may change errno.
    const std::string reason = std::strerror(errno);
    if (session_ != nullptr) {
        std::fclose(session_);
        session_ = nullptr;
    }
    reportReproducerError("cannot write " + file + ": " + reason);
}

void session_log::step(const session_step& step) {
    if (session_ == nullptr) {
        return;
    }
    if (std::fputs((stepLine(step) + "\n").c_str(), session_) < 0 || std::fflush(session_) != 0) {
        failed(prefix_ + ".session");
    }
}

void session_log::close() {
    if (session_ != nullptr && std::fclose(session_) != 0) {
        // fclose ends the stream even when it fails, so the pointer is cleared before failed could
        // close it again.
        session_ = nullptr;
        failed(prefix_ + ".session");
    }
    session_ = nullptr;
}

void session_log::offScript(const std::string& why) {
    close();
    std::remove((prefix_ + ".session").c_str());
    std::remove((prefix_ + ".answers").c_str());
    const std::string noneFile = prefix_ + ".none";
    std::FILE* none = std::fopen(noneFile.c_str(), "wb");
    const bool written = none != nullptr && std::fputs((why + "\n").c_str(), none) >= 0;
    // fclose stands first so that the file is closed even when the text was not written.
    if (none != nullptr && (std::fclose(none) != 0 || !written)) {
        failed(noneFile);
    } else if (none == nullptr) {
        failed(noneFile);
    }
}

} // namespace kova_host
