// reentrant-host: the host calls the component back from inside its own answer to one of the
// component's commands, as a host may: a button, a property command and a timer while it
// answers an SD, a PS, a TG or an XI, and each code (1 to 7, and an unknown one) while it
// answers the AS of the component's destruction. A sound component survives all of it with no
// breach; during its destruction it gives a null result for each.
//
// A host can only call a component it holds, so the commands of the creation are not re-entered:
// the session provokes the others (the ordinary session, and the alarm buttons with answers for
// XI and TG), and the note says how often each was re-entered.
#include "validate/battery_checks.h"

#include "kova_records.h"

#include <map>

namespace kova_host {

std::string reentrantHost(check_context& context) {
    answer_table answers = defaultAnswers();
    answers.set({"XI", std::string("alm_1,alm_2")});
    answers.set({"TG", std::string("value=1")});
    check_session session(context, answers);

    const char* const words[] = {"SD", "PS", "TG", "XI"};
    for (const char* word : words) {
        session.on(word, buttonStep("1", "SW1"));
        session.on(word, commandStep("return=all"));
        session.on(word, timerStep(1));
    }
    session.on("AS", eventStep(kova_host_event1, 0x1234));
    session.on("AS", buttonStep("1", "SW1"));
    session.on("AS", commandStep("return=all"));
    session.on("AS", timerStep(1));
    session.on("AS", eventStep(kova_host_release, 0));
    session.on("AS", eventStep(kova_host_event6, 0x1234));
    session.on("AS", eventStep(kova_host_event7, 0x1234));
    session.on("AS", eventStep(8, 0x1234));

    // The commands sent while the host holds the component: the ones it re-enters.
    std::map<std::string, int> reentered;
    bool holding = false;
    session.runner().observer = [&reentered, &holding](const host_record& entry) {
        if (holding && entry.what == host_record::kind::command) {
            ++reentered[entry.text.substr(0, entry.text.find(' '))];
        }
    };
    if (session.create()) {
        holding = true;
        ordinarySession(session);
        session.button("1", "ActionAll", "alarm=ack");
        session.button("1", "AckAll");
        session.destroy();
    }
    const std::string reason = session.finish();
    std::string note = "re-entered inside";
    for (const char* word : words) {
        note += std::string(" ") + word + " " + std::to_string(reentered[word]) + "x,";
    }
    context.note = note + " AS " + std::to_string(reentered["AS"]) + "x";
    return reason;
}

} // namespace kova_host
