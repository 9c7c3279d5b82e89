// test_component: a script component for the helper's tests.
//
// It records which hook the dispatcher called and with what, answers code-3 commands with a
// text the test sets, can switch the alarm actions on, and makes the helper's command
// operations public. helper_fixture drives one through a recording_host and checks, after
// every test, that the host saw no breach of the interface's rules.
#pragma once

#include "kova_script_helper.h"
#include "recording_host.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

struct hook_call {
    explicit hook_call(std::string name, void* pointer = nullptr)
        : hook(std::move(name)), data(pointer) {}

    std::string hook; // "onButton", "onHostEvent1", "onHostCommand", "onTimer", ...
    void* data;
    std::string panel;
    std::string id;
    std::string command;
    std::string value;
    int timer = 0;
};

class test_component : public kova_script_helper {
public:
    test_component(kova_client_callback* host, const char* path) : kova_script_helper(host, path) {}

    using kova_script_helper::applyAlarmAction;
    using kova_script_helper::endTimer;
    using kova_script_helper::listIds;
    using kova_script_helper::lookupDevice;
    using kova_script_helper::panelPath;
    using kova_script_helper::ranOutOfMemory;
    using kova_script_helper::showPanel;
    using kova_script_helper::switchOutput;
    using kova_script_helper::textGet;
    using kova_script_helper::textSet;

    void setAlarmActions(bool on) { alarmActions = on; }
    bool alarmActionsOn() const { return alarmActions; }
    kova_client_callback* hostPointer() const { return host; }
    void setCommandAnswer(const char* answer) { commandAnswer_ = answer; }

    std::vector<hook_call> calls;

protected:
    void onButton(buttonEvent* event) override {
        hook_call call{"onButton"};
        call.panel = event->panel().c_str();
        call.id = event->id().c_str();
        call.command = event->command().c_str();
        call.value = event->value().c_str();
        calls.push_back(call);
    }
    int onHostEvent1(hostEventRef* event) override {
        calls.push_back(hook_call("onHostEvent1", event->data()));
        return 1;
    }
    kova_string onHostCommand(commandEvent* event) override {
        hook_call call{"onHostCommand"};
        call.command = event->command().c_str();
        call.value = event->value().c_str();
        calls.push_back(call);
        return commandAnswer_;
    }
    void onHostEvent7(hostEventRef* event) override {
        calls.push_back(hook_call("onHostEvent7", event->data()));
    }
    void onTimer(int id) override {
        hook_call call{"onTimer"};
        call.timer = id;
        calls.push_back(call);
    }
    void onHostEvent6(hostEventRef* event) override {
        calls.push_back(hook_call("onHostEvent6", event->data()));
    }

private:
    kova_string commandAnswer_;
};

inline kova_client_callback* make_test_component(kova_client_callback* host, const char* path) {
    return new test_component(host, path);
}

// One test_component created through a recording_host with the path "" (recreate() for
// another), destroyed at the end; the host must have seen no breach.
class helper_fixture : public ::testing::Test {
protected:
    void SetUp() override { recreate(""); }

    void TearDown() override {
        if (component != nullptr) {
            host.destroy(component);
            component = nullptr;
        }
        EXPECT_EQ(host.breaches(), std::vector<std::string>{});
    }

    void recreate(const char* path) {
        if (component != nullptr) {
            host.destroy(component);
        }
        component = static_cast<test_component*>(host.create(make_test_component, path));
        host.clearRecords();
    }

    // Runs body as one host operation, the way a hook runs inside a host call, and returns
    // the commands it sent.
    template <class Body> std::vector<std::string> run(Body body) {
        host.clearRecords();
        host.beginOperation();
        body();
        host.endOperation();
        return host.commands();
    }

    recording_host host;
    test_component* component = nullptr;
};
