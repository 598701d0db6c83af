#pragma once

#include "channel_plan.h"
#include "chunk_carry.h"
#include "chunk_table.h"
#include "conversion.h"
#include "file_stream.h"
#include "output_headers.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sonmira {

// What an entry's outputs carry of the chunks their sources hold besides
// the samples (a recording's time reference, track names, markers, loops,
// tags): chosen once per entry from each source's chunk list, laid out when
// its outputs are written.

// Where the chunks of a source with a header stand, and how their integers
// lie: RIFX's big-endian, AIFF's always.
chunk_form chunk_form_of(container type, byte_order stated_order);
// The output's; none for raw PCM, which carries nothing.
chunk_form output_chunk_form(container type);

// The most bytes of carried chunks one output holds in memory on their way
// into its header: a chunk of another program larger than that (no
// recorder's metadata comes near it) is dropped, named, rather than a split
// of many files holding it once per file.
inline constexpr std::uint64_t carried_bytes_limit = std::uint64_t{64} << 20;

// The source's chunks as the rules take them, the contents of those the
// rules rewrite read from the open source. Empty for a source without any
// chunk but those of its layout, so that a plain file costs nothing more.
carry_source read_carry_source(file_stream& source, std::span<const chunk_entry> chunks,
                               chunk_form from, container output, std::uint16_t channels,
                               const std::string& path);

// What the entry's sources (a join's group, in order) give each of its
// outputs: one per output, in order; empty where nothing is carried (a raw
// output, metadata stripped, or sources without any chunk to carry).
struct entry_outputs_facts {
    std::int64_t source_rate_hz = 0; // what the first source states; 0: none
};
std::vector<carried_chunks> carry_entry_chunks(std::span<const carry_source> sources,
                                               const conversion& how, const channel_plan& plan,
                                               std::span<const std::string> outputs,
                                               const entry_outputs_facts& facts);

// The chunks laid out whole for the header writer, those copied as they
// stand read from the entry's open sources; a failed read throws
// cannot_read naming the source's path.
carried_bytes lay_out_chunks(const carried_chunks& chunks, container output,
                             std::span<file_stream> sources,
                             std::span<const std::string> source_paths);

} // namespace sonmira
