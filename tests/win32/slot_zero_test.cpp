// kova_client_callback's table as a host built in the MSVC C++ ABI uses it: slot 0 the deleting
// destructor (__thiscall, a flags word, returns this), slot 1 callback. The calls below go
// through the raw table, as that host's compiled code does, at a component built here.
#include "kova_client_callback.h"
#include "kova_script_helper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

// GCC takes __thiscall only on members, so the raw slots are called as __fastcall with an unused
// second argument: both pass the object in ECX, the rest on the stack, and the callee pops it.
using slot0 = void*(__attribute__((fastcall)) *)(void* self, void* unused, unsigned flags);
using slot1 = char*(__attribute__((fastcall)) *)(void* self, void* unused, void* data, int code);

// The slot's entry, hidden from the optimiser: it must not see through the table and inline the
// call under the stand-in type.
void* slot(kova_client_callback* object, int index) {
    void* entry = (*reinterpret_cast<void* const* const*>(object))[index];
    __asm__("" : "+r"(entry));
    return entry;
}
void* callSlot0(kova_client_callback* object, unsigned flags) {
    return reinterpret_cast<slot0>(slot(object, 0))(object, nullptr, flags);
}
char* callSlot1(kova_client_callback* object, void* data, int code) {
    return reinterpret_cast<slot1>(slot(object, 1))(object, nullptr, data, code);
}

class Host : public kova_client_callback {
public:
    char* KOVA_THISCALL callback(void* data, int code) override {
        texts.push_back(std::to_string(code) + ":" + static_cast<const char*>(data));
        return nullptr;
    }
    std::vector<std::string> texts;
};

// What the probe's destruction did, in order.
std::vector<std::string> events;
void* freed = nullptr;

struct Member {
    Host* host;
    ~Member() { events.push_back("member gone, host saw " + std::to_string(host->texts.size())); }
};

class Probe : public kova_script_helper {
public:
    explicit Probe(Host* host) : kova_script_helper(host, ""), member{host} {}
    ~Probe() override { events.push_back("probe destructor"); }
    static void operator delete(void* block) {
        freed = block;
        ::operator delete(block);
    }

protected:
    void onButton(buttonEvent*) override {}
    int onHostEvent1(hostEventRef*) override { return 0; }
    kova_string onHostCommand(commandEvent* event) override { return event->command() + "!"; }
    void onTimer(int) override {}

private:
    Member member;
};

class SlotZero : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        freed = nullptr;
    }
    Host host;
};

TEST_F(SlotZero, WithBitZeroRunsTheWholeChainThenFreesWithTheComponentsDelete) {
    Probe* probe = new Probe(&host);
    kova_client_callback* component = probe;
    EXPECT_EQ(callSlot0(component, 1), component);
    const std::vector<std::string> order = {"probe destructor", "member gone, host saw 0"};
    EXPECT_EQ(events, order) << "the derived class, then its members, before the helper";
    EXPECT_EQ(host.texts, std::vector<std::string>{"0:AS"});
    EXPECT_EQ(freed, static_cast<void*>(probe));
}

TEST_F(SlotZero, WithoutBitZeroDestroysButKeepsTheMemory) {
    alignas(Probe) unsigned char storage[sizeof(Probe)];
    kova_client_callback* component = new (storage) Probe(&host);
    EXPECT_EQ(callSlot0(component, 0), component);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(host.texts, std::vector<std::string>{"0:AS"});
    EXPECT_EQ(freed, nullptr);
}

TEST_F(SlotZero, SlotOneIsCallback) {
    Probe* probe = new Probe(&host);
    char text[] = "ping";
    char* answer = callSlot1(probe, text, 3);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, "ping!");
    EXPECT_EQ(callSlot1(probe, answer, 5), nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(probe);
    delete static_cast<kova_client_callback*>(probe); // GCC's own destructor slots
    EXPECT_EQ(host.texts, std::vector<std::string>{"0:AS"});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(freed), address);
}

} // namespace
