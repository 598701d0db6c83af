// Sources that change under a running conversion (removed, cut short) and
// output names that lead back to a source by another spelling.

#include "conv_settings.h"
#include "doit_run.h"
#include "fake_window.h"
#include "sndfile_peer.h"
#include "sonmira_error.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::be16;
using test::be32;
using test::bytes;
using test::concat;
using test::fake_window;
using test::run_expecting_error;
using test::le16;
using test::le32;
using test::text;

void expect_ready(const fake_window& window) {
    EXPECT_EQ(window.last_calls(4),
              (std::vector<std::string>{"reset", "controls:on", "bye:Bye", "doit:Do it"}));
    EXPECT_EQ(stop_requested, 0);
}

bytes slice(const bytes& b, std::size_t from, std::size_t count) {
    return bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + count));
}

// ---- a source removed while an earlier entry is converted ---------------------------------

struct removal_case {
    const char* label;
    int dst_most;
    int src_most;
    std::vector<std::string> entries;
    const char* removed;
    std::set<std::string> outputs; // complete, 200000 bytes per source each
};

TEST(source_removed, the_run_ends_naming_it_and_earlier_outputs_are_complete) {
    const removal_case cases[] = {
        {"the second of three entries", 0, 0, {"a.raw", "b.raw", "c.raw"}, "b.raw", {"a.raw.out"}},
        {"the second source of the second pair",
         2,
         1,
         {"p1.raw", "p2.raw", "q1.raw", "q2.raw"},
         "q2.raw",
         {"p2.raw.out"}},
    };
    for (const removal_case& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        std::vector<std::string> files;
        for (const auto& name : c.entries) {
            files.push_back(src_dir.file(name));
            test::write_file(files.back(), test::counting_bytes(200000));
        }
        run_settings settings = test::raw_settings(out_dir.path().string(), files);
        settings.dst_most = c.dst_most;
        settings.src_most = c.src_most;
        fake_window window;
        // Gone while the first entry (or pair) is between two blocks.
        window.on_events = [&] { std::filesystem::remove(src_dir.file(c.removed)); };

        EXPECT_EQ(run_expecting_error(settings, window),
                  "Datei " + src_dir.file(c.removed) + " kann nicht geöffnet werden");
        expect_ready(window);
        EXPECT_EQ(window.status, "preparing...");
        EXPECT_EQ(test::names_in(out_dir.path()), c.outputs);
        const std::size_t sources_per_output = c.dst_most == 2 ? 2 : 1;
        for (const auto& name : c.outputs)
            EXPECT_EQ(std::filesystem::file_size(out_dir.file(name)), 200000 * sources_per_output);
    }
}

// ---- a source cut short during its transfer ------------------------------------------------

using test::rate_44100_be80;
using test::rate_48000_be80;

struct cut_case {
    const char* label;
    std::vector<std::pair<std::string, bytes>> sources;
    const char* cut;         // this source is truncated after the first block
    std::uint64_t cut_bytes; // to this size
    // what the run then says: the bytes of data the source delivered, of those
    // it held when the run began
    std::int64_t delivered_bytes;
    std::int64_t expected_bytes;
    run_settings settings; // files and dest filled in per case
    // each output: its header as it must read after the run, and its
    // sample data, as libsndfile counts them
    struct output {
        const char* name;
        bytes header;
        bytes data;
        int channels;
        std::int64_t frames;
    };
    std::vector<output> outputs;
};

run_settings settings_for(int src_type, int bitrate, int src_most, int src_byteord, int dst_type,
                          int dst_most, int dst_byteord, const char* rate, const char* extension) {
    run_settings s;
    s.src_type = src_type;
    s.bitrate = bitrate;
    s.src_most = src_most;
    s.src_byteord = src_byteord;
    s.dst_type = dst_type;
    s.dst_most = dst_most;
    s.dst_byteord = dst_byteord;
    s.dst_srate = rate;
    s.extension = extension;
    return s;
}

