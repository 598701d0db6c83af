#include "block_transfer.h"
#include "conv_job.h"
#include "conv_settings.h"
#include "conversion.h"
#include "frame_permutation.h"
#include "output_file.h"
#include "read_ahead.h"
#include "run_log.h"
#include "sample_map.h"
#include "stride_layout.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;

struct boundary_case {
    std::size_t size_bytes;
    std::int64_t moved_bytes; // its whole samples
    std::vector<std::int64_t> taken; // per block: bytes taken, and left after it
    std::vector<std::int64_t> left;
};

// 16-bit plain with byte swap ("21"): block by block, each block reports
// the bytes it took and those left after it. An odd last byte is half a
// sample: no output gets it, and no block counts it.
TEST(transfer, each_block_reports_what_it_took_and_what_is_left_up_to_the_last_whole_sample) {
    const boundary_case cases[] = {
        {0, 0, {0}, {0}},
        {64799, 64798, {64798}, {0}},
        {64800, 64800, {64800, 0}, {0, 0}},
        {64801, 64800, {64800, 0}, {0, 0}},
        {64802, 64802, {64800, 2}, {2, 0}},
        {129600, 129600, {64800, 64800, 0}, {64800, 0, 0}},
    };
    for (const boundary_case& c : cases) {
        SCOPED_TRACE(c.size_bytes);
        test::temp_dir dir;
        const bytes source = test::counting_bytes(c.size_bytes);
        test::write_file(dir.file("in.raw"), source);
        conversion_request request = test::raw_request();
        request.dst_order = byte_order::little;
        test::run_log log;
        const run_outcome outcome =
            test::run(test::entries_of(request, {dir.file("in.raw")}, dir.path().string() + "/"),
                      log);
        ASSERT_EQ(outcome.result, run_result::finished);

        EXPECT_EQ(log.of("transfer_started"),
                  std::vector<std::string>{"0 " + std::to_string(c.moved_bytes)});
        EXPECT_EQ(log.taken, c.taken);
        EXPECT_EQ(log.left, c.left);
        EXPECT_EQ(log.of("transfer_ended"), std::vector<std::string>{"0"});
        EXPECT_EQ(log.of("run_ended"), std::vector<std::string>{"finished 1"});

        bytes expected(source.begin(), source.begin() + static_cast<long>(c.moved_bytes));
        for (std::size_t at = 0; at + 1 < expected.size(); at += 2)
            std::swap(expected[at], expected[at + 1]);
        EXPECT_EQ(test::read_file(dir.file("in.raw.out")), expected);
    }
}

// Two inputs: a block reports bytes of one input; the pair is as long as
// its longer source, and every pair both delivered is written.
TEST(transfer, a_join_runs_to_the_longer_source_and_pads_the_shorter_with_silence) {
    struct join_case {
        std::size_t first_bytes;
        std::size_t second_bytes;
        std::size_t second_shrinks_to; // after the first block; 0: stays
        std::vector<std::int64_t> taken;
        std::vector<std::int64_t> left;
        std::size_t pair_bytes;
    };
    const join_case cases[] = {
        {100000, 100000, 0, {32400, 32400, 32400, 2800}, {67600, 35200, 2800, 0}, 100000},
        {100000, 70000, 0, {32400, 32400, 32400, 2800}, {67600, 35200, 2800, 0}, 100000},
        {70000, 100000, 0, {32400, 32400, 32400, 2800}, {67600, 35200, 2800, 0}, 100000},
        // A source that ends before its stated data is no shorter source:
        // the second block then gets 32400 bytes from the first source and
        // 7600 from the second, the 7600 pairs go out, and the run fails
        // naming the second. (Data of a few blocks are read in one go, so
        // these are longer.)
        {200000, 200000, 40000, {32400, 7600}, {167600, 160000}, 40000},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first_bytes << " + " << c.second_bytes);
        test::temp_dir dir;
        const bytes first = test::counting_bytes(c.first_bytes, 0);
        const bytes second = test::counting_bytes(c.second_bytes, 100);
        test::write_file(dir.file("left.raw"), first);
        test::write_file(dir.file("right.raw"), second);
        conversion_request request = test::raw_request();
        request.src_layout = source_layout::dual_mono;
        request.dst_layout = output_layout::stereo_lr;
        test::run_log log;
        log.on_block = [&](std::size_t block) {
            if (c.second_shrinks_to != 0 && block == 1)
                std::filesystem::resize_file(dir.file("right.raw"), c.second_shrinks_to);
        };
        const run_outcome outcome = test::run(
            test::entries_of(request, {dir.file("left.raw"), dir.file("right.raw")},
                             dir.path().string() + "/"),
            log);
        if (c.second_shrinks_to == 0) {
            ASSERT_EQ(outcome.result, run_result::finished);
        } else {
            ASSERT_EQ(outcome.result, run_result::failed);
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->kind(), error_kind::source_ended);
            EXPECT_EQ(outcome.error->path(), dir.file("right.raw"));
            EXPECT_EQ(outcome.error->delivered_bytes(),
                      static_cast<std::int64_t>(c.second_shrinks_to));
            EXPECT_EQ(outcome.error->expected_bytes(), static_cast<std::int64_t>(c.second_bytes));
        }

        // The entry stands where its second source is listed.
        EXPECT_EQ(log.of("entry_started"), std::vector<std::string>{"0 1"});
        EXPECT_EQ(log.of("transfer_started"),
                  std::vector<std::string>{
                      "0 " + std::to_string(std::max(c.first_bytes, c.second_bytes))});
        EXPECT_EQ(log.taken, c.taken);
        EXPECT_EQ(log.left, c.left);

        const bytes out = test::read_file(dir.file("right.raw.out"));
        ASSERT_EQ(out.size(), 2 * c.pair_bytes);
        // Past its end, a source gives zero samples.
        const auto at = [](const bytes& source, std::size_t i) {
            return i < source.size() ? source[i] : std::uint8_t{0};
        };
        for (std::size_t sample = 0; sample < c.pair_bytes / 2; ++sample) {
            ASSERT_EQ(out[4 * sample + 0], at(first, 2 * sample)) << sample;
            ASSERT_EQ(out[4 * sample + 1], at(first, 2 * sample + 1)) << sample;
            ASSERT_EQ(out[4 * sample + 2], at(second, 2 * sample)) << sample;
            ASSERT_EQ(out[4 * sample + 3], at(second, 2 * sample + 1)) << sample;
        }
    }
}

