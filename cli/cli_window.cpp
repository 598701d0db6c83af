/*
 * Turns the events of a run into terminal text: a line on out for a finished entry, notes on err,
 * and a progress line on err redrawn in place. The header scan and the run's progress take turns
 * on that err line, each with its own drawn flag, and clear_progress empties both before other
 * text is printed. Bytes reported by block_moved gather in position_, and entry_finished replaces
 * them with the entry's whole size in finished_bytes_, so the percent covers the whole call. The
 * totals are summed at the first entry_started; a negative total_bytes_ means that has not
 * happened yet.
 */
#include "cli_window.h"

#include "cli_messages.h"
#include "cli_quote.h"
#include "cli_words.h"
#include "cli_run.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace sonmira {

namespace {

// Shared by the scan line and the progress line: at most about ten drawings a second while a line
// stays up.
constexpr auto redraw_interval = std::chrono::milliseconds(100);
// A header read shorter than this is no wait worth a line.
constexpr auto scan_shown_after = std::chrono::seconds(1);
// Counted in bytes, not in characters or terminal columns.
constexpr std::size_t longest_name = 40;

std::string file_name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > longest_name) {
        // Leaves room for the three dots. Where the cut would fall inside a UTF-8 character it
        // moves back to that character's first byte: with a two-byte character at bytes 36 and 37,
        // cut goes from 37 to 36.
        std::size_t cut = longest_name - 3;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name = name.substr(0, cut) + "...";
    }
    // Applied after the cut, so that whatever shown() puts into the name is not itself cut apart.
    return shown(name);
}

// A size in the unit that suits the larger of the two it is shown with.
std::string in_unit(std::int64_t bytes, std::int64_t scale_bytes) {
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
    double divisor = 1024.0;
    std::size_t unit = 0;
    // The scale picks the unit, not bytes, so both numbers of "x of y" share one: 524288 on a
    // scale of 1048576 gives "0.5 MiB". Sizes below 1 KiB stay fractions of a KiB, and TiB is the
    // last step.
    while (unit + 1 < std::size(units) && static_cast<double>(scale_bytes) >= divisor * 1024.0) {
        divisor *= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / divisor, units[unit]);
    return text;
}

