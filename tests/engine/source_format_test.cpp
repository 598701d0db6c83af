// Sources as other programs write them: sox and ffmpeg make each file in
// the test, and sox's own reading is the reference for what converts
// (ffmpeg 5.1 reads RIFX samples without swapping them).
#include "conversion.h"
#include "guess.h"
#include "made_sources.h"
#include "run_entries.h"
#include "run_log.h"
#include "sndfile_peer.h"
#include "sonmira_error.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;
using test::concat;
using test::le16;
using test::le32;
using test::names_in;
using test::text;

// What Guess tells of a file, as a conversion to raw little-endian PCM;
// what it leaves open is chosen as a user would (16 bits, stereo), so that
// only the run's own checks can refuse the file.
conversion_request guessed_request(const guess_result& guess) {
    conversion_request request;
    request.src_container = guess.src_container.value_or(container::raw);
    request.bits = guess.bits.value_or(16);
    request.src_layout = guess.layout.value_or(source_layout::stereo);
    request.src_order = guess.order.value_or(byte_order::little);
    request.dst_container = container::raw;
    request.dst_layout = request.src_layout == source_layout::mono ? output_layout::mono
                                                                    : output_layout::stereo_lr;
    request.dst_order = byte_order::little;
    return request;
}

// The same, for any samples the engine moves: the header's width, coding
// and channel count as they are.
conversion_request stated_request(const guess_result& guess) {
    conversion_request request = guessed_request(guess);
    if (!guess.format || !guess.channels) return request;
    request.bits = guess.format->bits;
    request.coding = guess.format->coding;
    if (*guess.channels > 2) {
        request.src_layout.reset();
        request.src_channels = guess.channels;
        request.dst_layout = output_layout::mono; // every channel where it is
    }
    return request;
}

run_outcome run_of(const conversion_request& request, const std::vector<std::string>& sources,
                   const std::filesystem::path& dest_dir, test::run_log& log,
                   const std::string& extension = ".raw") {
    return test::run(test::entries_of(request, sources, dest_dir.string() + "/", extension), log);
}

struct made_case {
    const char* name;
    std::optional<byte_order> order; // what Guess finds
    // How an independent reader gives the file's samples as raw
    // little-endian samples of the width and coding it holds: sox's
    // options (S ...), or ffmpeg's (F ...) where sox cannot read the file;
    // nullptr: the engine refuses it.
    const char* reading;
    const char* refused_as; // the detail of unsupported_format
};

constexpr std::nullopt_t none = std::nullopt;

const made_case made_cases[] = {
    {"float.wav", byte_order::little, "S -e floating-point -b 32", nullptr},
    {"ulaw.wav", byte_order::little, "S -e u-law -b 8", nullptr},
    {"alaw.wav", byte_order::little, "S -e a-law -b 8", nullptr},
    {"ima.wav", byte_order::little, nullptr, "IMA ADPCM"},
    {"ms.wav", byte_order::little, nullptr, "MS ADPCM"},
    // Raw PCM of 8 bits is signed, as a raw source is read.
    {"8bit.wav", byte_order::little, "S -e signed-integer -b 8", nullptr},
    {"32bit.wav", byte_order::little, "S -e signed-integer -b 32", nullptr},
    {"4ch.wav", byte_order::little, "S -e signed-integer -b 16", nullptr},
    {"extensible24.wav", byte_order::little, "S -e signed-integer -b 24", nullptr},
    {"rifx.wav", byte_order::big, "S -e signed-integer -b 16", nullptr},
    {"rf64.wav", byte_order::little, "S -e signed-integer -b 16", nullptr},
    {"wave64.w64", none, nullptr, "Sony Wave64"},
    {"fl32.aif", byte_order::big, "S -e floating-point -b 32", nullptr},
    // sox 14.4 reads no AIFF-C 'ulaw'.
    {"ulaw.aif", byte_order::big, "F -f mulaw", nullptr},
    {"ima4.aif", byte_order::big, nullptr, "IMA ADPCM"},
    {"sowt.aif", byte_order::little, "S -e signed-integer -b 16", nullptr},
    {"none.aifc", byte_order::big, "S -e signed-integer -b 16", nullptr},
    {"twos.aifc", byte_order::big, "S -e signed-integer -b 16", nullptr},
    {"plain.aiff", byte_order::big, "S -e signed-integer -b 24", nullptr},
};

