// Files of other containers (FLAC, MP3, Ogg ...) made by sox and ffmpeg:
// never guessed into raw noise, yet taken as raw when the user says so.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sonmira::test {
namespace {

struct container_case {
    const char* file;
    const char* make;    // a sox or ffmpeg command; @ is the file
    bool with_ffmpeg;
    const char* named;   // what the refusal calls it
};

const container_case container_cases[] = {
    {.file = "a.flac", .make = "-n -r 8000 -c 1 @ synth 0.1 sine 440", .named = "a FLAC file"},
    {.file = "a.ogg", .make = "-n -r 8000 -c 1 @ synth 0.1 sine 440", .named = "an Ogg file"},
    {.file = "id3.mp3", .make = "-f lavfi -i sine=d=0.1 @", .with_ffmpeg = true,
     .named = "an MP3 file"},
    // No tag: known by its first frame's header alone.
    {.file = "bare.mp3",
     .make = "-f lavfi -i sine=d=0.1 -id3v2_version 0 -write_xing 0 -f mp3 @",
     .with_ffmpeg = true, .named = "an MP3 file"},
    {.file = "a.m4a", .make = "-f lavfi -i sine=d=0.1 @", .with_ffmpeg = true,
     .named = "an MP4/M4A file"},
    {.file = "a.caf", .make = "-f lavfi -i sine=d=0.1 @", .with_ffmpeg = true,
     .named = "a CAF file"},
    {.file = "a.8svx", .make = "-n -r 8000 -c 1 @ synth 0.1 sine 440", .named = "an IFF 8SVX file"},
    {.file = "a.voc", .make = "-n -r 8000 -c 1 @ synth 0.1 sine 440",
     .named = "a Creative VOC file"},
};

std::string with_file(const std::string& command, const std::string& path) {
    const auto at = command.find('@');
    return command.substr(0, at) + "'" + path + "'" + command.substr(at + 1);
}

TEST(cli_containers, other_containers_are_refused_by_name_unless_taken_as_raw) {
    for (const container_case& c : container_cases) {
        SCOPED_TRACE(c.file);
        temp_dir dir;
        const std::string source = dir.file(c.file);
        const std::string make = with_file(c.make, source);
        ASSERT_EQ(c.with_ffmpeg ? run_ffmpeg(make) : run_sox(make), 0);

        const cli_outcome guessed = run_cli_process({"--type", "wav", source});
        EXPECT_EQ(guessed.exit_code, 1);
        EXPECT_EQ(guessed.err,
                  "sonmira-cli: '" + source + "': " + c.named + ", not PCM audio\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{c.file});

        // The user's word: every byte, header and all, as 16-bit samples
        // (an odd last byte is half a sample, which no output gets).
        const auto size = std::filesystem::file_size(source);
        const cli_outcome raw = run_cli_process({"--src-type", "raw", "--bits", "16",
                                                 "--src-channels", "mono", "--src-order",
                                                 "little", "--type", "raw", source});
        EXPECT_EQ(raw.exit_code, 0) << raw.err;
        const auto whole = read_file(source);
        EXPECT_EQ(read_file(source + ".pcm"),
                  decltype(whole)(whole.begin(), whole.begin() + static_cast<long>(size / 2 * 2)));
        EXPECT_GT(size, 0u);
    }
}

// RIFF and IFF forms of other things than audio, each its header and a
// first chunk: named by their form type, whether Guess reads the header
// or every raw setting but the container is given.
TEST(cli_containers, riff_and_iff_forms_other_than_audio_are_refused_by_name) {
    struct form_case {
        const char* file;
        bytes content;
        const char* named;
    };
    const form_case cases[] = {
        {"a.sf2", concat({text("RIFF"), le32(36), text("sfbk"), text("LIST"), le32(24),
                          text("INFO"), text("ifil"), le32(4), le16(2), le16(1), bytes(8, 0)}),
         "a RIFF sfbk (SoundFont) file"},
        {"a.avi", concat({text("RIFF"), le32(36), text("AVI "), text("LIST"), le32(24),
                          text("hdrl"), text("avih"), le32(12), bytes(12, 0)}),
         "a RIFF AVI (video) file"},
        {"a.webp", concat({text("RIFF"), le32(36), text("WEBP"), text("VP8L"), le32(24),
                           bytes(24, 0x2F)}),
         "a RIFF WEBP (image) file"},
        {"a.rmi", concat({text("RIFF"), le32(30), text("RMID"), text("data"), le32(18),
                          text("MThd"), be32(6), be16(0), be16(1), be16(96), bytes(4, 0)}),
         "a RIFF RMID (MIDI) file"},
        {"a.iff", concat({text("FORM"), be32(32), text("ILBM"), text("BMHD"), be32(20),
                          be16(320), be16(200), bytes(16, 0)}),
         "an IFF ILBM (image) file"},
        {"b.8svx", concat({text("FORM"), be32(32), text("8SVX"), text("VHDR"), be32(20),
                           bytes(20, 0)}),
         "an IFF 8SVX file"},
    };
    for (const form_case& c : cases) {
        SCOPED_TRACE(c.file);
        temp_dir dir;
        const std::string source = dir.file(c.file);
        write_file(source, c.content);
        const std::string refusal = "sonmira-cli: '" + source + "': " + c.named + ", not PCM audio\n";
        const cli_outcome guessed = run_cli_process({"--type", "wav", source});
        EXPECT_EQ(guessed.exit_code, 1);
        EXPECT_EQ(guessed.err, refusal);
        const cli_outcome given = run_cli_process({"--bits", "16", "--src-channels", "stereo",
                                                   "--src-order", "little", "--rate", "44100",
                                                   "--type", "wav", source});
        EXPECT_EQ(given.exit_code, 1);
        EXPECT_EQ(given.err, refusal);
        EXPECT_EQ(names_in(dir), std::vector<std::string>{c.file});
    }
}

TEST(cli_containers, a_midi_file_is_refused_by_name) {
    temp_dir dir;
    // MThd, its length 6, format 0, one track, 96 ticks.
    write_file(dir.file("a.mid"), concat({text("MThd"), be32(6), be16(0), be16(1), be16(96)}));
    const cli_outcome got = run_cli_process({"-n", "--type", "wav", dir.file("a.mid")});
    EXPECT_EQ(got.exit_code, 1);
    EXPECT_EQ(got.err, "sonmira-cli: '" + dir.file("a.mid") + "': a MIDI file, not PCM audio\n");
}

} // namespace
} // namespace sonmira::test
