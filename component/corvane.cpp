#include "corvane.h"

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
    // Odd buttons switch their circuit on, even ones off.
    switch (id.firstInt()) {
    case 1:
        switchOutput(device, true, pcrHouse, false);
        break;
    case 2:
        switchOutput(device, false, pcrHouse, false);
        break;
    case 3:
        switchOutput(device, true, pcrProd, false);
        break;
    case 4:
        switchOutput(device, false, pcrProd, false);
        break;
    case 5:
        switchOutput(device, true, scrHouse, false);
        break;
    case 6:
        switchOutput(device, false, scrHouse, false);
        break;
    case 7:
        switchOutput(device, true, scrProd, false);
        break;
    case 8:
        switchOutput(device, false, scrProd, false);
        break;
    default:
        break;
    }
}

int Corvane::onHostEvent1(hostEventRef*) {
    return 0;
}

kova_string Corvane::onHostCommand(commandEvent* event) {
    const kova_string command = event->command();
    const kova_string value = event->value();

    if (command == "return") {
        if (value == "all") {
            kova_stringlist list;
            list << kova_string("myParam=%1").arg(myParam);
            return list.toString('\n');
        }
        if (value == "myParam") {
            // Joined directly rather than through "%1=%2", so that value and the parameter
            // each land exactly once and neither is searched for markers.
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
        kova_stringlist list;
        list << kova_string("notify=*");
        return list.toString('\n');
    }
    if (command == "_commands") {
        kova_stringlist list;
        list << kova_string("myParam=[value]");
        return list.toString('\n');
    }
    return kova_string();
}

void Corvane::onTimer(int id) {
    endTimer(id);
}
