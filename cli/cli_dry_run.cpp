/*
 * Describes one planned entry as text: the sources and their format, an arrow, the outputs and
 * theirs, then the chunks carried. The formats come from the entry's conversion and plan, the byte
 * orders from the settings' request, and the rate from the first source's header if it has one.
 * The plan must already be made, since its shape is dereferenced without a check. Sources whose
 * stated and held frame counts are to be told add a line each.
 */
#include "cli_dry_run.h"

#include "cli_carried_words.h"
#include "cli_options.h"
#include "cli_quote.h"
#include "cli_words.h"
#include "output_headers.h"

#include <algorithm>
#include <cstdio>

namespace sonmira {

namespace {

std::string container_name(std::optional<container> type) {
    if (!type) return "type unknown";
    switch (*type) {
    case container::raw:
        return "raw";
    case container::wav:
        return "WAV";
    case container::aiff:
        return "AIFF";
    case container::au:
        return "Sun audio";
    }
    return "type unknown";
}

std::string order_name(std::optional<byte_order> order) {
    const std::string_view word = order_word(order);
    // An empty word stands for an order that is not known. The view is made a std::string so that
    // "-endian" can be appended and both arms have one type.
    return word.empty() ? "byte order unknown" : std::string(word) + "-endian";
}

// m:ss.mmm, or h:mm:ss.mmm from an hour on.
std::string duration_text(std::int64_t frames, std::int64_t rate_hz) {
    // Multiplying before dividing keeps the milliseconds: 2646441 frames at 44100 Hz are 60010 ms,
    // shown as "1:00.010". The rate must not be zero; describe_entry checks that before calling.
    const std::int64_t millis = frames * 1000 / rate_hz;
    const std::int64_t seconds = millis / 1000;
    char text[48];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60),
                      static_cast<long long>(seconds % 60), static_cast<long long>(millis % 1000));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60), static_cast<long long>(millis % 1000));
    return text;
}

} // namespace

std::string describe_entry(const run_entry& entry, const file_settings& settings) {
    const conversion& how = entry.how;
    std::string line;
    for (std::size_t i = 0; i < entry.sources.size(); ++i)
        line += (i > 0 ? ", " : "") + shown_name(entry.sources[i]);
    // What the (first) source's header states, if it has one.
    const source_data* header =
        !entry.data.empty() && entry.data.front().has_header ? &entry.data.front() : nullptr;
    // The rate of the samples: the header's, else the one given for the output.
    const std::int64_t rate_hz =
        header != nullptr ? header->sample_rate_hz : settings.request.rate_hz.value_or(0);
    const entry_plan& plan = entry.plan;
    const channel_plan& routes = plan.shape->motion.plan;
    const std::int64_t input_bytes = plan.input_bytes;
    const std::uint16_t channels = routes.in_channels[0];
    // Bytes of one frame across the channels of the first input: 4 for 16-bit stereo.
    const std::int64_t frame_bytes = static_cast<std::int64_t>(sample_bytes(how.src_format)) * channels;
    // A duration needs a rate, a frame size and a known length; the first two are also divisors.
    // With 4-byte frames at 44100 Hz, 1764000 input bytes are 441000 frames, shown as "0:10.000".
    line += ": " + container_name(how.src_container) + ", " + samples_words(how.src_format) + ", " +
            (how.src_layout == source_layout::dual_mono
                 ? std::string(src_channels_word(how.src_layout))
                 : channels_words(channels)) +
            ", " + (rate_hz > 0 ? std::to_string(rate_hz) + " Hz" : std::string("no rate")) + ", " +
            order_name(settings.request.src_order) + ", " +
            (rate_hz > 0 && frame_bytes > 0 && plan.length_known
                 ? duration_text(input_bytes / frame_bytes, rate_hz)
                 : std::string("duration unknown"));
    // Bytes after a source's last whole frame go to no output: say so.
    for (std::size_t i = 0; i < entry.sources.size(); ++i) {
        // Looked up for each source, since any of them may end in mid-frame. The source is named
        // only where there are several; with one, 3 bytes over read " (the last 3 bytes, a partial
        // frame, are left out)".
        const std::int64_t partial = plan.source(i).partial_frame_bytes;
        if (partial == 0) continue;
        line +=
            partial == 1 ? " (the last byte" : " (the last " + std::to_string(partial) + " bytes";
        if (entry.sources.size() > 1) line += " of " + shown(entry.sources[i]);
        line +=
            partial == 1 ? ", a partial frame, is left out)" : ", a partial frame, are left out)";
    }
    line += " ->";
    for (std::size_t i = 0; i < entry.outputs.size(); ++i)
        line += (i > 0 ? ", " : " ") + shown_name(entry.outputs[i]);
    line += ": " + container_name(how.dst_container) + ", " +
            samples_words(plan.format.sample) + ", ";
    // Two outputs are told by their layout word, more by their number. A single stereo_rl output
    // also takes the layout word, as a channel count alone would hide the swapped order.
    if (entry.outputs.size() > 1)
        line += entry.outputs.size() == 2 ? std::string(channels_word(how.dst_layout))
                                          : std::to_string(entry.outputs.size()) + " mono files";
    else if (how.dst_layout == output_layout::stereo_rl)
        line += channels_word(how.dst_layout);
    else
        line += channels_words(routes.out_channels[0]);
    line += picked_words(how.channel_order, channel_mode_for(how) == mode_split);
    line += ", ";
    // Raw output has no header to state a rate in, so none is shown.
    if (how.dst_container != container::raw) line += std::to_string(how.rate_hz) + " Hz, ";
    line += order_name(settings.request.dst_order);
    // No separator is added here: the words are empty or bring their own "; ".
    line += carried_words(entry.plan.chunks, entry.outputs, how.dst_container);
    // Appended piece by piece: GCC 12 warns wrongly about a chain of +.
    for (std::size_t i = 0; i < entry.data.size() && i < entry.sources.size(); ++i) {
        const source_data& data = entry.data[i];
        // A negative count marks a source with nothing to tell here. The others get a line of
        // their own below the entry, with both counts.
        if (data.ssnd_frames < 0) continue;
        const std::string held = std::to_string(data.ssnd_frames);
        line += '\n';
        line += shown(entry.sources[i]);
        line += ": COMM states " + std::to_string(data.comm_frames) + " frames, SSND holds ";
        line += held;
        line += "; all " + held + " taken";
    }
    return line;
}

} // namespace sonmira