// A byte pattern deals one frame out to two files or interleaves two into
// one; any other count of files without a sample map is the program's
// fault, refused before a byte moves.
TEST(transfer, refuses_files_no_byte_pattern_serves_as_a_fault_of_the_program) {
    struct shape {
        int inputs;
        int outputs;
    };
    for (const shape& s : {shape{2, 2}, shape{3, 1}, shape{1, 3}}) {
        SCOPED_TRACE(std::to_string(s.inputs) + " to " + std::to_string(s.outputs));
        conv_job job;
        job.inputs = s.inputs;
        job.outputs = s.outputs;
        run_events events;
        EXPECT_THROW(transfer_blocks(job, "1324", events), std::logic_error);
    }
}

// Five and six bytes split at 16 bits ("1324"): the frame A0 A1 A2 A3
// becomes A0 A2 A1 A3, even bytes go left and odd right; the partial frame
// after it (A4, or A4 A5, which would give each output half a sample) goes
// to neither, and the block counts the whole frame only.
TEST(transfer, a_split_leaves_a_partial_frame_out) {
    for (const bytes& source :
         {bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4}, bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}}) {
        SCOPED_TRACE(source.size());
        test::temp_dir dir;
        test::write_file(dir.file("in.raw"), source);
        conversion_request request = test::raw_request();
        request.dst_layout = output_layout::dual_mono;
        test::run_log log;
        ASSERT_EQ(test::run(test::entries_of(request, {dir.file("in.raw")},
                                             dir.path().string() + "/"),
                            log)
                      .result,
                  run_result::finished);
        EXPECT_EQ(test::read_file(dir.file("in.raw_L.out")), (bytes{0xA0, 0xA1}));
        EXPECT_EQ(test::read_file(dir.file("in.raw_R.out")), (bytes{0xA2, 0xA3}));
        EXPECT_EQ(log.taken, std::vector<std::int64_t>{4});
    }
}

// ---- strides: the same outcome as a run of one block at a time ------------------------------

// The data move in strides of whole pages of every file: one block rounded
// up to them at first, doubling once the data moved are two strides' worth,
// up to about 1 MiB (more where a sample map writes many outputs), so
// reordered strides end between blocks; copied by the kernel, they are
// whole blocks, grow up to 128 blocks once the data moved are eight
// strides' worth and are cut to 64 KiB edges of the source where that
// leaves a block or more. Data of 64 blocks and more are read a few strides
// ahead of the writes, on a thread of their own. Every row below is
// reported and written as if block by block.

struct pattern_case {
    const char* pattern;
    int inputs;
    int outputs;
    // The bytes of a frame of block data, whole patterns; 0: one pattern.
    int frame_bytes = 0;

    std::size_t frame() const {
        return frame_bytes != 0 ? static_cast<std::size_t>(frame_bytes) : std::strlen(pattern);
    }
};

// Every pattern of the conversions, with the inputs and outputs it runs with.
// The tables of a permutation are data: which path a transfer takes, and
// where its strides end, follow from its shape (frame length, inputs,
// outputs, and whether it reorders at all), not from the pattern.
const pattern_case every_pattern[] = {
    {"12", 1, 1},     {"21", 1, 1},     {"3412", 1, 1},   {"4321", 1, 1},
    {"1324", 1, 2},   {"3142", 1, 2},   {"1324", 2, 1},   {"2413", 2, 1},
    {"123", 1, 1},    {"321", 1, 1},    {"456123", 1, 1}, {"654321", 1, 1},
    {"135246", 1, 2}, {"531642", 1, 2}, {"142536", 2, 1}, {"362514", 2, 1},
};

