#include "cli_status.h"

#include "cli_carried_words.h"

#include "cli_messages.h"
#include "cli_quote.h"
#include "cli_words.h"
#include "path_names.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sys/ioctl.h>
#include <utility>

namespace sonmira {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
// A header read shorter than this is no wait worth a line.
constexpr auto scan_shown_after = std::chrono::seconds(1);
// A name keeps this many columns before the fields give way to it.
constexpr std::size_t shortest_name = 12;

// The code point that starts at text[at] and its length in bytes; a byte
// that starts no sequence stands for itself.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (length == 1 || at + length > text.size()) return {lead, 1};
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        code = code << 6 | (static_cast<std::uint8_t>(text[at + i]) & 0x3F);
    return {code, length};
}

// East Asian wide and fullwidth characters and emoji take two columns
// (the blocks of Unicode's EastAsianWidth W and F).
std::size_t columns_of_code(std::uint32_t code) {
    static constexpr std::pair<std::uint32_t, std::uint32_t> wide[] = {
        {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
        {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
    };
    for (const auto& [first, last] : wide)
        if (code >= first && code <= last) return 2;
    return 1;
}

// The longest start of text that fits in columns.
std::string_view start_within(std::string_view text, std::size_t columns) {
    std::size_t at = 0;
    std::size_t used = 0;
    while (at < text.size()) {
        const auto [code, length] = code_point_at(text, at);
        used += columns_of_code(code);
        if (used > columns) break;
        at += length;
    }
    return text.substr(0, at);
}

// The longest end of text that fits in columns.
std::string_view end_within(std::string_view text, std::size_t columns) {
    std::size_t from = text.size();
    std::size_t used = 0;
    while (from > 0) {
        // A continuation byte belongs to the character before it.
        std::size_t start = from - 1;
        while (start > 0 && from - start < 4 &&
               (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80)
            --start;
        auto [code, length] = code_point_at(text, start);
        if (start + length != from) start = from - 1, code = 0; // a stray byte
        used += columns_of_code(code);
        if (used > columns) break;
        from = start;
    }
    return text.substr(from);
}

} // namespace

int terminal_columns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        const int given = std::atoi(columns);
        if (given > 0) return given;
    }
    return 80;
}

std::size_t columns_of(std::string_view text) {
    std::size_t used = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = code_point_at(text, at);
        used += columns_of_code(code);
        at += length;
    }
    return used;
}

std::string elided_middle(std::string_view text, std::size_t columns) {
    if (columns_of(text) <= columns) return std::string(text);
    constexpr std::size_t dots = 3;
    if (columns <= dots) return std::string(columns, '.');
    // The end keeps the odd column: it holds the extension.
    const std::size_t start_columns = (columns - dots) / 2;
    return std::string(start_within(text, start_columns)) + "..." +
           std::string(end_within(text, columns - dots - start_columns));
}

std::string fitted_line(const line_parts& parts, std::size_t columns) {
    const std::size_t limit = columns > 0 ? columns - 1 : 0;
    const std::size_t head = columns_of(parts.head);
    const std::size_t name = columns_of(parts.name);
    std::vector<const line_parts::field*> kept;
    for (const line_parts::field& field : parts.fields) kept.push_back(&field);
    const auto fields_columns = [&] {
        std::size_t sum = 0;
        for (const line_parts::field* field : kept)
            sum += 2 + std::max(columns_of(field->text), field->reserved);
        return sum;
    };
    while (!kept.empty() && head + fields_columns() + std::min(name, shortest_name) > limit)
        kept.erase(std::min_element(kept.begin(), kept.end(), [](const auto* a, const auto* b) {
            return a->keep < b->keep;
        }));
    const std::size_t used = head + fields_columns();
    std::string line = parts.head + elided_middle(parts.name, used < limit ? limit - used : 0);
    for (const line_parts::field* field : kept) line += "  " + field->text;
    // A head wider than the terminal is cut where the terminal ends.
    if (columns_of(line) > limit) line = std::string(start_within(line, limit));
    return line;
}

