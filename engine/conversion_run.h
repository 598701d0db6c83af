#pragma once

#include "run_entries.h"
#include "run_settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sonmira {

class run_window;

// The sample rate a rate text stands for: a whole decimal number from 1 to
// 2147483647, as typed; anything else is no rate.
std::optional<std::int32_t> rate_from_text(const std::string& text);

// The checks "Do it" makes before anything is opened, in the order it makes
// them. Front ends that word them differently (a terminal naming the option
// that answers each) key on these, not on the texts.
enum class run_check {
    bitrate,          // no bits per sample chosen
    samplerate,       // a WAV or AIFF output without a rate
    output_type,      // no output type chosen
    channels,         // no output channel layout chosen
    byte_order,       // source or output byte order not chosen
    pairs,            // a join with an odd number of sources
    source_type,      // no source type chosen
    output_directory, // no output directory
};

// The window's message box for a failed check.
struct check_message {
    const char* text;
    const char* title;
};
check_message message_for(run_check check);

// The first check the settings fail, or none.
std::optional<run_check> failed_check(const run_settings& settings);
// The same for settings that stand for source_count sources, whatever
// src_files holds: one file's settings in a call of many.
std::optional<run_check> failed_check(const run_settings& settings, std::size_t source_count);

// How each entry of a run with these settings is converted, the rate being
// the one the rate text stands for (0 for none).
entry_settings entry_settings_for(const run_settings& settings);

// "Do it": the checks, then every entry of settings.src_files in order.
// On an error the run closes its streams, removes the unfinished outputs,
// restores the window to Ready and rethrows the sonmira_error for the front
// end to show.
run_result run_conversion(const run_settings& settings, run_window& window);

} // namespace sonmira
