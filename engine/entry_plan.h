#pragma once

#include "channel_plan.h"
#include "conversion.h"
#include "entry_chunks.h"
#include "frame_permutation.h"
#include "output_headers.h"
#include "sample_map.h"
#include "seldom_list.h"
#include "source_reader.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace sonmira {

// How the samples of entries of one shape move: one conversion (as the
// check took it) of sources that state one channel count. Worked out once
// and shared, so that a long list of like files holds one of these, not one
// channel plan and sample map per file.
struct entry_shape {
    conversion how;
    std::uint16_t found_channels = 0; // what the first source states; 0: raw PCM
    entry_motion motion;              // the channel plan, and the byte pattern where one serves
    std::optional<sample_map> map;    // where no byte pattern serves
    // The byte pattern parsed (every byte in its place where the map
    // serves): its tables take longer to build than a small file to copy.
    std::optional<frame_permutation> permutation;
    // What every output states besides its size; its WAV size fields are
    // chosen per entry, by the size it states.
    output_format format;
    std::vector<std::int64_t> source_frame_bytes; // of each source, by its index
};

// One source's share of an entry's bytes.
struct planned_source {
    // After its last whole frame: bytes that go to no output (0 for a
    // stream, whose end is not known yet).
    std::int64_t partial_frame_bytes = 0;
    // The silence added after its whole frames, where it is a join's
    // shorter source.
    std::int64_t padding_bytes = 0;
};

// Everything the check works out about one entry before a byte is written,
// which the run, the dry run and the printers read rather than work out
// again: its shape, and its own sizes.
struct entry_plan {
    std::shared_ptr<const entry_shape> shape; // none: not checked, or refused
    // Sample bytes of one input the transfer takes: of a join, the longest
    // source's whole frames, the shorter padded with silence.
    std::int64_t input_bytes = 0;
    // The sample bytes each output's header states (unknown_data_bytes
    // where a stream's length is known only at its end).
    std::int64_t output_bytes = 0;
    // The outputs' format with its size fields chosen for output_bytes: the
    // header's layout holds from its first writing to its rewriting.
    output_format format;
    // The data have a length known in advance: no stream among the sources.
    // (Beside format, in the room its alignment leaves.)
    bool length_known = true;
    // The chunks were let go after the check (their notes kept): the run
    // chooses them again, from each source's chunk list kept in its data.
    bool carry_again = false;
    std::int64_t header_bytes = 0; // before the first sample
    // By the entry's source index; empty where every source gives all its
    // bytes and gets no padding, as a plain file does (a long list of them
    // holds no block each): see source().
    seldom_list<planned_source> sources;
    planned_source source(std::size_t index) const {
        return index < sources.size() ? sources[index] : planned_source{};
    }
    // What each output carries of its sources' chunks besides their
    // samples, one per output; empty where none carries any (see
    // carry_entry_chunks), as for most files.
    seldom_list<carried_chunks> chunks;
};

// The plan of an entry of that conversion over the data found of its
// sources, cut to the conversion's frame limit (data are cut in place).
// `like`, a shape planned before, is shared where the entry has the same
// shape. A channel order or layout the sources cannot give throws as
// plan_channels does.
entry_plan plan_entry(const conversion& how, std::span<source_data> data,
                      const std::shared_ptr<const entry_shape>& like = {});

} // namespace sonmira