TEST(made_sources, every_file_of_samples_the_engine_moves_converts_as_sox_reads_it) {
    test::temp_dir dir;
    ASSERT_EQ(std::size(made_cases), std::size(test::made_sources));
    for (std::size_t i = 0; i < std::size(made_cases); ++i) {
        const made_case& c = made_cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::string(test::made_sources[i].name), c.name);
        const std::string source = test::make_source(test::made_sources[i], dir);
        ASSERT_FALSE(source.empty());
        const guess_result guess = guess_source(source);
        EXPECT_FALSE(guess.no_format_description);
        EXPECT_EQ(guess.order, c.order);
        // A codec's width is no width of samples: Guess leaves it open.
        if (c.refused_as != nullptr) {
            EXPECT_FALSE(guess.bits);
            EXPECT_FALSE(guess.format);
        }

        test::temp_dir out;
        test::run_log log;
        const run_outcome outcome = run_of(stated_request(guess), {source}, out.path(), log);
        if (c.refused_as != nullptr) {
            expect_refused(outcome, log, error_kind::unsupported_format, source);
            if (outcome.error) {
                EXPECT_EQ(outcome.error->detail(), c.refused_as);
            }
            EXPECT_TRUE(names_in(out.path()).empty());
            continue;
        }
        ASSERT_EQ(outcome.result, run_result::finished)
            << (outcome.error ? outcome.error->what() : "");
        const std::string reference = out.file("reference");
        const std::string reading = std::string(c.reading).substr(2);
        if (c.reading[0] == 'S') {
            ASSERT_EQ(test::run_sox("-q " + source + " -t raw -L " + reading + " " + reference), 0);
        } else {
            ASSERT_EQ(test::run_ffmpeg("-i " + source + " " + reading + " " + reference), 0);
        }
        const bytes converted = test::read_file(out.file(std::string(c.name) + ".raw"));
        EXPECT_FALSE(converted.empty());
        EXPECT_TRUE(converted == test::read_file(reference)) << "differs from the reader's";
    }
}

// ---- what one run's files must agree on ------------------------------------------

TEST(run_checks, a_header_unlike_the_settings_is_refused_before_anything_is_written) {
    test::temp_dir dir;
    ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 2 -b 16 " + dir.file("a_16bit_stereo.wav") + " synth 0.1 sine 440"), 0);
    ASSERT_EQ(test::run_sox("-q -n -r 48000 -c 1 -b 24 " + dir.file("b_24bit_mono.wav") + " synth 0.1 sine 440"), 0);
    ASSERT_EQ(test::run_sox("-q -n -r 48000 -c 1 -b 16 " + dir.file("c_16bit_mono.wav") + " synth 0.1 sine 440"), 0);
    test::temp_dir out;
    // The first file's settings, as Guess found them.
    conversion_request request = guessed_request(guess_source(dir.file("a_16bit_stereo.wav")));
    struct mismatch_case {
        const char* label;
        const char* second;
    };
    for (const mismatch_case c : {mismatch_case{"other bits", "b_24bit_mono.wav"},
                                  mismatch_case{"other channels", "c_16bit_mono.wav"}}) {
        SCOPED_TRACE(c.label);
        test::run_log log;
        const run_outcome outcome =
            run_of(request, {dir.file("a_16bit_stereo.wav"), dir.file(c.second)}, out.path(), log);
        expect_refused(outcome, log, error_kind::format_mismatch, dir.file(c.second));
        EXPECT_TRUE(names_in(out.path()).empty());
    }
    // The rate a header states never blocks: a chosen rate is a relabel.
    request.dst_container = container::wav;
    request.rate_hz = 48000;
    test::run_log log;
    EXPECT_EQ(run_of(request, {dir.file("a_16bit_stereo.wav")}, out.path(), log).result,
              run_result::finished);
    EXPECT_EQ(test::read_with_sndfile(out.file("a_16bit_stereo.wav.raw")).sample_rate, 48000);
}

TEST(run_checks, two_entries_writing_one_output_are_refused) {
    test::temp_dir dir;
    std::filesystem::create_directories(dir.path() / "day1");
    std::filesystem::create_directories(dir.path() / "day2");
    std::filesystem::create_directories(dir.path() / "out");
    test::write_file(dir.file("day1/take.raw"), test::counting_bytes(100));
    test::write_file(dir.file("day2/take.raw"), test::counting_bytes(100, 7));
    test::write_file(dir.file("out/x.raw.out"), text("kept"));

    struct collision_case {
        const char* label;
        std::vector<std::string> sources;
    };
    const collision_case cases[] = {
        {"same file names in two folders", {dir.file("day1/take.raw"), dir.file("day2/take.raw")}},
        {"one source listed twice", {dir.file("day1/take.raw"), dir.file("day1/../day1/take.raw")}},
    };
    for (const collision_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::run_log log;
        const run_outcome outcome =
            run_of(test::raw_request(), c.sources, dir.path() / "out", log, ".out");
        // The later entry is the one refused, by the output both would write.
        expect_refused(outcome, log, error_kind::output_collision, dir.file("out/take.raw.out"));
        EXPECT_EQ(names_in(dir.path() / "out"), std::set<std::string>{"x.raw.out"});
    }
    EXPECT_EQ(test::read_file(dir.file("out/x.raw.out")), text("kept"));
}

