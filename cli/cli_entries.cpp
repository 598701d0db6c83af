/*
 * Turns the options of a call, its FILEs and what Guess found in them into the entries of a run,
 * or refuses the call with lines for stderr. settings_for merges options, guess and defaults into
 * one conversion_request per file, the check functions test the options and those requests, and
 * plan_call groups the files, names the outputs and builds the entries. take_type_from_output_name
 * writes options.dst_type, which check_options and settings_for read, so it has to run before
 * both. Refusals of the whole call are thrown as call_refused, while those of a single group are
 * kept in the plan beside its entry.
 */
#include "cli_entries.h"

#include "cli_messages.h"
#include "cli_quote.h"
#include "cli_words.h"
#include "file_stream.h"
#include "interlocks.h"
#include "path_names.h"

#include <string_view>
#include <vector>

namespace sonmira {

namespace {

// An empty directory stays empty: a '/' put there would turn a relative name into one at the root.
// "out" becomes "out/", while "out/" and "/" stay as they are.
std::string with_separator(const std::string& directory) {
    return directory.empty() || directory.back() == '/' ? directory : directory + '/';
}

// What the call lacks, in the words the program has always used for it.
const char* text_for(missing_setting missing) {
    switch (missing) {
    case missing_setting::bits: return "please select a bitrate";
    case missing_setting::rate: return "please enter a samplerate";
    case missing_setting::dst_container: return "please select an output type";
    case missing_setting::dst_layout: return "please select mono or stereo";
    case missing_setting::byte_order: return "please select Big- or LittleEndian";
    case missing_setting::pairs:
        return "there has to be an even number of source files in order to join them";
    case missing_setting::src_container: return "please select a source type";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new missing_setting. A value outside the enumerators ends here with an empty text.
    return "";
}

// The option that answers each missing setting.
std::string_view option_for(missing_setting missing) {
    switch (missing) {
    case missing_setting::bits: return "--bits 8|16|24|32|64";
    case missing_setting::rate: return "--rate N";
    case missing_setting::dst_container: return "--type raw|wav|aiff";
    // The output's channels follow from the source's, which are what no
    // one has said.
    case missing_setting::dst_layout: return "--src-channels mono|dualmono|stereo|N";
    // The output's order follows from the source's and the type's.
    case missing_setting::byte_order: return "--src-order big|little";
    case missing_setting::src_container: return "--src-type raw|wav|aiff|au";
    // No option supplies a missing file. The empty view tells check_file to leave out the hint.
    case missing_setting::pairs: return {};
    }
    return {};
}

// Settings whose answer the file would give if it could: naming it tells
// the user which of many files needs the option.
bool about_the_file(missing_setting missing) {
    // The output type holds for the whole call and an odd number of files is no single file's
    // doing, so naming one file would mislead for these two.
    return missing != missing_setting::dst_container && missing != missing_setting::pairs;
}

std::string words_for_allowed(std::optional<source_layout> source, std::uint16_t channels) {
    std::string text;
    const auto allowed = allowed_layouts(source, channels);
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        // The separator goes before a word, so the first has none and the last gets " or ". Two
        // layouts read "a or b", three read "a, b or c".
        if (i > 0) text += i + 1 == allowed.size() ? " or " : ", ";
        text += channels_word(allowed[i]);
    }
    return text;
}

// The files of a join become one interleaved stream of one sample width;
// each is read in its own container and byte order.
void check_joinable(const file_settings& first, const file_settings& second) {
    // Does not return: the first difference found is the one reported, and bits are compared
    // before encoding.
    const auto differ = [&](const char* what, std::string_view a, std::string_view b) {
        throw call_refused({"cannot join " + shell_quoted(first.path) + " and " + shell_quoted(second.path) +
                            ": they differ in " + what + " (" + std::string(a) + " and " +
                            std::string(b) + ")"});
    };
    const conversion_request& a = first.request;
    const conversion_request& b = second.request;
    // A width missing on either side is no difference here. With 16 and 24 both known, the refusal
    // ends in "they differ in bits (16 and 24)".
    if (a.bits && b.bits && a.bits != b.bits)
        differ("bits", std::to_string(*a.bits), std::to_string(*b.bits));
    // A coding nobody stated counts as signed integers. A raw file without one therefore joins a
    // file whose header states signed integers, but not one that states floats.
    const sample_coding coding_a = a.coding.value_or(sample_coding::signed_int);
    const sample_coding coding_b = b.coding.value_or(sample_coding::signed_int);
    if (coding_a != coding_b)
        differ("encoding", encoding_word(coding_a), encoding_word(coding_b));
}

// A join's sources after the first, each as it lies, where any lies
// otherwise than the first; none where all lie alike.
std::vector<joined_source> joined_of(const conversion& first,
                                     const std::vector<const file_settings*>& later) {
    // The list is filled first and dropped at the end, because one file that differs makes the
    // list needed for those before it too. After a WAV first, a WAV and an AIFF give two elements,
    // so element i describes source i + 1 of the entry.
    std::vector<joined_source> joined;
    bool alike = true;
    for (const file_settings* file : later) {
        const conversion how = conversion_for(file->request);
        joined.push_back({.in = how.src_container, .order = how.src_format.order});
        alike = alike && how.src_container == first.src_container &&
                how.src_format.order == first.src_format.order;
    }
    if (alike) joined.clear();
    return joined;
}

// Why a name --name made for an entry is refused.
std::string name_refusal(const cli_options& options, const named_outputs& made,
                         const std::string& source) {
    std::string text = "--name " + shell_quoted(options.name_text) + " makes ";
    // Reads the fault without a test, so the caller must know that made.fault is set, as plan_call
    // does.
    switch (*made.fault) {
    case name_fault::empty: return text + "an empty name for " + shell_quoted(source);
    case name_fault::slash:
        return text + shell_quoted(made.faulty) + " for " + shell_quoted(source) +
               ": a name with '/' would leave the output directory";
    case name_fault::dot:
        return text + shell_quoted(made.faulty) + " for " + shell_quoted(source) +
               ", which names a directory";
    case name_fault::too_long:
        return text + "a name longer than 255 bytes for " + shell_quoted(source);
    }
    return text;
}

// A rate a header states counts where a header can carry it.
std::optional<std::int32_t> usable_rate(std::optional<std::int64_t> rate_hz) {
    // The range is tested on the 64-bit value, before the cast narrows it. A header rate of 0,
    // below 0 or above max_rate_hz counts as no rate at all.
    if (!rate_hz || *rate_hz < 1 || *rate_hz > max_rate_hz) return std::nullopt;
    return static_cast<std::int32_t>(*rate_hz);
}

} // namespace

bool needs_guess(const cli_options& options) {
    // An output type not yet known differs from raw in this comparison, so a missing rate then
    // counts as needed too.
    const bool rate_needed = !options.rate_hz && options.dst_type != container::raw;
    return !options.src_type || !options.src_layout || !options.bits || !options.src_order ||
           rate_needed;
}

// The order of the steps matters, since later ones read what earlier ones settled: src_layout
// depends on src_channels, dst_layout on both, dst_order on dst_container and src_order, and the
// extension on dst_container. What neither options, guess nor defaults supply stays empty, for
// check_file to ask about.
file_settings settings_for(const cli_options& options, const std::string& file,
                           const guess_result* guess) {
    file_settings settings;
    settings.path = file;
    conversion_request& request = settings.request;
    std::optional<container> guessed_container;
    if (guess != nullptr) {
        // A header Guess could not read still says which container it is.
        guessed_container = guess->src_container;
        // A found value of raw is not taken over. Such a file keeps an empty container unless
        // --src-type or guess->src_container gives one.
        if (!guessed_container && guess->found != container::raw) guessed_container = guess->found;
    }
    request.src_container = options.src_type ? options.src_type : guessed_container;
    // What a header states of its samples, whatever they are.
    const bool stated = guess != nullptr && guess->format.has_value();
    const sample_format format = stated ? *guess->format : sample_format{};
    // 0 stands for a count that is not stated, and so fails the test for more than two channels
    // below.
    const std::uint16_t stated_channels = guess != nullptr ? guess->channels.value_or(0) : 0;
    // A count past two has no layout word; a header's stands for itself.
    if (options.src_channels)
        request.src_channels = options.src_channels;
    else if (!options.src_layout && stated_channels > 2)
        request.src_channels = stated_channels;
    // A channel count settled above keeps the guessed layout out. With no options, a header of 6
    // channels gives src_channels 6 and no layout, while one of 2 channels gives no count and the
    // layout Guess found. A layout given as an option is kept in either case.
    request.src_layout = options.src_layout     ? options.src_layout
                         : request.src_channels ? std::nullopt
                         : guess != nullptr     ? guess->layout
                                                : std::nullopt;
    request.coding = options.coding ? options.coding
                     : stated       ? std::optional(format.coding)
                                    : std::nullopt;
    // A coding that has its own width (the laws, a float) is not guessed
    // from the file's size into another.
    request.bits = options.bits                      ? options.bits
                   : stated                          ? std::optional(format.bits)
                   : width_of_coding(request.coding) ? std::nullopt
                   : guess != nullptr                ? guess->bits
                                                     : std::nullopt;
    request.src_order = options.src_order ? options.src_order
                                          : (guess ? guess->order : std::nullopt);
    request.dst_container = options.dst_type;
    // Uses the source layout and count settled above, with 0 for no count, so this has to come
    // after both.
    request.dst_layout = options.dst_layout
                             ? options.dst_layout
                             : default_layout(request.src_layout, request.src_channels.value_or(0));
    if (options.dst_order)
        request.dst_order = options.dst_order;
    else if (request.dst_container)
        request.dst_order = default_order(*request.dst_container, request.src_order);
    // Only the rate from a header passes through usable_rate; one given as an option is taken as
    // it is.
    request.rate_hz = options.rate_hz ? options.rate_hz
                                      : (guess ? usable_rate(guess->rate_hz) : std::nullopt);
    request.valid_bits = format.valid_bits;
    request.join_count = options.join_count;
    // An order not given and one given empty both end as an empty list here. check_channel_list
    // therefore has to look at the options, not at the request, to tell them apart.
    request.channel_order = options.channel_order.value_or(std::vector<std::uint16_t>());
    request.dst_coding = options.dst_coding;
    request.skip_bytes = options.skip_bytes;
    request.frame_limit = options.frames;
    request.metadata = options.metadata;
    request.program = program_and_version;
    // value_or evaluates its argument even when --ext is given, so default_extension is also
    // called while dst_container is still empty and has to accept that.
    settings.extension = options.extension.value_or(default_extension(request.dst_container));
    settings.dest_dir = options.out_dir ? with_separator(*options.out_dir)
                                        : std::string(directory_part_of(file));
    return settings;
}

bool left_to_engine(const file_settings& file, const guess_result* guess) {
    if (guess == nullptr || guess->found == container::raw) return false;
    // Taken as raw, the file's header no longer matters, and without a container there is nothing
    // to hand to the engine. A true result thus means that src_container is set, which
    // refuse_like_the_engine relies on.
    if (file.request.src_container == container::raw || !file.request.src_container) return false;
    // Guess finds the samples and channels of every header whose samples
    // the engine moves, and of nothing else.
    return guess->no_format_description || !guess->format || !guess->channels;
}

void refuse_like_the_engine(const file_settings& file, const source_reading_options& reading) {
    // Runs the engine's own check on one made-up entry that has a source but no outputs.
    // src_container is dereferenced without a test, so call this only after left_to_engine
    // returned true. Unknown bits go in as 0.
    std::vector<run_entry> probe(1);
    probe[0].sources = {file.path};
    probe[0].how.edit().src_container = *file.request.src_container;
    probe[0].how.edit().src_layout = file.request.src_layout;
    probe[0].how.edit().src_format.bits = file.request.bits.value_or(0);
    check_entries(probe, reading);
}

void check_options(const cli_options& options) {
    if (options.output_path && (options.out_dir || options.extension))
        throw call_refused({"--output names the whole output; it does not go with --out or --ext"});
    if (options.output_path && options.name)
        throw call_refused({"--output names the whole output; it does not go with --name"});
    // Without a type there is no fixed order to compare with. An --order that clashes with the
    // type in the -o name is therefore caught only when take_type_from_output_name has already
    // filled in dst_type.
    if (!options.dst_type || !options.dst_order) return;
    const std::optional<byte_order> fixed = fixed_order(*options.dst_type);
    // fixed is empty for a container that leaves the order open, and then either order passes.
    if (!fixed || fixed == options.dst_order) return;
    const char* const container_name = options.dst_type == container::wav ? "WAV" : "AIFF";
    throw call_refused({"--order " + std::string(order_word(options.dst_order)) +
                        " does not go with --type " + std::string(type_word(options.dst_type)) +
                        ": " + container_name + " samples are " + std::string(order_word(fixed)) +
                        "-endian"});
}

void take_type_from_output_name(cli_options& options) {
    if (!options.output_path) return;
    const std::optional<container> named = container_of_name(*options.output_path);
    // A name that tells no container is no error: dst_type stays as it was, and if it is empty
    // check_file asks for the type.
    if (!named) return;
    const std::string output = "-o " + shell_quoted(*options.output_path);
    const char* const file = named == container::wav    ? "a WAV file"
                             : named == container::aiff ? "an AIFF file"
                             : named == container::au   ? "a Sun audio file"
                                                        : "a raw PCM file";
    // Comes before the test for .au, so --type wav with -o x.au is told of the clash, and -o x.au
    // alone that such files are only read.
    if (options.dst_type && options.dst_type != named)
        throw call_refused({"--type " + std::string(type_word(options.dst_type)) +
                            " does not go with " + output + ", which names " + file});
    if (named == container::au)
        throw call_refused({output + " names " + file +
                            ": .au and .snd are read, not written (give --type raw, wav or aiff)"});
    options.dst_type = named;
}

// Passes when no --channels was given, since the default settings_for takes is not the user's
// choice to refuse. The refusal lists the layouts that would do, from the same source layout and
// count the test used.
void check_channels_allowed(const cli_options& options, const file_settings& file) {
    const std::uint16_t channels = file.request.src_channels.value_or(0);
    if (!options.dst_layout ||
        layout_allowed(file.request.src_layout, channels, *options.dst_layout))
        return;
    // Without a layout word the count describes the source, as in "6-channel".
    const std::string source = file.request.src_layout
                                   ? std::string(src_channels_word(file.request.src_layout))
                                   : std::to_string(channels) + "-channel";
    throw call_refused({"--channels " + std::string(channels_word(options.dst_layout)) +
                        " does not go with the " + source + " source " +
                        shell_quoted(file.path) + ", which allows --channels " +
                        words_for_allowed(file.request.src_layout, channels)});
}

void check_channel_list(const cli_options& options, const file_settings& file) {
    // A list with channels in it passes here. Only a list that is given and empty is refused, and
    // the empty braces below make channel_list_refusal show it as ''.
    if (!options.channel_order || !options.channel_order->empty()) return;
    throw call_refused({channel_list_refusal(
        {}, file.path, source_channels(conversion_for(file.request), 0))});
}

void check_join_groups(const std::deque<file_settings>& files) {
    if (files.empty()) return;
    const conversion how = conversion_for(files.front().request);
    // The mode is tested before the remainder, so join_count divides only for a join. With --join
    // 3, 6 files pass, but 7 leave a remainder of 1 and are refused. The mode and count are taken
    // from the first file for the whole call.
    if (channel_mode_for(how) != mode_join || files.size() % how.join_count == 0) return;
    if (how.join_count == 2) throw call_refused({text_for(missing_setting::pairs)});
    throw call_refused({"--join " + std::to_string(how.join_count) + " takes the files " +
                        std::to_string(how.join_count) + " at a time, but " +
                        std::to_string(files.size()) + " are given"});
}

void check_skip(const cli_options& options, const file_settings& file) {
    const std::optional<container> type = file.request.src_container;
    // A file whose type is still unknown passes, as check_file asks for the type itself.
    if (options.skip_bytes == 0 || !type || type == container::raw) return;
    const char* const name = type == container::wav    ? "a WAV file"
                             : type == container::aiff ? "an AIFF file"
                                                       : "a Sun audio file";
    throw call_refused({"--skip is for raw files, and " + shell_quoted(file.path) + " is " + name +
                        ", whose header says where its samples start (--src-type raw takes it "
                        "as raw)"});
}

// Collects what is missing before it throws, so the wording can depend on the number. One missing
// setting gives its sentence and a line with the option that sets it; several give a heading with
// the file and the count, then an indented line for each. When nothing is missing, raw files are
// still tested for a width and coding that go together.
void check_file(const file_settings& file) {
    // A join's groups are the call's business (check_join_groups): 0 sources make whole groups.
    std::vector<missing_setting> all = all_missing(file.request, 0);
    // With the source's order given, the output's follows from the type,
    // which is asked for on its own.
    if (file.request.src_order && !file.request.dst_container)
        std::erase(all, missing_setting::byte_order);
    if (all.empty()) {
        // Widths and codings no file holds, named for raw PCM: a 16-bit
        // float, a 24-bit u-law. (A header states its own; the engine
        // compares the two.)
        const sample_format samples = conversion_for(file.request).src_format;
        if (file.request.src_container != container::raw || movable(samples)) return;
        throw call_refused({"no file holds " + samples_words(samples) + " samples (" +
                            shell_quoted(file.path) + "): integers have 8, 16, 24 or 32 bits, "
                            "floats 32 or 64, u-law and A-law 8"});
    }
    std::vector<std::string> lines;
    // A missing rate, for example, gives "please enter a samplerate" and then "set it with --rate
    // N (for FILE)".
    if (all.size() == 1) {
        lines.push_back(text_for(all.front()));
        const std::string_view option = option_for(all.front());
        if (!option.empty()) {
            std::string hint = "set it with " + std::string(option);
            if (about_the_file(all.front())) hint += " (for " + shell_quoted(file.path) + ")";
            lines.push_back(hint);
        }
    } else {
        // All of them at once: one run to learn what a file needs.
        lines.push_back(shell_quoted(file.path) + " needs " + std::to_string(all.size()) +
                        " settings:");
        for (const missing_setting setting : all) {
            const std::string_view option = option_for(setting);
            lines.push_back("  " + std::string(text_for(setting)) +
                            (option.empty() ? "" : " (" + std::string(option) + ")"));
        }
    }
    throw call_refused(std::move(lines));
}

call_plan plan_call(const cli_options& options, std::deque<file_settings> files) {
    call_plan plan;
    // Everything below reads files.front(), so an empty list has to leave here, with a plan of no
    // entries.
    if (files.empty()) return plan;
    const conversion first_how = conversion_for(files.front().request);
    // The first file's conversion sets the group size for the whole call. A join of 2 with 6 files
    // makes 3 groups; with 7 it would still make 3, which is why check_join_groups is there to
    // refuse that call.
    const std::size_t per_entry =
        sources_per_entry(channel_mode_for(first_how), first_how.join_count);
    const std::size_t groups = files.size() / per_entry; // those left over are left out
    plan.entries.reserve(groups);
    if (options.dry_run) plan.settings.reserve(groups);
    // The group's files are at the front; each group goes once it is an entry.
    for (std::size_t group = 0; group < groups; ++group) {
        // first, named and the pointers in later refer to elements of the deque. They hold until
        // the loop at the end of the group moves the paths out and pops the files, so whatever
        // needs them must come before it.
        const file_settings& first = files[0];
        // A join's output is named after the last file of its group, and
        // goes next to it.
        const file_settings& named = files[per_entry - 1];
        // Holds the first reason against this group. A refused group still becomes an entry, so
        // the entries after it keep their index and number.
        std::optional<std::vector<std::string>> refused;
        std::vector<const file_settings*> later;
        for (std::size_t k = 1; k < per_entry; ++k) {
            later.push_back(&files[k]);
            try {
                check_joinable(first, files[k]);
            } catch (const call_refused& differing) {
                if (!refused) refused = differing.lines();
            }
        }
        // The conversion must be complete, rate_as_given and joined included, before it is
        // compared with the previous entry's. Set later, those fields would be left out of the
        // comparison, and groups that differ in them would share one conversion.
        conversion how = conversion_for(first.request);
        how.rate_as_given = options.rate_hz.has_value();
        if (!refused) how.joined = joined_of(how, later);
        run_entry entry;
        // A list of like files holds their conversion once.
        if (!plan.entries.empty() && how == *plan.entries.back().how)
            entry.how = plan.entries.back().how;
        else
            entry.how = std::move(how);
        // how may have been moved from by now, so the rest of the loop reads the conversion
        // through entry.how.
        const channel_mode_t mode_of_entry = channel_mode_for(entry.how);
        // The directory and source name come from the group's last file, the extension from its
        // first. In a join, channels counts the joined files. The number starts at 1 and counts
        // refused entries too, as they are already in plan.entries.
        output_naming naming{.dest_dir = named.dest_dir,
                             .source = named.path,
                             .extension = first.extension,
                             .mode = mode_of_entry,
                             .channels = mode_of_entry == mode_join ? entry.how->join_count
                                                                    : source_channels(entry.how, 0),
                             .channel_order = entry.how->channel_order,
                             .number = plan.entries.size() + 1};
        // Only a template that names tracks reads them; a join's channels
        // are its files, each with tracks of its own, and keep their numbers.
        if (options.name && options.name->uses(name_field::track) && mode_of_entry != mode_join &&
            named.path != standard_stream_name)
            naming.track_names = stated_track_names(named.path, naming.channels);
        named_outputs made = output_names(naming, options.name ? &*options.name : nullptr);
        // A join already refused keeps that reason; a bad name is reported only when there is no
        // earlier one.
        if (made.fault && !refused) refused = std::vector{name_refusal(options, made, named.path)};
        entry.outputs = std::move(made.paths);
        if (options.dry_run || plan.settings.empty()) plan.settings.push_back(first);
        // Moves the paths into the entry in the order of the files and frees the group's settings.
        // The copy of first into plan.settings has to come before this, or it would hold a path
        // already moved from.
        for (std::size_t k = 0; k < per_entry; ++k) {
            entry.sources.push_back(std::move(files.front().path));
            files.pop_front();
        }
        // The entry is not pushed yet, so the present size is the index it is about to get.
        // Swapping this with the next line would point the refusal one entry too far.
        if (refused) plan.refusals.emplace_back(plan.entries.size(), std::move(*refused));
        plan.entries.push_back(std::move(entry));
    }

    // Looks at the last source, since the output takes its name from that one. A '-' earlier in a
    // join needs no -o.
    for (const run_entry& entry : plan.entries)
        if (entry.sources.back() == standard_stream_name && !options.output_path)
            throw call_refused({"standard input ('-') has no name for its output; give one "
                                "with -o FILE ('-o -' for standard output)"});
    if (options.output_path) {
        std::size_t outputs = 0;
        // Counts outputs, not entries: one FILE split into two outputs is refused just as two
        // FILEs with one output each are.
        for (const run_entry& entry : plan.entries) outputs += entry.outputs.size();
        if (outputs != 1)
            throw call_refused({"--output names one file, but this call makes " +
                                std::to_string(outputs) + " outputs"});
        // Replaces the whole path, directory and extension included, which is why check_options
        // refuses --out, --ext and --name beside --output.
        plan.entries.front().outputs.front() = *options.output_path;
    }
    return plan;
}

} // namespace sonmira
