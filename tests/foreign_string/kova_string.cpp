// The foreign string library: freestanding, without a runtime or an entry point.
#include "kova_string.h"

kova_string::kova_string(const char* text) : length_(0) {
    text_[0] = 0;
    *this += text;
}

kova_string::~kova_string() {
    length_ = 0;
    text_[0] = 0;
}

kova_string& kova_string::operator+=(const char* text) {
    for (; text != nullptr && *text != 0 && length_ + 1 < sizeof text_; ++text) {
        text_[length_++] = *text;
    }
    text_[length_] = 0;
    return *this;
}

unsigned kova_string::length() const {
    return length_;
}

const char* kova_string::c_str() const {
    return text_;
}
