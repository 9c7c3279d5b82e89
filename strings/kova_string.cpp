// kova_string: a NUL-terminated 8-bit text with a small inline buffer.
//
// Storage: data_ points either at inline_ (capacity inlineCapacity) or at a heap block of
// capacity_ + 1 bytes from malloc. The text is always NUL-terminated and length_ is the number of
// bytes before that NUL. Every allocation is checked; when one fails, the operation leaves the
// text as it was and sets failed_, which every copy and join carries along (see the header).
#include "kova_string.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Room for the digits of any unsigned 32-bit value in base 2, plus a sign.
constexpr unsigned maxNumberText = 34;

const char digitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// White space as isspace has it in the C locale: space, tab, line feed, vertical tab, form feed
// and carriage return.
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the run of decimal digits at text, saturating to the 32-bit signed range. The
// arithmetic is done on the magnitude in unsigned form and checked before each step, so it
// never overflows, however many digits follow.
int readDigits(const char* text, bool negative) {
    // Up to 9 digits cannot overflow: the common case takes no check per digit.
    unsigned magnitude = 0;
    int n = 0;
    for (; n < 9 && isDigit(text[n]); ++n) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[n] - '0');
    }
    if (!isDigit(text[n])) {
        return negative ? static_cast<int>(0u - magnitude) : static_cast<int>(magnitude);
    }
    // Past the limit the value saturates: it stops growing, so it never overflows.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t wide = magnitude;
    for (text += n; isDigit(*text); ++text) {
        if (wide <= limit) {
            wide = wide * 10 + static_cast<unsigned>(*text - '0');
        }
    }
    if (wide > limit) {
        return negative ? INT_MIN : INT_MAX;
    }
    return negative ? static_cast<int>(0u - static_cast<unsigned>(wide)) : static_cast<int>(wide);
}

// Writes the digits of magnitude in base (2 to 36) so that they end just before end; returns
// the first digit written.
char* writeDigits(unsigned magnitude, unsigned base, char* end) {
    char* p = end;
    do {
        *--p = digitChars[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    return p;
}

// The magnitude of value as an unsigned number; well defined for INT_MIN too.
unsigned magnitudeOf(int value) {
    return value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
}

// True when p points into the text [begin, begin + length], its NUL included. Compared as
// addresses, since p may point into another object altogether.
bool pointsInto(const char* p, const char* begin, unsigned length) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin);
    return at >= first && at - first <= length;
}

} // namespace

kova_string::kova_string() : data_(inline_), length_(0), capacity_(inlineCapacity), failed_(false) {
    inline_[0] = '\0';
}

// Without a call up to the size of the inline buffer: most texts here are a few bytes long
// (quotes, command words, ids, short answers), where a call of memcpy would cost more than the
// copy.
KOVA_STRING_ALWAYS_INLINE void kova_string::copyBytes(char* out, const char* in, std::size_t n) {
    if (n == 0) {
        return;
    }
    if (n <= inlineCapacity + 1) {
        copyInline(out, in, static_cast<unsigned>(n));
    } else {
        std::memcpy(out, in, n);
    }
}

void kova_string::assignLong(const char* text, std::size_t length) {
    if (length >= UINT_MAX) {
        failed_ = true;
        return;
    }
    assign(text, static_cast<unsigned>(length));
}

kova_string::kova_string(const kova_string& other)
    : data_(inline_), length_(0), capacity_(inlineCapacity), failed_(other.failed_) {
    if (other.length_ <= inlineCapacity) {
        copyInline(inline_, other.data_, other.length_ + 1);
        length_ = other.length_;
        return;
    }
    inline_[0] = '\0';
    assign(other.data_, other.length_);
}

kova_string::kova_string(kova_string&& other) noexcept
    : data_(inline_), length_(0), capacity_(inlineCapacity), failed_(false) {
    inline_[0] = '\0';
    take(other);
}