std::vector<cut_case> cut_cases() {
    const bytes wav_data = test::counting_bytes(200000);
    const bytes wav_source =
        concat({test::wav_header({.channels = 2, .data_bytes = 200000}), wav_data});

    // More than the few blocks read in one go, so the cut comes mid-run.
    const bytes aiff_data = test::counting_bytes(300000); // 50000 frames of 6 bytes
    const bytes aiff_source =
        concat({test::aiff_header({.channels = 2, .frames = 50000, .bits = 24,
                                   .rate = rate_48000_be80, .data_bytes = 300000}),
                aiff_data});
    // The split outputs get the two channels, each sample turned little-endian.
    bytes left, right;
    for (std::size_t frame = 0; frame < 100002 / 6; ++frame) {
        const std::uint8_t* f = &aiff_data[6 * frame];
        left.insert(left.end(), {f[2], f[1], f[0]});
        right.insert(right.end(), {f[5], f[4], f[3]});
    }

    const bytes first = test::counting_bytes(200000);
    const bytes second = test::counting_bytes(200000, 100);
    // A joined frame: the first source's sample, then the second's.
    bytes joined;
    for (std::size_t i = 0; i < 25000; ++i)
        joined.insert(joined.end(),
                      {first[2 * i], first[2 * i + 1], second[2 * i], second[2 * i + 1]});

    // The headers after the run, every size field as what was written.
    const bytes wav_head = concat({text("RIFF"),
                                   {0xC4, 0x86, 0x01, 0x00}, // 100036
                                   text("WAVE"),
                                   text("fmt "),
                                   le32(16),
                                   le16(1) /*PCM*/,
                                   le16(2) /*channels*/,
                                   le32(44100),
                                   {0x10, 0xB1, 0x02, 0x00} /*byte rate 176400*/,
                                   le16(4) /*block align*/,
                                   le16(16) /*bits*/,
                                   text("data"),
                                   {0xA0, 0x86, 0x01, 0x00} /*100000*/});
    const bytes split_head = concat({text("RIFF"),
                                     {0x76, 0xC3, 0x00, 0x00}, // 50038, the pad byte counted
                                     text("WAVE"),
                                     text("fmt "),
                                     le32(16),
                                     le16(1) /*PCM*/,
                                     le16(1) /*channels*/,
                                     le32(48000),
                                     {0x80, 0x32, 0x02, 0x00} /*byte rate 144000*/,
                                     le16(3) /*block align*/,
                                     le16(24) /*bits*/,
                                     text("data"),
                                     {0x51, 0xC3, 0x00, 0x00} /*50001*/});
    const bytes join_head = concat({text("FORM"),
                                    {0x00, 0x01, 0x86, 0xCE}, // 100046
                                    text("AIFF"),
                                    text("COMM"),
                                    be32(18),
                                    be16(2) /*channels*/,
                                    {0x00, 0x00, 0x61, 0xA8} /*25000 frames*/,
                                    be16(16) /*bits*/,
                                    rate_44100_be80,
                                    text("SSND"),
                                    {0x00, 0x01, 0x86, 0xA8} /*100008*/,
                                    be32(0) /*offset*/,
                                    be32(0) /*blockSize*/});

    // Long data, read a few strides ahead of the writes: the cut lies far
    // past what the reads have reached when it happens.
    const bytes long_data = test::counting_bytes(8000000);
    const bytes long_source =
        concat({test::wav_header({.channels = 2, .data_bytes = 8000000}), long_data});
    bytes long_swapped = slice(long_data, 0, 5000000);
    for (std::size_t i = 0; i < long_swapped.size(); i += 2)
        std::swap(long_swapped[i], long_swapped[i + 1]);
    const bytes long_head = concat({text("FORM"), be32(5000046), text("AIFF"), text("COMM"),
                                    be32(18), be16(2) /*channels*/, be32(1250000) /*frames*/,
                                    be16(16) /*bits*/, rate_44100_be80, text("SSND"),
                                    be32(5000008), be32(0) /*offset*/, be32(0) /*blockSize*/});

    return {
        {"a WAV source cut inside its data",
         {{"s.wav", wav_source}},
         "s.wav",
         44 + 100000,
         100000,
         200000,
         // 16-bit stereo WAV, as it is, into WAV
         settings_for(1, 0, 2, 1, 1, 2, 1, "44100", ".out"),
         {{"s.wav.out", wav_head, slice(wav_data, 0, 100000), 2, 25000}}},
        {"an AIFF source cut inside its data, split into two WAV files",
         {{"s.aif", aiff_source}},
         "s.aif",
         54 + 100002,
         100002,
         300000,
         // 24-bit stereo AIFF into two little-endian WAV files
         settings_for(2, 1, 2, 0, 1, 1, 1, "48000", ".wav"),
         {{"s.aif_L.wav", split_head, left, 1, 16667},
          {"s.aif_R.wav", split_head, right, 1, 16667}}},
        {"a long WAV source cut while read ahead",
         {{"s.wav", long_source}},
         "s.wav",
         44 + 5000000,
         5000000,
         8000000,
         // 16-bit stereo WAV into AIFF
         settings_for(1, 0, 2, 1, 2, 2, 0, "44100", ".aif"),
         {{"s.wav.aif", long_head, long_swapped, 2, 1250000}}},
        {"the second source of a join cut short",
         {{"l.raw", first}, {"r.raw", second}},
         "r.raw",
         50000,
         50000,
         200000,
         // two 16-bit big-endian mono raw files into one stereo AIFF
         settings_for(0, 0, 1, 0, 2, 2, 0, "44100", ".aif"),
         {{"r.raw.aif", join_head, joined, 2, 25000}}},
    };
}

