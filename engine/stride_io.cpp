#include "stride_io.h"

#include "audio.h"
#include "sonmira_error.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unistd.h>

namespace sonmira {

namespace {

// Where the whole frames of source index's data end.
std::int64_t whole_data_end(const conv_job& job, int index) {
    return data_offset_of(job, index) +
           whole_frame_bytes(job, job.src_lengths[static_cast<std::size_t>(index)]);
}

// A read that ended the data short (a stream's end, a source cut short
// meanwhile) leaves out the partial frame past the source's last whole
// one: how many of the got_bytes just read that is.
std::int64_t partial_frame_read(const conv_job& job, int index, std::int64_t got_bytes) {
    const std::int64_t delivered =
        job.src[static_cast<std::size_t>(index)].position() - data_offset_of(job, index);
    return std::min(got_bytes, delivered % source_frame_bytes(job));
}

} // namespace

std::int64_t whole_page_frames(std::int64_t common_bytes) {
    return page_bytes / std::gcd(common_bytes, page_bytes);
}

std::int64_t serial_room_bytes() {
    static const std::int64_t room = [] {
        const long l2 = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
        // Unknown: half of a common 1 MiB.
        return l2 > 0 ? std::max<std::int64_t>(l2 / 2, page_bytes) : std::int64_t{512 * 1024};
    }();
    return room;
}

std::int64_t stride_limit_bytes(std::int64_t frame_bytes, std::int64_t room_bytes,
                                std::int64_t unit_frames, std::int64_t room_limit_bytes) {
    const std::int64_t frames = room_limit_bytes / room_bytes;
    // Frames too wide for a unit in the room: whole frames, as many as fit.
    if (frames < unit_frames) return std::max<std::int64_t>(frames, 1) * frame_bytes;
    return frames / unit_frames * unit_frames * frame_bytes;
}

std::int64_t bytes_per_input(const conv_job& job, std::int64_t requested_bytes) {
    // Past its data a source stays where its data end: the longest input
    // tells what the group has taken.
    std::int64_t taken_bytes = 0;
    for (int i = 0; i < job.inputs; ++i)
        taken_bytes = std::max(taken_bytes, job.src[static_cast<std::size_t>(i)].position() -
                                                data_offset_of(job, i));
    const std::int64_t left_bytes = whole_frame_bytes(job, job.data_length) - taken_bytes;
    return std::clamp<std::int64_t>(left_bytes, 0, requested_bytes / job.inputs);
}

piece_read read_piece(conv_job& job, std::uint8_t* into, std::int64_t bytes) {
    const std::int64_t got_bytes = job.src[0].read(into, bytes);
    if (got_bytes == bytes) return {got_bytes, false};
    return {got_bytes - partial_frame_read(job, 0, got_bytes), true};
}

std::int64_t read_padded(conv_job& job, int index, std::uint8_t* into, std::int64_t bytes) {
    file_stream& source = job.src[static_cast<std::size_t>(index)];
    const std::int64_t data_bytes =
        std::clamp<std::int64_t>(whole_data_end(job, index) - source.position(), 0, bytes);
    const std::int64_t got_bytes = data_bytes > 0 ? source.read(into, data_bytes) : 0;
    if (got_bytes < data_bytes) return got_bytes - partial_frame_read(job, index, got_bytes);
    if (got_bytes == bytes) return bytes;
    // The silence starts on a sample's edge: the data end on one, and so
    // does every piece. A join's sources are mono: a frame is a sample.
    const std::array<std::uint8_t, 8>& silence = job.src_silence[static_cast<std::size_t>(index)];
    const auto sample_bytes =
        std::min<std::size_t>(silence.size(), static_cast<std::size_t>(source_frame_bytes(job)));
    if (std::all_of(silence.begin(), silence.begin() + sample_bytes,
                    [&](std::uint8_t b) { return b == silence[0]; })) {
        std::fill(into + got_bytes, into + bytes, silence[0]);
    } else {
        for (std::int64_t at = got_bytes; at < bytes; at += static_cast<std::int64_t>(sample_bytes))
            std::memcpy(into + at, silence.data(),
                        std::min<std::size_t>(sample_bytes, static_cast<std::size_t>(bytes - at)));
    }
    return bytes;
}

void store(output_file& output, const std::uint8_t* data, std::int64_t bytes) {
    if (output.stream().write(data, bytes) != bytes)
        throw sonmira_error(error_kind::cannot_write, output.final_path(),
                            output.stream().last_error());
}

void store(output_file& output, std::vector<iovec> parts, std::int64_t bytes) {
    if (output.stream().write_parts(parts.data(), parts.size()) != bytes)
        throw sonmira_error(error_kind::cannot_write, output.final_path(),
                            output.stream().last_error());
}

} // namespace sonmira