// A stop that comes with a file's last block leaves that file whole: it counts.
TEST(run_stop, a_stop_seen_after_the_last_block_counts_that_file) {
    test::temp_dir dir;
    test::write_file(dir.file("a.raw"), test::counting_bytes(64800 + 10));
    test::write_file(dir.file("b.raw"), test::counting_bytes(64800 + 10));
    test::temp_dir out;
    test::run_log log;
    log.stop_at_block = 2; // a.raw's second and last
    const run_outcome outcome =
        run_of(test::raw_request(), {dir.file("a.raw"), dir.file("b.raw")}, out.path(), log, ".out");
    ASSERT_EQ(outcome.result, run_result::stopped);
    EXPECT_EQ(outcome.files_done, 1);
    EXPECT_EQ(log.of("entry_finished"), std::vector<std::string>{"0"});
    EXPECT_EQ(log.events.back(), "run_ended stopped 1");
    EXPECT_EQ(names_in(out.path()), std::set<std::string>{"a.raw.out"});
}

// ---- recordings whose sizes were never written ------------------------------------

TEST(unwritten_sizes, a_recording_cut_by_power_loss_converts_whole) {
    test::temp_dir dir;
    ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 2 -b 16 " + dir.file("rec.wav") + " synth 1 sine 440 sine 1000"), 0);
    ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 2 -b 16 " + dir.file("rec.aiff") + " synth 1 sine 440 sine 1000"), 0);
    // What ffmpeg reads from the intact files is what the damaged ones hold.
    ASSERT_EQ(test::run_ffmpeg("-i " + dir.file("rec.wav") + " -f s16le " + dir.file("wav.ref")), 0);
    ASSERT_EQ(test::run_ffmpeg("-i " + dir.file("rec.aiff") + " -f s16be -c:a pcm_s16be " + dir.file("aiff.ref")), 0);
    ASSERT_EQ(test::read_file(dir.file("wav.ref")).size(), 44100u * 4);

    // A recorder that lost power: RIFF/FORM, data/SSND sizes and the frame count at 0.
    const auto zero_at = [](bytes& file, const std::string& tag, std::size_t from, std::size_t count) {
        const bytes needle = text(tag);
        auto at = std::search(file.begin(), file.end(), needle.begin(), needle.end());
        ASSERT_NE(at, file.end());
        std::fill_n(at + static_cast<std::ptrdiff_t>(from), count, 0);
    };
    bytes wav = test::read_file(dir.file("rec.wav"));
    zero_at(wav, "RIFF", 4, 4);
    zero_at(wav, "data", 4, 4);
    test::write_file(dir.file("lost.wav"), wav);
    bytes aiff = test::read_file(dir.file("rec.aiff"));
    zero_at(aiff, "FORM", 4, 4);
    zero_at(aiff, "COMM", 10, 4); // numSampleFrames
    zero_at(aiff, "SSND", 4, 4);
    test::write_file(dir.file("lost.aiff"), aiff);

    struct lost_case {
        const char* name;
        container in;
        byte_order order;
        const char* reference;
    };
    for (const lost_case c : {lost_case{"lost.wav", container::wav, byte_order::little, "wav.ref"},
                              lost_case{"lost.aiff", container::aiff, byte_order::big, "aiff.ref"}}) {
        SCOPED_TRACE(c.name);
        test::temp_dir out;
        conversion_request request = test::raw_request();
        request.src_container = c.in;
        request.src_layout = source_layout::stereo;
        request.dst_layout = output_layout::stereo_lr;
        request.src_order = c.order;
        request.dst_order = c.order;
        test::run_log log;
        ASSERT_EQ(run_of(request, {dir.file(c.name)}, out.path(), log, ".out").result,
                  run_result::finished);
        EXPECT_TRUE(test::read_file(out.file(std::string(c.name) + ".out")) ==
                    test::read_file(dir.file(c.reference)));
    }
}

