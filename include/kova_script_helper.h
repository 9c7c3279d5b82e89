// kova_script_helper: the base class of script components.
//
// A component derives from kova_script_helper and fills in the hooks. The helper implements the
// component's side of kova_client_callback: its callback turns each coded host call into one
// hook call, parses code-3 command texts, copies hook answers out for the host and frees them
// again when the host hands them back. The hooks act by calling the command operations below,
// each of which sends one command text to the host.
//
//   code 1  onHostEvent1(hostEventRef*)     result discarded; the host gets null
//   code 2  onButton(buttonEvent*)          or the alarm actions, when alarmActions is on
//   code 3  onHostCommand(commandEvent*)    a non-empty answer goes to the host as a new text
//   code 4  onTimer(id)
//   code 5  frees a code-3 answer handed back (null is ignored)
//   code 6  onHostEvent6(hostEventRef*)
//   code 7  onHostEvent7(hostEventRef*)
//   other   ignored
//
// With a null host every command operation sends nothing and gives its no-host result. The
// destructor sends AS to the host. Nothing here throws or reports errors to the host.
//
// Answers handed back: the helper keeps the code-3 answers it has handed out and not yet had
// back, and code 5 frees only one of those. Any other pointer (one handed back before, a
// literal, a pointer into an answer, a block of the host's own) is left alone, with one line to
// the debug output. An answer the host still holds when the component is destroyed stays
// allocated.
//
// Destruction: from the moment the helper's destructor starts, host calls with codes 1 to 4, 6
// and 7 (which would reach hooks of a component that is partly gone) are ignored and return
// null, as do unknown codes; code 5 still frees. A component's own destructor runs before that,
// so it must not call the host.
//
// Out of memory: a command text that cannot be built whole (the string facility marks it
// failed) is not sent, and the operation gives its no-answer result; so does an operation whose
// answer cannot be copied or read whole (the answer is still handed back where the command
// requires). ranOutOfMemory() tells a component which of the two happened. A code-3 text that
// cannot be parsed reaches no hook, and a hook answer that is failed, or cannot be copied,
// reaches the host as null.
#pragma once

#include "kova_answer_set.h"
#include "kova_client_callback.h"
#include "kova_events.h"
#include "kova_string.h"

class kova_script_helper : public kova_client_callback {
public:
    // Stores host (which may be null) and a copy of path. Sends nothing.
    kova_script_helper(kova_client_callback* host, const char* path);
    // Runs after the derived component's members are gone; sends AS to the host.
    ~kova_script_helper() override;
    kova_script_helper(const kova_script_helper&) = delete;
    kova_script_helper& operator=(const kova_script_helper&) = delete;

    // The dispatcher; called only by the host.
    char* KOVA_THISCALL callback(void* data, int code) final;

protected:
    // Hooks, one per host event.
    virtual void onButton(buttonEvent* event) = 0;
    virtual int onHostEvent1(hostEventRef* event) = 0;
    // The answer for the host; an empty answer reaches the host as null.
    virtual kova_string onHostCommand(commandEvent* event) = 0;
    virtual void onHostEvent7(hostEventRef* event);
    virtual void onTimer(int id) = 0;
    virtual void onHostEvent6(hostEventRef* event);

    // Host commands. Text arguments go into the command text unchanged, between single quotes.
    // A failed argument (see kova_string::failed) makes the text failed, so it is not sent.
    // PS: shows file (after panelPath and '/', when the path is not empty) as panel. True when
    // there is no host or the host answered; false on a null answer.
    bool showPanel(const kova_string& panel, const kova_string& file, const kova_string& extra);
    // TP: sets the text name=value of a control.
    void textSet(const kova_string& name, const kova_string& value, const kova_string& panel,
                 const kova_string& control);
    // TG: reads a control's text into out: the whole answer for "all", else the value of an
    // answer name=value whose name is exactly name. Anything else leaves out empty (and a
    // mismatching name writes a diagnostic to the debug output).
    void textGet(const kova_string& name, const kova_string& panel, const kova_string& control,
                 kova_string& out);
    // SD: resolves a named output to a device and an index, either pointer may be null. Both
    // outputs are cleared first. True when the host answered, and its answer could be
    // read. The name is taken by value, not by
    // reference like the other texts: that is this operation's signature in the helper's
    // interface, and a reference would change the symbol that components are linked against.
    bool lookupDevice(kova_string name, int* device, int* index);
    // XI: the ids of the controls on panel that match; empty without host or answer.
    kova_stringlist listIds(const kova_string& panel, const kova_string& match);
    // GS: switches output index of device on or off.
    void switchOutput(int device, bool state, int index, bool option);
    // ET: ends a timer.
    void endTimer(int id);
    // AS: tells the host the component is going; sent by the destructor.
    void announceClose();
    // True when the last of showPanel, textSet, textGet, lookupDevice and listIds ran out of
    // memory: its text could not be built whole and was not sent, or its answer could not be
    // copied or read whole. That operation gave its no-answer result; a component tells this
    // apart from a host that did not answer. The other commands need no heap memory.
    bool ranOutOfMemory() const { return outOfMemory_; }
    // Writes format to the debug output, its markers replaced in one pass as nine arg() calls
    // would: the lowest marker number in it takes a1, the next a2, and so on (%1 to %9 take a1
    // to a9 when none is missing). A marker inside an argument stays as it is. No line end.
    // Writes nothing when the text cannot be built whole (a failed format or argument, or no
    // memory).
    void debugMessage(const kova_string& format, const kova_string& a1, const kova_string& a2,
                      const kova_string& a3, const kova_string& a4, const kova_string& a5,
                      const kova_string& a6, const kova_string& a7, const kova_string& a8,
                      const kova_string& a9);

    // The ActionAll and AckAll buttons: pushes state to every alarm control of panel 1 ("ack"
    // or 4 acknowledges them). Reached from the dispatcher only when alarmActions is on.
    void applyAlarmAction(const kova_string& state);

    kova_client_callback* host;
    kova_string panelPath;
    // Off after construction; a component sets it to have the helper answer ActionAll and AckAll.
    bool alarmActions;

private:
    // Sends one command text with code 0 and returns the host's answer (null without a host).
    // The text is the helper's own writable storage: the host gets it as void* and may write.
    char* send(char* text);
    // The same for a built text; a failed one is not sent, sets outOfMemory_ and gives null.
    char* send(kova_string& text);
    // Hands an answer back to the host with code 5.
    void handBack(char* answer);
    // Code 2 with alarmActions on: the ActionAll and AckAll buttons, or onButton.
    void onAlarmButton(buttonEvent* event);
    char* onCommandText(const char* text);
    // Code 5: frees answer if it is one handed out and not yet back, else leaves it alone.
    void releaseAnswer(void* answer);

    kova_answer_set answers_; // code-3 answers handed out and not yet back
    bool closing_;            // the destructor has begun: host events reach no hook
    bool outOfMemory_;        // see ranOutOfMemory()
};
