// The views a script helper hands its hooks, one per kind of host event.
//
// Each view holds one pointer into the host's call and is valid only until the hook returns.
// Accessors return fresh copies, which are the hook's to keep.
#pragma once

#include "kova_records.h"
#include "kova_string.h"

// A button press (code 2).
class buttonEvent {
public:
    explicit buttonEvent(const buttonRecord* record) : record_(record) {}
    kova_string panel() const;   // id text of the button's panel
    kova_string id() const;      // id text of the button's control
    kova_string command() const; // the button message's command
    kova_string value() const;   // the button message's value

private:
    const buttonRecord* record_;
};

// A property command text (code 3), already parsed.
class commandEvent {
public:
    explicit commandEvent(const parsedMessage* message) : message_(message) {}
    kova_string command() const;
    kova_string value() const;

private:
    const parsedMessage* message_;
};

// The raw data of codes 1, 6 and 7, whose meaning the host fixes.
class hostEventRef {
public:
    explicit hostEventRef(void* data) : data_(data) {}
    void* data() const { return data_; }

private:
    void* data_;
};
