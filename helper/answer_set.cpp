// kova_answer_set: construction, destruction and growing the table; adding and taking out are
// inline in the header.
#include "kova_answer_set.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr unsigned largestCapacity = 1u << 30;

} // namespace

kova_answer_set::kova_answer_set()
    : single_(nullptr), slots_(inline_), capacity_(inlineSlots), shift_(64 - 3), count_(0),
      tableCount_(0), inline_() {
    static_assert(inlineSlots == 8, "shift_ starts at 64 minus log2 of inlineSlots");
}

kova_answer_set::~kova_answer_set() {
    // The inline table is part of the object; only one from calloc may be freed.
    if (slots_ != inline_) {
        std::free(slots_);
    }
}

// Doubles the table and places each entry anew. On false the old table still stands, since no
// member changes before the allocation has succeeded.
bool kova_answer_set::grow() {
    if (capacity_ >= largestCapacity) {
        return false;
    }
    const unsigned capacity = capacity_ * 2;
    char** slots = static_cast<char**>(std::calloc(capacity, sizeof(char*)));
    if (slots == nullptr) {
        return false;
    }
    char** const old = slots_;
    const unsigned oldCapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    // Stays 64 minus log2 of the capacity: going from 8 to 16 slots takes it from 61 to 60.
    shift_ -= 1;
    tableCount_ = 0;
    for (unsigned i = 0; i < oldCapacity; ++i) {
        if (old[i] != nullptr) {
            const unsigned mask = capacity_ - 1;
            unsigned j = home(old[i]);
            // Probes onward, wrapping by the mask; a free slot turns up because the old entries
            // fill at most half the new table.
            while (slots_[j] != nullptr) {
                j = (j + 1) & mask;
            }
            slots_[j] = old[i];
            ++tableCount_;
        }
    }
    if (old != inline_) {
        std::free(old);
    }
    return true;
}