// Where the sources lie and where the outputs' data start. Beside the
// outputs, with the data at the same place within a page in the first
// source and the outputs, the kernel copies an identity from file to file;
// with the data at different places within a page, or the sources in memory
// (a memfd), from where the kernel declines to copy, the data go through
// the program's own buffers.
enum class layout { pages_alike, pages_differ, from_memory };

const char* name_of(layout l) {
    switch (l) {
    case layout::pages_alike: return "pages alike";
    case layout::pages_differ: return "pages differ";
    case layout::from_memory: return "from memory";
    }
    return "";
}

constexpr std::size_t first_head_bytes = 44;  // where the data start in the first source
constexpr std::size_t second_head_bytes = 17; // and in the second
constexpr std::size_t tail_bytes = 3;         // after the data: not theirs
// The outputs' headers: as long as the first source's, or not.
const bytes alike_output_head(first_head_bytes, 'H');
const bytes other_output_head = {'H', 'E', 'A', 'D'};

// Bytes without a period, so a piece out of place shows.
bytes noise_bytes(std::size_t n, std::uint32_t seed) {
    bytes out(n);
    for (auto& byte : out)
        byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 23);
    return out;
}

// The naive reference: the k-th byte of every pattern's length of bytes
// goes to the place its digit names; a trailing partial frame (of frame
// bytes) goes nowhere.
bytes permuted(const bytes& data, const std::string& pattern, std::size_t frame) {
    const std::size_t length = pattern.size();
    bytes out(data.begin(), data.begin() + static_cast<long>(data.size() / frame * frame));
    for (std::size_t start = 0; start + length <= out.size(); start += length)
        for (std::size_t k = 0; k < length; ++k)
            out[start + static_cast<std::size_t>(pattern[k] - '1')] = data[start + k];
    return out;
}

// The outputs a transfer of these inputs' data must leave, headers aside.
std::vector<bytes> expected_outputs(const pattern_case& c, const std::vector<bytes>& data) {
    bytes block_bytes = data[0];
    if (c.inputs == 2) {
        block_bytes.clear();
        for (std::size_t i = 0; i < data[0].size(); ++i)
            block_bytes.insert(block_bytes.end(), {data[0][i], data[1][i]});
    }
    const bytes reordered = permuted(block_bytes, c.pattern, c.frame());
    if (c.outputs == 1) return {reordered};
    bytes even, odd;
    for (std::size_t i = 0; i + 1 < reordered.size(); i += 2) {
        even.push_back(reordered[i]);
        odd.push_back(reordered[i + 1]);
    }
    return {even, odd};
}

// Empty when equal, else where the two first differ (no megabytes of bytes
// in a failure message).
std::string first_difference(const bytes& got, const bytes& want) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) return "byte " + std::to_string(i);
    return {};
}

