// Guess by content on headerless files made at test time from recordings:
// speech spoken by espeak-ng and plucked chords made by sox, one recording
// per channel, converted by sox into each width, coding, byte order and
// channel count. sox, not this code, says what each file holds.

#include "content_guess.h"
#include "test_files.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::temp_dir;
using enum sample_coding;
using enum byte_order;

void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " 2>/dev/null").c_str()), 0) << command;
}

std::string quoted(const std::string& path) {
    std::string text = "'";
    text += path;
    text += '\'';
    return text;
}

// Eight mono recordings, each its own: four voices and four chords, all
// 22050 Hz and 2.5 s long.
class content_guess_files : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new temp_dir;
        const char* const voices[] = {"en", "en+f3", "de", "en+m3"};
        const char* const lines[] = {"Please record the second take again, a little slower.",
                                     "The microphone on the left is closer to the singer.",
                                     "Guten Morgen, wie geht es Ihnen heute?",
                                     "Testing, one two three, can everyone hear me?"};
        for (int i = 0; i < 4; ++i) {
            const std::string spoken = dir_->file("spoken" + std::to_string(i) + ".wav");
            run(std::string("espeak-ng -v ") + voices[i] + " -w " + quoted(spoken) + " \"" +
                lines[i] + "\"");
            run("sox " + quoted(spoken) + " -r 22050 " + quoted(source(i)) + " pad 0 3 trim 0 2.5");
        }
        const char* const chords[] = {"pl C3 pl E3 pl G3", "pl A2 pl E3 pl A3", "pl D3 pl F3 pl A3",
                                      "pl E2 pl B2 pl E3"};
        for (int i = 0; i < 4; ++i)
            run("sox -n -r 22050 " + quoted(source(4 + i)) + " synth 1.25 " + chords[i] +
                " delay 0 .05 .1 remix - fade 0 1.25 .3 repeat 1 norm -" + std::to_string(2 + i));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string source(int i) { return dir_->file("source" + std::to_string(i) + ".wav"); }

    // The first channels recordings from first on, merged, as sox writes
    // them headerless with its options raw.
    static std::string headerless(int first, int channels, const std::string& raw) {
        std::string inputs;
        for (int c = 0; c < channels; ++c) {
            inputs += ' ';
            inputs += quoted(source((first + c) % 8));
        }
        const std::string merged = dir_->file("merged.wav");
        run(std::string("sox ") + (channels > 1 ? "-M" : "") + inputs + " " + quoted(merged));
        const std::string file = dir_->file("take.raw");
        run("sox " + quoted(merged) + " -t raw " + raw + " " + quoted(file));
        return file;
    }

    static temp_dir* dir_;
};

temp_dir* content_guess_files::dir_ = nullptr;

struct content_case {
    const char* made_as; // sox's options
    int first_source;
    std::uint16_t channels;
    sample_format expected;
};

TEST_F(content_guess_files, each_width_coding_order_and_count_is_read_as_it_was_made) {
    const content_case cases[] = {
        {"-e signed -b 8", 0, 1, {.bits = 8, .coding = signed_int}},
        {"-e unsigned -b 8", 4, 2, {.bits = 8, .coding = unsigned_int}},
        {"-e u-law -b 8", 1, 1, {.bits = 8, .coding = mu_law}},
        {"-e a-law -b 8", 5, 3, {.bits = 8, .coding = a_law}},
        {"-e signed -b 16 -L", 2, 2, {.bits = 16, .coding = signed_int, .order = little}},
        {"-e signed -b 16 -B", 6, 4, {.bits = 16, .coding = signed_int, .order = big}},
        {"-e unsigned -b 16 -L", 3, 5, {.bits = 16, .coding = unsigned_int, .order = little}},
        {"-e unsigned -b 16 -B", 0, 1, {.bits = 16, .coding = unsigned_int, .order = big}},
        {"-e signed -b 24 -L", 4, 6, {.bits = 24, .coding = signed_int, .order = little}},
        {"-e signed -b 24 -B", 1, 2, {.bits = 24, .coding = signed_int, .order = big}},
        {"-e unsigned -b 24 -L", 5, 1, {.bits = 24, .coding = unsigned_int, .order = little}},
        {"-e unsigned -b 24 -B", 2, 7, {.bits = 24, .coding = unsigned_int, .order = big}},
        {"-e signed -b 32 -L", 6, 8, {.bits = 32, .coding = signed_int, .order = little}},
        {"-e signed -b 32 -B", 3, 2, {.bits = 32, .coding = signed_int, .order = big}},
        {"-e unsigned -b 32 -L", 7, 3, {.bits = 32, .coding = unsigned_int, .order = little}},
        {"-e unsigned -b 32 -B", 0, 1, {.bits = 32, .coding = unsigned_int, .order = big}},
        {"-e floating-point -b 32 -L", 4, 2, {.bits = 32, .coding = ieee_float, .order = little}},
        {"-e floating-point -b 32 -B", 1, 4, {.bits = 32, .coding = ieee_float, .order = big}},
        {"-e floating-point -b 64 -L", 5, 1, {.bits = 64, .coding = ieee_float, .order = little}},
        {"-e floating-point -b 64 -B", 2, 6, {.bits = 64, .coding = ieee_float, .order = big}},
    };
    for (const content_case& c : cases) {
        SCOPED_TRACE(std::string(c.made_as) + ", " + std::to_string(c.channels) + " channels");
        const content_guess guess =
            guess_content(headerless(c.first_source, c.channels, c.made_as));
        ASSERT_FALSE(guess.readings.empty());
        EXPECT_TRUE(guess.clear);
        EXPECT_FALSE(guess.silent);
        const content_reading& best = guess.readings.front();
        EXPECT_EQ(best.format.bits, c.expected.bits);
        EXPECT_EQ(best.format.coding, c.expected.coding);
        if (c.expected.bits > 8) {
            EXPECT_EQ(best.format.order, c.expected.order);
        }
        EXPECT_EQ(best.channels, c.channels);
    }
}