std::string duration(double seconds) {
    // Rounded before the form is chosen, so 3599.6 becomes "1:00:00" and not "60:00"; 75.2 gives
    // "1:15".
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
    // The lower bound of 1 keeps the division valid for a format of fewer than 8 bits. With 16
    // bits, 88200 bytes are 44100 samples, which at 44100 Hz adds ", 1.000 s".
    const std::int64_t samples = bytes / std::max<std::int64_t>(entry.how.src_format.bits / 8, 1);
    std::string text = std::to_string(samples) + " samples of silence";
    // A rate set for the entry wins over the one its first source states; 0 means neither is
    // known, and the seconds are left out.
    const std::int64_t rate_hz =
        entry.how.rate_hz > 0 ? entry.how.rate_hz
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

void header_scan_line::report(const std::string& path, std::int64_t done_bytes,
                              std::int64_t total_bytes) {
    if (!shown_) return;
    const auto now = clock::now();
    // The first report of a path only starts its clock, so drawing takes a later report at least a
    // second on.
    if (path != path_) {
        path_ = path;
        started_ = now;
        return;
    }
    if (now - started_ < scan_shown_after) return;
    if (drawn_ && now - last_drawn_ < redraw_interval) return;
    last_drawn_ = now;
    const int percent = total_bytes > 0
                            ? static_cast<int>(std::min(done_bytes, total_bytes) * 100 / total_bytes)
                            : 100;
    err_ << "\rreading the header of " << file_name_of(path) << "  " << percent << "%  "
         << in_unit(done_bytes, total_bytes) << " of " << in_unit(total_bytes, total_bytes)
         << "\033[K";
    err_.flush();
    drawn_ = true;
}

void header_scan_line::clear() {
    // Forgotten even when nothing was drawn, so that reading the same file again starts a new
    // wait.
    path_.clear();
    if (!drawn_) return;
    err_ << "\r\033[K";
    err_.flush();
    drawn_ = false;
}

cli_window::cli_window(std::ostream& out, std::ostream& err, bool quiet, bool progress_line,
                       const std::vector<run_entry>& entries)
    : out_(out), err_(err), quiet_(quiet), progress_line_(progress_line), entries_(entries),
      scan_line_(err, progress_line) {}

void cli_window::run_started(const std::vector<run_entry>& /*entries*/) {
    started_ = clock::now();
}

void cli_window::entry_started(std::size_t index, std::size_t /*list_index*/) {
    scan_line_.clear();
    if (total_bytes_ < 0) {
        // The run's checks have filled every entry's data by now.
        total_bytes_ = 0;
        for (const run_entry& entry : entries_) total_bytes_ += entry_input_bytes(entry);
        // A single entry of unknown length takes the percent and the time left from the whole
        // call.
        total_known_ = std::all_of(entries_.begin(), entries_.end(), entry_length_known);
        // Started afresh, so that time spent before the first entry does not lower the rate.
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

void cli_window::transfer_started(std::size_t /*index*/, std::int64_t input_bytes) {
    maximum_ = std::max<std::int64_t>(input_bytes, 0);
    position_ = 0;
}

void cli_window::block_moved(std::int64_t taken_bytes, std::int64_t /*left_bytes*/) {
    // Held within the transfer's size: at 900 of 1000, a block of 200 gives 1000. Until
    // transfer_started sets maximum_, the position stays 0.
    position_ = std::clamp<std::int64_t>(position_ + taken_bytes, 0, maximum_);
    if (!progress_line_) return;
    const auto now = clock::now();
    // After a clear drawn_ is false, so the next block draws at once.
    if (drawn_ && now - last_drawn_ < redraw_interval) return;
    last_drawn_ = now;
    draw_progress(now);
}

void cli_window::stream_cut_short(std::size_t index, std::size_t source, std::int64_t held_bytes,
                                  std::int64_t stated_bytes) {
    stream_cut_short_ = true;
    clear_progress();
    err_ << program_name << ": "
         << stream_cut_short_note(entries_[index].sources.at(source), held_bytes, stated_bytes)
         << '\n';
    err_.flush();
}

void cli_window::run_ended(const run_outcome& /*outcome*/) {
    clear_progress();
}

void cli_window::entry_finished(std::size_t index) {
    const run_entry& entry = entries_[index];
    // Adds the planned size, however many bytes were reported moved, and position_ goes to 0 so
    // that nothing counts twice. Both come before the quiet check because the progress needs them
    // under -q too.
    finished_bytes_ += entry_input_bytes(entry);
    position_ = 0;
    if (quiet_) return;
    clear_progress();
    std::string line;
    for (std::size_t i = 0; i < entry.sources.size(); ++i)
        line += (i > 0 ? ", " : "") + shown_name(entry.sources[i]);
    line += " ->";
    for (std::size_t i = 0; i < entry.outputs.size(); ++i)
        line += (i > 0 ? ", " : " ") + shown_name(entry.outputs[i]);
    const output_format written = output_format_of(entry.how, motion_of(entry).plan);
    line += ": " + samples_words(written.sample) + ", " + channels_words(written.channels);
    line += picked_words(entry.how.channel_order, channel_mode_for(entry.how) == mode_split);
    // The shorter of a pair was padded: say by how much. (With a stream in
    // the pair, by how much is known only at its end.)
    for (std::size_t i = 0; i < entry.sources.size() && entry_length_known(entry); ++i) {
        const std::int64_t padded = entry_padding_bytes(entry, i);
        if (padded > 0)
            line += " (" + shown_name(entry.sources[i]) + " padded with " + silence_of(entry, padded) +
                    ")";
    }
    // Flushed line by line: scripts read these while the run goes on. A
    // stdout that went away only loses the line.
    out_ << line << std::endl;
}

void cli_window::clear_progress() {
    // Comes before the early return, since the scan line may be drawn while the progress is not.
    scan_line_.clear();
    if (!drawn_) return;
    err_ << "\r\033[K";
    err_.flush();
    drawn_ = false;
}

void cli_window::draw_progress(clock::time_point now) {
    if (total_bytes_ < 0 || current_ >= entries_.size()) return;
    const std::int64_t done = std::min(finished_bytes_ + position_, total_bytes_);
    const double seconds = std::chrono::duration<double>(now - started_).count();
    const double bytes_per_second = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const std::string rate = in_unit(static_cast<std::int64_t>(bytes_per_second),
                                     static_cast<std::int64_t>(bytes_per_second)) +
                             "/s";
    if (!total_known_) {
        // A stream: what came so far, no share of a whole nobody knows.
        err_ << '\r' << file_name_of(entries_[current_].sources.front()) << "  "
             << in_unit(done, done) << "  " << rate << "\033[K";
        err_.flush();
        drawn_ = true;
        return;
    }
    // 512 of 2048 bytes give 25; a call with no bytes at all counts as complete.
    const int percent = total_bytes_ > 0 ? static_cast<int>(done * 100 / total_bytes_) : 100;
    // The bytes left over the mean rate since started_: 1 MiB left at 512 KiB/s shows "0:02".
    // Without a rate yet, dashes stand in and nothing is divided by zero.
    const std::string eta =
        bytes_per_second > 0 ? duration(static_cast<double>(total_bytes_ - done) / bytes_per_second)
                             : std::string("--:--");
    // The return goes back to the first column, and the closing escape erases what a longer
    // earlier line left behind.
    err_ << '\r' << file_name_of(entries_[current_].sources.front()) << "  " << percent << "%  "
         << in_unit(done, total_bytes_) << " of " << in_unit(total_bytes_, total_bytes_) << "  "
         << in_unit(static_cast<std::int64_t>(bytes_per_second),
                    static_cast<std::int64_t>(bytes_per_second))
         << "/s  ETA " << eta << "\033[K";
    err_.flush();
    drawn_ = true;
}

} // namespace sonmira
