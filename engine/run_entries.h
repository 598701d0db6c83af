#pragma once

#include "audio.h"
#include "conv_settings.h"
#include "output_headers.h"
#include "source_reader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sonmira {

class run_window;

// Selections of dst_type and src_type.
inline constexpr int type_raw_pcm = 0;
inline constexpr int type_wav = 1;
inline constexpr int type_aiff = 2;
// The container a selection of src_type or dst_type stands for.
container container_of_type(int type);

// Told how far a long read of a damaged header got: the source, bytes
// passed, of its size.
using source_scan_progress =
    std::function<void(const std::string& path, std::int64_t done_bytes, std::int64_t total_bytes)>;

// What a caller brings to the reading of sources.
struct source_reading_options {
    // Readings made before in the same call (Guess's in the CLI): a source
    // unchanged since is not read again.
    const source_readings* known = nullptr;
    source_scan_progress progress;
};

enum class run_result {
    check_failed, // a check's message box was shown; nothing was touched
    finished,     // every entry converted
    stopped,      // "Stop it" ended the run after a block
};

// How one entry is converted. The window gives every entry of a run the
// same; the CLI gives each file what its own header says.
struct entry_settings {
    std::uint16_t bits = 16;
    int src_type = type_raw_pcm; // 0 raw PCM, 1 WAV, 2 AIFF
    int src_most = -1;           // 0 Mono, 1 DualMono, 2 Stereo, -1 none
    int dst_most = 0;            // 0 Mono, 1 DualMono, 2 Stereo L/R, 3 Stereo R/L
    bool swap = false;           // source and output byte orders differ
    output_format format;        // the output's type, rate, channels and bits
};

// One entry of a run: a source (a join: its pair, first then second), how
// it is converted and where it goes.
struct run_entry {
    std::vector<std::string> sources;
    entry_settings settings;
    std::vector<std::string> outputs; // one; a split: "_L" then "_R"
    // Filled by check_entries: each source's data, as found then.
    std::vector<source_data> data;
};

struct run_outcome {
    run_result result = run_result::finished;
    int files_done = 0;  // sources completely processed
    int files_total = 0; // sources listed
};

channel_mode_t entry_mode(const entry_settings& settings);
// Sample bytes each output of the entry gets, from the data found.
std::int64_t entry_output_bytes(const run_entry& entry);
// Channels a source holds under the chosen source layout: 1 for Mono and
// DualMono, 2 for Stereo, 0 when none was chosen.
std::uint16_t source_channels(int src_most);
// Channels of the output: 2 for Stereo L/R and R/L, 1 for Mono and DualMono.
std::uint16_t output_channels(int dst_most);

// The outputs an entry writes: dest_dir (ending in '/'), the file name of
// the source they are named after with its own extension, "_L"/"_R" in a
// split, then the extension.
std::vector<std::string> output_names(const std::string& dest_dir, const std::string& source,
                                      const std::string& extension, channel_mode_t mode);

// Everything that can be known before a byte is written, for all entries:
// each source opens, is a regular file, has data we can convert that match
// its settings; no output fits no header, replaces a listed source or is
// written by two entries. Throws the first failure as a sonmira_error.
// Each source's header is read once; what was found stays in entry.data.
void check_entries(std::vector<run_entry>& entries, const source_reading_options& reading = {});

// The run after its settings were checked: the controls disabled, "Stop
// it", check_entries, every entry in order, Ready again and the final text.
// On an error it closes its streams, removes the unfinished outputs,
// restores the window to Ready and rethrows.
// A source unchanged since its check is not read again.
run_outcome run_entries(std::vector<run_entry>& entries, run_window& window,
                        const source_reading_options& reading = {});

} // namespace sonmira