// Channels as recorders and editors leave them: a mono take saved as
// stereo (each channel the same), one channel of four digitally silent.
TEST_F(content_guess_files, alike_and_silent_channels_still_count) {
    struct remix_case {
        const char* remix; // sox's remix of the first four recordings, merged
        std::uint16_t channels;
    };
    const remix_case cases[] = {
        {"remix 1 1", 2},
        {"remix 1 1 2 2", 4},
        {"remix 1 2 3 0", 4},
    };
    const std::string merged = dir_->file("four.wav");
    run("sox -M " + quoted(source(0)) + " " + quoted(source(5)) + " " + quoted(source(2)) + " " +
        quoted(source(7)) + " " + quoted(merged));
    for (const remix_case& c : cases) {
        SCOPED_TRACE(c.remix);
        const std::string file = dir_->file("remixed.raw");
        run("sox " + quoted(merged) + " -t raw -e signed -b 16 -L " + quoted(file) + " " + c.remix);
        const content_guess guess = guess_content(file);
        ASSERT_FALSE(guess.readings.empty());
        EXPECT_TRUE(guess.clear);
        EXPECT_EQ(guess.readings.front().format,
                  (sample_format{.bits = 16, .coding = signed_int, .order = little}));
        EXPECT_EQ(guess.readings.front().channels, c.channels);
    }
}

// What tells nothing is never answered clearly: white noise (a noise of
// its own in each channel) and digital silence, in the codings whose
// silence is zero bytes and in those whose silence is not.
TEST_F(content_guess_files, white_noise_and_digital_silence_are_never_clear) {
    struct nothing_case {
        const char* made_as;
        int channels;
        const char* effect;
        bool silent;
    };
    const nothing_case cases[] = {
        {"-e signed -b 16 -L", 2, "synth 2 whitenoise whitenoise", false},
        {"-e unsigned -b 8", 1, "synth 2 whitenoise", false},
        {"-e floating-point -b 32 -B", 4, "synth 2 whitenoise whitenoise whitenoise whitenoise",
         false},
        {"-e signed -b 24 -B", 1, "synth 2 whitenoise vol 0.1", false},
        // sox dithers silence into the lowest bit but with -D.
        {"-e signed -b 16 -L -D", 2, "trim 0 2", true},
        {"-e signed -b 16 -B", 2, "trim 0 2", false},
        {"-e unsigned -b 8 -D", 1, "trim 0 2", true},
        {"-e u-law -b 8 -D", 2, "trim 0 2", true},
        {"-e a-law -b 8 -D", 3, "trim 0 2", true},
        {"-e floating-point -b 64 -L -D", 1, "trim 0 2", true},
    };
    for (const nothing_case& c : cases) {
        SCOPED_TRACE(std::string(c.made_as) + " " + c.effect);
        const std::string file = dir_->file("nothing.raw");
        run("sox -R -n -r 44100 -c " + std::to_string(c.channels) + " -t raw " + c.made_as + " " +
            quoted(file) + " " + c.effect);
        const content_guess guess = guess_content(file);
        EXPECT_FALSE(guess.clear);
        EXPECT_EQ(guess.silent, c.silent);
    }
}

// An empty file has no samples to be silent with.
TEST_F(content_guess_files, an_empty_file_tells_nothing) {
    const std::string file = dir_->file("empty.raw");
    test::write_file(file, {});
    const content_guess guess = guess_content(file);
    EXPECT_TRUE(guess.readings.empty());
    EXPECT_FALSE(guess.clear);
    EXPECT_FALSE(guess.silent);
}

// The first bytes of a skipped device header do not shift the frames: the
// guess reads from after them, and the size that counts is what follows.
TEST_F(content_guess_files, a_skipped_header_is_left_out) {
    const std::string take = headerless(0, 2, "-e signed -b 16 -B");
    const std::string file = dir_->file("with_header.raw");
    run("{ printf 'DEV1HDR'; cat " + quoted(take) + "; } > " + quoted(file));
    const content_guess guess = guess_content(file, 7);
    ASSERT_FALSE(guess.readings.empty());
    EXPECT_TRUE(guess.clear);
    EXPECT_EQ(guess.readings.front().format,
              (sample_format{.bits = 16, .coding = signed_int, .order = big}));
    EXPECT_EQ(guess.readings.front().channels, 2);
}

} // namespace
} // namespace sonmira
