/*
 * Builds the exception that carries a failure, with its file and byte counts, to the front ends.
 * Every construction from a kind ends in the private constructor that takes counts, which also
 * composes what(). Nothing here alters an error once built: for_path returns another one.
 */
#include "sonmira_error.h"

namespace sonmira {

namespace {

// For logs and programmers only: each front end words errors itself.
std::string plain_text(error_kind kind, const std::string& path, const std::string& detail) {
    if (kind == error_kind::message) return detail;
    // The number is the kind's place in the enum, so unsupported_format for a.wav with detail
    // u-law gives "error 9: a.wav (u-law)".
    std::string text = "error " + std::to_string(static_cast<int>(kind));
    if (!path.empty()) text += ": " + path;
    if (!detail.empty()) text += " (" + detail + ")";
    return text;
}

} // namespace

sonmira_error::sonmira_error(const std::string& message, std::string title)
    : std::runtime_error(message), detail_(message), title_(std::move(title)) {}

sonmira_error::sonmira_error(error_kind kind, std::string path, int os_error, std::string detail)
    : sonmira_error(kind, std::move(path), os_error, std::move(detail), counted_bytes{}) {}

// The base is initialised before the members, so plain_text reads path and detail before they are
// moved from.
sonmira_error::sonmira_error(error_kind kind, std::string path, int os_error, std::string detail,
                             counted_bytes counts)
    : std::runtime_error(plain_text(kind, path, detail)), kind_(kind), path_(std::move(path)),
      os_error_(os_error), detail_(std::move(detail)), delivered_bytes_(counts.delivered),
      expected_bytes_(counts.expected) {}

sonmira_error sonmira_error::source_ended(std::string path, std::int64_t delivered_bytes,
                                          std::int64_t expected_bytes) {
    return sonmira_error(error_kind::source_ended, std::move(path), 0, {},
                         counted_bytes{delivered_bytes, expected_bytes});
}

sonmira_error sonmira_error::for_path(const std::string& path) const {
    // Copied whole, as the constructor below takes no title and would lose it.
    if (kind_ == error_kind::message) return *this;
    return sonmira_error(kind_, path, os_error_, detail_,
                         counted_bytes{delivered_bytes_, expected_bytes_});
}

} // namespace sonmira
