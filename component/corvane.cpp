#include "corvane.h"

namespace {

// An answer that is a list, here of one item, its items joined with line feeds.
kova_string listAnswer(const kova_string& item) {
    kova_stringlist list;
    list << item;
    return list.toString('\n');
}

} // namespace

Corvane::Corvane(kova_client_callback* host, const char* path) : kova_script_helper(host, path) {
    // Each lookup clears device first, so device ends as the device of the last one; the four
    // circuits sit on one device.
    lookupDevice("StA PCR House Lights", &device, &pcrHouse);
    lookupDevice("StA PCR Prod Lights", &device, &pcrProd);
    lookupDevice("StA SCR House Lights", &device, &scrHouse);
    lookupDevice("StA SCR Prod Lights", &device, &scrProd);
    showPanel("1", "p1.kova_ui", kova_string());
}

void Corvane::onButton(buttonEvent* event) {
    if (!(event->panel() == 1)) {
        return;
    }
    const kova_string id = event->id();
    if (!id.startsWith("SW")) {
        return;
    }
    // SW1 and SW2 switch the PCR house lights on and off, SW3 and SW4 the PCR production
    // lights, SW5 and SW6 the SCR house lights, SW7 and SW8 the SCR production lights.
    const int n = id.firstInt();
    if (n < 1 || n > 8) {
        return;
    }
    const int circuits[] = {pcrHouse, pcrProd, scrHouse, scrProd};
    switchOutput(device, n % 2 == 1, circuits[(n - 1) / 2], false);
}

int Corvane::onHostEvent1(hostEventRef*) {
    return 0;
}

kova_string Corvane::onHostCommand(commandEvent* event) {
    const kova_string command = event->command();
    const kova_string value = event->value();

    if (command == "return") {
        if (value == "all") {
            return listAnswer(kova_string("myParam=%1").arg(myParam));
        }
        if (value == "myParam") {
            // value is "myParam" here, so the answer is myParam= followed by the parameter's
            // text as it stands.
            return value + "=" + myParam;
        }
        return kova_string();
    }
    if (command == "instance" && value != instance) {
        instance = value;
        return kova_string();
    }
    if (command == "myParam") {
        myParam = value;
        return kova_string();
    }
    if (command == "_events") {
        return listAnswer("notify=*");
    }
    if (command == "_commands") {
        return listAnswer("myParam=[value]");
    }
    return kova_string();
}

void Corvane::onTimer(int id) {
    endTimer(id);
}
