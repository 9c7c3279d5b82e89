// Reproducers: the session a failing check left, made minimal by delta debugging.
#include "reproducer.h"

#include "validate.h"

namespace kova_host {

reproducer_maker::reproducer_maker(const validate_options& options) : options_(options) {}

std::unique_ptr<reproducer_maker> reproducer_maker::open(const validate_options& options,
                                                         std::string& error) {
    (void)error;
    return std::unique_ptr<reproducer_maker>(new reproducer_maker(options));
}

std::string reproducer_maker::prefixFor(const std::string& check) const {
    return options_.reproducers + "/" + check;
}

void reproducer_maker::make(check_result& result) {
    (void)result;
}

} // namespace kova_host
