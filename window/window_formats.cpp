#include "window_formats.h"

namespace sonmira {

std::optional<std::string> samples_refusal(const sample_format& format) {
    switch (format.coding) {
    case sample_coding::ieee_float: return std::to_string(format.bits) + "-bit float";
    case sample_coding::mu_law: return "u-law";
    case sample_coding::a_law: return "A-law";
    case sample_coding::signed_int:
    case sample_coding::unsigned_int: break;
    }
    if (format.bits != 16 && format.bits != 24) return std::to_string(format.bits) + "-bit";
    return std::nullopt;
}

std::optional<std::string> window_refusal(const sample_format& format, std::uint16_t channels) {
    if (auto refused = samples_refusal(format)) return refused;
    if (channels != 1 && channels != 2) return std::to_string(channels) + " channels";
    return std::nullopt;
}

guess_result window_guess(const guess_result& found) {
    if (found.found != container::au) return found;
    guess_result shown;
    shown.foreign_container = "Sun/NeXT audio";
    return shown;
}

} // namespace sonmira