// The run fails naming the source, and keeps what it delivered as a stop
// does: every output under its final name, its header stating what it holds.
TEST(source_cut_short, the_run_fails_naming_it_and_headers_state_what_was_written) {
    for (const cut_case& c : cut_cases()) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir out_dir;
        run_settings settings = c.settings;
        for (const auto& [name, content] : c.sources) {
            test::write_file(src_dir.file(name), content);
            settings.src_files.push_back(src_dir.file(name));
        }
        settings.dest_path = out_dir.path().string();
        fake_window window;
        int events = 0;
        window.on_events = [&] {
            if (++events == 1) std::filesystem::resize_file(src_dir.file(c.cut), c.cut_bytes);
        };
        try {
            run_conversion(settings, window);
            ADD_FAILURE() << "the run ended without an error";
        } catch (const sonmira_error& error) {
            EXPECT_EQ(error.kind(), error_kind::source_ended);
            EXPECT_EQ(error.path(), src_dir.file(c.cut));
            EXPECT_EQ(error.delivered_bytes(), c.delivered_bytes);
            EXPECT_EQ(error.expected_bytes(), c.expected_bytes);
            EXPECT_EQ(window_error_text(error), "file " + src_dir.file(c.cut) + " ended after " +
                                        std::to_string(c.delivered_bytes) + " of " +
                                        std::to_string(c.expected_bytes) + " bytes");
        }
        expect_ready(window);
        for (const auto& status : window.calls_of("status:"))
            EXPECT_NE(status.rfind("finished", 0), 0u) << status;

        std::set<std::string> names;
        for (const auto& out : c.outputs) {
            SCOPED_TRACE(out.name);
            names.insert(out.name);
            const bytes written = test::read_file(out_dir.file(out.name));
            // Odd-sized data end in a pad byte of 0.
            const std::size_t pad = out.data.size() & 1;
            ASSERT_EQ(written.size(), out.header.size() + out.data.size() + pad);
            EXPECT_EQ(slice(written, 0, out.header.size()), out.header);
            EXPECT_TRUE(slice(written, out.header.size(), out.data.size()) == out.data);
            if (pad != 0) {
                EXPECT_EQ(written.back(), 0);
            }
            const test::sndfile_view view = test::read_with_sndfile(out_dir.file(out.name));
            ASSERT_TRUE(view.opened) << view.error;
            EXPECT_EQ(view.channels, out.channels);
            EXPECT_EQ(view.frames, out.frames);
        }
        EXPECT_EQ(test::names_in(out_dir.path()), names);
    }
}

// ---- an output that is its own source under another name -----------------------------------

TEST(output_is_source, another_spelling_of_the_source_is_refused) {
    const struct {
        const char* label;
        std::function<std::string(const test::temp_dir& src, const test::temp_dir& other)> dest;
    } cases[] = {
        {"a symbolic link to the source's directory",
         [](const test::temp_dir& src, const test::temp_dir& other) {
             std::filesystem::create_directory_symlink(src.path(), other.file("link"));
             return other.file("link");
         }},
        {"a dot segment", [](const test::temp_dir& src,
                             const test::temp_dir&) { return src.path().string() + "/."; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::temp_dir src_dir;
        test::temp_dir other_dir;
        const bytes original = test::counting_bytes(200000);
        test::write_file(src_dir.file("s.raw"), original);
        const std::string dest = c.dest(src_dir, other_dir);
        run_settings settings = test::raw_settings(dest, {src_dir.file("s.raw")});
        settings.dst_byteord = 1; // a swap: any byte written would show
        settings.extension = "";
        fake_window window;

        EXPECT_EQ(run_expecting_error(settings, window),
                  "Datei " + dest + "/s.raw kann nicht erstellt werden");
        expect_ready(window);
        EXPECT_TRUE(test::read_file(src_dir.file("s.raw")) == original);
        EXPECT_EQ(test::names_in(src_dir.path()), std::set<std::string>{"s.raw"});
    }
}

} // namespace
} // namespace sonmira
