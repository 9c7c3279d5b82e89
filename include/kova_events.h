// The views a script helper hands its hooks, one per kind of host event.
//
// Each view holds one pointer into the host's call and is valid only until the hook returns.
// Accessors return fresh copies, which are the hook's to keep. The host fills the records, so a
// missing record, message or text reads as the empty text (kova_string reads a null text as
// empty). The accessors are inline: each runs on every button press or property command.
#pragma once

#include "kova_records.h"
#include "kova_string.h"

// A button press (code 2).
class buttonEvent {
public:
    explicit buttonEvent(const buttonRecord* record) : record_(record) {}
    // id text of the button's panel
    kova_string panel() const { return kova_string(record_ != nullptr ? record_->panel : nullptr); }
    // id text of the button's control
    kova_string id() const { return kova_string(record_ != nullptr ? record_->id : nullptr); }
    // the button message's command
    kova_string command() const {
        const parsedMessage* m = message();
        return kova_string(m != nullptr ? m->command : nullptr);
    }
    // the button message's value
    kova_string value() const {
        const parsedMessage* m = message();
        return kova_string(m != nullptr ? m->value : nullptr);
    }

private:
    const parsedMessage* message() const { return record_ != nullptr ? record_->message : nullptr; }

    const buttonRecord* record_;
};

// A property command text (code 3), already parsed.
class commandEvent {
public:
    explicit commandEvent(const parsedMessage* message) : message_(message) {}
    kova_string command() const {
        return kova_string(message_ != nullptr ? message_->command : nullptr);
    }
    kova_string value() const {
        return kova_string(message_ != nullptr ? message_->value : nullptr);
    }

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
