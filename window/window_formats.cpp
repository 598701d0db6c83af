/*
 * Checks a source against what the window can hold, where an empty optional means it fits.
 */
#include "window_formats.h"

#include "source_reader.h"

namespace sonmira {

std::optional<std::string> samples_refusal(const sample_format& format) {
    const bool integer =
        format.coding == sample_coding::signed_int || format.coding == sample_coding::unsigned_int;
    if (integer && (format.bits == 16 || format.bits == 24)) return std::nullopt;
    return sample_format_name(format);
}

std::optional<std::string> window_refusal(const sample_format& format, std::uint16_t channels) {
    // Samples are judged before channels, so 8-bit audio in 4 channels is refused by its format
    // name, not as "4 channels".
    if (auto refused = samples_refusal(format)) return refused;
    if (channels != 1 && channels != 2) return std::to_string(channels) + " channels";
    return std::nullopt;
}

guess_result window_guess(const guess_result& found) {
    if (found.found != container::au) return found;
    // Starts from a fresh result, so no other finding is carried over from `found`.
    guess_result shown;
    shown.foreign_container = "Sun/NeXT audio";
    return shown;
}

} // namespace sonmira
