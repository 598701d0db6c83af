#include "guess_wording.h"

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
    if (guessed.unsupported_bits)
        note += " unsupported bitrate (" + std::to_string(*guessed.unsupported_bits) + ") ... ";
    if (guessed.bits_unknown) note += "16 or 24 bits... ";
    if (guessed.layout_unknown) note += "mono or stereo... ";
    return note;
}

std::string no_format_text(const guess_result& guessed) {
    return guessed.found == container::aiff ? "no aif-format description found in file"
                                            : "no wave-format description found in file";
}

} // namespace sonmira
