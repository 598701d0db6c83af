/*
 * Puts the program's errors and notes into words; the functions return text and print nothing
 * themselves. error_text turns a sonmira_error into one line according to its kind, entry_notes
 * lists what is worth telling about an entry that is converted all the same, and
 * channel_list_refusal and stream_cut_short_note word single cases from plain values. File names
 * pass through shell_quoted.
 */
#include "cli_messages.h"

#include "cli_options.h"
#include "cli_quote.h"

#include <cstring>

#ifndef SONMIRA_VERSION
// A build that sets this must define it as a string literal, quotes included, because it is joined
// to the literal before it in program_and_version. Without it the text is "sonmira-cli unknown".
#define SONMIRA_VERSION "unknown"
#endif

namespace sonmira {

const char* const program_and_version = "sonmira-cli " SONMIRA_VERSION;

namespace {

// ": reason" from errno, or nothing when the system was not asked.
std::string reason(int os_error) {
    // 0 means no system error was recorded. With ENOENT, the caller's text goes on with a colon
    // and the system's wording, such as "No such file or directory".
    return os_error != 0 ? std::string(": ") + std::strerror(os_error) : std::string();
}

// "an Ogg file", "a FLAC file": by how the name is spoken.
std::string article_for(const std::string& name) {
    // These names must match in full, while the IFF test below takes any name that begins with
    // "IFF ". A new format spoken with a vowel first has to be added here, or it gets "a ".
    for (const char* vowel_sound : {"Ogg", "MP3", "MP4/M4A"})
        if (name == vowel_sound) return "an ";
    if (name.starts_with("IFF ")) return "an ";
    return "a ";
}

} // namespace

std::string channel_list_refusal(const std::vector<std::uint16_t>& list, const std::string& source,
                                 std::uint16_t channels) {
    // Built by appending: GCC 12 warns wrongly about a chain of +.
    std::string named;
    // The comma goes before each number but the first, so 3 and 1 give "3,1". An empty list leaves
    // named empty, which is shown as '' below.
    for (const std::uint16_t channel : list) {
        if (!named.empty()) named += ',';
        named += std::to_string(channel);
    }
    std::string text = "--channel-order ";
    text += named.empty() ? std::string("''") : named;
    text += ": the source ";
    text += shell_quoted(source);
    // A single channel gets its own wording, since the general form would give "1 channels (1-1)".
    // Six channels read "has 6 channels (1-6)".
    if (channels == 1) return text + " has 1 channel (1)";
    text += " has ";
    text += std::to_string(channels);
    text += " channels (1-";
    text += std::to_string(channels);
    text += ')';
    return text;
}

// What error.detail() holds depends on the kind: a finished message, the name of a format, a
// second file's path or a number in words. Code that throws a kind has to fill in the detail its
// case here expects.
std::string error_text(const sonmira_error& error) {
    const std::string file = shell_quoted(error.path());
    switch (error.kind()) {
    case error_kind::message:
        // The whole text is in the detail for this kind, so the path is not used.
        return shown(error.detail());
    case error_kind::cannot_open:
        return "cannot open " + file + reason(error.os_error());
    case error_kind::not_regular_file:
        return "cannot open " + file + ": not a regular file";
    case error_kind::cannot_read:
        // Unlike its neighbours, this case gives a reason of its own when the system gave none, so
        // the line does not end at the file's name.
        return "cannot read " + file +
               (error.os_error() != 0 ? reason(error.os_error()) : ": read error");
    case error_kind::cannot_create:
        return "cannot create " + file + reason(error.os_error());
    case error_kind::cannot_write:
        return "error writing " + file + reason(error.os_error());
    case error_kind::invalid_rate:
        return file + ": invalid sample rate in the header";
    case error_kind::no_sample_data:
        return file + ": no sample data found";
    case error_kind::damaged_header:
        return "damaged header in file " + file;
    case error_kind::unsupported_format:
        // The brackets appear only with a detail to put in them.
        return file + ": unsupported sample format" +
               (error.detail().empty() ? std::string() : " (" + shown(error.detail()) + ")");
    case error_kind::format_mismatch:
        return file + ": sample format does not match the settings";
    case error_kind::output_collision:
        return "two sources would be written to " + file;
    case error_kind::output_is_source:
        return file + " is one of the sources";
    case error_kind::header_too_large:
        // Only AIFF has no larger form to turn to.
        if (error.detail() == "AIFF")
            return file + " would be too large for an AIFF header; a WAV output (RF64) can hold it";
        return file + " would be too large for a " + error.detail() + " header";
    case error_kind::unusable_output:
        return "cannot write to " + file +
               ": neither a regular file, a character device nor a FIFO";
    case error_kind::size_needed:
        return "cannot write " + (error.detail() == "AIFF" ? std::string("an ") : "a ") +
               error.detail() + " file to the stream " + file +
               ": its header states the size, which is not known in advance";
    case error_kind::header_field_overflow:
        return file + ": the " + error.detail() + " would not fit a WAV header";
    case error_kind::not_pcm_audio:
        return file + ": " + article_for(error.detail()) + error.detail() +
               " file, not PCM audio";
    case error_kind::rates_differ:
        // The detail is the path of the other file here, so it is quoted like the first.
        return "sample rates of " + file + " and " + shell_quoted(error.detail()) + " differ";
    case error_kind::channels_unfit:
        return file + " holds " + error.detail() +
               " channel(s), which the channel order, swap or join asked for does not fit";
    case error_kind::channel_not_in_source:
        return "--channel-order names a channel that " + file + " does not have (it has " +
               error.detail() + ")";
    case error_kind::output_exists:
        return file + " exists; --no-clobber keeps it";
    case error_kind::skip_past_end:
        return file + " holds only " + error.detail() + " bytes";
    case error_kind::interrupted:
        return "stopped while reading " + file;
    case error_kind::source_ended:
        return file + " ended after " + std::to_string(error.delivered_bytes()) + " of " +
               std::to_string(error.expected_bytes()) + " bytes";
    }
    // Reached by a kind that has no case above; the exception's own text then stands in.
    return error.what();
}

std::vector<std::string> entry_notes(const run_entry& entry) {
    std::vector<std::string> notes;
    // A setting contradicts a header only where it was given: Guess takes
    // each header's own.
    for (const header_overridden& overridden : entry.overridden) {
        // at() throws std::out_of_range if overridden.source does not index the entry's sources.
        const std::string file = shell_quoted(entry.sources.at(overridden.source));
        switch (overridden.fact) {
        case overridden_fact::byte_order:
            // The order is looked up by source, since the files of a join can each have their own.
            // The rate below is one for the whole entry.
            notes.push_back(file + ": taken as " +
                            std::string(order_word(order_of_source(entry.how, overridden.source))) +
                            "-endian as --src-order says; its header says " +
                            std::string(order_word(overridden.stated_order)) + "-endian");
            break;
        case overridden_fact::rate:
            notes.push_back(file + ": labelled " + std::to_string(entry.how->rate_hz) +
                            " Hz as --rate says; its header says " +
                            std::to_string(overridden.stated_rate_hz) + " Hz");
            break;
        }
    }
    // data[i] describes sources[i], so data must not be longer than sources. An entry whose data
    // is empty gets no notes from this loop.
    for (std::size_t i = 0; i < entry.data.size(); ++i) {
        const std::int64_t missing = missing_bytes(entry.data[i]);
        if (missing == 0) continue;
        notes.push_back(shell_quoted(entry.sources[i]) + ": cut short: its header states " +
                        std::to_string(entry.data[i].stated_length) +
                        " bytes of samples, the file holds " +
                        std::to_string(entry.data[i].length) + "; what it holds is converted");
    }
    return notes;
}

// Says for a stream what entry_notes says for a file. The held bytes come first in the parameters
// but second in the text, and both are std::int64_t, so swapped arguments would compile: 400 held
// of 1000 stated must be passed as 400, 1000.
std::string stream_cut_short_note(const std::string& source, std::int64_t held_bytes,
                                  std::int64_t stated_bytes) {
    return shell_quoted(source) + ": cut short: its header states " +
           std::to_string(stated_bytes) + " bytes of samples, the stream held " +
           std::to_string(held_bytes) + "; what it held is converted";
}

} // namespace sonmira
