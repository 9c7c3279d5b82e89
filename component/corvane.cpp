#include "corvane.h"

#include <utility>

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
    lookUp("StA PCR House Lights", &pcrHouse, 0);
    lookUp("StA PCR Prod Lights", &pcrProd, 1);
    lookUp("StA SCR House Lights", &scrHouse, 2);
    lookUp("StA SCR Prod Lights", &scrProd, 3);
    showPanel("1", "p1.kova_ui", kova_string());
}

void Corvane::lookUp(const char* name, int* index, int circuit) {
    lookupDevice(name, &device, index);
    // A lookup that could not be made leaves its index 0 like one the host did not answer, but
    // 0 is then no output the host chose: that circuit's buttons switch nothing. The last
    // lookup gives the device, so without it no button switches anything.
    const unsigned circuitBit = 1u << circuit;
    if (ranOutOfMemory()) {
        unknown |= circuitBit | deviceBit;
    } else {
        unknown &= ~deviceBit;
    }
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
    const int circuit = (n - 1) / 2;
    if ((unknown & ((1u << circuit) | deviceBit)) != 0) {
        return;
    }
    const int circuits[] = {pcrHouse, pcrProd, scrHouse, scrProd};
    switchOutput(device, n % 2 == 1, circuits[circuit], false);
}

int Corvane::onHostEvent1(hostEventRef*) {
    return 0;
}

kova_string Corvane::onHostCommand(commandEvent* event) {
    const kova_string command = event->command();
    kova_string value = event->value();
    // A command or value that could not be copied is not the one the host sent: nothing is
    // changed, and the answer is null. The value is moved into a property, which needs no
    // memory, so a property is either set whole or left as it was.
    if (command.failed() || value.failed()) {
        return kova_string();
    }

    if (command == "return") {
        if (value == "all") {
            return listAnswer(kova_string("myParam=%1").arg(myParam));
        }
        if (value == "myParam") {
            // value is "myParam" here, so the answer is myParam= followed by the parameter's
            // text as it stands.
            return kova_string::join({value, "=", myParam});
        }
        return kova_string();
    }
    if (command == "instance" && value != instance) {
        instance = std::move(value);
        return kova_string();
    }
    if (command == "myParam") {
        myParam = std::move(value);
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
