/*
 * Turns sample formats, channel counts and channel picks into display text, each function working
 * from its arguments alone.
 */
#include "cli_words.h"

namespace sonmira {

std::string samples_words(const sample_format& format) {
    std::string words = std::to_string(format.bits) + "-bit ";
    switch (format.coding) {
    case sample_coding::signed_int: words += "signed"; break;
    case sample_coding::unsigned_int: words += "unsigned"; break;
    case sample_coding::ieee_float: words += "float"; break;
    case sample_coding::mu_law: words += "u-law"; break;
    case sample_coding::a_law: words += "A-law"; break;
    }
    // Said only where the valid bits differ from the stored width, so a sample that fills its
    // width gets no suffix.
    if (valid_bits_of(format) != format.bits)
        words += " (" + std::to_string(valid_bits_of(format)) + " valid)";
    return words;
}

std::string channels_words(std::uint16_t channels) {
    switch (channels) {
    case 0: return "channels unknown";
    case 1: return "mono";
    case 2: return "stereo";
    default: return std::to_string(channels) + " channels";
    }
}

std::string picked_words(const std::vector<std::uint16_t>& order, bool split) {
    if (order.empty()) return {};
    // The leading blank lets the result follow other words directly; with an empty order, returned
    // above, no stray blank is left behind.
    std::string words = split ? " (one a file of channels " : " (channels ";
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0) words += ',';
        words += std::to_string(order[i]);
    }
    words += ')';
    return words;
}

} // namespace sonmira
