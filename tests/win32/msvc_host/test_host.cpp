// The MSVC-ABI recording host.
#include "test_host.h"

#include "msvc_runtime.h"

void (*TestHost::onCommand)(const char* text) = nullptr;

namespace {

constexpr int maxEntries = 48;
constexpr int entryLength = 96;
// The journal is shared by all TestHost objects while entries_ belongs to each, so two at once
// would overwrite each other's lines.
char journal_[maxEntries][entryLength];

char* copyText(const char* text) {
    const size_t size = strlen(text) + 1;
    char* copy = static_cast<char*>(malloc(size));
    memcpy(copy, text, size);
    return copy;
}

} // namespace

TestHost::~TestHost() {
    // Either pointer may be null here, which free accepts. outstanding_ is still set when the
    // component never handed that answer back.
    free(outstanding_);
    free(kept_);
}

const host_answer* TestHost::match(const char* text) const {
    for (int i = 0; i < answerCount_; ++i) {
        const char* command = answers_[i].command;
        if (strcmp(text, command) == 0) {
            return &answers_[i];
        }
        size_t length = strlen(command);
        bool word = true;
        for (size_t j = 0; j < length; ++j) {
            // A command with a space in it isn't a single word and can match only as an exact
            // text.
            word = word && command[j] != ' ';
        }
        bool prefix = word;
        for (size_t j = 0; prefix && j < length; ++j) {
            // A shorter text differs at its terminator, which ends the loop before anything past
            // it is read.
            prefix = text[j] == command[j];
        }
        // The word must end where the command does: "PS" answers "PS" and "PS 5", but not "PSX".
        if (prefix && (text[length] == ' ' || text[length] == 0)) {
            return &answers_[i];
        }
    }
    return nullptr;
}

char* TestHost::callback(void* data, int code) {
    const char* text = static_cast<const char*>(data);
    if (code == 5) {
        // The text is recorded first, because the free below releases it.
        record("back:", text);
        // The pointer is compared, not the text, so an equal copy counts as stray and isn't freed.
        if (data == nullptr || data != outstanding_) {
            ++strayHandBacks_;
            return nullptr;
        }
        free(outstanding_);
        outstanding_ = nullptr;
        return nullptr;
    }
    if (code != 0 || text == nullptr) {
        ++otherCodes_;
        return nullptr;
    }
    record("", text);
    if (onCommand != nullptr) {
        onCommand(text);
    }
    if (outstanding_ != nullptr) {
        ++strayHandBacks_; // a new command before the last answer came back
    }
    const host_answer* answer = match(text);
    if (answer == nullptr || answer->answer == nullptr) {
        return nullptr;
    }
    if (answer->comesBack) {
        outstanding_ = copyText(answer->answer);
        return outstanding_;
    }
    // The previous text of this kind dies here, so a component may use one only until the next
    // such answer.
    free(kept_);
    kept_ = copyText(answer->answer);
    return kept_;
}

void TestHost::expect(const char* const* lines, int count, const char* what) {
    bool same = entries_ == count;
    for (int i = 0; same && i < count; ++i) {
        same = strcmp(journal_[i], lines[i]) == 0;
    }
    if (!same) {
        say("FAIL: %s: the host saw %d texts:", what, entries_);
        for (int i = 0; i < entries_; ++i) {
            say("    %s", journal_[i]);
        }
        say("  expected %d:", count);
        for (int i = 0; i < count; ++i) {
            say("    %s", lines[i]);
        }
    }
    check(same, what);
    // The journal is cleared after a failure too, so that one wrong step doesn't fail the next.
    entries_ = 0;
}

void TestHost::record(const char* prefix, const char* text) {
    if (entries_ == maxEntries) {
        return;
    }
    char* entry = journal_[entries_++];
    const size_t prefixLength = strlen(prefix);
    memcpy(entry, prefix, prefixLength);
    size_t length = text ? strlen(text) : 6;
    // An entry holds 95 characters and the terminator: after "back:" there is room for 90 of the
    // text.
    if (prefixLength + length >= entryLength) {
        length = entryLength - 1 - prefixLength;
    }
    memcpy(entry + prefixLength, text ? text : "(null)", length);
    entry[prefixLength + length] = 0;
}
