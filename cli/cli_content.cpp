/*
 * Fills the gaps in a raw file's settings from readings of its content. listened gets the readings
 * and keeps those that agree with the given options; the first one left is the best. content_hint
 * only puts a clear best reading into words, while take_content_guess completes the options with
 * it and replaces the file's settings, or throws when no reading is clear. channels_given decides
 * for the filter, the printed options and the completed options alike whether the channel count is
 * still open.
 */
#include "cli_content.h"

#include "cli_quote.h"
#include "cli_words.h"
#include "file_stream.h"
#include "interlocks.h"

namespace sonmira {

namespace {

// The channel count a layout option stands for; 0 for none given.
std::uint16_t channels_given(const cli_options& options) {
    // A count given outright wins over a layout.
    if (options.src_channels) return *options.src_channels;
    if (!options.src_layout) return 0;
    // Each FILE of a join holds one channel.
    return *options.src_layout == source_layout::stereo ? 2 : 1;
}

// Whether the reading agrees with what the options settle.
bool agrees(const cli_options& options, const content_reading& reading) {
    // An option that was not given rules out nothing; one that was given must match exactly.
    if (options.bits && reading.format.bits != *options.bits) return false;
    if (options.coding && reading.format.coding != *options.coding) return false;
    // Samples of a single byte have no order, so an 8-bit reading passes whichever --src-order was
    // given.
    if (options.src_order && reading.format.bits > 8 && reading.format.order != *options.src_order)
        return false;
    const std::uint16_t channels = channels_given(options);
    return channels == 0 || reading.channels == channels;
}

content_guess listened(const cli_options& options, const file_settings& file) {
    // The bytes --skip leaves out are no samples to listen to.
    return readings_where(guess_content(file.path, options.skip_bytes),
                          [&](const content_reading& reading) { return agrees(options, reading); });
}

// "16-bit signed little-endian stereo", "8-bit u-law mono".
std::string reading_words(const content_reading& reading) {
    std::string words = samples_words(reading.format);
    if (reading.format.bits > 8) {
        words += ' ';
        words += order_word(reading.format.order);
        words += "-endian";
    }
    words += ' ';
    words += channels_words(reading.channels);
    return words;
}

std::string channels_option(std::uint16_t channels) {
    if (channels == 1) return "mono";
    if (channels == 2) return "stereo";
    return std::to_string(channels);
}

// The options that take the reading, past those already given.
std::string reading_options(const cli_options& options, const content_reading& reading) {
    std::string text;
    // Puts a space between pairs but none in front. If --bits 16 is already given, a 16-bit signed
    // little-endian stereo reading yields "--src-order little --src-channels stereo".
    const auto add = [&](std::string_view option, std::string_view value) {
        if (!text.empty()) text += ' ';
        text += option;
        text += ' ';
        text += value;
    };
    if (!options.bits) add("--bits", std::to_string(reading.format.bits));
    // Signed integer coding is left unsaid here, though with_reading does set it.
    if (!options.coding && reading.format.coding != sample_coding::signed_int)
        add("--encoding", encoding_word(reading.format.coding));
    if (!options.src_order && reading.format.bits > 8)
        add("--src-order", order_word(reading.format.order));
    if (channels_given(options) == 0) add("--src-channels", channels_option(reading.channels));
    return text;
}

// The options with the reading's values where they give none.
cli_options with_reading(cli_options options, const content_reading& reading) {
    // Works on a copy, as options comes by value, so the caller's options stay as given. Each test
    // matches one in reading_options; a change to what counts as open belongs in both.
    if (!options.bits) options.bits = reading.format.bits;
    if (!options.coding) options.coding = reading.format.coding;
    if (!options.src_order && reading.format.bits > 8) options.src_order = reading.format.order;
    if (channels_given(options) == 0) {
        // One or two channels are stated as a layout, more as a count, such as 6.
        if (reading.channels <= 2)
            options.src_layout = reading.channels == 1 ? source_layout::mono : source_layout::stereo;
        else
            options.src_channels = reading.channels;
    }
    return options;
}

bool source_open(const conversion_request& request) {
    const bool bits_known = request.bits || width_of_coding(request.coding);
    // The width comes from the bits given, else from a coding that fixes it. The 0 stands in only
    // when neither is known, and then the return below is already true through its first test.
    const std::uint16_t bits = request.bits.value_or(width_of_coding(request.coding).value_or(0));
    // Any one gap is enough. 16 bits without a byte order is open; 8 bits without one is not,
    // provided that a layout or channel count is given.
    return !bits_known || (!request.src_order && bits != 8) ||
           (!request.src_layout && !request.src_channels);
}

} // namespace

bool content_guess_helps(const file_settings& file, const guess_result* guess) {
    // If a container was recognised in the file, the answer is no even when the request calls it
    // raw.
    if (guess == nullptr || guess->found != container::raw) return false;
    if (file.request.src_container != container::raw || file.path == standard_stream_name)
        return false;
    return source_open(file.request);
}

std::optional<std::string> content_hint(const cli_options& options, const file_settings& file) {
    const content_guess guess = listened(options, file);
    if (!guess.clear) return std::nullopt;
    // front() needs a reading to be there, so a clear guess must hold at least one.
    const content_reading& best = guess.readings.front();
    return "it looks like " + reading_words(best) + ": " + reading_options(options, best);
}

std::string take_content_guess(const cli_options& options, file_settings& file,
                               const guess_result* guess) {
    const content_guess heard = listened(options, file);
    const std::string name = shell_quoted(file.path);
    // Three cases: no reading left, where silence gets its own wording; one that is not clear
    // enough; or several, of which the first two are named with the options that would choose
    // each.
    if (!heard.clear) {
        std::string why;
        if (heard.readings.empty())
            why = heard.silent ? "it is digital silence (its bytes never change)"
                               : "no reading of it sounds like a recording";
        else if (heard.readings.size() == 1)
            why = "it may be " + reading_words(heard.readings[0]) + " (" +
                  reading_options(options, heard.readings[0]) + "), but not clearly";
        else
            why = "it may be " + reading_words(heard.readings[0]) + " (" +
                  reading_options(options, heard.readings[0]) + ") or " +
                  reading_words(heard.readings[1]) + " (" +
                  reading_options(options, heard.readings[1]) + ")";
        // Thrown before file is assigned, so a refusal leaves the settings as they were.
        throw call_refused({"cannot tell the samples of " + name + " by their sound: " + why,
                            "give its settings with --bits, --encoding, --src-order and "
                            "--src-channels"});
    }
    const content_reading& best = heard.readings.front();
    // Uses the options as the user gave them, so the note lists only what the guess added.
    const std::string note = name + ": guessed by its sound: " + reading_words(best) + " (" +
                             reading_options(options, best) + ")";
    // The settings are made anew from the completed options instead of being patched field by
    // field, so whatever settings_for derives from them takes the reading into account. The new
    // value is complete before it overwrites file, whose path is an argument.
    file = settings_for(with_reading(options, best), file.path, guess);
    return note;
}

} // namespace sonmira
