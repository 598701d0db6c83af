#include "content_guess.h"

#include "file_stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace sonmira {

namespace {

using enum sample_coding;
using enum byte_order;

// Every sample format a headerless file may hold.
constexpr std::array<sample_format, 20> candidate_formats = {{
    {.bits = 8, .coding = signed_int},
    {.bits = 8, .coding = unsigned_int},
    {.bits = 8, .coding = mu_law},
    {.bits = 8, .coding = a_law},
    {.bits = 16, .coding = signed_int, .order = little},
    {.bits = 16, .coding = signed_int, .order = big},
    {.bits = 16, .coding = unsigned_int, .order = little},
    {.bits = 16, .coding = unsigned_int, .order = big},
    {.bits = 24, .coding = signed_int, .order = little},
    {.bits = 24, .coding = signed_int, .order = big},
    {.bits = 24, .coding = unsigned_int, .order = little},
    {.bits = 24, .coding = unsigned_int, .order = big},
    {.bits = 32, .coding = signed_int, .order = little},
    {.bits = 32, .coding = signed_int, .order = big},
    {.bits = 32, .coding = unsigned_int, .order = little},
    {.bits = 32, .coding = unsigned_int, .order = big},
    {.bits = 32, .coding = ieee_float, .order = little},
    {.bits = 32, .coding = ieee_float, .order = big},
    {.bits = 64, .coding = ieee_float, .order = little},
    {.bits = 64, .coding = ieee_float, .order = big},
}};

// A float sample is taken as audio only in [-1, 1] (a little over, for
// what a filter leaves), and not as the tiny values the bytes of integers
// make when read as exponents.
constexpr double float_limit = 1.001;
constexpr double float_floor = 0x1p-40;
// Readings with more samples out of float range than this are not floats.
constexpr double invalid_share = 0.005;
// A recording passes through small values: integers read with the wrong
// signedness, or floats read as integers, never come near the middle.
constexpr double middle_band = 1.0 / 16;
constexpr double middle_share = 0.005;
// The best reading must be this smooth, and this much smoother than the
// second (both in log2 of the step-to-level ratio), to be taken.
constexpr double smooth_limit = -0.6;
constexpr double clear_margin = 0.35;
// A channel this smooth is sound of its own, not the low bytes of a wider
// sample (which behave as noise).
constexpr double own_sound_limit = -0.25;
// The low half of a wide sample runs through all its values as the sample
// moves, jumping from one end to the other; another channel's sample
// hardly ever does.
constexpr double low_wrap_share = 0.01;
// Nor is that low half ever quiet, as it is uniform over its range (RMS
// 0.58) or all zero (a sample widened); a channel's sample mostly is.
constexpr double low_level_limit = 0.3;
// Steps into odd frames this much smaller (in power) than into even ones,
// or the other way round, are two channels read as one.
constexpr double uneven_steps = 0.25;

std::uint64_t load(const std::uint8_t* p, int bytes, byte_order order) {
    std::uint64_t value = 0;
    if (order == little)
        for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    else
        for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

// G.711: u-law and A-law bytes as 16-bit linear values.
int mu_law_linear(std::uint8_t code) {
    const int inverted = static_cast<std::uint8_t>(~code);
    const int exponent = (inverted >> 4) & 7;
    const int magnitude = ((((inverted & 0x0F) << 3) + 0x84) << exponent) - 0x84;
    return (inverted & 0x80) != 0 ? -magnitude : magnitude;
}

int a_law_linear(std::uint8_t code) {
    const int toggled = code ^ 0x55;
    const int exponent = (toggled >> 4) & 7;
    const int mantissa = toggled & 0x0F;
    const int magnitude =
        exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return (toggled & 0x80) != 0 ? magnitude : -magnitude;
}

// One sample as a value in [-1, 1), or NaN where no float of audio has
// those bytes. scale: 2^(1 - bits), for integers.
double sample_value(const std::uint8_t* p, const sample_format& format, double scale) {
    const int bytes = sample_bytes(format);
    const std::uint64_t raw = load(p, bytes, format.order);
    switch (format.coding) {
    case signed_int: {
        const int shift = 64 - format.bits;
        return static_cast<double>(static_cast<std::int64_t>(raw << shift) >> shift) * scale;
    }
    case unsigned_int:
        return (static_cast<double>(raw) - static_cast<double>(std::uint64_t{1} << (format.bits - 1))) *
               scale;
    case mu_law: return mu_law_linear(static_cast<std::uint8_t>(raw)) / 32768.0;
    case a_law: return a_law_linear(static_cast<std::uint8_t>(raw)) / 32768.0;
    case ieee_float: {
        double value = 0;
        if (bytes == 4)
            value = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
        else
            value = std::bit_cast<double>(raw);
        const double size = std::fabs(value);
        if (!(size <= float_limit) || (size != 0 && size < float_floor))
            return std::numeric_limits<double>::quiet_NaN();
        return value;
    }
    }
    return 0;
}

// The low half of a wide integer sample (its low byte for 24 bits) as a
// sample of its own, in the same coding: noise where the sample is one
// value, a sound where the reading is too wide and the low half is another
// channel's sample. NaN where the sample is too quiet for its low half to
// tell (it then is the whole signal).
double low_part(const std::uint8_t* p, const sample_format& format, double whole) {
    const int bytes = sample_bytes(format);
    if (std::fabs(whole) < 1.0 / 64) return std::numeric_limits<double>::quiet_NaN();
    const int low_bytes = bytes == 3 ? 1 : bytes / 2;
    const std::uint8_t* low = format.order == little ? p : p + (bytes - low_bytes);
    const int bits = low_bytes * 8;
    const std::uint64_t raw = load(low, low_bytes, format.order);
    const double scale = std::ldexp(1.0, 1 - bits);
    if (format.coding == unsigned_int)
        return (static_cast<double>(raw) - static_cast<double>(std::uint64_t{1} << (bits - 1))) * scale;
    const int shift = 64 - bits;
    return static_cast<double>(static_cast<std::int64_t>(raw << shift) >> shift) * scale;
}

struct channel_sums {
    std::int64_t count = 0;
    double sum = 0;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    double deviation2 = 0;
    std::int64_t middle = 0;
    double step2 = 0;
    std::int64_t steps = 0;
    double odd_step2 = 0; // of the steps into frames of odd number in the file
    // Of the low halves (see low_part).
    double low_sum = 0, low_sum2 = 0, low_step2 = 0;
    std::int64_t low_count = 0, low_steps = 0;
    std::int64_t low_wraps = 0; // steps of more than half the low half's range
};

// A window's samples of one format, from its first whole sample.
struct decoded_window {
    std::int64_t first_byte = 0; // in the file
    std::vector<double> samples;
    std::vector<double> low; // the low halves of wide integers, else empty
};

struct scored {
    content_reading reading;
    bool excluded = false;
    bool silent = false;
};

// The reading scored, channel by channel, or ruled out (excluded) by what
// its samples are.
scored score_reading(const std::vector<decoded_window>& windows, const sample_format& format,
                     std::uint16_t channels, std::int64_t skip_bytes, std::int64_t invalid,
                     std::int64_t total, double overall_mean) {
    scored result{.reading = {.format = format, .channels = channels}};
    if (format.coding == ieee_float && invalid > static_cast<double>(total) * invalid_share) {
        result.excluded = true;
        return result;
    }
    const int bytes = sample_bytes(format);
    const std::int64_t frame_bytes = static_cast<std::int64_t>(bytes) * channels;
    std::array<channel_sums, content_max_channels> sums{};
    // The first sample of a whole frame in each window.
    const auto frame_start = [&](const decoded_window& window) {
        const std::int64_t into = (window.first_byte - skip_bytes) % frame_bytes;
        return into == 0 ? std::size_t{0} : static_cast<std::size_t>((frame_bytes - into) / bytes);
    };
    // One pass: the level from the sums of values and squares; the middle
    // against the mean of every sample of the format, as every channel of a
    // recording passes through its middle.
    for (const decoded_window& window : windows) {
        const std::size_t start = frame_start(window);
        const double* const samples = window.samples.data();
        const double* const lows = window.low.empty() ? nullptr : window.low.data();
        const std::size_t size = window.samples.size();
        // The number in the file of the window's first whole frame is odd.
        const bool odd_first =
            ((window.first_byte + static_cast<std::int64_t>(start) * bytes - skip_bytes) /
             frame_bytes) % 2 != 0;
        for (std::size_t i = start; i + channels <= size; i += channels) {
            const bool odd = odd_first != (((i - start) / channels) % 2 != 0);
            for (std::uint16_t c = 0; c < channels; ++c) {
                const double x = samples[i + c];
                if (x != x) continue; // NaN: not a float of audio
                channel_sums& s = sums[c];
                ++s.count;
                s.sum += x;
                s.deviation2 += x * x;
                s.low = std::min(s.low, x);
                s.high = std::max(s.high, x);
                if (std::fabs(x - overall_mean) < middle_band) ++s.middle;
                const bool later = i >= start + channels;
                if (later) {
                    const double before = samples[i + c - channels];
                    if (before == before) {
                        const double step2 = (x - before) * (x - before);
                        s.step2 += step2;
                        if (odd) s.odd_step2 += step2;
                        ++s.steps;
                    }
                }
                if (lows == nullptr) continue;
                const double low = lows[i + c];
                if (low != low) continue;
                s.low_sum += low;
                s.low_sum2 += low * low;
                ++s.low_count;
                if (!later) continue;
                const double before = lows[i + c - channels];
                if (before != before) continue;
                s.low_step2 += (low - before) * (low - before);
                ++s.low_steps;
                if (std::fabs(low - before) > 1.0) ++s.low_wraps;
            }
        }
    }
    for (std::uint16_t c = 0; c < channels; ++c) {
        channel_sums& s = sums[c];
        if (s.count == 0) {
            result.excluded = true;
            return result;
        }
        const double n = static_cast<double>(s.count);
        s.deviation2 = std::max(0.0, s.deviation2 - s.sum * s.sum / n);
    }
    int constant = 0;
    for (std::uint16_t c = 0; c < channels; ++c)
        if (sums[c].low == sums[c].high) ++constant;
    if (constant == channels) {
        result.silent = true;
        return result;
    }
    // A channel whose samples never change counts as neither smooth nor
    // rough (0): the unused bytes of wider samples read as a channel of
    // their own gain the reading nothing, and a channel silent wherever the
    // file was read costs the right reading no more than that.
    double total_log = 0;
    double low_log = 0;
    double low_level = std::numeric_limits<double>::infinity(); // the quietest channel's
    int low_channels = 0;
    std::int64_t low_wraps = 0;
    std::int64_t low_steps = 0;
    for (std::uint16_t c = 0; c < channels; ++c) {
        const channel_sums& s = sums[c];
        if (format.coding != ieee_float &&
            static_cast<double>(s.middle) < static_cast<double>(s.count) * middle_share) {
            result.excluded = true;
            return result;
        }
        if (s.steps == 0) {
            result.excluded = true;
            return result;
        }
        const double level2 = s.deviation2 / static_cast<double>(s.count);
        const double step2 = s.step2 / static_cast<double>(s.steps);
        // Half log2 of the ratio of squares is log2 of the RMS ratio; a
        // tiny floor keeps a channel whose steps are all zero finite.
        const double rough = 0.5 * std::log2((step2 + 1e-30) / (level2 + 1e-30));
        total_log += rough;
        if (s.low_steps > 0) {
            const double n = static_cast<double>(s.low_count);
            const double low_level2 = s.low_sum2 / n - (s.low_sum / n) * (s.low_sum / n);
            const double low_step2 = s.low_step2 / static_cast<double>(s.low_steps);
            low_log += 0.5 * std::log2((low_step2 + 1e-30) / (low_level2 + 1e-30));
            low_level = std::min(low_level, std::sqrt(std::max(0.0, low_level2)));
            low_wraps += s.low_wraps;
            low_steps += s.low_steps;
            ++low_channels;
        }
    }
    // Low halves that sound on their own are samples of other channels:
    // the reading is too wide.
    const bool low_sounds = low_channels > 0 && low_log / low_channels < own_sound_limit &&
                            static_cast<double>(low_wraps) < static_cast<double>(low_steps) * low_wrap_share;
    if (low_channels > 0 && (low_sounds || (low_level > 0 && low_level < low_level_limit))) {
        result.excluded = true;
        return result;
    }
    // Channels read as one: a reading of two alike channels (a mono take
    // saved as stereo) as one alternates between stepping from one channel
    // to the other, a step near zero, and on in time, a whole step. A
    // recording steps alike into frames of odd and even number.
    double odd_step2 = 0;
    double all_step2 = 0;
    for (std::uint16_t c = 0; c < channels; ++c) {
        odd_step2 += sums[c].odd_step2;
        all_step2 += sums[c].step2;
    }
    const double even_step2 = all_step2 - odd_step2;
    if (channels * 2 <= content_max_channels &&
        std::min(odd_step2, even_step2) < std::max(odd_step2, even_step2) * uneven_steps) {
        result.excluded = true;
        return result;
    }
    result.reading.roughness = total_log / channels;
    return result;
}

// The blocks of what was read that hold the most distinct byte values, in
// file order: sound beats silence, dither and DC, whatever the reading.
std::vector<content_window> richest_blocks(const std::vector<content_window>& windows) {
    struct block {
        std::int64_t offset;
        const std::uint8_t* bytes;
        std::int64_t size;
        int values;
    };
    std::vector<block> blocks;
    for (const content_window& window : windows) {
        const std::int64_t size = static_cast<std::int64_t>(window.bytes.size());
        for (std::int64_t at = 0; at < size; at += content_block_bytes) {
            const std::int64_t count = std::min(content_block_bytes, size - at);
            std::array<bool, 256> seen{};
            int values = 0;
            for (std::int64_t i = at; i < at + count; ++i) {
                const std::uint8_t b = window.bytes[static_cast<std::size_t>(i)];
                values += seen[b] ? 0 : 1;
                seen[b] = true;
            }
            blocks.push_back({window.offset + at, window.bytes.data() + at, count, values});
        }
    }
    if (blocks.size() > static_cast<std::size_t>(content_blocks)) {
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const block& a, const block& b) { return a.values > b.values; });
        blocks.resize(content_blocks);
        std::sort(blocks.begin(), blocks.end(),
                  [](const block& a, const block& b) { return a.offset < b.offset; });
    }
    std::vector<content_window> chosen;
    chosen.reserve(blocks.size());
    for (const block& b : blocks)
        chosen.push_back({.offset = b.offset, .bytes = {b.bytes, b.bytes + b.size}});
    return chosen;
}

