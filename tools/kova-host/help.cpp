// The help text, in one part for each command.
#include "help.h"

#include "session/answer_table.h"

namespace kova_host {

namespace {

// The parts of the help text: the usage of each command and what it says about the command.
// Each is written out as it stands, never used as a format: {module} and {answers} are the only
// places filled in.
const char* const heading =
    "kova-host: a panel host for trying out and checking a script component.\n\nUsage:\n";

// Each usage part is a raw literal whose text starts right after the opening parenthesis, so the
// two blanks there are the printed indent, and the line break before the closing parenthesis ends
// the part's last line. That lets helpText join the parts into one list with nothing between them.
const char* const sessionUsage =
    R"(  kova-host [--module FILE] [--answers FILE]... [--json] [--call-budget MS] [SESSION]
)";

// Printed in the sessions help and again at the top of validate's own, so an option added here
// shows up in both. The blanks that start the continuation lines are printed too: they line the
// options up under the first one.
const char* const validateUsage =
    R"(  kova-host validate [--seed N] [--timeout SECONDS] [--call-budget MS] [--only CHECK]...
                     [--exclude CHECK=REASON]... [--exclude-file FILE]... [--json]
                     [--junit FILE] [--reproducers DIR] [MODULE]
  kova-host validate --list
)";

// Shared in the same way by the sessions help and the inspect help. It must keep its closing line
// break, because the line break helpText adds after it is meant to make a blank line, not to end
// this one.
const char* const inspectUsage =
    R"(  kova-host inspect MODULE [--host-dir DIR]
)";

// Closes the usage list of the sessions help and appears in no other part, so validate --help and
// inspect --help each show their own usage alone.
const char* const otherUsage =
    R"(  kova-host --demo
  kova-host [validate | inspect] --help
)";

// Being a raw literal, it shows the escapes such as \n and \xHH to the reader as typed; in an
// ordinary literal they would turn into the characters themselves. A closing parenthesis directly
// followed by a double quote would end the text early. {answers} has to stay alone on its line,
// since helpText looks for it together with its line end. The line limit is worked out by hand: 4
// * 1048576 + 1024 = 4195328. The empty last line sets off sessionEnd.
const char* const sessionText =
    R"(With no SESSION it runs the lights panel's demonstration session (kova-host --demo prints it).
SESSION is a session script, or - to read one from standard input (at a terminal, line by
line: a bad line is reported and skipped). FILE for --module defaults to the {module} beside
kova-host. --answers adds a table file to the built-in answers (repeatable, in order).
--json writes one JSON object per line instead of the text trace. --call-budget MS reports
each call into the component that takes longer than MS milliseconds (the host's own time
inside it left out) as a slow call. A script is checked whole before anything runs.

Exit code: 0 when the session ran to its end with no contract breach; 1 when it met a breach or
a slow call, or stopped early because the module gave no component (which the contract allows,
but leaves nothing to drive); 2 for a bad command line, session script, answer table or module,
or an input that cannot be read. A module that does not load is named in one line: the path
tried and the system's reason, or that it has no load_kova_client_script export.

Texts. A word runs to the next blank (space or tab). A word that starts with a double quote is
a quoted text up to the closing double quote, with the escapes \\ \" \n \r \t and \xHH; inside a
bare word a double quote is an ordinary character. The bare word null means no text where one
may be null. Lines whose first non-blank character is # are comments, in both formats. No line
may hold a raw NUL byte or be longer than 4 MiB and 1 KiB (4195328 bytes). A UTF-8 byte-order
mark at the start of a file is skipped.