kova_string::kova_string(int value, char fill, unsigned width, int base) : kova_string() {
    const unsigned radix = (base >= 2 && base <= 36) ? static_cast<unsigned>(base) : 10u;
    char digits[maxNumberText];
    char* const end = digits + sizeof digits;
    const char* first = writeDigits(magnitudeOf(value), radix, end);
    const unsigned digitCount = static_cast<unsigned>(end - first);
    const unsigned sign = value < 0 ? 1u : 0u;
    const unsigned body = sign + digitCount;
    const unsigned total = width > body ? width : body;
    if (!reserve(total)) {
        failed_ = true;
        return;
    }
    const char pad = fill == '\0' ? ' ' : fill;
    const unsigned padCount = total - body;
    char* out = data_;
    if (pad == '0') {
        // Zeros go between the sign and the digits: "-005", not "00-5".
        if (sign != 0) {
            *out++ = '-';
        }
        std::memset(out, '0', padCount);
        out += padCount;
    } else {
        std::memset(out, pad, padCount);
        out += padCount;
        if (sign != 0) {
            *out++ = '-';
        }
    }
    std::memcpy(out, first, digitCount);
    length_ = total;
    data_[length_] = '\0';
}

kova_string& kova_string::operator=(const char* text) {
    // A whole new text: the string is failed afterwards only if this one cannot be held.
    failed_ = false;
    const std::size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length >= UINT_MAX) {
        failed_ = true;
        return *this;
    }
    assign(text == nullptr ? "" : text, static_cast<unsigned>(length));
    return *this;
}

kova_string& kova_string::operator=(const kova_string& other) {
    if (this != &other) {
        failed_ = other.failed_;
        assign(other.data_, other.length_);
    }
    return *this;
}

kova_string& kova_string::operator=(kova_string&& other) noexcept {
    if (this != &other) {
        take(other);
    }
    return *this;
}

kova_string& kova_string::operator+=(const kova_string& other) {
    failed_ = failed_ | other.failed_;
    append(other.data_, other.length_);
    return *this;
}

kova_string& kova_string::operator+=(const char* text) {
    if (text != nullptr) {
        const std::size_t length = std::strlen(text);
        if (length >= UINT_MAX) {
            failed_ = true;
            return *this;
        }
        append(text, static_cast<unsigned>(length));
    }
    return *this;
}

kova_string& kova_string::appendChar(char c) {
    if (c != '\0') {
        append(&c, 1);
    }
    return *this;
}

int kova_string::toInt() const {
    return readInt(data_);
}

