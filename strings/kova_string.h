// The string facility: kova_string, kova_stringlist and kova_stringlistIterator.
//
// Every text inside a script component is a kova_string and every list of texts a
// kova_stringlist. Both live in their own shared library (libkova_string.so, kova_string.dll),
// which the helper and the components import.
//
// Texts are NUL-terminated 8-bit strings; no character-set conversion happens anywhere.
//
// Choices this library makes, where a caller could wonder:
// - Comparisons (==, !=, startsWith) are case-sensitive, byte by byte.
// - toInt() reads optional leading white space, an optional sign and decimal digits up to the
//   first other character; firstInt() reads the first run of decimal digits in the text, negative
//   when a '-' stands right before it ("SW-1" gives -1). Both saturate to the signed 32-bit range
//   instead of overflowing, and a text without a number reads 0.
// - arg(s) replaces every occurrence of the lowest-numbered marker %1 to %9 left in the text; a
//   text with no marker left comes back unchanged. The replacement is not scanned again.
// - split(c, left, right) splits at the first c; without a c, left gets the whole text and right
//   is empty. It returns 1 when it found c, else 0. When either part cannot be made, both
//   outputs are failed.
// - A list built from an empty text holds no item; from any other text, one item per
//   separator-delimited piece, empty pieces included ("a,,b" holds a, an empty item and b).
// - A null text pointer reads as the empty text.
// - Texts of up to 46 bytes (inlineCapacity) live inside the object, so they need no heap
//   allocation. That holds every command text and short answer the helper and the lights
//   component send (the longest, TP 'alarm=4' '1' 'alm_...', runs to about 30 to 40 bytes), and
//   keeps the object at 64 bytes in the 32-bit Windows build (72 in a 64-bit one). += and <<
//   append in amortised constant time, and building a list from a text is linear in its length.
// - join({...}) builds one text from several pieces (strings and C texts) with one measurement
//   and at most one allocation; + and the command texts of the helper are built that way.
// - Nothing of a standard library crosses between the library and its users: its functions take
//   and return only its own types and plain C types, so that a module built with another C++
//   library (the MSVC STL, libc++, libstdc++) lays out everything the same way.
// - Every heap block of a string or a list is allocated and freed by the string library itself,
//   never by the module that holds the object: under a statically linked C runtime (/MT) each
//   module has a C runtime of its own, and a block goes back to the one that gave it (all of
//   them take from the process heap since Visual Studio 2012, but under /MTd each keeps a debug
//   heap of its own). The inline members below only read, or write inside the object's own
//   room; whatever needs a block, or frees one, calls into the library.
// - When memory runs out, an operation leaves its text as it was (a new string empty) and marks
//   the string failed: failed() is true. The mark sticks and travels: a copy, an assignment, a
//   join (+, +=), arg() and split() of a failed string, or with a failed piece, are failed too,
//   so that a text built in many steps can be checked once, at the end, before it is used. Only
//   assigning a whole text again (= a text, or = a string that is not failed) clears it. A
//   failed string is still a valid NUL-terminated text, but not the one that was asked for.
//   Lists work the same way: a list that could not be built, copied or extended whole, or that
//   took in a failed item, is failed, and so is what its toString() gives.
#pragma once

#include "kova_string_api.h"

#include <cstdint>
#include <cstring>

class kova_string;

// One piece of a text that kova_string::join puts together: the bytes of a string (its failed
// mark included) or of a NUL-terminated C text. A piece only points at its text, which must
// outlive the join; a null C text reads as the empty text. Either way text[length] is a NUL.
struct kova_text_piece {
    kova_text_piece(const kova_string& string); // NOLINT(google-explicit-constructor)
    kova_text_piece(const char* text)           // NOLINT(google-explicit-constructor)
        : text(text != nullptr ? text : ""),
          length(text != nullptr ? static_cast<unsigned>(std::strlen(text)) : 0), failed(false) {}

    const char* text;
    unsigned length;
    bool failed;
};

class KOVA_STRING_API kova_string {
public:
    kova_string();
    // Inline: a short text is measured and copied in place, with no call into the library. Forced,
    // since a Microsoft-ABI compiler (clang-cl at /O2) would otherwise call the library's copy of
    // it, an imported function, for every string built from a text.
    KOVA_STRING_ALWAYS_INLINE
    kova_string(const char* text) // NOLINT(google-explicit-constructor): texts convert freely
        : data_(inline_), length_(0), capacity_(inlineCapacity), failed_(false) {
        const std::size_t n = text != nullptr ? std::strlen(text) : 0;
        if (n <= inlineCapacity) {
            copyInline(inline_, text != nullptr ? text : "", static_cast<unsigned>(n) + 1);
            length_ = static_cast<unsigned>(n);
            return;
        }
        inline_[0] = '\0';
        assignLong(text, n);
    }
    kova_string(const kova_string& other);
    kova_string(kova_string&& other) noexcept;
    // The text of value in the given base (2 to 36, anything else means 10), padded on the left
    // with fill up to width characters; a fill of 0 pads with spaces. Negative values get a '-'.
    kova_string(int value, char fill, unsigned width, int base);
    // Inline: a string that never left the object, as nearly every one here, costs one test; a
    // heap block goes back to the library, which allocated it. In GCC's ABI the vtable lives in
    // the string library alone, with its key function below; in the Microsoft ABI, which has no
    // key function, each module whose code constructs a kova_string (as the inline constructor
    // from a text does) emits a copy of its own.
    virtual ~kova_string() {
        if (data_ != inline_) {
            release();
        }
    }