TEST(unwritten_sizes, an_empty_data_chunk_followed_by_a_chunk_stays_empty) {
    test::temp_dir dir;
    // data of 0 bytes, then a LIST chunk: genuinely empty.
    test::write_file(dir.file("empty.wav"),
                     concat({text("RIFF"), le32(4 + 24 + 8 + 8 + 12), text("WAVE"), text("fmt "),
                             le32(16), le16(1), le16(1), le32(44100), le32(88200), le16(2),
                             le16(16), text("data"), le32(0), text("LIST"), le32(4 + 8),
                             text("INFO"), text("ICMT"), le32(0)}));
    test::temp_dir out;
    conversion_request request = test::raw_request();
    request.src_container = container::wav;
    request.dst_container = container::wav;
    request.rate_hz = 44100;
    test::run_log log;
    ASSERT_EQ(run_of(request, {dir.file("empty.wav")}, out.path(), log, ".out").result,
              run_result::finished);
    const test::sndfile_view view = test::read_with_sndfile(out.file("empty.wav.out"));
    ASSERT_TRUE(view.opened) << view.error;
    EXPECT_EQ(view.frames, 0);
}

// ---- damaged chunk lists --------------------------------------------------------

// A writer that leaves out the pad byte after an odd-sized LIST chunk whose
// comment reads "metadata ok": the "data" inside "metadata" must not be
// taken for the data chunk, which would make the output byte-shifted noise.
TEST(damaged_lists, a_list_chunk_without_its_pad_byte_converts_to_the_sine) {
    test::temp_dir dir;
    ASSERT_EQ(test::run_sox("-q -n -r 44100 -c 1 -b 16 " + dir.file("sine.wav") + " synth 1 sine 440"), 0);
    ASSERT_EQ(test::run_sox("-q " + dir.file("sine.wav") + " -t raw -e signed-integer -b 16 -L " +
                            dir.file("sine.ref")), 0);
    const bytes reference = test::read_file(dir.file("sine.ref"));
    ASSERT_EQ(reference.size(), 88200u);

    const bytes comment = text("metadata ok"); // 11 bytes: odd
    const bytes icmt = concat({text("ICMT"), le32(11), comment});
    const struct {
        const char* name;
        bool pad;
    } cases[] = {{"unpadded.wav", false}, {"padded.wav", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes wav = test::read_file(dir.file("sine.wav"));
        const bytes data_tag = text("data");
        const auto data_at = std::search(wav.begin(), wav.end(), data_tag.begin(), data_tag.end());
        ASSERT_NE(data_at, wav.end());
        // LIST: "INFO" and the 19-byte ICMT chunk, 23 bytes, then the pad or not.
        bytes list = concat({text("LIST"), le32(23), text("INFO"), icmt});
        if (c.pad) list.push_back(0);
        wav.insert(data_at, list.begin(), list.end());
        const bytes riff_size = le32(static_cast<std::uint32_t>(wav.size() - 8));
        std::copy(riff_size.begin(), riff_size.end(), wav.begin() + 4);
        const std::string source = dir.file(c.name);
        test::write_file(source, wav);

        test::temp_dir out;
        test::run_log log;
        ASSERT_EQ(run_of(guessed_request(guess_source(source)), {source}, out.path(), log).result,
                  run_result::finished);
        EXPECT_EQ(test::read_file(out.file(std::string(c.name) + ".raw")), reference);
    }
}

// A long read of a damaged header tells how far it got, for the source it
// reads, up to the whole file, once.
TEST(damaged_lists, the_check_reports_the_progress_of_a_long_search) {
    test::temp_dir dir;
    const std::string source = dir.file("zeros.wav");
    constexpr std::int64_t size_bytes = std::int64_t{64} << 20;
    test::write_file(source, concat({text("RIFF"), le32(0), text("WAVE")}));
    std::filesystem::resize_file(source, static_cast<std::uintmax_t>(size_bytes));
    std::vector<run_entry> entries(1);
    entries[0].sources = {source};
    entries[0].how.edit().src_container = container::wav;
    entries[0].outputs = {dir.file("zeros.raw")};
    std::int64_t last = 0;
    int at_the_end = 0;
    source_reading_options reading;
    reading.progress = [&](const std::string& path, std::int64_t done, std::int64_t total) {
        EXPECT_EQ(path, source);
        EXPECT_EQ(total, size_bytes);
        EXPECT_GE(done, last);
        last = done;
        at_the_end += done == total ? 1 : 0;
    };
    try {
        check_entries(entries, reading);
        ADD_FAILURE() << "checked";
    } catch (const sonmira_error& error) {
        EXPECT_EQ(error.kind(), error_kind::no_sample_data);
    }
    EXPECT_EQ(at_the_end, 1);
}

} // namespace
} // namespace sonmira
