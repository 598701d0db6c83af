#include "cli_entries.h"

#include "interlocks.h"
#include "run_entries.h"

#include <string_view>

namespace sonmira {

namespace {

// Everything up to and including the last separator; "" for a bare name.
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string with_separator(const std::string& directory) {
    return directory.empty() || directory.back() == '/' ? directory : directory + '/';
}

std::string rate_text_from(const guess_result& guess) {
    if (guess.dst_srate && *guess.dst_srate == 0) return "44100";
    if (guess.dst_srate && *guess.dst_srate == 1) return "48000";
    if (guess.dst_srate_text) return *guess.dst_srate_text;
    return {};
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The option that answers each check; the window's texts speak of
// controls a terminal lacks.
std::string_view option_for(run_check check) {
    switch (check) {
    case run_check::bitrate:
        return "--bits 16|24";
    case run_check::samplerate:
        return "--rate N";
    case run_check::output_type:
        return "--type raw|wav|aiff";
    case run_check::channels:
        return "--channels mono|dualmono|stereo|stereo-rl";
    case run_check::byte_order:
        return "--src-order and --order big|little";
    case run_check::source_type:
        return "--src-type raw|wav|aiff";
    case run_check::output_directory:
        return "--out DIR";
    case run_check::pairs:
        return {};
    }
    return {};
}

// Checks whose answer the file would give if it could: naming it tells the
// user which of many files needs the option.
bool about_the_file(run_check check) {
    return check != run_check::output_type && check != run_check::pairs &&
           check != run_check::output_directory;
}

std::string words_for_allowed(int src_most) {
    std::string text;
    const auto allowed = allowed_dst_most(src_most);
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (i > 0) text += i + 1 == allowed.size() ? " or " : ", ";
        text += channels_word(allowed[i]);
    }
    return text;
}

// The two files of a pair become one stereo stream, so they must be read
// alike; only the rate may differ (the first one's is written).
void check_pair(const run_settings& first, const run_settings& second) {
    const auto differ = [&](const char* what, std::string_view a, std::string_view b) {
        throw call_refused({"cannot join " + quoted(first.src_files.front()) + " and " +
                            quoted(second.src_files.front()) + ": they differ in " + what + " (" +
                            std::string(a) + " and " + std::string(b) + ")"});
    };
    const auto bits_word = [](int bitrate) { return bitrate == 0 ? "16" : "24"; };
    if (first.src_type >= 0 && second.src_type >= 0 && first.src_type != second.src_type)
        differ("type", type_word(first.src_type), type_word(second.src_type));
    if (first.bitrate >= 0 && second.bitrate >= 0 && first.bitrate != second.bitrate)
        differ("bits", bits_word(first.bitrate), bits_word(second.bitrate));
    if (first.src_byteord >= 0 && second.src_byteord >= 0 &&
        first.src_byteord != second.src_byteord)
        differ("byte order", order_word(first.src_byteord), order_word(second.src_byteord));
}

} // namespace

bool needs_guess(const cli_options& options) {
    const bool rate_needed = !options.rate_hz_text && options.dst_type.value_or(-1) != type_raw_pcm;
    return !options.src_type || !options.src_most || !options.bitrate || !options.src_byteord ||
           rate_needed;
}

run_settings settings_for(const cli_options& options, const std::string& file,
                          const guess_result* guess) {
    const auto guessed = [guess](std::optional<int> guess_result::*field) {
        return guess != nullptr ? (guess->*field).value_or(-1) : -1;
    };
    run_settings settings;
    // A header Guess could not read still says which container it is.
    const int header_type = guess != nullptr && guess->header_type != 0 ? guess->header_type : -1;
    settings.src_type = options.src_type.value_or(
        guess != nullptr && guess->src_type ? *guess->src_type : header_type);
    settings.src_most = options.src_most.value_or(guessed(&guess_result::src_most));
    settings.bitrate = options.bitrate.value_or(guessed(&guess_result::bitrate));
    settings.src_byteord = options.src_byteord.value_or(guessed(&guess_result::src_byteord));

    settings.dst_type = options.dst_type.value_or(-1);
    settings.dst_most = options.dst_most.value_or(default_dst_most(settings.src_most));
    settings.dst_byteord =
        options.dst_byteord.value_or(default_dst_byteord(settings.dst_type, settings.src_byteord));
    if (options.rate_hz_text)
        settings.dst_srate = *options.rate_hz_text;
    else if (guess != nullptr)
        settings.dst_srate = rate_text_from(*guess);
    settings.extension = options.extension.value_or(default_extension(settings.dst_type));

    settings.src_files = {file};
    if (options.out_dir)
        settings.dest_path = *options.out_dir;
    else
        settings.dest_path = directory_of(file).empty() ? "./" : directory_of(file);
    return settings;
}

bool left_to_engine(const run_settings& settings, const guess_result* guess) {
    if (guess == nullptr || guess->header_type == 0) return false;
    if (settings.src_type != type_wav && settings.src_type != type_aiff) return false;
    // Guess fills bits and channels from every header it can read as 16/24-bit
    // integer PCM in one or two channels, and nothing else.
    return guess->error_message.has_value() || !guess->bitrate || !guess->src_most;
}

void refuse_like_the_engine(const run_settings& settings, const source_reading_options& reading) {
    std::vector<run_entry> probe(1);
    probe[0].sources = settings.src_files;
    probe[0].settings.src_type = settings.src_type;
    probe[0].settings.src_most = settings.src_most;
    probe[0].settings.bits = settings.bitrate == 0 ? 16 : settings.bitrate == 1 ? 24 : 0;
    check_entries(probe, reading);
}

void check_options(const cli_options& options) {
    if (options.output_path && (options.out_dir || options.extension))
        throw call_refused({"--output names the whole output; it does not go with --out or --ext"});
    if (!options.dst_type || !options.dst_byteord) return;
    const int fixed = fixed_byteord(*options.dst_type);
    if (fixed < 0 || fixed == *options.dst_byteord) return;
    const std::string type(type_word(*options.dst_type));
    const char* const container = *options.dst_type == type_wav ? "WAV" : "AIFF";
    throw call_refused({"--order " + std::string(order_word(*options.dst_byteord)) +
                        " does not go with --type " + type + ": " + container + " samples are " +
                        std::string(order_word(fixed)) + "-endian"});
}

void check_channels_allowed(const cli_options& options, const run_settings& file) {
    if (!options.dst_most || dst_most_allowed(file.src_most, *options.dst_most)) return;
    throw call_refused({"--channels " + std::string(channels_word(*options.dst_most)) +
                        " does not go with the " + std::string(src_channels_word(file.src_most)) +
                        " source " + quoted(file.src_files.front()) + ", which allows --channels " +
                        words_for_allowed(file.src_most)});
}

void check_file(const run_settings& file, std::size_t source_count) {
    const std::optional<run_check> check = failed_check(file, source_count);
    if (!check) return;
    std::vector<std::string> lines = {message_for(*check).text};
    const std::string_view option = option_for(*check);
    if (!option.empty()) {
        std::string hint = "set it with " + std::string(option);
        if (about_the_file(*check)) hint += " (for " + quoted(file.src_files.front()) + ")";
        lines.push_back(hint);
    }
    throw call_refused(std::move(lines));
}

call_plan plan_call(const cli_options& options, const std::vector<run_settings>& files) {
    call_plan plan;
    if (files.empty()) return plan;
    const bool join = channel_mode_for(files.front().dst_most, files.front().src_most) == mode_join;
    const std::size_t per_entry = join ? 2 : 1;
    for (std::size_t i = 0; i + per_entry <= files.size(); i += per_entry) {
        const run_settings& first = files[i];
        // A join's output is named after the second file of its pair, and
        // goes next to it.
        const run_settings& named = files[i + per_entry - 1];
        if (join) check_pair(first, named);

        run_entry entry;
        for (std::size_t k = i; k < i + per_entry; ++k)
            entry.sources.push_back(files[k].src_files.front());
        entry.settings = entry_settings_for(first);
        const std::string source = named.src_files.front();
        const std::string directory =
            options.out_dir ? with_separator(*options.out_dir) : directory_of(source);
        entry.outputs =
            output_names(directory, source, first.extension, entry_mode(entry.settings));
        plan.entries.push_back(std::move(entry));
        plan.settings.push_back(first);
    }

    if (options.output_path) {
        std::size_t outputs = 0;
        for (const run_entry& entry : plan.entries)
            outputs += entry.outputs.size();
        if (outputs != 1)
            throw call_refused({"--output names one file, but this call makes " +
                                std::to_string(outputs) + " outputs"});
        plan.entries.front().outputs.front() = *options.output_path;
    }
    return plan;
}

} // namespace sonmira