Session script, one host operation a line:
  create [PATH]                load_kova_client_script(host, PATH); PATH defaults to ""
  button PANEL ID [MESSAGE]    code 2 with a button record; MESSAGE defaults to ""
  command TEXT                 code 3; the result is handed back with code 5 at once
  keep TEXT                    code 3; the result is kept (checked unchanged) until release
  release [N]                  hands back every kept result with code 5, oldest first; or
                               the N-th oldest still kept (1 is the oldest)
  timer ID                     code 4 with a 32-bit timer id
  event CODE [VALUE]           any code, with VALUE (default 0; decimal or 0x hex) as its
                               data: 1, 4, 6, 7 or an unknown code; 3 and 5 take only 0 (null)
  answer KEY = ANSWER          changes the answer table from here on (as in a table file)
  answer clear                 drops every answer
  on WORD STEP                 from here on, inside its answer to each command whose word is
                               WORD (SD, PS, AS, ...), before it answers, the host runs STEP:
                               a button, command, timer or event step (re-entry)
  on clear                     no more of these
  destroy                      destroys the component (through its virtual destructor)
TEXT may be null (command null). A component left alive at the end is destroyed.
Example:
  create panels
  button 1 SW3
  command "myParam=two words"
  answer PS = null
  timer 5
  destroy

Answer table, one answer a line: KEY = ANSWER. KEY is a command word such as PS (answering
every PS) or an exact command text such as SD 'StA PCR House Lights', which wins over its
word; it runs to the first '=' with a blank before it, or is a quoted text. ANSWER is the rest
of the line without its outer blanks, the word null (the host answers null), or one quoted
text ("" is the empty text). The line clear drops every answer before it, the built-in ones
included. Commands without an answer are answered null. Built in:
{answers}

Trace: -> the host calls the component; <- the component calls the host (each command with
the host's answer, each hand-back); result: what a code-3 call returned; !! a contract
breach, with what was expected; == the summary. With --json each line is an object with
"op" (create, button, command, timer, event, destroy, release, answers, on, created, result,
hand_back, breach, slow_call, note, summary), "from" (host or component, for exchanges), the
fields of the line and, for host operations, the script "line" (the summary has "breaches",
"slowCalls" when there were any, and "stoppedEarly": true when a creation gave no component);
texts are JSON strings in UTF-8: well-formed UTF-8 as it is, every other byte as U+FFFD (on
Windows first read in the ANSI code page), control characters as \u00XX.

Checked as it goes: the answers to SD, XI and TG come back with code 5 exactly once, before
the host's call returns, and no other answer comes back; code-3 results are fresh texts that
stay unchanged until handed back; nothing reaches the host after destruction returns; the
destruction sends AS; codes other than 3 give a null result, and every code does once the
destruction has begun.

)";

// The sessions help lists the usage of every command but explains only sessions, so it ends by
// pointing to the other two texts.
const char* const sessionEnd =
    "kova-host validate --help and kova-host inspect --help describe those two commands.\n";

// The defaults and counts here (10 s, 50 ms, 10,000 cycles) are plain text that no constant feeds,
// so a change to one of them in the checks has to be made here by hand as well.
const char* const validateText =
    R"(validate runs a fixed battery against MODULE (default: the {module} beside kova-host),
each check in a child process of its own with a time limit (--timeout, default 10 s): create
and destroy in a loop, every event code and unknown ones, null, empty, very long, odd and
random command texts, odd and random buttons, kept results, null, empty, very long and
many-word answers to each command, a null host, a random session, no call over the call
budget (--call-budget MS, default 50), memory flat over 10,000 create and destroy cycles and
10,000 events, and calls into the component from inside the host's answers (re-entry), with
a session's contract checks (kova-host --help) throughout. It prints one line per check, PASS, FAIL, CRASHED, TIMEOUT or
SKIPPED with the reason, and ends with "N passed, M failed, K skipped"; the exit code is 1 when
any check failed. Random inputs come from the printed seed; --seed N replays one, --only runs
the named checks (after load), --list names them all. --exclude CHECK=REASON (repeatable) and
--exclude-file FILE (one CHECK=REASON a line, # comments) skip checks with a reason; an unknown
check name is an error. --json writes one JSON object per check (name, status, seconds,
message, seed) and then a summary object, instead of the text; --junit FILE writes JUnit XML
as well. --reproducers DIR writes, for each check that does not pass, a minimal session script
DIR/CHECK.session (and DIR/CHECK.answers where one is needed), named on its result line:
kova-host --module MODULE --answers DIR/CHECK.answers DIR/CHECK.session fails the same way;
a check that no session says names instead the command that runs it alone again, when that
fails the same way (replay: kova-host validate --only CHECK --seed N MODULE).
What the module writes to standard output is reported under its check's line.
)";

