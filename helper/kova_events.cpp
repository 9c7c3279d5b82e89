// The accessors of the event views: fresh copies of the record's texts.
//
// The host fills the records, so a missing record, message or text is read as the empty text.
#include "kova_events.h"

namespace {

kova_string copyOf(const char* text) {
    return kova_string(text != nullptr ? text : "");
}

const parsedMessage* messageOf(const buttonRecord* record) {
    return record != nullptr ? record->message : nullptr;
}

} // namespace

kova_string buttonEvent::panel() const {
    return copyOf(record_ != nullptr ? record_->panel : nullptr);
}

kova_string buttonEvent::id() const {
    return copyOf(record_ != nullptr ? record_->id : nullptr);
}

kova_string buttonEvent::command() const {
    const parsedMessage* message = messageOf(record_);
    return copyOf(message != nullptr ? message->command : nullptr);
}

kova_string buttonEvent::value() const {
    const parsedMessage* message = messageOf(record_);
    return copyOf(message != nullptr ? message->value : nullptr);
}

kova_string commandEvent::command() const {
    return copyOf(message_ != nullptr ? message_->command : nullptr);
}

kova_string commandEvent::value() const {
    return copyOf(message_ != nullptr ? message_->value : nullptr);
}