// A source: its file and, for one in memory, the descriptor behind the name.
class source_file {
  public:
    source_file(layout place, const test::temp_dir& dir, const std::string& name,
                const bytes& content) {
        if (place != layout::from_memory) {
            path_ = dir.file(name);
            test::write_file(path_, content);
            return;
        }
        memory_fd_ = ::memfd_create(name.c_str(), 0);
        EXPECT_GE(memory_fd_, 0);
        EXPECT_EQ(::write(memory_fd_, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        path_ = "/proc/self/fd/" + std::to_string(memory_fd_);
    }
    ~source_file() {
        if (memory_fd_ >= 0) ::close(memory_fd_);
    }
    source_file(const source_file&) = delete;
    source_file& operator=(const source_file&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    int memory_fd_ = -1;
};

// Whether the kernel copies one byte from the file at from into a new file
// at to inside itself.
bool kernel_copies(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool copies =
        in >= 0 && out >= 0 && ::copy_file_range(in, nullptr, out, nullptr, 1, 0) == 1;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    std::filesystem::remove(to);
    return copies;
}

struct transfer_outcome {
    std::vector<bytes> outputs; // headers taken off
    std::vector<std::int64_t> taken; // per block, of one input
    std::vector<std::int64_t> left;
    std::int64_t bytes_written = 0;
    bool stop_still_set = false;
};

// Where the data start in source i: the first and second as above, the
// others further on.
std::size_t head_bytes_of(int i) {
    return i == 0 ? first_head_bytes : second_head_bytes + 5 * static_cast<std::size_t>(i - 1);
}

// One transfer of data (one vector per input) with pattern c (or, given
// one, by map), each input framed by a header and a tail that are not its
// data, each output behind a header; a stop is asked for as block
// stop_after is reported, and after_event hears of every block.
transfer_outcome transfer(const pattern_case& c, const std::vector<bytes>& data, layout place,
                          std::optional<std::size_t> stop_after = {},
                          const std::function<void(std::size_t)>& after_event = {},
                          const sample_map* map = nullptr) {
    test::temp_dir dir;
    std::vector<std::unique_ptr<source_file>> sources;
    for (int i = 0; i < c.inputs; ++i) {
        const auto at = static_cast<std::size_t>(i);
        sources.push_back(
            std::make_unique<source_file>(place, dir, "in" + std::to_string(i),
                                          test::concat({noise_bytes(head_bytes_of(i), 7), data[at],
                                                        noise_bytes(tail_bytes, 9)})));
    }
    // Which path the rows take rests on the kernel's answer.
    EXPECT_EQ(kernel_copies(sources[0]->path(), dir.file("probe")),
              place != layout::from_memory);
    const bytes& output_head =
        place == layout::pages_alike ? alike_output_head : other_output_head;
    const auto head_bytes = static_cast<long>(output_head.size());

    conv_job job;
    job.src.resize(static_cast<std::size_t>(c.inputs));
    job.src_offsets.resize(job.src.size());
    job.src_lengths.resize(job.src.size());
    job.dst.resize(static_cast<std::size_t>(c.outputs));
    job.src_silence.resize(job.src.size());
    job.data_offset = first_head_bytes;
    job.data_length = 0;
    for (int i = 0; i < c.inputs; ++i) {
        const auto at = static_cast<std::size_t>(i);
        job.src[at] = file_stream::open_read(sources[at]->path());
        job.src_offsets[at] = static_cast<std::int64_t>(head_bytes_of(i));
        job.src_lengths[at] = static_cast<std::int64_t>(data[at].size());
        job.data_length = std::max(job.data_length, job.src_lengths[at]);
    }
    for (int o = 0; o < c.outputs; ++o) {
        const auto at = static_cast<std::size_t>(o);
        job.dst[at] = output_file::create(dir.file("out" + std::to_string(o)));
        job.dst[at].stream().write_all(output_head.data(), head_bytes);
    }
    job.inputs = c.inputs;
    job.outputs = c.outputs;
    job.frame_bytes = static_cast<std::int64_t>(c.frame());
    job.map = map;
    job.file_index = 0;

    test::run_log log;
    log.stop_at_block = stop_after;
    log.on_block = after_event;
    transfer_outcome outcome;
    transfer_blocks(job, c.pattern, log);
    outcome.stop_still_set = stop_requested != 0;
    stop_requested = 0;
    outcome.bytes_written = job.bytes_written;
    outcome.taken = log.taken;
    outcome.left = log.left;
    for (file_stream& source : job.src) source.close();
    for (output_file& output : job.dst) output.commit();
    for (int i = 0; i < c.outputs; ++i) {
        const bytes out = test::read_file(dir.file("out" + std::to_string(i)));
        EXPECT_EQ(bytes(out.begin(), out.begin() + head_bytes), output_head);
        outcome.outputs.emplace_back(out.begin() + head_bytes, out.end());
    }
    return outcome;
}

// What a run of one block at a time shows for data_length bytes of each of
// inputs, up to the block during which a stop is asked for: the whole
// frames (of frame bytes of block data) in blocks of the whole frames that
// 64800 bytes hold.
void expect_block_by_block(const transfer_outcome& outcome, std::size_t data_length, int inputs,
                           std::size_t stop_after = 0, std::size_t frame = 1) {
    std::vector<std::int64_t> taken_per_block;
    std::vector<std::int64_t> left_per_block;
    const std::size_t share = frame / static_cast<std::size_t>(inputs);
    const std::size_t whole = data_length / share * share;
    const std::size_t block_bytes = 64800 / frame * frame;
    std::size_t left = whole * static_cast<std::size_t>(inputs);
    std::size_t taken = 0;
    for (;;) {
        const std::size_t block = std::min<std::size_t>(block_bytes, left);
        left -= block;
        taken += block / static_cast<std::size_t>(inputs);
        taken_per_block.push_back(static_cast<std::int64_t>(block / static_cast<std::size_t>(inputs)));
        left_per_block.push_back(static_cast<std::int64_t>(whole - taken));
        if (block < block_bytes || taken_per_block.size() == stop_after) break;
    }
    EXPECT_EQ(outcome.taken, taken_per_block);
    EXPECT_EQ(outcome.left, left_per_block);
}

TEST(transfer_strides, every_pattern_at_block_and_stride_edges) {
    // Bytes of block data; a join's two inputs give half each, so its rows
    // fall one pair under and over the edges.
    const struct {
        std::size_t bytes;
        const char* where;
        bool copy_edge; // an edge of the kernel's copies: identity rows only
    } sizes[] = {
        {0, "no data", false},
        {64799, "a byte under a block", false},
        {64800, "a block", false},
        {64801, "a byte over a block", false},
        {2 * 64800, "two blocks", false},
        {10 * 64800 - 1, "a byte under the first two-block stride's end", false},
        {10 * 64800 + 1, "a byte over it", false},
        {80 * 64800 - 1, "a byte under the first full stride's end", false},
        {80 * 64800 + 1, "a byte over it, past a few strides", false},
        // With the data at byte 44 of the source: the first copy cut to a
        // 64 KiB edge ends after 589780 bytes of data, the first of 16
        // blocks after 5504980, the first full one (128 blocks) after
        // 43384788.
        {589780 - 1, "a byte under the first cut copy's end", true},
        {589780 + 1, "a byte over it", true},
        {5504980 - 1, "a byte under a 16-block copy's end", true},
        {5504980 + 1, "a byte over it", true},
        {43384788 - 1, "a byte under a full copy's end", true},
        {43384788 + 1, "a byte over it", true},
    };
    // One pattern of each shape runs at every edge; the others at the block
    // edges, which show their tables right.
    const auto shows_its_shape = [](const pattern_case& c) {
        for (const char* pattern : {"12", "21", "3412", "123", "321", "456123", "3142", "2413",
                                    "531642", "362514"})
            if (std::string(c.pattern) == pattern) return true;
        return false;
    };
    for (const pattern_case& c : every_pattern) {
        const bool identity = std::string(c.pattern) == "12" || std::string(c.pattern) == "123";
        for (const layout place :
             {layout::pages_differ, layout::pages_alike, layout::from_memory}) {
            // Only the identity copies from file to file; the others' path
            // does not depend on where the data lie.
            if (!identity && place != layout::pages_differ) continue;
            for (const auto& size : sizes) {
                if (size.copy_edge && place != layout::pages_alike) continue;
                if (!shows_its_shape(c) && size.bytes > 2 * 64800) continue;
                // The kernel copies bytes, whatever the frame.
                if (size.copy_edge && std::string(c.pattern) != "12") continue;
                SCOPED_TRACE(testing::Message()
                             << c.pattern << ", " << c.inputs << " in, " << c.outputs << " out, "
                             << size.where << " (" << size.bytes << " bytes), "
                             << name_of(place));
                const std::size_t per_input = size.bytes / static_cast<std::size_t>(c.inputs);
                std::vector<bytes> data;
                for (int i = 0; i < c.inputs; ++i)
                    data.push_back(noise_bytes(per_input, 100 + static_cast<std::uint32_t>(i)));

                const transfer_outcome outcome = transfer(c, data, place);
                const std::vector<bytes> want = expected_outputs(c, data);
                ASSERT_EQ(outcome.outputs.size(), want.size());
                for (std::size_t i = 0; i < want.size(); ++i)
                    EXPECT_EQ(first_difference(outcome.outputs[i], want[i]), "") << "output " << i;
                EXPECT_EQ(outcome.bytes_written, static_cast<std::int64_t>(want[0].size()));
                expect_block_by_block(outcome, per_input, c.inputs, 0, c.frame());
                EXPECT_FALSE(outcome.stop_still_set);
            }
        }
    }
}

// A stop asked for as block n is reported leaves exactly blocks 1..n in the
// outputs, wherever n falls in its stride.
TEST(transfer_strides, a_stop_inside_a_stride_keeps_the_blocks_reported) {
    const struct {
        pattern_case shape;
        layout place;
    } shapes[] = {
        {{"21", 1, 1}, layout::pages_differ},
        {{"531642", 1, 2}, layout::pages_differ},
        {{"2413", 2, 1}, layout::pages_differ},
        {{"12", 1, 1}, layout::pages_alike}, // copied by the kernel, then cut back
        {{"12", 1, 1}, layout::pages_differ},
        {{"123", 1, 1}, layout::from_memory},
    };
    // Inside the strides of blocks 9-10, 17-20 and 65-80, and at that one's
    // end; the kernel's copies end elsewhere, so for them all four fall
    // inside a stride.
    const std::size_t stop_afters[] = {9, 18, 70, 80};
    const std::size_t size = 90 * 64800 + 1000;
    for (const auto& s : shapes) {
        const pattern_case& c = s.shape;
        const std::size_t per_input = size / static_cast<std::size_t>(c.inputs);
        std::vector<bytes> data;
        for (int i = 0; i < c.inputs; ++i)
            data.push_back(noise_bytes(per_input, 200 + static_cast<std::uint32_t>(i)));
        const std::vector<bytes> whole = expected_outputs(c, data);
        for (const std::size_t n : stop_afters) {
            SCOPED_TRACE(testing::Message() << c.pattern << ", " << c.inputs << " in, " << c.outputs
                                            << " out, stop after block " << n);
            const transfer_outcome outcome = transfer(c, data, s.place, n);
            const std::size_t kept = n * 64800 / static_cast<std::size_t>(c.outputs);
            ASSERT_EQ(outcome.outputs.size(), whole.size());
            for (std::size_t i = 0; i < whole.size(); ++i)
                EXPECT_EQ(first_difference(
                              outcome.outputs[i],
                              bytes(whole[i].begin(), whole[i].begin() + static_cast<long>(kept))),
                          "")
                    << "output " << i;
            EXPECT_EQ(outcome.bytes_written, static_cast<std::int64_t>(kept));
            expect_block_by_block(outcome, per_input, c.inputs, n, c.frame());
            EXPECT_TRUE(outcome.stop_still_set);
        }
    }
}

// ---- whole frames of any size: blocks of 64800 bytes hold whole frames only of some ----------

// How a frame of more than a pattern moves: the channels of one source
// reversed, one source split into mono outputs, or mono sources joined.
enum class map_kind { none, reversed, split, join };

struct frame_case {
    const char* name;
    pattern_case shape; // the pattern and its frame; "1" where a map moves the samples
    map_kind kind = map_kind::none;
    int channels = 0; // of the map's frame
    int sample_bytes = 0;
};

sample_map map_for(const frame_case& c) {
    const auto n = static_cast<std::uint16_t>(c.channels);
    std::vector<sample_move> moves;
    for (std::uint16_t k = 0; k < n; ++k) {
        if (c.kind == map_kind::reversed)
            moves.push_back({0, static_cast<std::uint16_t>(n - 1 - k), 0, k});
        if (c.kind == map_kind::split) moves.push_back({0, k, k, 0});
        if (c.kind == map_kind::join) moves.push_back({k, 0, 0, k});
    }
    const bool join = c.kind == map_kind::join;
    const bool split = c.kind == map_kind::split;
    return sample_map(c.sample_bytes, std::vector<std::uint16_t>(join ? n : 1, join ? 1 : n),
                      std::vector<std::uint16_t>(split ? n : 1, split ? 1 : n), moves,
                      std::vector<bool>(join ? n : 1, false));
}

// The naive reference of a map row: sample by sample, whole frames only.
std::vector<bytes> expected_mapped(const frame_case& c, const std::vector<bytes>& data) {
    const auto s = static_cast<std::size_t>(c.sample_bytes);
    const auto n = static_cast<std::size_t>(c.channels);
    const auto sample = [&](std::size_t input, std::size_t frame, std::size_t channel) {
        const std::size_t in_channels = c.kind == map_kind::join ? 1 : n;
        const auto at =
            data[input].begin() + static_cast<long>((frame * in_channels + channel) * s);
        return bytes(at, at + static_cast<long>(s));
    };
    const std::size_t frames =
        c.kind == map_kind::join ? data[0].size() / s : data[0].size() / (n * s);
    std::vector<bytes> outs(c.kind == map_kind::split ? n : 1);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t k = 0; k < n; ++k) {
            const bytes b = c.kind == map_kind::reversed ? sample(0, f, n - 1 - k)
                            : c.kind == map_kind::split  ? sample(0, f, k)
                                                         : sample(k, f, 0);
            bytes& out = outs[c.kind == map_kind::split ? k : 0];
            out.insert(out.end(), b.begin(), b.end());
        }
    return outs;
}

// Frames of 5 to 69 bytes, most of which 64800 does not divide: every
// block, piece and stride edge falls between frames, over data of six
// blocks and more, read ahead past 64 blocks, and a trailing partial frame
// goes to no output. Each path: the byte pattern (in its vector lanes and
// as frames wider than it), the kernel's copy and the program's of an
// identity, and the sample map's reorder, split and join.
TEST(transfer_strides, whole_frames_of_every_size_cross_every_edge) {
    const frame_case cases[] = {
        {"7 bytes reversed", {"7654321", 1, 1}},
        {"5 bytes reversed", {"54321", 1, 1}},
        {"14 bytes, each sample swapped", {"21", 1, 1, 14}},
        {"7 bytes as they are", {"1", 1, 1, 7}},
        {"9 bytes as they are", {"123", 1, 1, 9}},
        {"8 channels reversed", {"1", 1, 1, 8}, map_kind::reversed, 8, 1},
        {"11 channels reversed", {"1", 1, 1, 11}, map_kind::reversed, 11, 1},
        {"13 channels reversed", {"1", 1, 1, 13}, map_kind::reversed, 13, 1},
        {"23 channels of 24 bits reversed", {"1", 1, 1, 69}, map_kind::reversed, 23, 3},
        {"7 channels split", {"1", 1, 7, 7}, map_kind::split, 7, 1},
        {"5 channels of 16 bits split", {"1", 1, 5, 10}, map_kind::split, 5, 2},
        {"7 mono files joined", {"1", 7, 1, 7}, map_kind::join, 7, 1},
        {"3 mono files of 24 bits joined", {"1", 3, 1, 9}, map_kind::join, 3, 3},
    };
    for (const frame_case& c : cases) {
        const pattern_case& shape = c.shape;
        const bool identity = c.kind == map_kind::none && (std::string(shape.pattern) == "1" ||
                                                           std::string(shape.pattern) == "123");
        const std::size_t share = shape.frame() / static_cast<std::size_t>(shape.inputs);
        const std::optional<sample_map> map =
            c.kind == map_kind::none ? std::nullopt : std::optional<sample_map>(map_for(c));
        for (const layout place :
             identity ? std::vector<layout>{layout::pages_alike, layout::from_memory}
                      : std::vector<layout>{layout::pages_differ}) {
            // Six blocks and a bit; seventy, read ahead.
            for (const std::size_t blocks : {6, 70}) {
                const std::size_t per_input = (blocks * 64800 + 1000) /
                                                  static_cast<std::size_t>(shape.inputs) / share *
                                                  share +
                                              share - 1;
                std::vector<bytes> data;
                for (int i = 0; i < shape.inputs; ++i)
                    data.push_back(noise_bytes(per_input, 400 + static_cast<std::uint32_t>(i)));
                const std::vector<bytes> whole =
                    map ? expected_mapped(c, data) : expected_outputs(shape, data);
                for (const std::size_t stop_after :
                     {std::size_t{0}, std::size_t{3}, std::size_t{9}, std::size_t{70}}) {
                    if (stop_after > blocks) continue;
                    SCOPED_TRACE(testing::Message()
                                 << c.name << ", " << per_input << " bytes of each input, "
                                 << name_of(place) << ", stop after block " << stop_after);
                    const transfer_outcome outcome = transfer(
                        shape, data, place,
                        stop_after == 0 ? std::nullopt : std::optional<std::size_t>(stop_after), {},
                        map ? &*map : nullptr);
                    // A stop keeps the blocks reported, each of the whole
                    // frames 64800 bytes hold.
                    const std::size_t block = 64800 / shape.frame() * shape.frame();
                    ASSERT_EQ(outcome.outputs.size(), whole.size());
                    for (std::size_t o = 0; o < whole.size(); ++o) {
                        const std::size_t kept =
                            stop_after == 0 ? whole[o].size() : stop_after * block / whole.size();
                        EXPECT_EQ(
                            first_difference(outcome.outputs[o],
                                             bytes(whole[o].begin(),
                                                   whole[o].begin() + static_cast<long>(kept))),
                            "")
                            << "output " << o;
                    }
                    EXPECT_EQ(outcome.bytes_written,
                              static_cast<std::int64_t>(outcome.outputs[0].size()));
                    expect_block_by_block(outcome, per_input, shape.inputs, stop_after,
                                          shape.frame());
                    EXPECT_EQ(outcome.stop_still_set, stop_after != 0);
                }
            }
        }
    }
}

// A split into 64 outputs carries strides of up to 16 MiB, each output's
// frames of a stride lying apart from the others', reached within the
// first 32 MiB. A stop asked for inside such a stride (in the first
// strides, inside the widest, in the short last one) keeps exactly the
// blocks reported in every output, and a run to the end every frame: each
// output its own channel, sample by sample.
TEST(transfer_strides, a_stop_inside_a_wide_stride_of_many_outputs_keeps_the_blocks_reported) {
    const frame_case c = {"64 channels of 16 bits split", {"1", 1, 64, 128}, map_kind::split, 64, 2};
    const sample_map map = map_for(c);
    // 36 MiB and a partial frame: past the 16 MiB strides from 16 MiB on.
    const std::size_t data_bytes = 36 * 1024 * 1024 + 77;
    const std::vector<bytes> data = {noise_bytes(data_bytes, 900)};
    const std::size_t frames = data_bytes / 128;
    std::vector<bytes> whole(64, bytes(2 * frames));
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t k = 0; k < 64; ++k) {
            whole[k][2 * f] = data[0][128 * f + 2 * k];
            whole[k][2 * f + 1] = data[0][128 * f + 2 * k + 1];
        }
    const std::size_t block = 64800 / 128 * 128;
    // Blocks of 64768 bytes: 3 inside the first stride, 300 and 500 inside
    // the one of 16 MiB to 32 MiB, 560 inside the last; 0: no stop.
    for (const std::size_t stop_after : {std::size_t{3}, std::size_t{300}, std::size_t{500},
                                         std::size_t{560}, std::size_t{0}}) {
        SCOPED_TRACE(testing::Message() << "stop after block " << stop_after);
        const transfer_outcome outcome = transfer(
            c.shape, data, layout::pages_differ,
            stop_after == 0 ? std::nullopt : std::optional<std::size_t>(stop_after), {}, &map);
        const std::size_t kept = stop_after == 0 ? 2 * frames : stop_after * block / 64;
        ASSERT_EQ(outcome.outputs.size(), 64u);
        for (std::size_t o = 0; o < 64; ++o)
            EXPECT_EQ(first_difference(outcome.outputs[o],
                                       bytes(whole[o].begin(),
                                             whole[o].begin() + static_cast<long>(kept))),
                      "")
                << "output " << o;
        EXPECT_EQ(outcome.bytes_written, static_cast<std::int64_t>(kept));
        expect_block_by_block(outcome, data_bytes, 1, stop_after, 128);
        EXPECT_EQ(outcome.stop_still_set, stop_after != 0);
    }
}

// ---- the reader thread: only while the process may use two processors -----------------------

// The threads this process has now.
std::size_t thread_count() {
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

// Pins every thread of this process to one of the processors it may use,
// as a user's taskset or a container's processor limit does, and lets them
// all use what they could before once it ends.
class pinned_process {
  public:
    pinned_process() {
        ::sched_getaffinity(0, sizeof before_, &before_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &one);
                break;
            }
        pin(one);
    }
    ~pinned_process() { pin(before_); }
    pinned_process(const pinned_process&) = delete;
    pinned_process& operator=(const pinned_process&) = delete;

  private:
    static void pin(const cpu_set_t& set) {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ::sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
    }
    cpu_set_t before_{};
};

// Pinned to one processor before the transfer, the program reads every
// stride as it writes, on its one thread; pinned while a reader thread
// reads ahead, the thread stops and the writer reads the rest. Either
// way the outputs are a serial run's, reported block by block.
TEST(transfer_strides, a_process_on_one_processor_reads_as_it_writes) {
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const bool two_processors = CPU_COUNT(&allowed) >= 2;
    const struct {
        pattern_case shape;
        std::size_t pinned_after; // blocks; 0: before the transfer begins
    } cases[] = {
        {.shape = {"21", 1, 1}, .pinned_after = 0},
        {.shape = {"531642", 1, 2}, .pinned_after = 0},
        {.shape = {"2413", 2, 1}, .pinned_after = 0},
        {.shape = {"21", 1, 1}, .pinned_after = 2},
        {.shape = {"531642", 1, 2}, .pinned_after = 2},
        {.shape = {"2413", 2, 1}, .pinned_after = 9},
    };
    // Long enough to be read ahead, many strides past the pinning.
    const std::size_t size = 90 * 64800 + 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.shape.pattern << ", " << c.shape.inputs << " in, " << c.shape.outputs
                     << " out, pinned after " << c.pinned_after << " blocks");
        const std::size_t per_input = size / static_cast<std::size_t>(c.shape.inputs);
        std::vector<bytes> data;
        for (int i = 0; i < c.shape.inputs; ++i)
            data.push_back(noise_bytes(per_input, 300 + static_cast<std::uint32_t>(i)));