    kova_string& operator=(const char* text);
    kova_string& operator=(const kova_string& other);
    kova_string& operator=(kova_string&& other) noexcept;
    kova_string& operator+=(const kova_string& other);
    kova_string& operator+=(const char* text);
    // Inline while the character fits, so that a text built a character at a time costs no
    // call per character. A NUL would end the text early, so it adds nothing.
    kova_string& operator+=(char c) {
        if (c != '\0' && length_ < capacity_) {
            data_[length_] = c;
            data_[++length_] = '\0';
            return *this;
        }
        return appendChar(c);
    }

    // The NUL-terminated text; valid while the string lives unchanged.
    operator const char*() const { return data_; } // NOLINT(google-explicit-constructor)
    const char* c_str() const { return data_; }
    // Bytes before the terminating NUL; 0 means empty.
    unsigned length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    // True when memory ran out while this text, or a piece it was built from, was made.
    bool failed() const { return failed_; }

    int toInt() const;
    // Inline up to the first digit; a run of one or two digits not preceded by '-' (SW3, SW12)
    // is read here too, anything else by the library.
    int firstInt() const {
        const char* p = data_;
        while (*p != '\0' && (*p < '0' || *p > '9')) {
            ++p;
        }
        if (*p == '\0') {
            return 0;
        }
        if (p == data_ || p[-1] != '-') {
            const int first = p[0] - '0';
            if (p[1] < '0' || p[1] > '9') {
                return first;
            }
            if (p[2] < '0' || p[2] > '9') {
                return first * 10 + (p[1] - '0');
            }
        }
        return readDigitsAt(p);
    }
    bool startsWith(const kova_string& prefix) const;
    // The same, without building a string; inline, so that a literal prefix costs a compare.
    bool startsWith(const char* prefix) const {
        if (prefix == nullptr) {
            return true;
        }
        const std::size_t n = std::strlen(prefix);
        return n <= length_ && std::memcmp(data_, prefix, n) == 0;
    }
    kova_string arg(const kova_string& replacement) const;
    // The count pieces joined in order, in one block of exactly their length when they do not fit
    // inside the object. Failed when a piece is failed or memory runs out.
    static kova_string join(const kova_text_piece* pieces, unsigned count);
    // The same for a braced list, join({"PS '", panel, "'"}): the pieces are an array of the
    // caller's, and only its address and length reach the library.
    template <unsigned count> static kova_string join(const kova_text_piece (&pieces)[count]) {
        return join(pieces, count);
    }
    int split(char separator, kova_string& left, kova_string& right) const;

    bool operator==(const kova_string& other) const;
    // Inline, so that comparing with a literal costs a length test and a compare.
    bool operator==(const char* text) const {
        if (text == nullptr) {
            return length_ == 0;
        }
        const std::size_t n = std::strlen(text);
        return n == length_ && std::memcmp(data_, text, n) == 0;
    }
    // True when the text is exactly the decimal form of number ("1" equals 1, "01" does not).
    // Inline for a number of one digit (a panel, a mode), which then costs a compare or two.
    bool operator==(int number) const {
        if (number >= 0 && number <= 9) {
            return length_ == 1 && data_[0] == static_cast<char>('0' + number);
        }
        return equalsNumber(number);
    }
    bool operator!=(const kova_string& other) const { return !(*this == other); }
    bool operator!=(const char* text) const { return !(*this == text); }

    // Reads text the way toInt() does; for callers that hold a plain text pointer.
    static int readInt(const char* text);

