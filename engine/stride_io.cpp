#include "stride_io.h"

#include "audio.h"
#include "frame_permutation.h"
#include "sonmira_error.h"

#include <algorithm>
#include <cstring>
#include <sys/uio.h>
#include <vector>

namespace sonmira {

namespace {

// A stride is read and reordered a piece at a time, each piece reordered
// right after its read, while it is still in the processor's second-level
// cache: a whole stride read first (1 MB) has left that cache by the time
// the reordering reaches it, and the reordering then costs as much as the
// copy itself. A join reads every piece into one small place at the start
// of staging, so the kernel's copy lands in cache too. Whole blocks of the
// transfer, so every piece holds whole frames (and whole wide periods, an
// even count, where the frames divide the block itself).
constexpr std::int64_t piece_blocks = 4;
constexpr std::int64_t piece_bytes = piece_blocks * block_size;
std::int64_t piece_bytes_of(const conv_job& job) {
    return piece_blocks * transfer_block_bytes(job);
}
// A split's pieces are whole runs of the bounce buffer, read where they
// stay (see split_in_place): whole frames of a split's 4 or 6 bytes.
constexpr std::int64_t split_piece_bytes = 8 * bounce_bytes;
static_assert(bounce_bytes % 12 == 0);

// Reordered bytes are put together in the job's bounce buffer, then copied
// to their place in the stride a run at a time: the copy fills whole cache
// lines, where a kernel's scattered stores straight into the stride had
// each line fetched back first from the other processor, which last read
// it for the writes (a split, a join and the sample map took half again as
// long as a copy that way).
//
// A split's bytes go back where they were read, which the read has just
// brought into this processor's cache: each run of bounce_bytes of the
// stride then holds its even bytes in its first half and its odd bytes in
// its second (a short last run too, its halves as far apart), and each
// output is written from its halves of the runs.
void split_in_place(const frame_permutation& permutation, std::uint8_t* data, std::int64_t count,
                    std::uint8_t* bounce) {
    constexpr std::int64_t half = bounce_bytes / 2;
    for (std::int64_t done = 0; done < count; done += bounce_bytes) {
        const std::int64_t n = std::min(bounce_bytes, count - done);
        permutation.apply_split(data + done, n, bounce, bounce + half);
        std::memcpy(data + done, bounce, static_cast<std::size_t>(n / 2));
        std::memcpy(data + done + half, bounce + half, static_cast<std::size_t>(n / 2));
    }
}

// The first pairs bytes of one output of a split (half 0: the even bytes,
// 1: the odd) as split_in_place laid them out in block.
std::vector<iovec> split_halves(const std::uint8_t* block, std::int64_t pairs, int half) {
    constexpr std::int64_t run_pairs = bounce_bytes / 2;
    std::vector<iovec> parts;
    parts.reserve(static_cast<std::size_t>(pairs / run_pairs + 1));
    for (std::int64_t at = 0; at < pairs; at += run_pairs)
        parts.push_back({const_cast<std::uint8_t*>(block) + 2 * at + half * run_pairs,
                         static_cast<std::size_t>(std::min(run_pairs, pairs - at))});
    return parts;
}

void join_through(const frame_permutation& permutation, const std::uint8_t* first,
                  const std::uint8_t* second, std::int64_t pairs, std::uint8_t* out,
                  std::uint8_t* bounce) {
    for (std::int64_t done = 0; done < pairs; done += bounce_bytes / 2) {
        const std::int64_t n = std::min(bounce_bytes / 2, pairs - done);
        permutation.apply_join(first + done, second + done, n, bounce);
        std::memcpy(out + 2 * done, bounce, static_cast<std::size_t>(2 * n));
    }
}

// The sample map lays a stride out in runs of whole frames, as many as the
// bounce buffer holds: each run holds its frames of every output, one
// output after the other, each with room for a whole run's (so a short
// last run, and a writer that takes fewer frames after a stop, find them
// where a whole run puts them). A frame takes the room of its inputs' or
// its outputs' bytes, whichever is more (channels picked may be fewer or
// more than the source's). A single input whose outputs take no more room
// is read where its runs are laid out, and moved there, through the
// bounce buffer, while in cache.
std::int64_t run_frames(const sample_map& map) {
    return std::max<std::int64_t>(1, bounce_bytes / map.moving_frame_bytes());
}

bool maps_in_place(const sample_map& map) {
    return map.inputs() == 1 && map.out_frames_bytes() <= map.frame_bytes();
}

// Where output o's frames of the run at frame begin lie in block.
std::uint8_t* run_place(const sample_map& map, std::uint8_t* block, std::int64_t begin, int o) {
    std::int64_t before = 0;
    for (int k = 0; k < o; ++k) before += map.out_frame_bytes(k);
    return block + begin * map.moving_frame_bytes() + run_frames(map) * before;
}

// The frames of a stride whose runs fit its buffer.
std::int64_t stride_frames(const sample_map& map) {
    return stride_bytes / map.moving_frame_bytes();
}

// frames frames of each input (ins[i]) moved into the runs of block from
// frame first on, first being the start of a run. ins may lie in those
// runs themselves: each run is read before it is written.
void map_into_runs(const sample_map& map, const std::uint8_t* const* ins, std::uint8_t* block,
                   std::int64_t first, std::int64_t frames, std::uint8_t* bounce) {
    const std::int64_t most = run_frames(map);
    const std::uint8_t* in[max_channels];
    std::uint8_t* put[max_channels];
    for (std::int64_t done = 0; done < frames; done += most) {
        const std::int64_t n = std::min(most, frames - done);
        for (int i = 0; i < map.inputs(); ++i) in[i] = ins[i] + done * map.in_frame_bytes(i);
        std::uint8_t* at = bounce;
        for (int o = 0; o < map.outputs(); ++o) {
            put[o] = at;
            at += n * map.out_frame_bytes(o);
        }
        map.apply(in, put, n);
        for (int o = 0; o < map.outputs(); ++o)
            std::memcpy(run_place(map, block, first + done, o), put[o],
                        static_cast<std::size_t>(n * map.out_frame_bytes(o)));
    }
}

void store(output_file& output, const std::uint8_t* bytes, std::int64_t count) {
    if (output.stream().write(bytes, count) != count)
        throw sonmira_error(error_kind::cannot_write, output.final_path(),
                            output.stream().last_error());
}

void store(output_file& output, std::vector<iovec> parts, std::int64_t count) {
    if (output.stream().write_parts(parts.data(), parts.size()) != count)
        throw sonmira_error(error_kind::cannot_write, output.final_path(),
                            output.stream().last_error());
}

// Bytes to take from each input for a request of requested bytes of block;
// in a join, the pair's (job.data_length is the longer input's). Up to the
// end of the data's whole frames: a trailing partial frame is never asked
// for.
std::int64_t take_count(const conv_job& job, int inputs, std::int64_t requested,
                        std::int64_t taken) {
    const std::int64_t left = whole_frame_bytes(job, inputs, job.data_length) - taken;
    return std::clamp<std::int64_t>(left, 0, std::min(requested, stride_bytes) / inputs);
}

// Where the whole frames of source index's data end.
std::int64_t whole_data_end(const conv_job& job, int inputs, int index) {
    return data_offset_of(job, index) +
           whole_frame_bytes(job, inputs, job.src_lengths[static_cast<std::size_t>(index)]);
}

// Bytes of a read that ended the data short (a stream's end, a source cut
// short meanwhile) past the source's last whole frame, which it then leaves
// out: how many of the piece of got bytes just read to drop.
std::int64_t partial_frame_read(const conv_job& job, int inputs, int index, std::int64_t got) {
    const std::int64_t delivered =
        job.src[static_cast<std::size_t>(index)].position() - data_offset_of(job, index);
    return std::min(got, delivered % source_frame_bytes(job, inputs));
}

// Up to count bytes of one input of a join, read where its whole frames
// still run and silence (zero samples in its coding) after their end, so
// that the shorter of a pair lasts as long as the longer. A source that
// delivers less than its data ends short, and so does the pair. The
// silence starts on a sample's edge: the data end on one, and so does
// every piece.
std::int64_t read_padded(conv_job& job, int inputs, int index, std::uint8_t* into,
                         std::int64_t count) {
    file_stream& source = job.src[static_cast<std::size_t>(index)];
    const std::int64_t wanted =
        std::clamp<std::int64_t>(whole_data_end(job, inputs, index) - source.position(), 0, count);
    const std::int64_t got = wanted > 0 ? source.read(into, wanted) : 0;
    if (got < wanted) return got - partial_frame_read(job, inputs, index, got);
    if (got == count) return count;
    const std::array<std::uint8_t, 8>& silence = job.src_silence[static_cast<std::size_t>(index)];
    // A join's sources are mono: a frame is a sample.
    const auto sample = std::min<std::size_t>(
        silence.size(), static_cast<std::size_t>(source_frame_bytes(job, inputs)));
    if (std::all_of(silence.begin(), silence.begin() + sample,
                    [&](std::uint8_t b) { return b == silence[0]; })) {
        std::fill(into + got, into + count, silence[0]);
    } else {
        for (std::int64_t at = got; at < count; at += static_cast<std::int64_t>(sample))
            std::memcpy(into + at, silence.data(),
                        std::min<std::size_t>(sample, static_cast<std::size_t>(count - at)));
    }
    return count;
}

// The inputs of a join come in a piece at a time into the start of staging
// and are moved out while they are in cache; a single input is read into
// the runs themselves.
std::int64_t read_mapped(conv_job& job, std::int64_t requested, stride_buffers& buffers) {
    const sample_map& map = *job.map;
    const std::int64_t frame = map.frame_bytes();
    const int inputs = map.inputs();
    std::int64_t taken = 0;
    for (int i = 0; i < inputs; ++i)
        taken = std::max(taken, job.src[i].position() - data_offset_of(job, i));
    // Frames of each input still to come: a group runs as long as its
    // longest source.
    const std::int64_t left = (job.data_length - taken) / map.in_frame_bytes(0);
    const std::int64_t frames = std::clamp<std::int64_t>(
        left, 0, std::min(std::min(requested, stride_bytes) / frame, stride_frames(map)));
    const std::int64_t piece_frames = 8 * run_frames(map);
    std::uint8_t* block = buffers.block.get();
    const std::uint8_t* ins[max_channels];
    std::int64_t done = 0;
    while (done < frames) {
        const std::int64_t wanted = std::min(piece_frames, frames - done);
        std::int64_t delivered = wanted;
        std::uint8_t* at = maps_in_place(map) ? block + done * frame : buffers.staging.get();
        for (int i = 0; i < inputs; ++i) {
            ins[i] = at;
            const std::int64_t bytes = wanted * map.in_frame_bytes(i);
            const std::int64_t got =
                inputs == 1 ? job.src[0].read(at, bytes) : read_padded(job, inputs, i, at, bytes);
            delivered = std::min(delivered, got / map.in_frame_bytes(i));
            at += bytes;
        }
        map_into_runs(map, ins, block, done, delivered, job.bounce.get());
        done += delivered;
        if (delivered < wanted) break;
    }
    return done * frame;
}

void write_mapped(conv_job& job, const stride_buffers& buffers, std::int64_t count) {
    const sample_map& map = *job.map;
    const std::int64_t frames = count / map.frame_bytes();
    const std::int64_t most = run_frames(map);
    std::int64_t written = 0;
    for (int o = 0; o < map.outputs(); ++o) {
        std::vector<iovec> parts;
        parts.reserve(static_cast<std::size_t>(frames / most + 1));
        for (std::int64_t begin = 0; begin < frames; begin += most)
            parts.push_back({run_place(map, buffers.block.get(), begin, o),
                             static_cast<std::size_t>(std::min(most, frames - begin) *
                                                      map.out_frame_bytes(o))});
        written = frames * map.out_frame_bytes(o);
        store(job.dst[o], std::move(parts), written);
    }
    job.bytes_written += written;
}

} // namespace

std::int64_t stride_wanted(const conv_job& job, std::int64_t bytes) {
    const std::int64_t most =
        job.map != nullptr ? stride_frames(*job.map) * job.frame_bytes : stride_bytes;
    return std::min(bytes, most) / job.frame_bytes * job.frame_bytes;
}

std::int64_t read_block(conv_job& job, int inputs, int outputs, std::int64_t requested,
                        const frame_permutation& permutation, stride_buffers& buffers) {
    if (job.map != nullptr) return read_mapped(job, requested, buffers);
    const std::int64_t taken = job.src[0].position() - job.data_offset;
    if (inputs == 2) {
        // Past its data a source stays where its data end: the pair's count
        // goes by the longer one.
        // The longer source reads to the pair's end, so its place tells
        // what the pair has taken; the shorter stays where its data end.
        const std::int64_t count = take_count(
            job, inputs, requested, std::max(taken, job.src[1].position() - job.src_offsets[1]));
        std::uint8_t* first = buffers.staging.get();
        std::uint8_t* second = first + piece_bytes / 2;
        const std::int64_t piece = piece_bytes_of(job);
        std::int64_t pairs = 0;
        while (pairs < count) {
            const std::int64_t wanted = std::min(count - pairs, piece / 2);
            const std::int64_t got_first = read_padded(job, inputs, 0, first, wanted);
            const std::int64_t got_second = read_padded(job, inputs, 1, second, wanted);
            // Should the sources ever deliver different counts, the pairs
            // both delivered still go out; the short block then ends the
            // transfer. Each delivers whole samples.
            const std::int64_t got = std::min(got_first, got_second);
            join_through(permutation, first, second, got, buffers.block.get() + 2 * pairs,
                         job.bounce.get());
            pairs += got;
            if (got < wanted) break;
        }
        return 2 * pairs;
    }
    const std::int64_t count = take_count(job, inputs, requested, taken);
    const std::int64_t most = outputs == 2 ? split_piece_bytes : piece_bytes_of(job);
    std::int64_t got = 0;
    while (got < count) {
        const std::int64_t wanted = std::min(count - got, most);
        std::int64_t piece = job.src[0].read(buffers.block.get() + got, wanted);
        const bool short_read = piece < wanted;
        if (short_read) piece -= partial_frame_read(job, inputs, 0, piece);
        if (outputs == 2)
            split_in_place(permutation, buffers.block.get() + got, piece, job.bounce.get());
        else
            permutation.apply(buffers.block.get() + got, piece);
        got += piece;
        if (short_read) break;
    }
    return got;
}

void write_block(conv_job& job, int outputs, const stride_buffers& buffers, std::int64_t count) {
    if (count <= 0) return;
    if (job.map != nullptr) return write_mapped(job, buffers, count);
    if (outputs != 2) {
        store(job.dst[0], buffers.block.get(), count);
        job.bytes_written += count;
        return;
    }
    const std::int64_t pairs = count / 2;
    store(job.dst[0], split_halves(buffers.block.get(), pairs, 0), pairs);
    store(job.dst[1], split_halves(buffers.block.get(), pairs, 1), pairs);
    job.bytes_written += pairs;
}

} // namespace sonmira