        std::optional<pinned_process> pinned;
        if (c.pinned_after == 0) pinned.emplace();
        std::vector<std::size_t> threads;
        const transfer_outcome outcome =
            transfer(c.shape, data, layout::pages_differ, {}, [&](std::size_t block) {
                threads.push_back(thread_count());
                if (block == c.pinned_after) pinned.emplace();
            });
        pinned.reset();

        const std::vector<bytes> want = expected_outputs(c.shape, data);
        ASSERT_EQ(outcome.outputs.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(first_difference(outcome.outputs[i], want[i]), "") << "output " << i;
        expect_block_by_block(outcome, per_input, c.shape.inputs, 0, c.shape.frame());
        ASSERT_FALSE(threads.empty());
        if (c.pinned_after == 0) {
            EXPECT_EQ(*std::max_element(threads.begin(), threads.end()), 1u);
        } else {
            // Reading ahead until pinned, where it may use two processors;
            // one thread from the stride after the pinning on (a stride is
            // at most 16 blocks).
            if (two_processors) {
                EXPECT_EQ(threads.front(), 2u);
            }
            for (std::size_t e = c.pinned_after + 16; e < threads.size(); ++e)
                EXPECT_EQ(threads[e], 1u) << "at block " << e + 1;
        }
    }
}

