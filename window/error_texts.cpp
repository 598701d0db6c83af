/*
 * Turns a sonmira_error into the text and the title of the window's error box. Both are chosen by
 * the error's kind, in two separate switches: text_of builds the sentence from path and detail,
 * and title_of sorts the kinds into those titled "error" and the rest. The message kind bypasses
 * this wording, because it brings its own text and title. No state is kept between calls.
 */
#include "error_texts.h"

namespace sonmira {

namespace {

// Replaces the first "%s" of a message template with a value.
std::string format_message(const std::string& message_template, const std::string& value) {
    // Works on a copy, so the template stays as it is. Only one replacement is made: a path that
    // itself contains "%s" appears unchanged, and a template without the mark comes back as it
    // was.
    std::string text = message_template;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// Without a path the text stands alone, with no trailing space.
std::string with_path(const char* text, const std::string& path) {
    return path.empty() ? std::string(text) : std::string(text) + " " + path;
}

// The window's wording of each kind. The German texts are the ones the
// program has always shown for file errors; the rest name the file too.
std::string text_of(const sonmira_error& error) {
    const std::string& path = error.path();
    // What detail means depends on the kind: the whole text for message, the second file for
    // rates_differ, a byte count for skip_past_end, the header's type for header_too_large.
    const std::string& detail = error.detail();
    switch (error.kind()) {
    case error_kind::message:
        return detail;
    case error_kind::cannot_open:
        return format_message("Datei %s kann nicht geöffnet werden", path);
    case error_kind::not_regular_file:
        return path + " is not a regular file";
    case error_kind::cannot_read:
        return format_message("Datei %s kann nicht gelesen werden", path);
    case error_kind::cannot_create:
    case error_kind::output_is_source:
        // Replacing a source is refused as the create the platform would refuse.
        return format_message("Datei %s kann nicht erstellt werden", path);
    case error_kind::cannot_write:
        // The colon belongs to the path and goes when there is none.
        return path.empty() ? "Stream-Write-Fehler" : "Stream-Write-Fehler: " + path;
    case error_kind::invalid_rate:
        return with_path("invalid sample rate in file", path);
    case error_kind::no_sample_data:
        return with_path("no sample data found in file", path);
    case error_kind::damaged_header:
        return with_path("damaged header in file", path);
    case error_kind::unsupported_format:
        return with_path("unsupported sample format in file", path);
    case error_kind::format_mismatch:
        return "sample format of file " + path + " does not match the settings";
    case error_kind::output_collision:
        return "two sources would be written to " + path;
    case error_kind::not_pcm_audio:
        return with_path("no PCM audio in file", path) + " (" + detail + ")";
    case error_kind::rates_differ:
        return "sample rates of " + path + " and " + detail + " differ";
    // Worded like format_mismatch, but title_of does not list these two, so their title is empty.
    case error_kind::channels_unfit:
    case error_kind::channel_not_in_source:
        return "sample format of file " + path + " does not match the settings";
    case error_kind::interrupted:
        return "user interruption";
    case error_kind::unusable_output:
        return path + " is neither a regular file, a character device nor a FIFO";
    case error_kind::size_needed:
        return "output " + path + " cannot be written as a stream: " + detail +
               " states its size in advance";
    case error_kind::header_field_overflow:
        return "output " + path + ": the " + detail + " does not fit a WAV header";
    case error_kind::source_ended:
        // The counts come from the error itself, not from detail: "file a.wav ended after 100 of
        // 200 bytes".
        return "file " + path + " ended after " + std::to_string(error.delivered_bytes()) + " of " +
               std::to_string(error.expected_bytes()) + " bytes";
    case error_kind::output_exists:
        return "output " + path + " exists already";
    case error_kind::skip_past_end:
        return "file " + path + " holds only " + detail + " bytes, fewer than those to skip";
    case error_kind::header_too_large:
        // Only AIFF has no larger form to turn to.
        if (detail == "AIFF")
            return "output " + path +
                   " would be too large for an AIFF header; a WAV output (RF64) can hold it";
        // Any other detail is put into the sentence as it is: "WAV" gives "too large for a WAV
        // header".
        return "output " + path + " would be too large for a " + detail + " header";
    }
    // Reached only with a kind that has no case above. As the switch has no default, a compiler
    // can warn when a new kind is left out.
    return detail;
}

std::string title_of(error_kind kind) {
    switch (kind) {
    case error_kind::not_regular_file:
    case error_kind::no_sample_data:
    case error_kind::damaged_header:
    case error_kind::unsupported_format:
    case error_kind::format_mismatch:
    case error_kind::output_collision:
    case error_kind::header_too_large:
    case error_kind::unusable_output:
    case error_kind::size_needed:
    case error_kind::header_field_overflow:
        return "error";
    // Here a new kind gets the empty title without any warning, so it has to be added above if its
    // box is to say "error".
    default:
        return {};
    }
}

} // namespace

std::string window_error_text(const sonmira_error& error) {
    return text_of(error);
}

std::string window_error_title(const sonmira_error& error) {
    // Asked first, because title_of sees only the kind and would return an empty title for
    // message.
    if (error.kind() == error_kind::message) return error.title();
    return title_of(error.kind());
}

} // namespace sonmira
