// The recording host of the MSVC-ABI test programs: the host's side of the interface, in the
// host's ABI, with a journal of everything a component sends and checks of who frees what.
#pragma once

#include "msvc_interface.h"

// One answer of the host. command is an exact command text, or a command word alone ("PS"),
// which answers every command of that word. An answer that comesBack is a fresh allocation for
// each command, which the component must hand back with code 5 before its next command; any
// other answer is the host's own text, which must never come back.
struct host_answer {
    const char* command;
    const char* answer;
    bool comesBack;
};

// One lives at a time: the journal is static storage, which keeps the object small on the stack
// of a program without stack probes.
class TestHost : public kova_client_callback {
public:
    // answers: count entries, the first match wins; commands without one are answered null.
    TestHost(const host_answer* answers, int count) : answers_(answers), answerCount_(count) {}
    ~TestHost() override;

    // Called with each command text as it arrives, before it is answered; may be null.
    static void (*onCommand)(const char* text);

    char* callback(void* data, int code) override;

    // Checks the traffic since the last call of expect, one journal line per command text and
    // "back:" and the text for each hand-back, and clears the journal.
    void expect(const char* const* lines, int count, const char* what);
    void expectNothing(const char* what) { expect(nullptr, 0, what); }

    // True when every answer that comes back came back, and nothing else did.
    bool handBacksSound() const { return outstanding_ == nullptr && strayHandBacks_ == 0; }
    int otherCodes() const { return otherCodes_; }

private:
    const host_answer* match(const char* text) const;
    void record(const char* prefix, const char* text);

    const host_answer* answers_;
    int answerCount_;
    int entries_ = 0;
    char* outstanding_ = nullptr; // the answer not yet handed back
    int strayHandBacks_ = 0;      // code 5 with a text the host does not expect back
    int otherCodes_ = 0;
    char* kept_ = nullptr; // the host's own copy of the last answer that stays
};
