// The trace kova-host prints: every exchange between host and component, in order.
//
// Text form, one line per exchange:
//   -> ...   the host calls the component (an event, or the hand-back of a code-3 result)
//   <- ...   the component calls the host (a command text and the host's answer, a hand-back)
//      ...   what a call gave back (a code-3 result, a created component) or a change of answers
//   !! ...   a breach of the contract, with what was expected; or a call over the call budget
//   == ...   the summary at the end
// JSON form: one object per line with the same content (see kova-host --help).
// Neither form holds addresses or times, so two runs of one session give the same trace.
#pragma once

#include "recording_host.h"
#include "session/session_script.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace kova_host {

class trace_writer {
public:
    trace_writer(std::ostream& out, bool json) : out_(out), json_(json) {}

    // The host operation a script line asks for, written before it runs.
    void step(const session_step& step, bool endOfSession = false);
    // One record of the recording host, as it is made.
    void record(const host_record& entry);
    // A line of the session's own (such as a create that gave no component).
    void note(const std::string& text);
    // The last line: the breaches, whether the session stopped before its end, and the calls
    // over a call budget (said only when there were any).
    void summary(std::size_t breaches, bool stoppedEarly, std::size_t slowCalls = 0);

private:
    void line(const std::string& text);

    std::ostream& out_;
    bool json_;
};

// A text in double quotes, with \\ \" \n \r \t and \xHH for every other byte outside 32 to 126.
std::string quoteText(const std::string& text);
// A text between JSON double quotes, in UTF-8: its characters as text_encoding.h reads them,
// with \\ \" \n \r \t, and \u00XX for every other control character (below U+0020, and U+007F
// to U+009F).
std::string jsonText(const std::string& text);

} // namespace kova_host
