// Corvane: the lights panel component.
//
// On creation it resolves its four light circuits with the host and shows its panel file
// p1.kova_ui as panel 1. Buttons SW1 to SW8 on panel 1 switch the circuits on (odd) and off
// (even); every timer tick ends its timer; property commands set myParam and instance and read
// myParam back. A circuit whose lookup could not be made because memory ran out is left alone
// by its buttons, rather than switching output 0 (or device 0) in its place.
#pragma once

#include "kova_script_helper.h"

class Corvane : public kova_script_helper {
public:
    // Sends the four SD lookups and the PS for panel 1 while it runs.
    Corvane(kova_client_callback* host, const char* path);

protected:
    void onButton(buttonEvent* event) override;
    int onHostEvent1(hostEventRef* event) override;
    kova_string onHostCommand(commandEvent* event) override;
    void onTimer(int id) override;

private:
    // One start-up lookup: device and *index from the host; circuit numbers the four from 0.
    void lookUp(const char* name, int* index, int circuit);

    kova_string myParam;
    kova_string instance;
    int device = 0;   // device of the light outputs (of the last lookup)
    int pcrHouse = 0; // output index of "StA PCR House Lights"
    int pcrProd = 0;  // output index of "StA PCR Prod Lights"
    int scrHouse = 0; // output index of "StA SCR House Lights"
    int scrProd = 0;  // output index of "StA SCR Prod Lights"
    // What memory running out kept the lookups from finding: bit c for circuit c (0 to 3, in the
    // order above), deviceBit for the device.
    static constexpr unsigned deviceBit = 1u << 4;
    unsigned unknown = 0;
};
