#pragma once

#include "audio.h"
#include "conversion.h"
#include "chunk_table.h"
#include "file_stream.h"
#include "seldom_list.h"
#include "source_header.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sonmira {

// What tells whether a file is still the one read before: the same file
// (device, inode), the same size, not changed since.
struct file_state {
    file_stream::file_identity identity;
    std::int64_t size_bytes = 0;
    std::int64_t changed_ns = 0; // the inode's change time
    bool operator==(const file_state&) const = default;
};
file_state state_of(const file_stream& stream);

// A source as read once, so that Guess, the check before a run and the run
// itself share one reading of its header.
struct source_reading {
    file_state state;
    bool header_read = false; // false: taken as raw PCM, its first bytes not looked at
    source_header header;
};

// Reads the open source's header (one walk of its chunk list; a damaged
// one is searched once, reporting how far to progress to `progress`). A
// source taken as raw PCM (`as`) has no header to read.
source_reading read_source(file_stream& source, container as, const scan_progress& progress = {});
// The same whatever the source will be taken as: for Guess, which decides that.
source_reading read_source(file_stream& source, const scan_progress& progress = {});

// The readings a caller made before (Guess's, in the CLI), by path.
using source_readings = std::unordered_map<std::string, source_reading>;

// Where a source's samples lie and what its header states of them.
struct source_data {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    // What a WAV, AIFF or Sun audio header states of its samples; raw PCM
    // states nothing.
    bool has_header = false;
    // False for a source read as a stream whose header states no size (or
    // that has no header): length is then unknown_size, and the data end
    // where the stream ends. A stream's stated size is known, as a file's,
    // though the stream may end sooner. (Beside has_header, in the room
    // format's alignment leaves.)
    bool length_known = true;
    sample_format format; // width, valid bits, coding, byte order
    std::uint16_t channels = 0;
    std::uint32_t channel_mask = 0; // WAVE_FORMAT_EXTENSIBLE's speakers; 0: none stated
    std::int64_t sample_rate_hz = 0;
    // The file as it was when this was found.
    file_state state;
    // An AIFF whose COMM states another frame count than its SSND holds:
    // the data are SSND's whole frames; both counts for the user. -1: no
    // such difference.
    std::int64_t comm_frames = -1;
    std::int64_t ssnd_frames = -1;
    // The sample bytes the header states, where it states more than the
    // file holds (a copy cut short): length is what the file holds. Equal
    // to length otherwise, and for raw PCM.
    std::int64_t stated_length = 0;
    // The header's whole chunk list, for what the outputs carry; the check
    // lets go of it once it has chosen that.
    seldom_list<chunk_entry> chunks;
    // The file as the check opened it, held for the run that follows so
    // that it is opened once (only the first entries of a long list hold
    // theirs: see check_each_entry). None for the others and for a stream.
    std::shared_ptr<file_stream> opened;
};

// The sample bytes a source's header states beyond what the file holds
// (those its data were cut short by); 0 for a whole file and for a stream,
// whose end is known only when it comes.
std::int64_t missing_bytes(const source_data& data);

// The sample bytes a WAV/AIFF source really holds, from what its header
// states (see the definition for the rules).
std::int64_t usable_data_length(std::int64_t stated_bytes, bool stated_open_ended,
                                std::int64_t data_offset, std::int64_t file_size);

// Everything a source's header says of it, in the engine's words, made once
// from the header read: Guess and the check of a source before a run
// (locate_source_data) each take what they need from it.
struct source_description {
    // The container the first bytes name; raw for none that is read.
    container type = container::raw;
    // Neither WAV, AIFF nor Sun audio: the name of a container of coded
    // audio its first bytes name ("FLAC", "MP3" ...), empty for anything else.
    std::string foreign_container;
    // A container recognised but not read (Sony Wave64): `unsupported`
    // names it, nothing else is stated.
    bool container_unread = false;
    // Why the header's format cannot be read (damaged_header, invalid_rate,
    // naming the path): Guess refuses the source for it.
    std::optional<sonmira_error> format_error;
    // False: the header has no format description (a Sun audio header cut
    // off); then nothing below is stated.
    bool format_found = false;
    // The samples as stated; of a codec only the byte order (the container's).
    sample_format format;
    // What no setting moves, by the name users know it: a codec ("IMA
    // ADPCM", "compression 'ima4'") or a width `movable` refuses ("12-bit");
    // empty for samples the engine moves.
    std::string unsupported;
    std::uint32_t channels = 0;     // as stated, whatever the count
    std::uint32_t channel_mask = 0; // WAVE_FORMAT_EXTENSIBLE's speakers; 0: none stated
    std::int64_t rate_hz = 0;
    // Where the samples lie: length is what the file holds of the stated
    // length (see source_data for both and for length_known).
    std::int64_t data_offset = 0;
    std::int64_t data_length = 0;
    std::int64_t stated_length = 0;
    bool length_known = true;
    // An AIFF whose COMM states another frame count than its SSND holds
    // (the data are SSND's whole frames); -1 both where they agree.
    std::int64_t comm_frames = -1;
    std::int64_t ssnd_frames = -1;
    // The WAV or AIFF chunk list, in file order (chunk_table::chunks).
    std::vector<chunk_entry> chunks;
    // Why its samples cannot be taken (the first reason, as
    // locate_source_data lists them); none: they can.
    std::optional<sonmira_error> refusal;
};

// The description of a source whose header is `header`, errors naming path.
source_description describe_source(const source_header& header, const std::string& path);

// Where the sample data of a source taken as `as` lie: raw PCM is all
// data; WAV, AIFF and Sun audio through their headers. A header that
// locates no data throws no_sample_data, one too damaged to tell throws
// damaged_header; samples the engine does not move (a codec, named as
// users know it: "IMA ADPCM", "compression 'ima4'"; a width `movable`
// refuses) and 0 or more than max_channels channels throw
// unsupported_format.
source_data locate_source_data(const source_reading& reading, container as,
                               const std::string& path);

// The data of a raw source whose first skip_bytes are not samples (a
// device's own header): they start after those. A file that holds fewer
// throws skip_past_end (detail: its size in bytes); a stream's end is not
// known yet.
void skip_leading_bytes(source_data& data, std::int64_t skip_bytes, const std::string& path);

// The name users know samples by: "8-bit", "24-bit", "32-bit float",
// "u-law", "A-law".
std::string sample_format_name(const sample_format& format);

// Refuses (format_mismatch) a source whose header states samples other
// than the conversion's: another width or coding (signed, unsigned, float,
// u-law, A-law: the first source's, which the conversion takes, or one
// that changed since), or another channel count than src_channels or else
// the source layout's (neither chosen: not compared). Valid bits and byte
// order are no mismatch: the samples move at their width, and an order
// the settings give applies to every source.
void check_source_matches(const source_data& data, const conversion& how,
                          const std::string& path);

} // namespace sonmira