// Whether the best reading is to be taken: smooth, and clear of the second.
void decide(content_guess& guess) {
    guess.clear = false;
    guess.margin = 0;
    if (guess.readings.empty()) return;
    const double best = guess.readings[0].roughness;
    const double second = guess.readings.size() >= 2 ? guess.readings[1].roughness
                                                     : std::numeric_limits<double>::infinity();
    guess.margin = second - best;
    guess.clear = best < smooth_limit && guess.margin >= clear_margin;
}

} // namespace

content_guess guess_content_of(std::span<const content_window> windows, std::int64_t data_bytes,
                               std::int64_t skip_bytes) {
    content_guess guess;
    std::vector<scored> all;
    bool any_varies = false;
    for (const sample_format& format : candidate_formats) {
        const int bytes = sample_bytes(format);
        if (data_bytes % bytes != 0) continue;
        const double scale = std::ldexp(1.0, 1 - format.bits);
        std::vector<decoded_window> decoded;
        std::int64_t invalid = 0;
        std::int64_t total = 0;
        double sum = 0;
        std::int64_t valid = 0;
        for (const content_window& window : windows) {
            decoded_window d;
            std::int64_t from = std::max<std::int64_t>(window.offset, skip_bytes);
            const std::int64_t into = (from - skip_bytes) % bytes;
            if (into != 0) from += bytes - into;
            d.first_byte = from;
            const std::int64_t end = window.offset + static_cast<std::int64_t>(window.bytes.size());
            if (from >= end) continue;
            const bool wide_integer = bytes > 1 && (format.coding == signed_int ||
                                                    format.coding == unsigned_int);
            d.samples.reserve(static_cast<std::size_t>((end - from) / bytes));
            for (std::int64_t at = from; at + bytes <= end; at += bytes) {
                const std::uint8_t* p = window.bytes.data() + (at - window.offset);
                const double x = sample_value(p, format, scale);
                if (std::isnan(x)) {
                    ++invalid;
                } else {
                    sum += x;
                    ++valid;
                }
                d.samples.push_back(x);
                if (wide_integer) d.low.push_back(low_part(p, format, x));
            }
            total += static_cast<std::int64_t>(d.samples.size());
            decoded.push_back(std::move(d));
        }
        for (std::uint16_t channels = 1; channels <= content_max_channels; ++channels) {
            if (data_bytes % (static_cast<std::int64_t>(bytes) * channels) != 0) continue;
            scored s = score_reading(decoded, format, channels, skip_bytes, invalid, total,
                                     valid > 0 ? sum / static_cast<double>(valid) : 0.0);
            if (!s.silent && !s.excluded) any_varies = true;
            all.push_back(s);
        }
    }
    for (const scored& s : all)
        if (!s.excluded && !s.silent) guess.readings.push_back(s.reading);
    std::stable_sort(guess.readings.begin(), guess.readings.end(),
                     [](const content_reading& a, const content_reading& b) {
                         return a.roughness < b.roughness;
                     });
    // Silent: samples there were, and in no reading did any of them move.
    guess.silent = !any_varies &&
                   std::any_of(all.begin(), all.end(), [](const scored& s) { return s.silent; });
    decide(guess);
    return guess;
}

