// kova_stringlist: an ordered list of kova_string items in one raw block.
//
// items_ is a malloc block with room for capacity_ items, of which the first count_ are
// constructed. Items are placement-constructed and destroyed explicitly. A kova_string may point
// into itself (its inline buffer), so the block is never realloc'ed: growing moves each item into
// a new block instead. When memory runs out, or a failed item comes in, failed_ is set; a list
// that could not be built or copied whole holds no item at all rather than some of them.
#include "kova_string.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>

kova_stringlistIterator::kova_stringlistIterator(const kova_stringlist* list, unsigned position)
    : list_(list), position_(position) {}

const kova_string& kova_stringlistIterator::operator*() const {
    return list_->at(position_);
}

kova_stringlistIterator& kova_stringlistIterator::operator++() {
    ++position_;
    return *this;
}

bool kova_stringlistIterator::operator!=(const kova_stringlistIterator& other) const {
    return list_ != other.list_ || position_ != other.position_;
}

kova_stringlist::kova_stringlist() : items_(nullptr), count_(0), capacity_(0), failed_(false) {}

kova_stringlist::kova_stringlist(const kova_stringlist& other) : kova_stringlist() {
    if (!reserve(other.count_)) {
        failed_ = true;
        return;
    }
    for (unsigned i = 0; i < other.count_; ++i) {
        const unsigned before = count_;
        *this << other.items_[i];
        if (count_ == before) {
            clear(); // out of memory: an empty list rather than a partial one
            failed_ = true;
            return;
        }
    }
    failed_ = failed_ || other.failed_;
}

kova_stringlist::kova_stringlist(kova_stringlist&& other) noexcept
    : items_(other.items_), count_(other.count_), capacity_(other.capacity_),
      failed_(other.failed_) {
    other.items_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
    other.failed_ = false;
}

kova_stringlist::kova_stringlist(const kova_string& text, char separator) : kova_stringlist() {
    if (text.failed()) {
        failed_ = true; // not the text that was meant, so no items from it
        return;
    }
    const unsigned length = text.length();
    if (length == 0) {
        return;
    }
    const char* source = text.c_str();
    unsigned pieces = 1;
    for (unsigned i = 0; i < length; ++i) {
        if (source[i] == separator) {
            ++pieces;
        }
    }
    if (!reserve(pieces)) {
        failed_ = true;
        return;
    }
    // Each piece is copied once, straight from the text into its item.
    unsigned start = 0;
    for (unsigned i = 0; i <= length; ++i) {
        if (i < length && source[i] != separator) {
            continue;
        }
        kova_string* item = new (&items_[count_]) kova_string();
        item->assign(source + start, i - start);
        if (item->failed()) {
            item->~kova_string(); // out of memory: an empty list rather than a partial one
            clear();
            failed_ = true;
            return;
        }
        ++count_;
        start = i + 1;
    }
}

kova_stringlist::~kova_stringlist() {
    clear();
}

kova_stringlist& kova_stringlist::operator=(const kova_stringlist& other) {
    if (this == &other) {
        return *this;
    }
    kova_stringlist copy(other);
    if (copy.count_ != other.count_) {
        failed_ = true; // out of memory: keep what we had, marked
        return *this;
    }
    return *this = static_cast<kova_stringlist&&>(copy);
}

kova_stringlist& kova_stringlist::operator=(kova_stringlist&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    clear();
    items_ = other.items_;
    count_ = other.count_;
    capacity_ = other.capacity_;
    failed_ = other.failed_;
    other.items_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
    other.failed_ = false;
    return *this;
}

kova_stringlist& kova_stringlist::operator<<(const kova_string& item) {
    // item may be one of our own items (list << list.at(0)), which growing moves. Compared as
    // addresses, since item may lie in another object altogether.
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&item);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(items_);
    const bool own = count_ != 0 && at >= first && at - first < count_ * sizeof(kova_string);
    const unsigned position = own ? static_cast<unsigned>(&item - items_) : 0;
    if (count_ == UINT_MAX || !reserve(count_ + 1)) {
        failed_ = true;
        return *this;
    }
    const kova_string& source = own ? items_[position] : item;
    const bool sourceFailed = source.failed();
    kova_string* added = new (&items_[count_]) kova_string(source);
    if (added->failed() && !sourceFailed) {
        added->~kova_string(); // out of memory: leave the list as it was, marked
        failed_ = true;
        return *this;
    }
    // A failed item is kept as it came, and marks the list.
    failed_ = failed_ || sourceFailed;
    ++count_;
    return *this;
}

kova_string kova_stringlist::toString(char separator) const {
    kova_string result;
    if (failed_) {
        result.failed_ = true;
        return result;
    }
    // Items joined with +=, which marks the result failed when memory runs out part-way (or
    // the joined text would not fit in 32 bits); a NUL separator adds nothing.
    for (unsigned i = 0; i < count_; ++i) {
        if (i != 0) {
            result += separator;
        }
        result += items_[i];
        if (result.failed()) {
            break;
        }
    }
    return result;
}

kova_stringlistIterator kova_stringlist::begin() const {
    return kova_stringlistIterator(this, 0);
}

kova_stringlistIterator kova_stringlist::end() const {
    return kova_stringlistIterator(this, count_);
}

bool kova_stringlist::reserve(unsigned count) {
    if (count <= capacity_) {
        return true;
    }
    const unsigned long long most = SIZE_MAX / sizeof(kova_string) < UINT_MAX
                                        ? SIZE_MAX / sizeof(kova_string)
                                        : static_cast<unsigned long long>(UINT_MAX);
    if (count > most) {
        return false;
    }
    // Grow at least twofold, so that a run of << costs amortised constant time each.
    unsigned long long wanted = 2ull * capacity_;
    if (wanted < 4) {
        wanted = 4;
    }
    if (wanted < count) {
        wanted = count;
    }
    if (wanted > most) {
        wanted = most;
    }
    void* block = std::malloc(static_cast<size_t>(wanted) * sizeof(kova_string));
    if (block == nullptr) {
        return false;
    }
    kova_string* moved = static_cast<kova_string*>(block);
    for (unsigned i = 0; i < count_; ++i) {
        new (&moved[i]) kova_string(static_cast<kova_string&&>(items_[i]));
        items_[i].~kova_string();
    }
    std::free(items_);
    items_ = moved;
    capacity_ = static_cast<unsigned>(wanted);
    return true;
}

void kova_stringlist::clear() {
    for (unsigned i = 0; i < count_; ++i) {
        items_[i].~kova_string();
    }
    std::free(items_);
    items_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}
