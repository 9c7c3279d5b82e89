// recording_host: a panel host for tests and tools, which records and checks everything.
//
// It drives a component through the same calls as a real host, answers the component's command
// texts from a table, records every exchange in order, and checks the ownership rules of the
// interface as they happen:
// - every answer is a fresh allocation of its own;
// - the answers to SD, XI and TG come back with code 5 exactly once, before the next command
//   and before the host's call (or the creation) returns; a null answer never comes back;
// - the answers to every other command (PS, TP, GS, ET, AS, ...) never come back;
// - nothing reaches the host after the component's destruction has returned, and the
//   destruction sends AS;
// - a code-3 answer is NUL-terminated, stays unchanged until the host hands it back, and the
//   host hands every one back with code 5;
// - once a component's destruction has begun, a host call into it gives a null result.
// Each breach is recorded with what was expected; breaches() lists them.
//
// It also times every call into the component (the host's own time inside them left out), for
// the slowest call of a session.
//
// Cost: every step costs the same however long the session has run (kept code-3 answers are
// found by their address), and with keepRecords off nothing grows with the session but the
// code-3 answers the driver keeps.
#pragma once

#include "kova_client_callback.h"
#include "kova_entry.h"
#include "kova_records.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// One exchange between host and component, in the order it happened.
struct host_record {
    enum class kind {
        event,     // the host called the component: code, text (the event, described)
        created,   // what the entry returned to a creation: text "component", or null
        result,    // the component's result for an event: text, or null
        command,   // the component sent code 0: text, and the host's answer (or null)
        hand_back, // the component handed an answer back with code 5: text
        release,   // the host handed a code-3 answer back with code 5: text
        breach,    // a contract breach: text says what was expected
        slow_call, // a call into the component over the call budget: text says which and how long
    };
    kind what;
    int code = 0;
    std::string text;
    bool textNull = false;
    std::string answer;
    bool answerNull = false;
};

class recording_host : public kova_client_callback {
public:
    recording_host();
    ~recording_host() override;
    recording_host(const recording_host&) = delete;
    recording_host& operator=(const recording_host&) = delete;

    // The answer table. An answer for an exact command text wins over one for its command word
    // (the text before the first space, such as "SD"); anything else is answered with null.
    void setAnswer(const std::string& textOrWord, std::optional<std::string> answer);
    void clearAnswers();

    // Driving a component. Each call is one host operation, checked when it returns.
    kova_client_callback* create(load_kova_client_script_fn factory, const char* path);
    // Any code, raw. A code-3 result the host refuses (an answer of its own, or a text handed out
    // and not yet handed back) is reported and returned as null.
    char* send(kova_client_callback* component, void* data, int code);
    // Any code, raw, as send; a code-3 result is handed back at once.
    void event(kova_client_callback* component, void* data, int code);
    void button(kova_client_callback* component, const char* panel, const char* id,
                const char* messageText);
    // One button per combination, in order: every id on every panel, each with every message.
    void pressEach(kova_client_callback* component, const std::vector<std::string>& panels,
                   const std::vector<std::string>& ids, const std::vector<std::string>& messages);
    // Code 3 and, for a non-null answer, the hand-back with code 5. Returns the answer.
    std::optional<std::string> command(kova_client_callback* component, const char* text);
    // Code 3 with the result kept: the caller hands a non-null one back later, with
    // releaseResult or a raw code 5. Returns the result.
    char* keep(kova_client_callback* component, const char* text);
    void timer(kova_client_callback* component, int id);
    void destroy(kova_client_callback* component);

    // For drivers that call the component themselves: bracket each call.
    void beginOperation();
    void endOperation();
    // Checks and hands back a code-3 result got through send(); null is passed on as it is.
    void releaseResult(kova_client_callback* component, char* result);

    // Every record, when keepRecords is on (the default); empty otherwise.
    const std::vector<host_record>& records() const { return records_; }
    // The texts of every code-0 command, in order.
    std::vector<std::string> commands() const;
    // The texts handed back with code 5 by the component, in order.
    std::vector<std::string> handBacks() const;
    // The texts of the breaches, in order: all of them, or with keepRecords off the first
    // keptBreaches. breachCount() counts them all.
    const std::vector<std::string>& breaches() const { return breaches_; }
    std::size_t breachCount() const { return breachCount_; }
    static constexpr std::size_t keptBreaches = 100;
    void clearRecords();