    // Characters a string holds inside the object, without a heap block.
    static constexpr unsigned inlineCapacity = 46;

private:
    // Copies n bytes (1 to inlineCapacity + 1) that do not overlap, as overlapping loads and
    // stores of the widest size that fits: no call, no loop. Its tests of n only choose the width
    // of the copies, so a coverage-guided fuzzer is not shown them.
    KOVA_STRING_NO_COVERAGE static void copyInline(char* out, const char* in, unsigned n) {
        if (n <= 16) {
            if (n >= 8) {
                std::uint64_t head;
                std::uint64_t tail;
                std::memcpy(&head, in, 8);
                std::memcpy(&tail, in + n - 8, 8);
                std::memcpy(out, &head, 8);
                std::memcpy(out + n - 8, &tail, 8);
            } else if (n >= 4) {
                std::uint32_t head;
                std::uint32_t tail;
                std::memcpy(&head, in, 4);
                std::memcpy(&tail, in + n - 4, 4);
                std::memcpy(out, &head, 4);
                std::memcpy(out + n - 4, &tail, 4);
            } else {
                out[0] = in[0];
                out[n / 2] = in[n / 2];
                out[n - 1] = in[n - 1];
            }
            return;
        }
        char head[16];
        char middle[16];
        char tail[16];
        std::memcpy(head, in, 16);
        std::memcpy(middle, in + (n - 16) / 2, 16);
        std::memcpy(tail, in + n - 16, 16);
        std::memcpy(out, head, 16);
        std::memcpy(out + (n - 16) / 2, middle, 16);
        std::memcpy(out + n - 16, tail, 16);
    }
    // The same for any n, 0 included; longer copies call memcpy (the library's own).
    static void copyBytes(char* out, const char* in, std::size_t n);

    // Does nothing; defined in the library, so that in GCC's ABI only the library defines the
    // vtable (its key function). A Microsoft-ABI module's own copy of the table points at it.
    virtual void vtableAnchor() const;

    // operator+=(char) once the character does not fit.
    kova_string& appendChar(char c);
    // operator==(int) for a number of more than one digit.
    bool equalsNumber(int number) const;
    // firstInt() from its first digit p on: negative when a '-' stands right before it.
    int readDigitsAt(const char* p) const;

    friend class kova_stringlist; // builds its items from pieces of a text in place

    // Both mark the string failed when memory runs out, and leave its text as it was.
    void assign(const char* text, unsigned length);
    // The same for a text of length bytes that may not fit in 32 bits.
    void assignLong(const char* text, std::size_t length);
    void append(const char* text, unsigned length);
    // Takes other's text (its heap block as it is) and leaves other empty.
    void take(kova_string& other);
    bool reserve(unsigned length);
    // join for pieces that do not fit inside the object, total bytes long, failed when one of
    // them is; the string is empty when it starts.
    void joinLong(const kova_text_piece* pieces, unsigned count, unsigned long long total,
                  bool failed);
    // Room for length characters in an empty string, in a block of exactly that size.
    bool reserveExactly(unsigned length);
    // Frees the heap block, if any, and leaves the string empty and inline.
    void release();

    char* data_; // points at inline_ or at a heap block of capacity_ + 1 bytes
    unsigned length_;
    unsigned capacity_; // characters that fit before the NUL
    bool failed_;       // memory ran out while the text was made (see failed())
    char inline_[inlineCapacity + 1];
};

inline kova_text_piece::kova_text_piece(const kova_string& string)
    : text(string.c_str()), length(string.length()), failed(string.failed()) {}

KOVA_STRING_API kova_string operator+(const kova_string& left, const kova_string& right);
KOVA_STRING_API kova_string operator+(const kova_string& left, const char* right);
KOVA_STRING_API kova_string operator+(const char* left, const kova_string& right);
inline bool operator==(const char* left, const kova_string& right) {
    return right == left;
}
inline bool operator!=(const char* left, const kova_string& right) {
    return right != left;
}

class kova_stringlist;

// Visits the items of a list in order; valid while the list lives unchanged.
class KOVA_STRING_API kova_stringlistIterator {
public:
    kova_stringlistIterator(const kova_stringlist* list, unsigned position);
    const kova_string& operator*() const;
    kova_stringlistIterator& operator++();
    bool operator!=(const kova_stringlistIterator& other) const;

private:
    const kova_stringlist* list_;
    unsigned position_;
};

class KOVA_STRING_API kova_stringlist {
public:
    kova_stringlist();
    kova_stringlist(const kova_stringlist& other);
    kova_stringlist(kova_stringlist&& other) noexcept;
    // One item per separator-delimited piece of text, in order; no item for an empty text.
    kova_stringlist(const kova_string& text, char separator);
    virtual ~kova_stringlist();

    kova_stringlist& operator=(const kova_stringlist& other);
    kova_stringlist& operator=(kova_stringlist&& other) noexcept;

    // Appends one item.
    kova_stringlist& operator<<(const kova_string& item);
    // The items joined with separator; one item gives the item, no item the empty text.
    kova_string toString(char separator) const;

    unsigned count() const { return count_; }
    const kova_string& at(unsigned position) const { return items_[position]; }
    // True when memory ran out while the list was made, or it took in a failed item.
    bool failed() const { return failed_; }

    kova_stringlistIterator begin() const;
    kova_stringlistIterator end() const;

private:
    bool reserve(unsigned count);
    void clear();

    kova_string* items_; // count_ constructed items in room for capacity_
    unsigned count_;
    unsigned capacity_;
    bool failed_; // see failed()
};