namespace {

// A size in the unit that suits the larger of the two it is shown with.
std::string in_unit(std::int64_t bytes, std::int64_t scale_bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double divisor = 1024.0;
    std::size_t unit = 0;
    while (unit + 1 < std::size(units) && static_cast<double>(scale_bytes) >= divisor * 1024.0) {
        divisor *= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / divisor, units[unit]);
    return text;
}

std::string duration(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

// Bytes of one input as samples and, where the rate is known, seconds.
std::string silence_of(const run_entry& entry, std::int64_t bytes) {
    const std::int64_t samples = bytes / std::max<std::int64_t>(entry.how->src_format.bits / 8, 1);
    std::string text = std::to_string(samples) + " samples of silence";
    const std::int64_t rate_hz =
        entry.how->rate_hz > 0 ? entry.how->rate_hz
                              : (entry.data.empty() ? 0 : entry.data.front().sample_rate_hz);
    if (rate_hz > 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, ", %.3f s",
                      static_cast<double>(samples) / static_cast<double>(rate_hz));
        text += seconds;
    }
    return text;
}

} // namespace

bool terminal_line::due(clock::time_point now) const {
    return !drawn_ || now - last_drawn_ >= redraw_interval;
}

void terminal_line::draw(const line_parts& parts, clock::time_point now) {
    if (!columns_) return;
    const int columns = columns_();
    err_ << '\r' << fitted_line(parts, static_cast<std::size_t>(std::max(columns, 0))) << "\033[K";
    err_.flush();
    last_drawn_ = now;
    drawn_ = true;
}

void terminal_line::clear() {
    if (!drawn_) return;
    err_ << "\r\033[K";
    err_.flush();
    drawn_ = false;
}

void header_scan_line::report(const std::string& path, std::int64_t done_bytes,
                              std::int64_t total_bytes) {
    if (!line_.shown()) return;
    const auto now = clock::now();
    if (path != path_) {
        path_ = path;
        started_ = now;
        return;
    }
    if (now - started_ < scan_shown_after || !line_.due(now)) return;
    const int percent = total_bytes > 0
                            ? static_cast<int>(std::min(done_bytes, total_bytes) * 100 / total_bytes)
                            : 100;
    line_.draw({.head = "reading the header of ",
                .name = shown(file_name_of(path)),
                .fields = {{std::to_string(percent) + "%", 2, columns_of("100%")},
                           {in_unit(done_bytes, total_bytes) + " of " +
                                in_unit(total_bytes, total_bytes),
                            1}}},
               now);
}

void header_scan_line::clear() {
    path_.clear();
    line_.clear();
}

cli_status::cli_status(std::ostream& out, std::ostream& err, bool quiet, terminal_line& line,
                       const std::vector<run_entry>& entries)
    : out_(out), err_(err), quiet_(quiet), line_(line), entries_(entries), scan_line_(line) {}

void cli_status::run_started(const std::vector<run_entry>& /*entries*/) {
    started_ = clock::now();
}

void cli_status::entry_started(std::size_t index, std::size_t /*list_index*/) {
    scan_line_.clear();
    if (total_bytes_ < 0) {
        // The run's checks have filled every entry's data by now.
        total_bytes_ = 0;
        for (const run_entry& entry : entries_) total_bytes_ += entry.plan.input_bytes;
        total_known_ = std::all_of(entries_.begin(), entries_.end(),
                                   [](const run_entry& entry) { return entry.plan.length_known; });
        started_ = clock::now();
    }
    current_ = index;
    maximum_ = 0;
    position_ = 0;
    // What the entry takes otherwise than its headers state, said before
    // it is converted (-q silences stdout only).
    const std::vector<std::string> notes = entry_notes(entries_[index]);
    if (notes.empty()) return;
    clear_progress();
    for (const std::string& note : notes) err_ << program_name << ": " << note << '\n';
    err_.flush();
}

void cli_status::transfer_started(std::size_t /*index*/, std::int64_t input_bytes) {
    maximum_ = std::max<std::int64_t>(input_bytes, 0);
    position_ = 0;
}

