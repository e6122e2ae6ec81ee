#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace zarvo {

// Settings text that is valid JSON of the wrong shape. Unlike unreadable text, which falls back to the
// defaults, this is refused: it means the sender and the till disagree on the form.
class SettingsTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace settings_json {

// The decoded text; nothing when the text is absent, empty or not JSON. JSON nested deeper than the till reads
// fails with SettingsTypeError.
std::optional<Json> decode(const std::optional<QString> &text);
// The object itself; any other value fails with SettingsTypeError naming `what`.
const Json &requireObject(const Json &value, const char *what);
// The member's value, or nullptr when it is absent or null.
const Json *member(const Json &object, const char *key);
// A number member as a double: absent or null give 0.0, anything else but a number fails.
double number(const Json &object, const char *key);
QString text(const Json &value);

} // namespace settings_json

} // namespace zarvo