int kova_string::readInt(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    while (isWhiteSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    return readDigits(text, negative);
}

int kova_string::readDigitsAt(const char* p) const {
    return readDigits(p, p != data_ && p[-1] == '-');
}

bool kova_string::startsWith(const kova_string& prefix) const {
    return prefix.length_ <= length_ && std::memcmp(data_, prefix.data_, prefix.length_) == 0;
}

kova_string kova_string::arg(const kova_string& replacement) const {
    // First pass: how often each marker %1 to %9 occurs. The NUL at data_[length_] keeps the
    // look-ahead inside the text.
    unsigned counts[10] = {};
    for (unsigned i = 0; i < length_; ++i) {
        if (data_[i] == '%' && data_[i + 1] >= '1' && data_[i + 1] <= '9') {
            ++counts[data_[i + 1] - '0'];
        }
    }
    char marker = '\0';
    for (char n = '1'; n <= '9'; ++n) {
        if (counts[n - '0'] != 0) {
            marker = n;
            break;
        }
    }
    if (marker == '\0') {
        kova_string same(*this);
        same.failed_ = same.failed_ || replacement.failed_;
        return same;
    }
    const unsigned long long occurrences = counts[marker - '0'];
    const unsigned long long total = length_ - 2 * occurrences + occurrences * replacement.length_;
    kova_string result;
    if (total >= UINT_MAX || !result.reserve(static_cast<unsigned>(total))) {
        result.failed_ = true;
        return result;
    }
    // Second pass: copy the text, putting the replacement in place of each marker. What is
    // copied in is never looked at again.
    char* out = result.data_;
    unsigned runStart = 0;
    for (unsigned i = 0; i < length_; ++i) {
        if (data_[i] == '%' && data_[i + 1] == marker) {
            std::memcpy(out, data_ + runStart, i - runStart);
            out += i - runStart;
            std::memcpy(out, replacement.data_, replacement.length_);
            out += replacement.length_;
            ++i;
            runStart = i + 1;
        }
    }
    std::memcpy(out, data_ + runStart, length_ - runStart);
    result.length_ = static_cast<unsigned>(total);
    result.data_[result.length_] = '\0';
    result.failed_ = failed_ || replacement.failed_;
    return result;
}

int kova_string::split(char separator, kova_string& left, kova_string& right) const {
    // Both parts are made before either output is touched, since either may be *this.
    const void* found = separator == '\0' ? nullptr : std::memchr(data_, separator, length_);
    kova_string before;
    kova_string after;
    int result = 0;
    if (found == nullptr) {
        before.assign(data_, length_);
    } else {
        const unsigned position = static_cast<unsigned>(static_cast<const char*>(found) - data_);
        before.assign(data_, position);
        after.assign(data_ + position + 1, length_ - position - 1);
        result = 1;
    }
    // Either part lost makes the split as a whole unusable, so both say so.
    const bool lost = failed_ || before.failed_ || after.failed_;
    before.failed_ = lost;
    after.failed_ = lost;
    left = static_cast<kova_string&&>(before);
    right = static_cast<kova_string&&>(after);
    return result;
}

bool kova_string::operator==(const kova_string& other) const {
    return length_ == other.length_ && std::memcmp(data_, other.data_, length_) == 0;
}

bool kova_string::equalsNumber(int number) const {
    char digits[maxNumberText];
    char* const end = digits + sizeof digits;
    char* first = writeDigits(magnitudeOf(number), 10, end);
    if (number < 0) {
        *--first = '-';
    }
    const unsigned count = static_cast<unsigned>(end - first);
    return length_ == count && std::memcmp(data_, first, count) == 0;
}

void kova_string::assign(const char* text, unsigned length) {
    if (length <= capacity_) {
        // text may lie inside our own buffer (s = s.c_str() + 2), hence memmove.
        std::memmove(data_, text, length);
        length_ = length;
        data_[length_] = '\0';
        return;
    }
    // A longer text cannot lie inside our buffer, so a fresh block can be filled before the
    // old one goes.
    if (length == UINT_MAX) {
        failed_ = true;
        return;
    }
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (block == nullptr) {
        failed_ = true;
        return;
    }
    std::memcpy(block, text, length);
    block[length] = '\0';
    release();
    data_ = block;
    length_ = length;
    capacity_ = length;
}

void kova_string::take(kova_string& other) {
    failed_ = other.failed_;
    if (other.data_ == other.inline_ && data_ == inline_) {
        copyInline(inline_, other.inline_, other.length_ + 1); // two objects: no overlap
        length_ = other.length_;
    } else if (other.data_ == other.inline_) {
        // A short text is copied (it always fits); a heap block of our own stays for later use.
        assign(other.data_, other.length_);
    } else {
        release();
        data_ = other.data_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.data_ = other.inline_;
        other.capacity_ = inlineCapacity;
    }
    other.length_ = 0;
    other.inline_[0] = '\0';
    other.failed_ = false;
}

void kova_string::append(const char* text, unsigned length) {
    if (length <= capacity_ - length_) {
        // Room enough: nothing moves. A text from our own buffer lies before the end of our
        // text, where the copy goes, so the two never overlap.
        copyBytes(data_ + length_, text, length);
        length_ += length;
        data_[length_] = '\0';
        return;
    }
    if (length > UINT_MAX - 1 - length_) {
        failed_ = true;
        return;
    }
    // text may lie inside our own buffer (s += s), which reserve may move.
    const bool own = pointsInto(text, data_, length_);
    const size_t offset = own ? static_cast<size_t>(text - data_) : 0;
    if (!reserve(length_ + length)) {
        failed_ = true;
        return;
    }
    if (own) {
        text = data_ + offset;
    }
    std::memmove(data_ + length_, text, length);
    length_ += length;
    data_[length_] = '\0';
}

bool kova_string::reserve(unsigned length) {
    if (length <= capacity_) {
        return true;
    }
    if (length == UINT_MAX) {
        return false; // no room left for the NUL
    }
    // Grow at least twofold, so that a run of appends costs amortised constant time each.
    unsigned long long wanted = 2ull * capacity_;
    if (wanted < length) {
        wanted = length;
    }
    if (wanted > UINT_MAX - 1) {
        wanted = UINT_MAX - 1;
    }
    const size_t bytes = static_cast<size_t>(wanted) + 1;
    char* block;
    if (data_ == inline_) {
        block = static_cast<char*>(std::malloc(bytes));
        if (block == nullptr) {
            return false;
        }
        std::memcpy(block, inline_, length_ + 1);
    } else {
        block = static_cast<char*>(std::realloc(data_, bytes));
        if (block == nullptr) {
            return false;
        }
    }
    data_ = block;
    capacity_ = static_cast<unsigned>(wanted);
    return true;
}

bool kova_string::reserveExactly(unsigned length) {
    // Only for a string that holds nothing yet: a text that is built once needs no room to grow.
    if (length <= capacity_) {
        return true;
    }
    char* block = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (block == nullptr) {
        return false;
    }
    block[0] = '\0';
    release();
    data_ = block;
    capacity_ = length;
    return true;
}

void kova_string::release() {
    if (data_ != inline_) {
        std::free(data_);
        data_ = inline_;
        capacity_ = inlineCapacity;
    }
    length_ = 0;
    inline_[0] = '\0';
}

kova_string kova_string::join(const kova_text_piece* pieces, unsigned count) {
    // Measured first; while the whole fits inside the object, as every command text does, each
    // piece is copied with the NUL that ends it, which the next piece overwrites, so that no
    // piece needs a test of its own. A longer text goes into one block of exactly its size.
    unsigned long long total = 0;
    bool failed = false;
    for (unsigned i = 0; i < count; ++i) {
        total += pieces[i].length;
        failed |= pieces[i].failed;
    }
    kova_string result;
    if (total > inlineCapacity) {
        result.joinLong(pieces, count, total, failed);
        return result;
    }
    char* out = result.inline_;
    for (unsigned i = 0; i < count; ++i) {
        copyInline(out, pieces[i].text, pieces[i].length + 1);
        out += pieces[i].length;
    }
    result.length_ = static_cast<unsigned>(total);
    result.failed_ = failed;
    return result;
}

void kova_string::joinLong(const kova_text_piece* pieces, unsigned count, unsigned long long total,
                           bool failed) {
    inline_[0] = '\0';
    if (total >= UINT_MAX || !reserveExactly(static_cast<unsigned>(total))) {
        failed_ = true;
        return;
    }
    char* out = data_;
    for (unsigned i = 0; i < count; ++i) {
        copyBytes(out, pieces[i].text, pieces[i].length);
        out += pieces[i].length;
    }
    *out = '\0';
    length_ = static_cast<unsigned>(total);
    failed_ = failed;
}

kova_string operator+(const kova_string& left, const kova_string& right) {
    return kova_string::join({left, right});
}

kova_string operator+(const kova_string& left, const char* right) {
    return kova_string::join({left, right});
}

kova_string operator+(const char* left, const kova_string& right) {
    return kova_string::join({left, right});
}

void kova_string::vtableAnchor() const {}

// The size the header's list of choices states: one 64-byte line in the 32-bit Windows build.
static_assert(sizeof(kova_string) == (sizeof(void*) == 4 ? 64 : 72), "kova_string's size");
