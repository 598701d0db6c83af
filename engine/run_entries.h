#pragma once

#include "channel_plan.h"
#include "conversion.h"
#include "entry_plan.h"
#include "mostly_one_list.h"
#include "output_headers.h"
#include "output_names.h"
#include "seldom_list.h"
#include "shared_value.h"
#include "sonmira_error.h"
#include "source_reader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sonmira {

class run_events;

// Told how far a long read of a damaged header got: the source, bytes
// passed, of its size.
using source_scan_progress =
    std::function<void(const std::string& path, std::int64_t done_bytes, std::int64_t total_bytes)>;

// What a caller brings to the reading of sources.
struct source_reading_options {
    // Readings made before in the same call (Guess's in the CLI): a source
    // unchanged since is not read again. The check adds the readings it
    // makes, so that a later check in the call reads no source again.
    source_readings* known = nullptr;
    // False for a caller whose check is the last to read its sources (the
    // run then takes the data the check found): the check adds nothing to
    // `known` and lets go of each reading once its entry is checked, so
    // that a long list costs no header per file.
    bool keep_readings = true;
    source_scan_progress progress;
};

// What a source's header states that its entry's settings take otherwise.
// A setting chosen applies to every source of the run, this one too; the
// front ends say so. (Each source's own length is in its data: see
// missing_bytes.)
enum class overridden_fact : std::uint8_t {
    byte_order, // the samples are read in the conversion's order, not the header's
    rate,       // the output states the conversion's rate, not the header's
};
struct header_overridden {
    std::size_t source = 0; // the entry's source, by its index in sources
    overridden_fact fact = overridden_fact::byte_order;
    // What the header states; the entry's own is in its conversion
    // (order_of_source, rate_hz).
    byte_order stated_order = byte_order::little;
    std::int64_t stated_rate_hz = 0;
};

// One entry of a run: a source (a join: its group, in the order given), how
// it is converted and where it goes.
struct run_entry {
    mostly_one_list<std::string> sources;
    // Entries made with one conversion share it (a long list of like files
    // holds one); the check gives an entry its own where a source's header
    // changes it (take_stated_samples).
    shared_value<conversion> how;
    mostly_one_list<std::string> outputs; // one; a split: one per channel, in order
    // Filled by check_entries: each source's data, as found then, and what
    // their headers state that the settings override, source by source.
    std::vector<source_data> data;
    seldom_list<header_overridden> overridden; // empty for most sources
    // Filled by check_entries too: what the run does with those data,
    // which the run, the dry run and the printers read.
    entry_plan plan;
    // Set by the check where it found no file under any output's name: none
    // of them is then a file the program already has open (its standard
    // output), and a front end need not look at them again to know it.
    bool outputs_new = false;
};

enum class run_result {
    finished, // every entry converted
    stopped,  // a stop ended the run after a block
    failed,   // an error ended it; the unfinished outputs are gone
};

struct run_outcome {
    run_result result = run_result::finished;
    int files_done = 0; // sources completely processed
    std::optional<sonmira_error> error; // what ended a failed run
};

// The sources of a run taken as its entries take them: join_count at a
// time in a join (those left over are left out), one by one otherwise.
std::size_t sources_per_entry(channel_mode_t mode, std::uint16_t join_count = 2);
std::vector<std::vector<std::string>> group_sources(const std::vector<std::string>& sources,
                                                    channel_mode_t mode,
                                                    std::uint16_t join_count = 2);

// What an output does to a file that already has its name.
enum class existing_output : std::uint8_t {
    replaced, // the finished output takes the name over, in one step
    kept,     // the entry is refused (output_exists) before anything is written
};

// Everything that can be known before a byte is written, for each entry:
// each source opens, is a regular file, has data we can convert that match
// its settings; each output's place can take it, its header can state its
// size, it replaces no listed source (nor any file at all where existing
// files are kept; a stream replaces nothing) and no other entry writes it
// (the later of two entries is the one refused). Fills each entry's data and
// plan; gives
// the first refusal of each entry refused, in the entries' order (those that
// pass take no room: a list of many files is mostly those). A stop throws
// interrupted. Each source's header is read once (not at all when `reading`
// knows it). The sources of the first entries that pass stay open for the
// run (see source_data::opened), a bounded number however long the list.
struct entry_refusal {
    std::size_t entry; // its index in entries
    sonmira_error error;
};
std::vector<entry_refusal> check_each_entry(
    std::vector<run_entry>& entries, const source_reading_options& reading = {},
    existing_output existing = existing_output::replaced);
// The same, all or nothing: throws the first entry's refusal.
void check_entries(std::vector<run_entry>& entries, const source_reading_options& reading = {});

// The run: check_entries (unless the caller has just run check_each_entry
// on these very entries and passes checked), then every entry in order
// until the end of the list or stop_requested, which it reads after every
// block and clears at its end. Never throws a sonmira_error: a failure closes the streams,
// removes the unfinished outputs and comes back in the outcome. A source
// unchanged since its check (or since `known` read it) is not read again;
// long reads of a damaged header are reported as header_read events.
run_outcome run_entries(std::vector<run_entry>& entries, run_events& events,
                        source_readings* known = nullptr, bool checked = false);

} // namespace sonmira
