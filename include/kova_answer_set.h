// kova_answer_set: the code-3 answers a script helper has handed out and not yet had back.
//
// The helper adds each answer it hands to the host and, when the host hands a pointer back with
// code 5, frees it only if it can take it out of the set; any other pointer is left alone. A
// pointer is only ever compared, never read through, so a pointer the host made up costs
// nothing but a look-up.
//
// One answer is held in a slot of its own: a host that hands each answer back before it asks for
// the next, as hosts do, costs a compare and a store each way. Any further answers go into an
// open-addressing table of pointers, at most half full, whose first few slots live inside the
// object: a host that holds a few answers at a time costs no allocation at all, and a table that
// had to grow keeps its size, so the steady state allocates nothing. Adding, taking out and
// looking up cost constant time on average however many answers are held.
#pragma once

#include <cstdint>

class kova_answer_set {
public:
    kova_answer_set();
    ~kova_answer_set();
    kova_answer_set(const kova_answer_set&) = delete;
    kova_answer_set& operator=(const kova_answer_set&) = delete;

    // Adds answer (not null, not held yet). False when the table could not grow: the answer is
    // then not in the set.
    bool add(char* answer);
    // Takes answer out of the set; false when it is not in it.
    bool remove(const void* answer);
    // Answers held.
    unsigned count() const { return count_; }

private:
    static constexpr unsigned inlineSlots = 8;

    unsigned home(const void* answer) const;
    bool grow();

    bool addToTable(char* answer);
    bool removeFromTable(const void* answer);

    char* single_;      // one answer held outside the table, or null
    char** slots_;      // inline_ or a heap table of capacity_ entries; null marks a free slot
    unsigned capacity_; // a power of two
    unsigned shift_;    // 64 minus the base-2 logarithm of capacity_, for home()
    unsigned count_;    // answers held, single_ included
    unsigned tableCount_;
    char* inline_[inlineSlots];
};

// add and remove run on every code-3 answer and its hand-back, so they are inline; growing the
// table (answer_set.cpp) is not.

inline unsigned kova_answer_set::home(const void* answer) const {
    // Fibonacci hashing: the top bits of the product depend on every bit of the pointer.
    const std::uint64_t key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(answer));
    return static_cast<unsigned>((key * 0x9E3779B97F4A7C15ull) >> shift_);
}

inline bool kova_answer_set::add(char* answer) {
    if (single_ == nullptr) {
        single_ = answer;
        ++count_;
        return true;
    }
    if (!addToTable(answer)) {
        return false;
    }
    ++count_;
    return true;
}

inline bool kova_answer_set::remove(const void* answer) {
    if (answer == nullptr) {
        return false;
    }
    if (answer == single_) {
        single_ = nullptr;
        --count_;
        return true;
    }
    if (!removeFromTable(answer)) {
        return false;
    }
    --count_;
    return true;
}

inline bool kova_answer_set::addToTable(char* answer) {
    if ((tableCount_ + 1) * 2 > capacity_ && !grow()) {
        return false;
    }
    const unsigned mask = capacity_ - 1;
    unsigned i = home(answer);
    while (slots_[i] != nullptr) {
        i = (i + 1) & mask;
    }
    slots_[i] = answer;
    ++tableCount_;
    return true;
}

inline bool kova_answer_set::removeFromTable(const void* answer) {
    if (tableCount_ == 0) {
        return false;
    }
    const unsigned mask = capacity_ - 1;
    unsigned i = home(answer);
    while (slots_[i] != answer) {
        if (slots_[i] == nullptr) {
            return false;
        }
        i = (i + 1) & mask;
    }
    // Linear probing keeps each run of entries free of holes, so removal shifts back: each later
    // entry of the run moves into the hole unless its home lies cyclically after the hole and no
    // later than the entry itself, where a probe from its home still finds it.
    unsigned hole = i;
    for (unsigned j = (i + 1) & mask; slots_[j] != nullptr; j = (j + 1) & mask) {
        const unsigned want = home(slots_[j]);
        const bool staysPut = hole <= j ? (hole < want && want <= j) : (hole < want || want <= j);
        if (!staysPut) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = nullptr;
    --tableCount_;
    return true;
}
