// What makes two failures of a check the same for its reproducer (validate/reproducer.h): a crash
// by its signal or exception wherever it happened, a FAIL by its reason up to its first quoted
// part, milliseconds aside.
#include "validate/reproducer.h"

#include <gtest/gtest.h>

namespace {

using namespace kova_host;

TEST(FailureSignature, SameFailureWhateverThePlaceOrTheTime) {
    struct Case {
        check_status status;
        const char* first;
        const char* second;
        bool same;
    };
    const check_status crashed = check_status::crashed;
    const check_status fail = check_status::fail;
    const Case cases[] = {
        // A crash at an address in no module (the heap), which changes from process to process.
        {crashed, "exception 0xC0000005 (access violation) at 0x2a31f0",
         "exception 0xC0000005 (access violation) at 0x1c7e08", true},
        {crashed, "exception 0xC0000005 (access violation) at Corvane.dll+0x1a2b",
         "exception 0xC0000005 (access violation) at 0x1c7e08", true},
        {crashed, "exception 0xC0000005 (access violation) at Corvane.dll+0x1a2b",
         "exception 0xC00000FD (stack overflow) at Corvane.dll+0x1a2b", false},
        {crashed, "signal 11 (SIGSEGV)", "signal 11 (SIGSEGV)", true},
        {crashed, "signal 11 (SIGSEGV)", "signal 6 (SIGABRT)", false},
        {crashed, "exited with code 3 before its result", "exited with code 0 before its result",
         false},
        {fail, "the slowest call took 201 ms, over the budget of 50 ms: code 2 ('x')",
         "the slowest call took 199 ms, over the budget of 50 ms: code 2 ('y')", true},
        {fail, "expected a null result for code 4", "expected a null result for code 6", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureSignature(c.status, c.first) == failureSignature(c.status, c.second),
                  c.same)
            << c.first << "\n"
            << c.second;
    }
    EXPECT_NE(failureSignature(crashed, "signal 11 (SIGSEGV)"),
              failureSignature(fail, "signal 11 (SIGSEGV)"));
}

} // namespace