    // The slowest single call into the component so far (the factory, callback, or the
    // destructor): its time without the host's own time inside it, and what it was.
    struct timed_call {
        double seconds = 0;
        std::string what;
    };
    const timed_call& slowestCall() const { return slowest_; }
    // Above 0: every call into the component that takes longer is recorded as a slow call.
    double callBudgetSeconds = 0;
    // Cleared: no call is timed, so slowestCall() stays empty and no call is slow. For drivers
    // that run a call thousands of times a second and need none of it, such as the fuzz target.
    bool timesCalls = true;
    std::size_t slowCalls() const { return slowCalls_; }

    // Called with every record as it is made (for tracing tools).
    std::function<void(const host_record&)> observer;
    // Called with each command text the component sends, as it arrives (before it is answered
    // and recorded): a test plays a host that calls the component back from inside its own
    // callback.
    std::function<void(const std::string& text)> onCommand;
    // When set, the host writes over every command text it is handed once it has read it, as a
    // host may: code 0 hands the text over as void*.
    bool writesIntoTexts = false;
    // Off: records go to the observer only and are not kept, so that a long session's memory
    // stays flat. records(), commands() and handBacks() then hold nothing. With no observer
    // either, no record is even built, but every check is made as before: for drivers that only
    // need the checks, such as the fuzz target.
    bool keepRecords = true;

    char* KOVA_THISCALL callback(void* data, int code) override;

private:
    struct issued_answer {
        char* text;
        std::size_t commandAt; // the command's text: its place in issuedCommands_ and its length
        std::size_t commandLength;
        bool mustReturn; // SD, XI and TG
        bool returned;
        bool overdue; // already reported as not handed back in time
    };
    // A code-3 answer the host holds: its text as it came, and when it came (the order in
    // which a destruction hands the ones left back).
    struct code3_answer {
        std::string snapshot;
        std::uint64_t order;
    };
    using clock = std::chrono::steady_clock;

    char* answerComponent(void* data, int code);
    void record(host_record entry);
    void breach(const std::string& expected);
    void checkOutstanding(const char* when);
    void retireAnswers();
    // The table's entry for text, or null when it has none.
    const std::optional<std::string>* lookupAnswer(std::string_view text) const;
    // Times a call into the component: start before it, finish after it with what it was.
    double callStart();
    void callEnd(double started, double hostBefore, const std::function<std::string()>& what);
    static double now();
    // Whether records are built at all: to keep them, or for the observer.
    bool recording() const { return keepRecords || static_cast<bool>(observer); }
    std::vector<std::string> textsOf(host_record::kind what) const;

    // Orders texts byte by byte, and looks them up as views without copying them. It compares by
    // hand rather than with memcmp, which a fuzzer's runtime intercepts and traces on every call:
    // the table is looked up twice for every command the component sends.
    struct text_order {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::map<std::string, std::optional<std::string>, text_order> answers_;
    std::vector<issued_answer> issued_;
    // The command texts of issued_, one after the other: one buffer that keeps its room from one
    // host call to the next, rather than a string of its own for every answer.
    std::string issuedCommands_;
    std::string commandOf(const issued_answer& answer) const;
    // Answers of issued_ that must come back and have neither come back nor been reported.
    std::size_t awaited_ = 0;
    std::vector<host_record> records_;
    std::vector<std::string> breaches_;
    std::unordered_map<const char*, code3_answer> pendingResults_;
    std::uint64_t resultOrder_ = 0;
    std::size_t breachCount_ = 0;
    timed_call slowest_;
    std::size_t slowCalls_ = 0;
    double hostSeconds_ = 0; // time spent in the host's own callback, outermost calls only
    int hostDepth_ = 0;
    int depth_ = 0;
    bool destroying_ = false;
    bool destroyed_ = false;
    int live_ = 0; // components created and not yet destroyed
    bool sawClose_ = false;
};
