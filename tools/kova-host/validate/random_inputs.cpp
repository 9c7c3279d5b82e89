// The battery's random inputs.
#include "validate/random_inputs.h"

namespace kova_host {

std::uint64_t random_source::next() {
    // The state only moves by a fixed odd step, wrapping at 64 bits, so a seed of 0 works like the
    // others.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

random_source checkRandom(std::uint64_t seed, const std::string& checkName) {
    // FNV-1a of the name.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : checkName) {
        // Without the cast, bytes above 127 would hash differently where char is signed.
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return random_source(seed ^ hash);
}

std::string randomText(random_source& random, std::size_t maxLength) {
    static const std::string alphabet = "abcxyzSWAD0123456789 ..==''\"%\\_-,";
    // The + 1 makes maxLength itself a possible length.
    const std::size_t length = random.below(maxLength + 1);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        if (random.below(10) < 7) {
            text += alphabet[random.below(alphabet.size())];
        } else {
            // below(255) gives 0 to 254, so the byte is 1 to 255.
            text += static_cast<char>(1 + random.below(255));
        }
    }
    return text;
}

} // namespace kova_host
