// The checks of the battery that live in files of their own, and what they share with
// battery.cpp. Each is listed in battery() like any other.
#pragma once

#include "validate/battery.h"
#include "validate/check_session.h"

#include <string>

namespace kova_host {

// Everything a host does with a lights panel in an ordinary session, after the creation:
// the eight buttons and one on another panel, the property commands, a timer, codes 1, 6, 7
// and a null code 5.
void ordinarySession(check_session& session);

// host-call-budget (call_budget_check.cpp): no call into the component takes longer than the
// call budget.
std::string hostCallBudget(check_context& context);

// memory-flat (memory_flat_check.cpp): create and destroy cycles, and events on one component,
// leave the process's memory flat.
std::string memoryFlat(check_context& context);

// reentrant-host (reentrant_host_check.cpp): the host calls the component from inside its own
// answers to the component's commands, and during its destructor's AS.
std::string reentrantHost(check_context& context);

} // namespace kova_host
