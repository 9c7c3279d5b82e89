// Reproducers: for a check that did not pass, a minimal session script (and an answer table,
// where one is needed) that fails the same way when kova-host runs it.
#pragma once

#include "check_runner.h"

#include <memory>
#include <string>

namespace kova_host {

struct validate_options;

class reproducer_maker {
public:
    // The maker for a run; null, with error set, when the directory cannot be made.
    static std::unique_ptr<reproducer_maker> open(const validate_options& options,
                                                  std::string& error);

    // Where the check's child writes its session as it runs (a path without extension).
    std::string prefixFor(const std::string& check) const;
    // Makes the session that the check's child left minimal, and names it in the result.
    void make(check_result& result);

private:
    explicit reproducer_maker(const validate_options& options);
    const validate_options& options_;
};

} // namespace kova_host