content_guess readings_where(const content_guess& guess,
                             const std::function<bool(const content_reading&)>& keep) {
    content_guess kept;
    kept.silent = guess.silent;
    for (const content_reading& reading : guess.readings)
        if (keep(reading)) kept.readings.push_back(reading);
    decide(kept);
    return kept;
}

content_guess guess_content(const std::string& path, std::int64_t skip_bytes) {
    file_stream source = file_stream::open_read(path);
    const std::int64_t size = source.size();
    const std::int64_t data_bytes = std::max<std::int64_t>(0, size - skip_bytes);
    std::vector<content_window> windows;
    const auto read_at = [&](std::int64_t offset, std::int64_t count) {
        content_window window{.offset = offset, .bytes = {}};
        window.bytes.resize(static_cast<std::size_t>(count));
        source.seek(offset);
        std::int64_t got = 0;
        while (got < count) {
            const std::int64_t n = source.read(window.bytes.data() + got, count - got);
            if (n == 0) break;
            got += n;
        }
        window.bytes.resize(static_cast<std::size_t>(got));
        windows.push_back(std::move(window));
    };
    const std::int64_t span = content_windows * content_window_bytes;
    if (data_bytes <= span) {
        if (data_bytes > 0) read_at(skip_bytes, data_bytes);
    } else {
        // Evenly spaced, the last ending at the end of the file.
        const std::int64_t step = (data_bytes - content_window_bytes) / (content_windows - 1);
        for (int i = 0; i < content_windows; ++i)
            read_at(skip_bytes + i * step, content_window_bytes);
    }
    source.close();
    return guess_content_of(richest_blocks(windows), data_bytes, skip_bytes);
}

} // namespace sonmira
