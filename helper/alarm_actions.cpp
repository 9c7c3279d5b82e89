// kova_script_helper: the ActionAll and AckAll alarm actions on the alarm controls of panel 1.
#include "kova_script_helper.h"

namespace {

// The mode a state asks for: 4 acknowledges, -1 changes no value, anything else is the value
// every control is given.
constexpr int acknowledge = 4;
constexpr int noValue = -1;

int alarmMode(const kova_string& state) {
    if (state == "ack") {
        return acknowledge;
    }
    if (state.length() == 1) {
        return state.toInt();
    }
    return noValue;
}

// Values an acknowledge leaves alone; every other value is set to 4.
bool keptOnAcknowledge(int value) {
    return value == 0 || (value >= 2 && value <= 5);
}

} // namespace

void kova_script_helper::applyAlarmAction(const kova_string& state) {
    if (state.failed()) {
        return; // the state that was meant is not known, so no control is touched
    }
    const int mode = alarmMode(state);
    const kova_string panel(1, 0, 0, 10);
    const kova_string alarmName("alarm");
    const kova_string valueName("value");
    const kova_string modeValue(mode, 0, 0, 10);
    kova_string read; // receives every control's value in turn

    const kova_stringlist ids = listIds(panel, kova_string("alm_"));
    for (const kova_string& id : ids) {
        textSet(alarmName, state, panel, id);
        if (mode == acknowledge) {
            textGet(valueName, panel, id, read);
            if (!keptOnAcknowledge(read.toInt())) {
                textSet(valueName, modeValue, panel, id);
            }
        } else if (mode != noValue) {
            textSet(valueName, modeValue, panel, id);
        }
    }
}
