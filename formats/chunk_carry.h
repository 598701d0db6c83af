#pragma once

#include "chunk_table.h"
#include "ixml.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

// What a recording carries besides its samples (its time reference and
// history, track names, markers, loops, titles, chunks of other programs),
// and what each job does to it on the way into an output. Pure rules: the
// caller reads the source's chunk list and writes the chunks chosen here
// around the samples, and words the notes for the user.

enum class chunk_family : std::uint8_t { wav, aiff }; // RIFF/RIFX/RF64/BW64 WAVE; FORM AIFF/AIFC

struct chunk_form {
    chunk_family family = chunk_family::wav;
    chunk_byte_order order = chunk_byte_order::little_endian;
};

// One chunk of a source, in file order (every chunk of the list, layout
// ones included).
struct source_chunk {
    char id[4] = {};
    std::uint64_t offset = 0;       // of the id, in the source file
    std::uint64_t size = 0;         // contents as stated, pad not counted
    bool after_data = false;        // stands after the sample chunk
    bool past_end = false;          // its stated size runs past the end of the file
    std::vector<std::uint8_t> body; // filled only where carry_needs_body says so
};

// Whether the rules need this chunk's contents to carry it from `from` to
// `to`; every other chunk is copied as its bytes stand, by offset and size.
bool carry_needs_body(const char (&id)[4], chunk_form from, chunk_form to);
// A chunk every header writes anew or that is only padding ("fmt ", "data",
// "JUNK" ...): a source holding only these carries nothing.
bool written_anew(const char (&id)[4]);

struct carry_source {
    chunk_form form;
    std::vector<source_chunk> chunks;
    std::uint16_t channels = 1;
    std::string file_name; // its name without directory, for iXML's HISTORY
};

// Where an output channel's samples come from (0-based source in the
// entry, 1-based channel).
struct channel_origin {
    std::size_t source = 0;
    std::uint16_t channel = 1;
};

struct carry_output {
    chunk_form form;
    std::vector<channel_origin> channels; // one per output channel, in output order
    std::uint16_t split_index = 0; // a split: this output's place 1..split_count; 0: not a split
    std::uint16_t split_count = 0;
    std::string file_name;     // the output's name without directory
    std::string file_uid;      // a new FILE_UID for iXML (the caller makes it)
    std::uint32_t rate_hz = 0; // the rate the output states
    // The user gave another rate than the source states (smpl's
    // SamplePeriod follows).
    bool rate_changed = false;
    std::uint16_t bits = 16;
    // The data bytes are the source's, byte for byte (MD5 may stay).
    bool samples_unchanged = false;
    std::string program; // "sonmira-cli 0.31" for the CodingHistory line
};

// One chunk of the output: new contents, or the source's bytes copied as
// they stand.
struct carried_chunk {
    char id[4] = {};
    bool after_data = false;
    std::vector<std::uint8_t> body; // when !copied
    // The source's bytes: source/offset/size below (offset of the contents,
    // past the chunk's header; size without the pad byte).
    bool copied = false;
    std::size_t source = 0;
    std::uint64_t offset = 0, size = 0;
};

// What the front ends tell the user: data, never words.
enum class carry_action : std::uint8_t { kept, rewritten, dropped };
enum class carry_reason : std::uint8_t {
    none,
    channels_change,       // describes channels the output does not hold as the source did
    container_cannot_hold, // the output's container has no place for it
    runs_past_end,         // its stated size runs past the end of the source
    damaged,               // its contents cannot be read as what its id says
    backward_loop,         // a loop played backward, which AIFF cannot state
    samples_changed,       // a checksum of samples the output does not hold byte for byte
    too_many_loops,        // AIFF holds two loops (sustain and release)
    loop_type_unknown,     // a loop type of a sampler's own, which AIFF cannot state
    not_in_every_source,   // a join whose sources do not all hold it
    too_large,             // more than an output's header is given room for (carried_bytes_limit)
    too_many_markers,      // cue points past the markers AIFF's MARK can count
};

struct carry_note {
    char id[4] = {}; // the source's chunk id (a LIST: "LIST", with list_type "INFO"/"adtl")
    char list_type[4] = {};
    // One item of a LIST dropped on its own (an INFO text AIFF has no chunk
    // for, an adtl note); zeros for a whole chunk.
    char item_id[4] = {};
    carry_action action = carry_action::kept;
    carry_reason reason = carry_reason::none;
    // bext: its TimeReference and the rate that turns it into a time.
    std::uint64_t time_reference_samples = 0;
    std::uint32_t rate_hz = 0;
    // iXML: how many of the source's tracks the output lists; and when it
    // is dropped as damaged, what the XML library found.
    std::uint16_t tracks_kept = 0;
    std::uint16_t tracks_of_source = 0;
    ixml_problem ixml = ixml_problem::none;
    // smpl on its way to AIFF: the loops left out (backward_loop,
    // too_many_loops or loop_type_unknown give the first reason met).
    std::uint32_t loops_dropped = 0;
    // cue on its way to AIFF: the points left out (too_many_markers).
    std::uint32_t markers_dropped = 0;
};

struct carried_chunks {
    std::vector<carried_chunk> chunks; // in the order to write them
    std::vector<carry_note> notes;
    // A join: the sources' bext TimeReferences differ (the first's is taken).
    bool time_references_differ = false;
};

// A split calls this once per output; a join passes every source of the
// group; a swap, reorder or container change passes one source.
carried_chunks carry_chunks(std::span<const carry_source> sources, const carry_output& output);

} // namespace sonmira