void cli_status::block_moved(std::int64_t taken_bytes, std::int64_t /*left_bytes*/) {
    position_ = std::clamp<std::int64_t>(position_ + taken_bytes, 0, maximum_);
    if (!line_.shown()) return;
    const auto now = clock::now();
    if (!line_.due(now)) return;
    draw_progress(now);
}

void cli_status::stream_cut_short(std::size_t index, std::size_t source, std::int64_t held_bytes,
                                  std::int64_t stated_bytes) {
    stream_cut_short_ = true;
    clear_progress();
    err_ << program_name << ": "
         << stream_cut_short_note(entries_[index].sources.at(source), held_bytes, stated_bytes)
         << '\n';
    err_.flush();
}

void cli_status::run_ended(const run_outcome& /*outcome*/) {
    clear_progress();
}

void cli_status::entry_finished(std::size_t index) {
    const run_entry& entry = entries_[index];
    finished_bytes_ += entry.plan.input_bytes;
    position_ = 0;
    if (quiet_) return;
    clear_progress();
    std::string line;
    for (std::size_t i = 0; i < entry.sources.size(); ++i)
        line += (i > 0 ? ", " : "") + shown_name(entry.sources[i]);
    line += " ->";
    for (std::size_t i = 0; i < entry.outputs.size(); ++i)
        line += (i > 0 ? ", " : " ") + shown_name(entry.outputs[i]);
    const output_format& written = entry.plan.format;
    line += ": " + samples_words(written.sample) + ", " + channels_words(written.channels);
    line += picked_words(entry.how->channel_order, channel_mode_for(entry.how) == mode_split);
    line += carried_words(entry.plan.chunks, entry.outputs, entry.how->dst_container);
    // A join's shorter sources were padded: say by how much. (With a
    // stream in the join, by how much is known only at its end.)
    for (std::size_t i = 0; i < entry.plan.sources.size() && entry.plan.length_known; ++i) {
        const std::int64_t padded = entry.plan.sources[i].padding_bytes;
        if (padded > 0)
            line += " (" + shown_name(entry.sources[i]) + " padded with " + silence_of(entry, padded) +
                    ")";
    }
    // Flushed line by line: scripts read these while the run goes on. A
    // stdout that went away only loses the line.
    out_ << line << std::endl;
}

void cli_status::clear_progress() {
    scan_line_.clear();
    line_.clear();
}

void cli_status::draw_progress(clock::time_point now) {
    if (total_bytes_ < 0 || current_ >= entries_.size()) return;
    const std::int64_t done = std::min(finished_bytes_ + position_, total_bytes_);
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double bytes_per_second = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const std::string rate = in_unit(static_cast<std::int64_t>(bytes_per_second),
                                     static_cast<std::int64_t>(bytes_per_second)) +
                             "/s";
    const std::string name = shown(file_name_of(entries_[current_].sources.front()));
    if (!total_known_) {
        // A stream: what came so far, no share of a whole nobody knows.
        line_.draw({.name = name,
                    .fields = {{in_unit(done, done), 2, columns_of("1023.9 MiB")},
                               {rate, 1, columns_of("1023.9 MiB/s")}}},
                   now);
        return;
    }
    const int percent = total_bytes_ > 0 ? static_cast<int>(done * 100 / total_bytes_) : 100;
    const std::string eta =
        bytes_per_second > 0 ? duration(static_cast<double>(total_bytes_ - done) / bytes_per_second)
                             : std::string("--:--");
    // On a narrow terminal the rate goes first, then the bytes, then the
    // time left.
    // The bytes done are never wider than the total in its unit.
    const std::string total = in_unit(total_bytes_, total_bytes_);
    line_.draw({.name = name,
                .fields = {{std::to_string(percent) + "%", 4, columns_of("100%")},
                           {in_unit(done, total_bytes_) + " of " + total, 2,
                            columns_of(total + " of " + total)},
                           {rate, 1, columns_of("1023.9 MiB/s")},
                           {"ETA " + eta, 3, columns_of("ETA 59:59")}}},
               now);
}

} // namespace sonmira
