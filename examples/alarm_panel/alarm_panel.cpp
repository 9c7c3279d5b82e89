// alarm_panel: a panel of alarm controls.
//
// It shows its panel file alarm_panel.kova_ui as panel 1 and has the helper answer the
// ActionAll and AckAll buttons for every alarm control of panel 1 (the controls whose ids start
// with alm_). Its own button, Summary on panel 1, shows in the text control summary how many of
// those controls read a value other than 0.
#include "kova_entry.h"
#include "kova_script_helper.h"

#include <new>

namespace {

class alarm_panel : public kova_script_helper {
public:
    alarm_panel(kova_client_callback* host, const char* path) : kova_script_helper(host, path) {
        alarmActions = true; // the helper answers ActionAll and AckAll from here on
        showPanel("1", "alarm_panel.kova_ui", kova_string());
    }

protected:
    void onButton(buttonEvent* event) override {
        if (event->panel() == "1" && event->id() == "Summary") {
            showSummary();
        }
    }
    int onHostEvent1(hostEventRef*) override { return 0; }
    kova_string onHostCommand(commandEvent*) override { return kova_string(); }
    void onTimer(int) override {}

private:
    void showSummary() {
        const kova_string panel("1");
        const kova_stringlist ids = listIds(panel, "alm_");
        bool known = !ranOutOfMemory();
        int active = 0;
        kova_string value;
        for (const kova_string& id : ids) {
            textGet("value", panel, id, value);
            known = known && !ranOutOfMemory();
            active += value.toInt() != 0 ? 1 : 0;
        }
        // A count that memory running out kept from being made whole is not shown.
        if (known) {
            const kova_string count(static_cast<int>(ids.count()), 0, 0, 10);
            const kova_string text =
                kova_string(active, 0, 0, 10) + " of " + count + " alarms active";
            textSet("text", text, panel, "summary");
        }
    }
};

} // namespace

// The module's one export: a new alarm panel for the host, or null when memory ran out.
kova_client_callback* KOVA_CDECL load_kova_client_script(kova_client_callback* host,
                                                         const char* path) {
    return new (std::nothrow) alarm_panel(host, path);
}
