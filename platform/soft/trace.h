// The device's call recorder: off by default, and then one branch per call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/soft/soft_device_test_hooks.h"

namespace platform::soft {

class Trace {
public:
    bool on() const { return on_; }
    // Records are cleared only when tracing switches from off to on; turning it on again while it
    // is already on keeps them.
    void setOn(bool on) {
        if (on && !on_) records_.clear();
        on_ = on;
    }
    // While tracing is off, each call costs only this test; the arguments are copied only when
    // tracing is on.
    void add(const char* call, std::initializer_list<std::uint32_t> args) {
        if (on_) records_.push_back(TraceRecord{call, std::vector<std::uint32_t>(args)});
    }
    void add(const char* call, std::vector<std::uint32_t> args) {
        if (on_) records_.push_back(TraceRecord{call, std::move(args)});
    }
    const std::vector<TraceRecord>& records() const { return records_; }
    void clear() { records_.clear(); }

private:
    bool on_ = false;
    std::vector<TraceRecord> records_;
};

}  // namespace platform::soft
