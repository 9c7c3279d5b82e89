// The pieces that let a test count and fail only the component's own allocations.
//
// unarmed_host is a recording host whose own code never counts: it disarms the failing
// allocator for the length of every call the component makes to it. armed_component stands
// between such a host and a component and arms the allocator for the length of every call the
// host makes to the component, its destruction included; armedFactory creates components so.
#pragma once

#include "failing_allocator.h"
#include "recording_host.h"

class unarmed_host : public recording_host {
public:
    char* KOVA_THISCALL callback(void* data, int code) override {
        failing_allocator::unarmed_scope hostsOwn;
        return recording_host::callback(data, code);
    }
};

class armed_component : public kova_client_callback {
public:
    explicit armed_component(kova_client_callback* inner) : inner_(inner) {}
    ~armed_component() override {
        failing_allocator::armed_scope armed;
        delete inner_;
    }
    armed_component(const armed_component&) = delete;
    armed_component& operator=(const armed_component&) = delete;

    char* KOVA_THISCALL callback(void* data, int code) override {
        failing_allocator::armed_scope armed;
        return inner_->callback(data, code);
    }

private:
    kova_client_callback* inner_;
};

// The factory armedFactory calls, armed, and wraps.
inline load_kova_client_script_fn& innerFactory() {
    static load_kova_client_script_fn factory = nullptr;
    return factory;
}

inline kova_client_callback* armedFactory(kova_client_callback* host, const char* path) {
    kova_client_callback* inner;
    {
        failing_allocator::armed_scope armed;
        inner = innerFactory()(host, path);
    }
    return inner == nullptr ? nullptr : new armed_component(inner);
}