// Read and written by one thread, a stride is taken back out of the
// buffer it was read into after all of it was read and moved: no more
// than half the second-level cache, so its first bytes are still there,
// however long the data (the strides of two threads grow to 1 MB).
TEST(transfer_strides, a_process_on_one_processor_reads_strides_that_stay_in_cache) {
    const long l2 = ::sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (l2 <= 0 || l2 / 2 >= 16 * 64800) GTEST_SKIP() << "second-level cache " << l2;
    const pattern_case cases[] = {{"21", 1, 1}, {"531642", 1, 2}, {"2413", 2, 1}};
    const std::size_t size = 90 * 64800;
    for (const pattern_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << ", " << c.inputs << " in, " << c.outputs
                                        << " out");
        test::temp_dir dir;
        const std::size_t per_input = size / static_cast<std::size_t>(c.inputs);
        conv_job job;
        job.src.resize(static_cast<std::size_t>(c.inputs));
        job.src_offsets.assign(job.src.size(), 0);
        job.src_lengths.assign(job.src.size(), static_cast<std::int64_t>(per_input));
        job.src_silence.resize(job.src.size());
        for (int i = 0; i < c.inputs; ++i) {
            const std::string path = dir.file("in" + std::to_string(i));
            test::write_file(path, noise_bytes(per_input, 40 + static_cast<std::uint32_t>(i)));
            job.src[static_cast<std::size_t>(i)] = file_stream::open_read(path);
        }
        job.data_length = static_cast<std::int64_t>(per_input);
        job.inputs = c.inputs;
        job.outputs = c.outputs;
        job.frame_bytes = static_cast<std::int64_t>(c.frame());
        const frame_permutation permutation(c.pattern);
        const stride_layout layout(job, permutation);

        pinned_process pinned;
        read_ahead strides(job, layout);
        std::int64_t moved = 0;
        std::int64_t widest = 0;
        for (;;) {
            const read_ahead::stride in = strides.next();
            widest = std::max(widest, in.wanted_bytes);
            moved += in.moved_bytes;
            strides.release();
            if (in.moved_bytes < in.wanted_bytes) break;
        }
        EXPECT_EQ(moved, static_cast<std::int64_t>(size));
        // Its buffer room: the block data, or for a split both outputs'
        // halves of them, each within one page of the half.
        EXPECT_LE(widest, l2 / 2 + 4096);
        EXPECT_GE(widest, l2 / 4);
    }
}

} // namespace
} // namespace sonmira
