#include "entry_chunks.h"

#include "byte_order.h"
#include "path_names.h"
#include "sonmira_error.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace sonmira {

namespace {

// A chunk whose contents the rules would read but that is larger than any
// metadata a recorder writes is copied as its bytes stand: reading it whole
// would cost its size in memory.
constexpr std::uint64_t largest_body_read = std::uint64_t{16} << 20;
// Chunks read for the rules no further apart than this come in one read.
constexpr std::uint64_t read_together_gap = 64 * 1024;
// Chunks copied as they stand go from source to output in pieces of this.
constexpr std::int64_t copy_piece_bytes = std::int64_t{1} << 20;

std::vector<std::uint8_t> read_exactly(file_stream& source, std::uint64_t offset,
                                       std::uint64_t size, const std::string& path) {
    std::vector<std::uint8_t> body(static_cast<std::size_t>(size));
    source.seek(static_cast<std::int64_t>(offset));
    std::int64_t done = 0;
    while (done < static_cast<std::int64_t>(size)) {
        const std::int64_t got = source.read(body.data() + done, static_cast<std::int64_t>(size) - done);
        if (got <= 0) throw sonmira_error(error_kind::cannot_read, path, source.last_error());
        done += got;
    }
    return body;
}

bool carries_anything(std::span<const chunk_entry> chunks) {
    for (const chunk_entry& chunk : chunks)
        if (!written_anew(chunk.id)) return true;
    return false;
}

// A FILE_UID of the kind recorders write: unique enough that no two files
// of a set share one.
std::string new_file_uid() {
    static std::random_device device;
    static std::mt19937_64 generator(device());
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(generator()),
                  static_cast<unsigned long long>(generator()));
    return text;
}

// The output's samples are the source's byte for byte: one source and one
// output, every channel where it was, no byte turned or top bit flipped.
bool samples_unchanged(const conversion& how, const channel_plan& plan) {
    if (plan.in_channels.size() != 1 || plan.out_channels.size() != 1) return false;
    if (plan.in_channels[0] != plan.out_channels[0]) return false;
    for (const sample_move& move : plan.moves)
        if (move.in_channel != move.out_channel) return false;
    return !swaps_bytes(how) && how.dst_coding == how.src_format.coding;
}

// A chunk copied as it stands whose contents the check read already goes
// with those contents: read again for each output, it would cost a small
// file two calls more.
void take_read_bodies(carried_chunks& carried, std::span<const carry_source> sources) {
    for (carried_chunk& chunk : carried.chunks) {
        if (!chunk.copied || chunk.source >= sources.size()) continue;
        for (const source_chunk& read : sources[chunk.source].chunks) {
            if (read.offset + chunk_header_bytes != chunk.offset) continue;
            if (read.body.size() == chunk.size) {
                chunk.body = read.body;
                chunk.copied = false;
            }
            break;
        }
    }
}

// Chunks past carried_bytes_limit, the largest first taken, go with a note
// instead; those written anew are small and stay.
void drop_too_large(carried_chunks& carried) {
    const auto bytes_of = [](const carried_chunk& chunk) {
        return chunk.copied ? chunk.size : chunk.body.size();
    };
    std::uint64_t total = 0;
    for (const carried_chunk& chunk : carried.chunks) total += bytes_of(chunk);
    while (total > carried_bytes_limit) {
        auto largest = std::max_element(
            carried.chunks.begin(), carried.chunks.end(),
            [&](const carried_chunk& a, const carried_chunk& b) { return bytes_of(a) < bytes_of(b); });
        total -= bytes_of(*largest);
        carry_note note;
        std::memcpy(note.id, largest->id, 4);
        note.action = carry_action::dropped;
        note.reason = carry_reason::too_large;
        // The note of the chunk as it was kept says no more.
        std::erase_if(carried.notes, [&](const carry_note& n) {
            return std::memcmp(n.id, largest->id, 4) == 0 && n.action != carry_action::dropped;
        });
        carried.notes.push_back(note);
        carried.chunks.erase(largest);
    }
}

} // namespace

chunk_form chunk_form_of(container type, byte_order stated_order) {
    if (type == container::aiff) return {chunk_family::aiff, chunk_byte_order::big_endian};
    return {chunk_family::wav, stated_order == byte_order::big ? chunk_byte_order::big_endian
                                                               : chunk_byte_order::little_endian};
}

chunk_form output_chunk_form(container type) { return chunk_form_of(type, byte_order::little); }

