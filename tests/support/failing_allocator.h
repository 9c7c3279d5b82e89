// failing_allocator: makes chosen heap allocations of a test program fail.
//
// Linking failing_allocator.cpp into a test program (through the object library
// kova_failing_allocator, never an archive) replaces malloc, calloc, realloc, free and the global
// operator new and delete for the whole process: the program's definitions come first in the
// dynamic lookup, so shared libraries and modules loaded later (libkova_string.so, Corvane.so)
// use them too. Each one forwards to the next definition in that lookup, the C library's or, in
// a sanitizer build, the sanitizer's, so AddressSanitizer and its leak check still see every
// block.
//
// Only allocations made while an armed_scope is alive (and no unarmed_scope inside it) count:
// those are the code under test's own. Each one that counts gets the next number from 1 on, and
// the ones chosen with reset() return null. malloc, calloc, realloc and the nothrow operator new
// count; the throwing operator new never does, and never fails, since the library code does not
// use it and test code relies on it. The blocks of the allocations that count are tracked until
// freed, so that a test can check that the code under test released everything it took.
//
// Natively only, and for one thread: the counters are plain variables.
#pragma once

namespace failing_allocator {

// While one lives, allocations count (and may fail). Scopes nest.
class armed_scope {
public:
    armed_scope();
    ~armed_scope();
    armed_scope(const armed_scope&) = delete;
    armed_scope& operator=(const armed_scope&) = delete;

private:
    bool saved_;
};

// While one lives, allocations do not count, even inside an armed_scope: for the host's side of
// a call that the code under test makes.
class unarmed_scope {
public:
    unarmed_scope();
    ~unarmed_scope();
    unarmed_scope(const unarmed_scope&) = delete;
    unarmed_scope& operator=(const unarmed_scope&) = delete;

private:
    bool saved_;
};

// Starts a new count. From then on the allocation numbered failing fails (none for 0), and with
// onward every later one as well.
void reset(unsigned long failing = 0, bool onward = false);

// Allocations counted since reset(), failed ones included.
unsigned long counted();
// Allocations failed since reset().
unsigned long failed();
// Blocks of counted allocations that are not freed yet.
unsigned long liveBlocks();

} // namespace failing_allocator
