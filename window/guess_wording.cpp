#include "guess_wording.h"

#include "window_formats.h"

namespace sonmira {

std::string guess_note(const guess_result& guessed) {
    if (!guessed.foreign_container.empty())
        return " unsupported sample format (" + guessed.foreign_container + ") ... ";
    std::string note;
    switch (guessed.found) {
    case container::wav: note = " wave-file... "; break;
    case container::aiff: note = " aiff-file... "; break;
    case container::raw: note = " not a wave-file... "; break;
    case container::au: note = " au-file... "; break;
    }
    if (!guessed.unsupported_format.empty())
        note += " unsupported sample format (" + guessed.unsupported_format + ") ... ";
    // Samples the engine moves but the window's choices cannot show: a width
    // outside its bitrate list is a bitrate, anything else a format. A
    // channel count it cannot show leaves its source channels as they were.
    if (guessed.format) {
        const sample_format& format = *guessed.format;
        if (const auto refused = samples_refusal(format)) {
            if (format.coding == sample_coding::signed_int ||
                format.coding == sample_coding::unsigned_int)
                note += " unsupported bitrate (" + std::to_string(format.bits) + ") ... ";
            else
                note += " unsupported sample format (" + *refused + ") ... ";
        }
    }
    if (guessed.bits_unknown) note += "16 or 24 bits... ";
    if (guessed.layout_unknown) note += "mono or stereo... ";
    return note;
}

std::string no_format_text(const guess_result& guessed) {
    return guessed.found == container::aiff ? "no aif-format description found in file"
                                            : "no wave-format description found in file";
}

} // namespace sonmira
