// What a component must do when the MSVC-ABI host drives it. The host's mechanics (loading,
// the binding check, the foreign library) are the same for every component; each component
// brings one file that defines the functions below (corvane_expectations.cpp for Corvane,
// alarm_panel_expectations.cpp for examples/alarm_panel), and each pairing builds one host
// program. The steps every host takes are in host_steps.h.
#pragma once

#include "msvc_interface.h"

// The module's file name, loaded when the command line names none.
extern const char* const componentModuleName;

// Runs one whole life of a component, created through entry and destroyed with a plain delete
// through the interface, and checks every text that crosses. round counts from 1; the host
// runs several lives in one process.
void runComponentLife(load_kova_client_script_fn entry, int round);
