// A small component that breaks the interface contract on purpose, one way per build:
//   KOVA_FAULT_KEEPS_SD        keeps its SD answer instead of handing it back
//   KOVA_FAULT_HANDS_BACK_PS   hands back its PS answer, which stays with the host
//   KOVA_FAULT_SKIPS_AS        sends no AS when it is destroyed
//   KOVA_FAULT_MISBEHAVES      crashes on a button (code 2), never returns from code 9, and
//                              gives a result for code 6
//   KOVA_FAULT_REPEATS_RESULT  gives its code-3 result again while the host still holds it
//   KOVA_FAULT_GIVES_NULL      makes no component (no fault: the contract allows it)
// And faults that only validate's checks of how a component treats its host find:
//   KOVA_FAULT_SLEEPS          blocks the host's thread for 60 ms on its first button
//   KOVA_FAULT_LEAKS           keeps a small block for every creation, never freed
//   KOVA_FAULT_REENTERS        looks a device up (SD) on button SW1 and cancels the lookup on a
//                              timer, so a timer from inside the SD's answer breaks the lookup
//   KOVA_FAULT_SEQUENCE        gives a result for a timer, a breach, but only after a command
//                              return=x and then a button SW4: a sequence only a random
//                              session comes upon
//   KOVA_FAULT_TICKS           crashes on the first button after a timer tick, which among the
//                              checks that do not run a session, memory-flat comes upon
//   KOVA_FAULT_NULL_HOST       crashes when it is created with a null host, as only null-host
//                              creates it
// And modules that do not load:
//   KOVA_FAULT_NO_ENTRY        exports no load_kova_client_script
//   KOVA_FAULT_MISSING_IMPORT  calls kova_absent_function, from a library that is not there
//                              (Windows: kova_absent.dll, built into a folder of its own) or
//                              from none at all (natively: an undefined symbol)
// Otherwise it behaves: SD and PS when created, a copied answer for code 3, AS when destroyed.
#include "kova_entry.h"
#include "kova_records.h"

#include <cstdlib>
#include <cstring>
#include <string>
#if defined(KOVA_FAULT_SLEEPS)
#include <chrono>
#include <thread>
#endif

#if defined(KOVA_FAULT_MISSING_IMPORT)
extern "C" void kova_absent_function();
#endif

namespace {

#if defined(KOVA_FAULT_KEEPS_SD)
char* keptAnswer = nullptr; // the host frees it when its call returns; never read again
#endif
#if defined(KOVA_FAULT_MISBEHAVES)
char resultForCode6[] = "not null";
#endif
#if defined(KOVA_FAULT_MISBEHAVES) || defined(KOVA_FAULT_TICKS)
int* volatile nowhere = nullptr; // volatile, so that the store through it is really made
#endif
#if defined(KOVA_FAULT_REPEATS_RESULT)
char* heldResult = nullptr; // the last code-3 result, until it is handed back
#endif
#if defined(KOVA_FAULT_LEAKS)
// Every block kept, linked from here, so the leak is memory in use and no leak checker's find.
struct kept_block {
    kept_block* next;
    char bytes[24];
};
kept_block* keptBlocks = nullptr;
#endif
#if defined(KOVA_FAULT_SEQUENCE)
char resultForTimer[] = "a timer's result";
#endif

class faulty_component : public kova_client_callback {
public:
    faulty_component(kova_client_callback* host, const char* path) : host_(host) {
#if defined(KOVA_FAULT_MISSING_IMPORT)
        kova_absent_function();
#endif
#if defined(KOVA_FAULT_LEAKS)
        auto* block = static_cast<kept_block*>(std::malloc(sizeof(kept_block)));
        if (block != nullptr) {
            block->next = keptBlocks;
            keptBlocks = block;
        }
#endif
        char* answer = send("SD 'StA PCR House Lights'");
#if defined(KOVA_FAULT_KEEPS_SD)
        keptAnswer = answer;
#else
        if (answer != nullptr) {
            host_->callback(answer, kova_component_release);
        }
#endif
        const std::string panel = std::string("PS '1' '") + path + "/p1.kova_ui'";
        char* shown = send(panel.c_str());
#if defined(KOVA_FAULT_HANDS_BACK_PS)
        if (shown != nullptr) {
            host_->callback(shown, kova_component_release);
        }
#else
        (void)shown;
#endif
    }

    ~faulty_component() override {
        destroying_ = true;
#if !defined(KOVA_FAULT_SKIPS_AS)
        send("AS");
#endif
    }

