#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace sonmira {

// Every failure the user may see travels as this exception. Its message is
// the text shown as it stands (the front end adds a full stop if missing).
class sonmira_error : public std::runtime_error {
public:
    explicit sonmira_error(const std::string& message, std::string title = {})
        : std::runtime_error(message), title_(std::move(title)) {}
    // The box title; empty means the program's own title.
    const std::string& title() const { return title_; }

private:
    std::string title_;
};

// Replaces the first "%s" of a message template with a value.
std::string format_message(const std::string& message_template, const std::string& value);

} // namespace sonmira