carry_source read_carry_source(file_stream& source, std::span<const chunk_entry> chunks,
                               chunk_form from, container output, std::uint16_t channels,
                               const std::string& path) {
    carry_source carried;
    carried.form = from;
    carried.channels = channels;
    carried.file_name = std::string(file_name_of(path));
    const chunk_form to = output_chunk_form(output);
    if (output == container::raw || !carries_anything(chunks)) return carried;
    std::vector<std::size_t> wanted; // the chunks whose contents the rules read
    for (const chunk_entry& entry : chunks) {
        source_chunk chunk;
        std::memcpy(chunk.id, entry.id, 4);
        chunk.offset = entry.offset;
        chunk.size = entry.size;
        chunk.after_data = entry.after_data;
        chunk.past_end = entry.past_end;
        if (!chunk.past_end && chunk.size <= largest_body_read && carry_needs_body(chunk.id, from, to))
            wanted.push_back(carried.chunks.size());
        carried.chunks.push_back(std::move(chunk));
    }
    // Chunks that stand close together (a recorder's bext, iXML and the rest
    // before its samples) come in one read: a small file's cost is its calls.
    for (std::size_t first = 0; first < wanted.size();) {
        std::size_t last = first;
        const auto end_of = [&](std::size_t k) {
            const source_chunk& c = carried.chunks[wanted[k]];
            return c.offset + chunk_header_bytes + c.size;
        };
        while (last + 1 < wanted.size() &&
               carried.chunks[wanted[last + 1]].offset <= end_of(last) + read_together_gap &&
               end_of(last + 1) - carried.chunks[wanted[first]].offset <= largest_body_read)
            ++last;
        const std::uint64_t from_offset = carried.chunks[wanted[first]].offset;
        const std::vector<std::uint8_t> span =
            read_exactly(source, from_offset, end_of(last) - from_offset, path);
        for (std::size_t k = first; k <= last; ++k) {
            source_chunk& c = carried.chunks[wanted[k]];
            const auto at = span.begin() + static_cast<std::ptrdiff_t>(c.offset + chunk_header_bytes - from_offset);
            c.body.assign(at, at + static_cast<std::ptrdiff_t>(c.size));
        }
        first = last + 1;
    }
    return carried;
}

std::vector<carried_chunks> carry_entry_chunks(std::span<const carry_source> sources,
                                               const conversion& how, const channel_plan& plan,
                                               std::span<const std::string> outputs,
                                               const entry_outputs_facts& facts) {
    std::vector<carried_chunks> carried;
    if (how.dst_container == container::raw || how.metadata == metadata_rule::strip) return carried;
    if (std::all_of(sources.begin(), sources.end(),
                    [](const carry_source& source) { return source.chunks.empty(); }))
        return carried;
    const bool split = outputs.size() > 1;
    for (std::size_t k = 0; k < outputs.size(); ++k) {
        carry_output output;
        output.form = output_chunk_form(how.dst_container);
        std::vector<sample_move> moves;
        for (const sample_move& move : plan.moves)
            if (move.output == k) moves.push_back(move);
        std::sort(moves.begin(), moves.end(), [](const sample_move& a, const sample_move& b) {
            return a.out_channel < b.out_channel;
        });
        for (const sample_move& move : moves)
            output.channels.push_back(
                {move.input, static_cast<std::uint16_t>(move.in_channel + 1)});
        if (split) {
            output.split_index = static_cast<std::uint16_t>(k + 1);
            output.split_count = static_cast<std::uint16_t>(outputs.size());
        }
        output.file_name = std::string(file_name_of(outputs[k]));
        output.file_uid = new_file_uid();
        output.rate_hz = static_cast<std::uint32_t>(how.rate_hz);
        output.rate_changed = facts.source_rate_hz > 0 && how.rate_hz > 0 &&
                              facts.source_rate_hz != how.rate_hz;
        output.bits = valid_bits_of(how.src_format);
        output.samples_unchanged = samples_unchanged(how, plan);
        output.program = how.program;
        carried.push_back(carry_chunks(sources, output));
        take_read_bodies(carried.back(), sources);
        drop_too_large(carried.back());
    }
    // Nothing to write for any output: the plain headers.
    if (std::all_of(carried.begin(), carried.end(),
                    [](const carried_chunks& c) { return c.chunks.empty() && c.notes.empty(); }))
        carried.clear();
    return carried;
}

carried_bytes lay_out_chunks(const carried_chunks& chunks, container output,
                             std::span<file_stream> sources,
                             std::span<const std::string> source_paths) {
    carried_bytes laid;
    const bool big = output_chunk_form(output).order == chunk_byte_order::big_endian;
    std::size_t before_bytes = 0, after_bytes = 0;
    for (const carried_chunk& chunk : chunks.chunks) {
        const std::uint64_t size = chunk.copied ? chunk.size : chunk.body.size();
        (chunk.after_data ? after_bytes : before_bytes) +=
            static_cast<std::size_t>(chunk_header_bytes + size + (size & 1));
    }
    laid.before.reserve(before_bytes);
    laid.after.reserve(after_bytes);
    for (const carried_chunk& chunk : chunks.chunks) {
        std::vector<std::uint8_t>& out = chunk.after_data ? laid.after : laid.before;
        const std::uint64_t size = chunk.copied ? chunk.size : chunk.body.size();
        std::uint8_t header[chunk_header_bytes];
        std::memcpy(header, chunk.id, 4);
        if (big)
            int_to_be32(static_cast<std::uint32_t>(size), header + 4);
        else
            int_to_le32(static_cast<std::uint32_t>(size), header + 4);
        out.insert(out.end(), header, header + chunk_header_bytes);
        if (chunk.copied) {
            file_stream& source = sources[chunk.source];
            std::uint64_t done = 0;
            while (done < size) {
                const std::uint64_t piece =
                    std::min<std::uint64_t>(size - done, copy_piece_bytes);
                const std::vector<std::uint8_t> bytes =
                    read_exactly(source, chunk.offset + done, piece, source_paths[chunk.source]);
                out.insert(out.end(), bytes.begin(), bytes.end());
                done += piece;
            }
        } else {
            out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        }
        if (size & 1) out.push_back(0);
    }
    return laid;
}

} // namespace sonmira