// Neither {module} nor {answers} occurs in this text or in its usage, so the inspect help is the
// same whatever moduleName is. Its limits and exit codes are typed in by hand and must be kept in
// step with what inspect does.
const char* const inspectText =
    R"(inspect prints what MODULE is (its version resource, names and exports) and, for each library it
imports, the file the loader binds and whether every imported name is there; it runs nothing of
the module on Windows. DIR is the folder of the host's executable: on Windows a library there
takes the place of a module's own unless its isolation manifest names it (a manifest counts when
XmlLite reads it well-formed, of the loader's shape, and the system makes an activation context
of it; Windows does not load a module whose manifest does not count, error 14001, which is exit
code 1 with what Wine, which loads it without the isolation, binds); natively the libraries
there that the module needs are loaded first, as by a host linked with them, and the module is
opened with dlopen (RTLD_NOW) in a child process. Each library in DIR with the name of one the
module imports is named, with whether it is ours (its version resource) and whether it is bound.
On Windows it says whether the module and each DLL bound is signed (its certificate table) and
whether WinVerifyTrust accepts the signature; under Wine, what Wine answers. It writes UTF-8 (on
Windows a text that is not UTF-8 is read in the ANSI code page), control characters (C0, DEL,
C1) as \xHH of their UTF-8 bytes. Exit code: 0 when everything resolves, 1 when anything does
not (every unresolved name is listed, and a mismatch of C++ name schemes is named), 2 for a file
that is not a module (or not a regular file), a DIR that is not a folder, or a module that names
more than inspect keeps (twice the file's size and 1 MiB, 96 MiB in all).
)";

// Works in place, from left to right. The text in what must not be empty: find would then match at
// every position and the loop would never end.
void replaceAll(std::string& in, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text, not at its start, so a replacement that
    // contains what is not replaced again, which could go on without end. With {module} found at 5
    // and an 11-character name put in, the next search starts at 16.
    for (std::string::size_type at = in.find(what); at != std::string::npos;
         at = in.find(what, at + with.size())) {
        in.replace(at, what.size(), with);
    }
}

} // namespace

// Picks the parts for one command, joins them under the heading, and fills in the two places only
// then, so the texts can stay constants that know neither the module's name nor the answers.
std::string helpText(help_part part, const std::string& moduleName) {
    std::string answers;
    // Kept in a variable so that the table lives as long as the loop over its entries; a temporary
    // in the loop's header could be gone before the first entry is read.
    const answer_table builtIn = defaultAnswers();
    for (const answer_entry& entry : builtIn.entries()) {
        // The entries come from the same table that defaultAnswers gives, so the help follows a
        // change to it by itself. Each one ends its own line, the last included, which the
        // replacement of {answers} below counts on.
        answers += "  " + answerLine(entry) + "\n";
    }
    std::string help = heading;
    // There is no default case: a new help_part without a case of its own would print the heading
    // and nothing more.
    switch (part) {
    case help_part::sessions:
        // The first part is made a std::string because two plain character pointers cannot be
        // added; from there on each + appends to a string. The lone line break makes the blank
        // line between the usage list and the text.
        help += std::string(sessionUsage) + validateUsage + inspectUsage + otherUsage + "\n" +
                sessionText + sessionEnd;
        break;
    case help_part::validate:
        help += std::string(validateUsage) + "\n" + validateText;
        break;
    case help_part::inspect:
        help += std::string(inspectUsage) + "\n" + inspectText;
        break;
    }
    // Runs before the answers go in, so an answer that happened to hold the characters {module}
    // would be printed unchanged.
    replaceAll(help, "{module}", moduleName);
    // The line end is taken out together with the mark because answers brings its own; otherwise
    // an extra blank line would follow the list. With no entries at all the whole line disappears.
    // In the validate and inspect helps nothing matches.
    replaceAll(help, "{answers}\n", answers);
    return help;
}

} // namespace kova_host
