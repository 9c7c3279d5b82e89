// The accessors of the event views: fresh copies of the record's texts.
//
// The host fills the records, so a missing record, message or text is read as the empty text
// (kova_string reads a null text as empty).
#include "kova_events.h"

namespace {

const parsedMessage* messageOf(const buttonRecord* record) {
    return record != nullptr ? record->message : nullptr;
}

} // namespace

kova_string buttonEvent::panel() const {
    return kova_string(record_ != nullptr ? record_->panel : nullptr);
}

kova_string buttonEvent::id() const {
    return kova_string(record_ != nullptr ? record_->id : nullptr);
}

kova_string buttonEvent::command() const {
    const parsedMessage* message = messageOf(record_);
    return kova_string(message != nullptr ? message->command : nullptr);
}

kova_string buttonEvent::value() const {
    const parsedMessage* message = messageOf(record_);
    return kova_string(message != nullptr ? message->value : nullptr);
}

kova_string commandEvent::command() const {
    return kova_string(message_ != nullptr ? message_->command : nullptr);
}

kova_string commandEvent::value() const {
    return kova_string(message_ != nullptr ? message_->value : nullptr);
}