    char* KOVA_THISCALL callback(void* data, int code) override {
        if (destroying_ && code != kova_host_release) {
            return nullptr; // a host may call while it answers the AS: nothing is left to act
        }
        switch (code) {
        case kova_host_command: {
#if defined(KOVA_FAULT_SEQUENCE)
            if (data != nullptr && std::strcmp(static_cast<const char*>(data), "return=x") == 0 &&
                stage_ == 0) {
                stage_ = 1;
            }
#endif
#if defined(KOVA_FAULT_REPEATS_RESULT)
            if (heldResult != nullptr) {
                return heldResult;
            }
#endif
            static const char answer[] = "ok";
            char* copy = static_cast<char*>(std::malloc(sizeof answer));
            if (copy != nullptr) {
                std::memcpy(copy, answer, sizeof answer);
            }
#if defined(KOVA_FAULT_REPEATS_RESULT)
            heldResult = copy;
#endif
            return copy;
        }
        case kova_host_release:
#if defined(KOVA_FAULT_REPEATS_RESULT)
            if (data == heldResult) {
                heldResult = nullptr;
            }
#endif
            std::free(data);
            return nullptr;
#if defined(KOVA_FAULT_MISBEHAVES)
        case kova_host_button: {
            *nowhere = 1;
            return nullptr;
        }
        case kova_host_event6:
            return resultForCode6;
        case 9:
            for (volatile bool forever = true; forever;) {
            }
            return nullptr;
#endif
#if defined(KOVA_FAULT_SLEEPS)
        case kova_host_button:
            if (!pressed_) {
                pressed_ = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            }
            return nullptr;
#endif
#if defined(KOVA_FAULT_REENTERS)
        case kova_host_button: {
            const auto* button = static_cast<const buttonRecord*>(data);
            if (button == nullptr || std::strcmp(button->id, "SW1") != 0) {
                return nullptr;
            }
            int device = 0;
            lookup_ = &device;
            char* answer = send("SD 'lookup on demand'");
            if (answer != nullptr) {
                host_->callback(answer, kova_component_release);
            }
            *lookup_ = 1; // gone when a timer came in the meantime
            lookup_ = nullptr;
            return nullptr;
        }
        case kova_host_timer:
            lookup_ = nullptr; // a timer cancels the lookup
            return nullptr;
#endif
#if defined(KOVA_FAULT_TICKS)
        case kova_host_timer:
            ticked_ = true;
            return nullptr;
        case kova_host_button:
            if (ticked_) {
                *nowhere = 1;
            }
            return nullptr;
#endif
#if defined(KOVA_FAULT_SEQUENCE)
        case kova_host_button: {
            const auto* button = static_cast<const buttonRecord*>(data);
            if (stage_ == 1 && button != nullptr && std::strcmp(button->id, "SW4") == 0) {
                stage_ = 2;
            }
            return nullptr;
        }
        case kova_host_timer:
            return stage_ == 2 ? resultForTimer : nullptr;
#endif
        default:
            return nullptr;
        }
    }

private:
    char* send(const char* text) {
#if defined(KOVA_FAULT_NULL_HOST)
        kova_client_callback* volatile host = host_; // called whatever it is
        return host->callback(const_cast<char*>(text), kova_component_command);
#else
        return host_ != nullptr ? host_->callback(const_cast<char*>(text), kova_component_command)
                                : nullptr;
#endif
    }

    kova_client_callback* host_;
    bool destroying_ = false;
#if defined(KOVA_FAULT_SLEEPS)
    bool pressed_ = false;
#endif
#if defined(KOVA_FAULT_REENTERS)
    int* volatile lookup_ = nullptr; // the lookup under way, if any
#endif
#if defined(KOVA_FAULT_SEQUENCE)
    int stage_ = 0; // 1 after return=x, 2 after that and a button SW4
#endif
#if defined(KOVA_FAULT_TICKS)
    bool ticked_ = false;
#endif
};

} // namespace

#if defined(KOVA_FAULT_NO_ENTRY)
// A module of some other kind: its one export is not the entry.
extern "C" KOVA_EXPORT kova_client_callback* KOVA_CDECL make_component(kova_client_callback* host,
                                                                       const char* path) {
    return new faulty_component(host, path);
}
#else
kova_client_callback* KOVA_CDECL load_kova_client_script(kova_client_callback* host,
                                                         const char* path) {
#if defined(KOVA_FAULT_GIVES_NULL)
    (void)host;
    (void)path;
    return nullptr;
#else
    return new faulty_component(host, path);
#endif
}
#endif
