// A small component that breaks the interface contract on purpose, one way per build:
//   KOVA_FAULT_KEEPS_SD        keeps its SD answer instead of handing it back
//   KOVA_FAULT_HANDS_BACK_PS   hands back its PS answer, which stays with the host
//   KOVA_FAULT_SKIPS_AS        sends no AS when it is destroyed
//   KOVA_FAULT_MISBEHAVES      crashes on a button (code 2), never returns from code 9, and
//                              gives a result for code 6
//   KOVA_FAULT_REPEATS_RESULT  gives its code-3 result again while the host still holds it
//   KOVA_FAULT_GIVES_NULL      makes no component (no fault: the contract allows it)
// Otherwise it behaves: SD and PS when created, a copied answer for code 3, AS when destroyed.
#include "kova_entry.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#if defined(KOVA_FAULT_KEEPS_SD)
char* keptAnswer = nullptr; // the host frees it when its call returns; never read again
#endif
#if defined(KOVA_FAULT_MISBEHAVES)
char resultForCode6[] = "not null";
int* volatile nowhere = nullptr; // volatile, so that the store through it is really made
#endif
#if defined(KOVA_FAULT_REPEATS_RESULT)
char* heldResult = nullptr; // the last code-3 result, until it is handed back
#endif

class faulty_component : public kova_client_callback {
public:
    faulty_component(kova_client_callback* host, const char* path) : host_(host) {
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
#if !defined(KOVA_FAULT_SKIPS_AS)
        send("AS");
#endif
    }

    char* KOVA_THISCALL callback(void* data, int code) override {
        switch (code) {
        case kova_host_command: {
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
        default:
            return nullptr;
        }
    }

private:
    char* send(const char* text) {
        return host_ != nullptr ? host_->callback(const_cast<char*>(text), kova_component_command)
                                : nullptr;
    }

    kova_client_callback* host_;
};

} // namespace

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
