#include "channel_plan.h"

#include "output_headers.h"
#include "sonmira_error.h"

#include <algorithm>

namespace sonmira {

namespace {

[[noreturn]] void unfit(std::uint16_t channels) {
    throw sonmira_error(error_kind::channels_unfit, {}, 0, std::to_string(channels));
}

[[noreturn]] void not_in_source(std::uint16_t channels) {
    throw sonmira_error(error_kind::channel_not_in_source, {}, 0, std::to_string(channels));
}

// The source channel (0-based) each output channel takes. An order the
// user gives may take any channel, any number of times (3 of 8 into a mono
// file, 1,1 into a stereo one): the sample map moves any sample anywhere.
std::vector<std::uint16_t> order_of(const conversion& how, std::uint16_t channels) {
    std::vector<std::uint16_t> order;
    if (!how.channel_order.empty()) {
        for (const std::uint16_t named : how.channel_order) {
            if (named < 1 || named > channels) not_in_source(channels);
            order.push_back(static_cast<std::uint16_t>(named - 1));
        }
        return order;
    }
    for (std::uint16_t c = 0; c < channels; ++c) order.push_back(c);
    if (channel_mode_for(how) == mode_swap) {
        if (channels != 2) unfit(channels);
        std::reverse(order.begin(), order.end());
    }
    return order;
}

bool is_integer(sample_coding coding) {
    return coding == sample_coding::signed_int || coding == sample_coding::unsigned_int;
}

// The bytes that turn a signed integer sample into an unsigned one and back,
// in the output's byte order: its top bit.
std::array<std::uint8_t, 8> flip_of(const conversion& how) {
    std::array<std::uint8_t, 8> flip{};
    const sample_format& in = how.src_format;
    // Only integers differ by the top bit. Floats, u-law, A-law and an unchanged coding get all
    // zeros, which flips() reads as nothing to do.
    if (!is_integer(in.coding) || !is_integer(how.dst_coding) || in.coding == how.dst_coding)
        return flip;
    const int bytes = sample_bytes(in);
    // The top byte comes first in big-endian samples and last in little-endian ones: for 16 bits,
    // index 0 or 1.
    flip[how.dst_order == byte_order::big || bytes == 1 ? 0 : bytes - 1] = 0x80;
    return flip;
}

// Every channel of every input goes to the outputs once: a byte pattern
// rearranges whole frames, and only such a plan keeps them whole.
bool takes_each_channel_once(const channel_plan& plan) {
    std::vector<std::vector<bool>> taken;
    for (const std::uint16_t channels : plan.in_channels) taken.emplace_back(channels, false);
    for (const sample_move& move : plan.moves) {
        if (taken[move.input][move.in_channel]) return false;
        taken[move.input][move.in_channel] = true;
    }
    std::size_t channels = 0;
    for (const std::uint16_t c : plan.in_channels) channels += c;
    return plan.moves.size() == channels;
}

bool flips(const conversion& how) {
    const std::array<std::uint8_t, 8> flip = flip_of(how);
    return std::any_of(flip.begin(), flip.end(), [](std::uint8_t b) { return b != 0; });
}

} // namespace

std::uint16_t source_channels(const conversion& how, std::uint16_t found) {
    if (found != 0) return found;
    if (how.src_channels != 0) return how.src_channels;
    // Raw PCM without a count is framed as the output layout frames it, as
    // it always was: a join takes mono files, a split a stereo one.
    switch (channel_mode_for(how)) {
    case mode_join: return 1;
    case mode_split: return 2;
    case mode_swap:
    case mode_plain: break;
    }
    return channels_of(how.dst_layout);
}

channel_plan plan_channels(const conversion& how, std::uint16_t channels) {
    channel_plan plan;
    if (channel_mode_for(how) == mode_join) {
        if (channels != 1) unfit(channels);
        const std::uint16_t inputs = std::max<std::uint16_t>(how.join_count, 1);
        const std::vector<std::uint16_t> order = order_of(how, inputs);
        plan.in_channels.assign(inputs, 1);
        plan.out_channels = {static_cast<std::uint16_t>(order.size())};
        for (std::uint16_t k = 0; k < order.size(); ++k) plan.moves.push_back({order[k], 0, 0, k});
        return plan;
    }
    const std::vector<std::uint16_t> order = order_of(how, channels);
    plan.in_channels = {channels};
    if (channel_mode_for(how) == mode_split) {
        plan.out_channels.assign(order.size(), 1);
        for (std::uint16_t k = 0; k < order.size(); ++k) plan.moves.push_back({0, order[k], k, 0});
        return plan;
    }
    plan.out_channels = {static_cast<std::uint16_t>(order.size())};
    for (std::uint16_t k = 0; k < order.size(); ++k) plan.moves.push_back({0, order[k], 0, k});
    return plan;
}

std::optional<std::string> pattern_of(const conversion& how, const channel_plan& plan) {
    if (flips(how) || !takes_each_channel_once(plan)) return std::nullopt;
    const int bytes = sample_bytes(how.src_format);
    const bool in_order = how.channel_order.empty();
    const std::size_t inputs = plan.in_channels.size();
    const std::size_t outputs = plan.out_channels.size();
    // A stereo split into two mono files, two mono files joined: the
    // patterns that deal bytes out and interleave them.
    if ((inputs == 2 || outputs == 2) && plan.moves.size() == 2 && in_order &&
        (bytes == 2 || bytes == 3))
        return pattern_of(how);
    if (inputs != 1 || outputs != 1) return std::nullopt;
    const bool swap = order_of_source(how, 0) != how.dst_order && bytes > 1;
    const bool in_place = std::all_of(plan.moves.begin(), plan.moves.end(),
                                      [](const sample_move& m) { return m.in_channel == m.out_channel; });
    // Every sample in its place: one sample is the frame.
    const int frame = in_place ? bytes : bytes * plan.in_channels[0];
    if (frame > 7) return std::nullopt;
    std::string pattern(static_cast<std::size_t>(frame), '0');
    for (const sample_move& move : plan.moves) {
        if (in_place && move.out_channel > 0) break;
        for (int b = 0; b < bytes; ++b) {
            const int from = move.in_channel * bytes + (swap ? bytes - 1 - b : b);
            const int to = move.out_channel * bytes + b;
            pattern[static_cast<std::size_t>(in_place ? from % bytes : from)] =
                static_cast<char>('1' + (in_place ? to % bytes : to));
        }
    }
    return pattern;
}

entry_motion motion_of(const conversion& how, std::uint16_t found_channels) {
    entry_motion motion;
    motion.plan = plan_channels(how, source_channels(how, found_channels));
    motion.pattern = pattern_of(how, motion.plan);
    return motion;
}

std::int64_t source_frame_bytes(const conversion& how, const channel_plan& plan,
                                std::size_t index) {
    return static_cast<std::int64_t>(plan.in_channels.at(index)) * sample_bytes(how.src_format);
}

std::int64_t output_bytes_of(const conversion& how, const entry_motion& motion,
                             std::int64_t input_bytes) {
    // Each source's frame makes one frame of every output, a pattern's as
    // a sample map's.
    const std::int64_t frames = input_bytes / source_frame_bytes(how, motion.plan, 0);
    return frames * motion.plan.out_channels[0] * sample_bytes(how.src_format);
}

sample_map map_of(const conversion& how, const channel_plan& plan) {
    // Each source has its own entry, because joined files may differ in byte order.
    std::vector<bool> swaps;
    for (std::size_t i = 0; i < plan.in_channels.size(); ++i)
        swaps.push_back(order_of_source(how, i) != how.dst_order);
    return sample_map(sample_bytes(how.src_format), plan.in_channels, plan.out_channels,
                      plan.moves, swaps, flip_of(how));
}

} // namespace sonmira
