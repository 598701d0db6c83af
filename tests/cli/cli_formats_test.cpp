// Every PCM format people have, made by sox, ffmpeg and libsndfile, taken
// to every container and back: the sound as sox decodes it stays the same
// to the last bit, and libsndfile reads each header we write without a
// remark.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_headers.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

// The samples as sox decodes them, as 64-bit floats (exact for every
// integer of up to 32 bits). raw_format: sox's words for a headerless file.
bytes decoded(const temp_dir& dir, const std::string& path, const std::string& raw_format = {}) {
    const std::string out = dir.file("decoded.f64");
    std::string arguments = raw_format;
    arguments += ' ';
    arguments += q(path);
    arguments += " -t f64 ";
    arguments += q(out);
    if (run_sox(arguments) != 0) return {};
    return read_file(out);
}

// The same by ffmpeg, which also reads laws in AIFF-C. raw_format:
// ffmpeg's words for a headerless file.
bytes decoded_by_ffmpeg(const temp_dir& dir, const std::string& path,
                        const std::string& raw_format = {}) {
    const std::string out = dir.file("ffmpeg.f64");
    std::string arguments = raw_format;
    arguments += " -i ";
    arguments += q(path);
    arguments += " -f f64le ";
    arguments += q(out);
    if (run_ffmpeg(arguments) != 0) return {};
    return read_file(out);
}

int run_sndfile_convert(const std::string& arguments) {
    std::string command = "sndfile-convert ";
    command += arguments;
    command += " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// The tone every source holds: two channels of sines, 0.1 s at 8000 Hz.
constexpr const char* tone = " synth 0.1 sine 300 sine 500";

struct source_row {
    const char* name;
    const char* file;
    // Makes the source from the stereo 16-bit tone.wav; empty: sox with
    // these options writes it from the tone.
    const char* sox_options;
    int (*make)(const std::string& tone_wav, const std::string& path);
    // The samples as the CLI's raw options and sox's raw reader name them.
    const char* bits;
    const char* encoding;       // --encoding
    const char* sox_encoding;   // sox -e
    const char* order;          // big or little: the source's, which a raw output keeps
    const char* back_type;      // the container a raw output goes back into
    int channels;
    // Who decodes: sox; ffmpeg for the laws (sox reads none in AIFF-C);
    // sox after libsndfile made a WAV of the source, for the AIFF-C types
    // only libsndfile reads.
    enum { by_sox, by_ffmpeg, by_sndfile } decoder = by_sox;
};

int sndfile_le(const std::string& tone_wav, const std::string& path, const char* width) {
    std::string arguments = width;
    arguments += " -endian=little ";
    arguments += q(tone_wav);
    arguments += ' ';
    arguments += q(path);
    return run_sndfile_convert(arguments);
}

const source_row rows[] = {
    // Raw PCM is signed: the raw output of an unsigned WAV is.
    {"8-bit WAV, unsigned", "u8.wav", "-b 8 -e unsigned-integer", nullptr, "8", "signed",
     "signed-integer", "little", "wav", 2},
    {"16-bit WAV", "s16.wav", "-b 16", nullptr, "16", "signed", "signed-integer", "little", "wav", 2},
    {"24-bit RIFX", "s24.wav", "-b 24 -B", nullptr, "24", "signed", "signed-integer", "big", "wav", 2},
    {"32-bit WAV", "s32.wav", "-b 32 -e signed-integer", nullptr, "32", "signed", "signed-integer",
     "little", "wav", 2},
    {"32-bit float WAV", "f32.wav", "-b 32 -e floating-point", nullptr, "32", "float",
     "floating-point", "little", "wav", 2},
    {"64-bit float WAV", "f64.wav", "-b 64 -e floating-point", nullptr, "64", "float",
     "floating-point", "little", "wav", 2},
    {"u-law WAV", "ulaw.wav", "-e u-law", nullptr, "8", "ulaw", "u-law", "little", "wav", 2,
     source_row::by_ffmpeg},
    {"A-law WAV", "alaw.wav", "-e a-law", nullptr, "8", "alaw", "a-law", "little", "wav", 2,
     source_row::by_ffmpeg},
    {"4-channel WAV (extensible)", "quad.wav", "-c 4 -b 16", nullptr, "16", "signed",
     "signed-integer", "little", "wav", 4},
    {"RF64 by ffmpeg", "rf64.wav", nullptr,
     [](const std::string& tone_wav, const std::string& path) {
         return run_ffmpeg("-i " + q(tone_wav) + " -c:a pcm_s16le -rf64 always " + q(path));
     },
     "16", "signed", "signed-integer", "little", "wav", 2},
    {"8-bit AIFF", "s8.aif", "-b 8", nullptr, "8", "signed", "signed-integer", "big", "aiff", 2},
    {"32-bit AIFF", "s32.aif", "-b 32", nullptr, "32", "signed", "signed-integer", "big", "aiff", 2},
    {"AIFF-C fl32", "f32.aifc", "-b 32 -e floating-point", nullptr, "32", "float",
     "floating-point", "big", "aiff", 2},
    {"AIFF-C fl64", "f64.aifc", "-b 64 -e floating-point", nullptr, "64", "float",
     "floating-point", "big", "aiff", 2},
    // sox writes no law into AIFF-C (it falls back to 8-bit PCM); ffmpeg does.
    {"AIFF-C ulaw by ffmpeg", "ulaw.aifc", nullptr,
     [](const std::string& tone_wav, const std::string& path) {
         return run_ffmpeg("-i " + q(tone_wav) + " -c:a pcm_mulaw -f aiff " + q(path));
     },
     "8", "ulaw", "u-law", "big", "aiff", 2, source_row::by_ffmpeg},
    {"AIFF-C alaw by ffmpeg", "alaw.aifc", nullptr,
     [](const std::string& tone_wav, const std::string& path) {
         return run_ffmpeg("-i " + q(tone_wav) + " -c:a pcm_alaw -f aiff " + q(path));
     },
     "8", "alaw", "a-law", "big", "aiff", 2, source_row::by_ffmpeg},
    {"AIFF-C sowt by ffmpeg", "sowt.aif", nullptr,
     [](const std::string& tone_wav, const std::string& path) {
         return run_ffmpeg("-i " + q(tone_wav) + " -c:a pcm_s16le -f aiff " + q(path));
     },
     "16", "signed", "signed-integer", "little", "aiff", 2},
    {"AIFF-C 42n1 by libsndfile", "le24.aiff", nullptr,
     [](const std::string& tone_wav, const std::string& path) {
         return sndfile_le(tone_wav, path, "-pcm24");
     },
     "24", "signed", "signed-integer", "little", "aiff", 2, source_row::by_sndfile},
    {"AIFF-C 23ni by libsndfile", "le32.aiff", nullptr,
     [](const std::string& tone_wav, const std::string& path) {
         return sndfile_le(tone_wav, path, "-pcm32");
     },
     "32", "signed", "signed-integer", "little", "aiff", 2, source_row::by_sndfile},
    {"16-bit Sun audio", "s16.au", "-b 16", nullptr, "16", "signed", "signed-integer", "big",
     "wav", 2},
    {"24-bit Sun audio", "s24.au", "-b 24", nullptr, "24", "signed", "signed-integer", "big",
     "wav", 2},
    {"float Sun audio", "f32.au", "-b 32 -e floating-point", nullptr, "32", "float",
     "floating-point", "big", "wav", 2},
    {"u-law Sun audio", "ulaw.snd", "-t au -e u-law", nullptr, "8", "ulaw", "u-law", "big", "wav",
     2, source_row::by_ffmpeg},
};

TEST(cli_formats, every_format_to_every_container_and_back_sounds_the_same) {
    for (const source_row& row : rows) {
        SCOPED_TRACE(row.name);
        temp_dir dir;
        const std::string tone_wav = dir.file("tone.wav");
        const std::string source = dir.file(row.file);
        if (row.make != nullptr) {
            ASSERT_EQ(run_sox("-n -r 8000 -c 2 -b 16 " + q(tone_wav) + tone), 0);
            ASSERT_EQ(row.make(tone_wav, source), 0);
        } else {
            ASSERT_EQ(run_sox(std::string("-n -r 8000 -c ") + std::to_string(row.channels) + " " +
                              row.sox_options + " " + q(source) + " synth 0.1 sine 300 sine 500" +
                              (row.channels > 2 ? " sine 700 sine 900" : "")),
                      0);
        }
        const bool by_ffmpeg = row.decoder == source_row::by_ffmpeg;
        std::string reference = source;
        if (row.decoder == source_row::by_sndfile) {
            reference = dir.file("reference.wav");
            ASSERT_EQ(run_sndfile_convert(q(source) + " " + q(reference)), 0);
        }
        const bytes sound = by_ffmpeg ? decoded_by_ffmpeg(dir, source) : decoded(dir, reference);
        ASSERT_FALSE(sound.empty());
        // A file we wrote, decoded as the source was.
        const auto sound_of = [&](const std::string& path, const std::string& raw_format) {
            return by_ffmpeg ? decoded_by_ffmpeg(dir, path, raw_format) : decoded(dir, path, raw_format);
        };
        const std::string raw_format =
            by_ffmpeg ? std::string("-f ") + (row.encoding[0] == 'u' ? "mulaw" : "alaw") +
                            " -ar 8000 -ac " + std::to_string(row.channels)
                      : std::string("-t raw -r 8000 -c ") + std::to_string(row.channels) + " -b " +
                            row.bits + " -e " + row.sox_encoding +
                            (row.order[0] == 'b' ? " -B" : " -L");

        for (const char* type : {"wav", "aiff", "raw"}) {
            SCOPED_TRACE(type);
            const std::string output = dir.file(std::string("out.") + type);
            const cli_outcome got = run_cli_process({"-q", "--type", type, "-o", output, source});
            ASSERT_EQ(got.exit_code, 0) << got.err;
            if (std::string(type) != "raw") {
                EXPECT_EQ(sound_of(output, {}), sound);
                const sndfile_view view = read_with_sndfile(output);
                ASSERT_TRUE(view.opened) << view.error;
                EXPECT_EQ(view.channels, row.channels);
                EXPECT_EQ(view.sample_rate, 8000);
                EXPECT_EQ(view.frames, 800);
                EXPECT_EQ(sndfile_info_remarks(output), std::vector<std::string>{});
                continue;
            }
            EXPECT_EQ(sound_of(output, raw_format), sound);
            // Back from raw PCM, every setting given on the command line.
            const std::string back = dir.file("back");
            const cli_outcome again = run_cli_process(
                {"-q", "--src-type", "raw", "--bits", row.bits, "--encoding", row.encoding,
                 "--src-channels", std::to_string(row.channels), "--src-order", row.order,
                 "--rate", "8000", "--type", row.back_type, "-o", back, output});
            ASSERT_EQ(again.exit_code, 0) << again.err;
            EXPECT_EQ(sound_of(back, std::string(by_ffmpeg ? "-f " : "-t ") +
                                         (by_ffmpeg && row.back_type[0] == 'w' ? "wav" : row.back_type)),
                      sound);
        }
    }
}

// Headers that state no more than PCM: the 8-bit sign flips both ways and
// comes back to the very bytes.
TEST(cli_formats, the_8_bit_sign_flips_both_ways) {
    temp_dir dir;
    bytes all(256);
    for (int v = 0; v < 256; ++v) all[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    write_file(dir.file("s8.raw"), all);
    const std::vector<std::string> raw8 = {"-q", "--src-type", "raw", "--bits", "8",
                                           "--src-channels", "1", "--src-order", "little",
                                           "--rate", "8000"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = raw8;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return run_cli_process(arguments);
    };
    ASSERT_EQ(with({"--type", "wav", "-o", dir.file("u8.wav"), dir.file("s8.raw")}).exit_code, 0);
    const bytes wav = read_file(dir.file("u8.wav"));
    ASSERT_EQ(wav.size(), 44u + 256u);
    // Signed 0 is unsigned 128: each byte's top bit turned.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(wav[44 + static_cast<std::size_t>(v)], static_cast<std::uint8_t>(v ^ 0x80)) << v;
    EXPECT_EQ(decoded(dir, dir.file("u8.wav")),
              decoded(dir, dir.file("s8.raw"), "-t raw -r 8000 -c 1 -b 8 -e signed-integer"));

    const cli_outcome to_aiff =
        run_cli_process({"-q", "--type", "aiff", "-o", dir.file("s8.aif"), dir.file("u8.wav")});
    ASSERT_EQ(to_aiff.exit_code, 0) << to_aiff.err;
    const cli_outcome to_raw = run_cli_process(
        {"-q", "--type", "raw", "-o", dir.file("again.raw"), dir.file("s8.aif")});
    ASSERT_EQ(to_raw.exit_code, 0) << to_raw.err;
    EXPECT_EQ(read_file(dir.file("again.raw")), all);
    // A raw output the user asks to be unsigned.
    ASSERT_EQ(with({"--type", "raw", "--out-encoding", "unsigned", "-o", dir.file("u8.raw"),
                    dir.file("s8.raw")})
                  .exit_code,
              0);
    EXPECT_EQ(read_file(dir.file("u8.raw")), bytes(wav.begin() + 44, wav.end()));
}

// Raw PCM is signed unless told otherwise, on the way in and on the way
// out: an 8-bit WAV taken to raw and back with no coding named comes back
// as it was, every one of the 256 values.
TEST(cli_formats, an_8_bit_wav_to_raw_and_back_keeps_its_samples) {
    temp_dir dir;
    bytes values(256);
    for (int v = 0; v < 256; ++v) values[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    const std::string source = dir.file("u8.wav");
    write_file(source, concat({wav_header({.rate_hz = 8000, .bits = 8, .data_bytes = 256}), values}));
    bytes as_signed(256);
    for (int v = 0; v < 256; ++v)
        as_signed[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v ^ 0x80);

    const cli_outcome to_raw =
        run_cli_process({"-q", "--type", "raw", "-o", dir.file("s8.raw"), source});
    ASSERT_EQ(to_raw.exit_code, 0) << to_raw.err;
    EXPECT_EQ(read_file(dir.file("s8.raw")), as_signed);
    const cli_outcome back =
        run_cli_process({"-q", "--bits", "8", "--src-channels", "1", "--rate", "8000", "--type",
                         "wav", "-o", dir.file("back.wav"), dir.file("s8.raw")});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    const bytes wav = read_file(dir.file("back.wav"));
    ASSERT_EQ(wav.size(), 44u + 256u);
    EXPECT_EQ(bytes(wav.begin() + 44, wav.end()), values);
    EXPECT_EQ(decoded(dir, dir.file("back.wav")), decoded(dir, source));

    // The other coding, asked for, is the WAV's bytes as they are.
    const cli_outcome unsigned_raw = run_cli_process(
        {"-q", "--type", "raw", "--out-encoding", "unsigned", "-o", dir.file("u8.raw"), source});
    ASSERT_EQ(unsigned_raw.exit_code, 0) << unsigned_raw.err;
    EXPECT_EQ(read_file(dir.file("u8.raw")), values);
}

// Every source setting given, and a rate or a raw output, so that no
// Guess reads the header first: the header still says what its samples
// are (--encoding is for raw sources), and they come out as they went in.
TEST(cli_formats, a_header_states_its_coding_when_every_setting_is_given) {
    const struct {
        const char* name;
        const char* file;
        const char* sox_options; // sox writes the source; null: ffmpeg with ffmpeg_codec
        const char* ffmpeg_codec;
        const char* src_type;
        const char* bits;
        const char* order;
        // The raw output as sox (or, for the laws, ffmpeg) reads it back:
        // the source's byte order, signed where the samples are integers.
        const char* raw_format;
        bool by_ffmpeg;
    } codings[] = {
        {"32-bit float WAV", "f32.wav", "-b 32 -e floating-point", nullptr, "wav", "32", "little",
         "-t raw -e floating-point -b 32 -L", false},
        {"64-bit float WAV", "f64.wav", "-b 64 -e floating-point", nullptr, "wav", "64", "little",
         "-t raw -e floating-point -b 64 -L", false},
        {"u-law WAV", "ulaw.wav", "-e u-law", nullptr, "wav", "8", "little", "-f mulaw", true},
        {"A-law WAV", "alaw.wav", "-e a-law", nullptr, "wav", "8", "little", "-f alaw", true},
        {"8-bit unsigned WAV", "u8.wav", "-b 8 -e unsigned-integer", nullptr, "wav", "8", "little",
         "-t raw -e signed-integer -b 8", false},
        {"AIFF-C fl32", "f32.aifc", "-b 32 -e floating-point", nullptr, "aiff", "32", "big",
         "-t raw -e floating-point -b 32 -B", false},
        {"AIFF-C fl64", "f64.aifc", "-b 64 -e floating-point", nullptr, "aiff", "64", "big",
         "-t raw -e floating-point -b 64 -B", false},
        // sox writes no law into AIFF-C, nor reads one; ffmpeg does both.
        {"AIFF-C ulaw", "ulaw.aifc", nullptr, "pcm_mulaw", "aiff", "8", "big", "-f mulaw", true},
        {"AIFF-C alaw", "alaw.aifc", nullptr, "pcm_alaw", "aiff", "8", "big", "-f alaw", true},
    };
    for (const auto& row : codings) {
        SCOPED_TRACE(row.name);
        temp_dir dir;
        const std::string source = dir.file(row.file);
        if (row.sox_options != nullptr) {
            ASSERT_EQ(run_sox(std::string("-n -r 8000 -c 1 ") + row.sox_options + " " + q(source) +
                              " synth 0.1 sine 300"),
                      0);
        } else {
            const std::string tone_wav = dir.file("tone.wav");
            ASSERT_EQ(run_sox("-n -r 8000 -c 1 -b 16 " + q(tone_wav) + " synth 0.1 sine 300"), 0);
            ASSERT_EQ(run_ffmpeg("-i " + q(tone_wav) + " -c:a " + row.ffmpeg_codec + " -f aiff " +
                                 q(source)),
                      0);
        }
        const auto sound_of = [&](const std::string& path, const std::string& raw_format) {
            if (!row.by_ffmpeg) return decoded(dir, path, raw_format);
            return decoded_by_ffmpeg(dir, path,
                                     raw_format.empty() ? raw_format
                                                        : raw_format + " -ar 8000 -ac 1");
        };
        const bytes sound = sound_of(source, {});
        ASSERT_FALSE(sound.empty());
        const std::vector<std::string> every_setting = {
            "-q", "--src-type", row.src_type, "--src-channels", "1",
            "--bits", row.bits, "--src-order", row.order};

        std::vector<std::string> to_wav = every_setting;
        for (const std::string& more :
             {std::string("--rate"), std::string("8000"), std::string("--type"), std::string("wav"),
              std::string("-o"), dir.file("out.wav"), source})
            to_wav.push_back(more);
        const cli_outcome wav = run_cli_process(to_wav);
        ASSERT_EQ(wav.exit_code, 0) << wav.err;
        EXPECT_EQ(sound_of(dir.file("out.wav"), {}), sound);

        std::vector<std::string> to_raw = every_setting;
        for (const std::string& more :
             {std::string("--type"), std::string("raw"), std::string("-o"), dir.file("out.raw"),
              source})
            to_raw.push_back(more);
        const cli_outcome raw = run_cli_process(to_raw);
        ASSERT_EQ(raw.exit_code, 0) << raw.err;
        EXPECT_EQ(sound_of(dir.file("out.raw"),
                           row.by_ffmpeg ? std::string(row.raw_format)
                                         : std::string(row.raw_format) + " -r 8000 -c 1"),
                  sound);
    }
}

// Raw samples as the options name them: a width no coding has is refused
// before anything is read; a byte needs no byte order.
TEST(cli_formats, raw_options_name_only_samples_that_exist) {
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(64));
    const cli_outcome half_float = run_cli_process(
        {"--src-type", "raw", "--bits", "16", "--encoding", "float", "--src-order", "little",
         "--src-channels", "1", "--type", "raw", dir.file("a.raw")});
    EXPECT_EQ(half_float.exit_code, 2);
    EXPECT_EQ(half_float.err, "sonmira-cli: no file holds 16-bit float samples (" +
                                  q(dir.file("a.raw")) +
                                  "): integers have 8, 16, 24 or 32 bits, floats 32 or 64, "
                                  "u-law and A-law 8\n");
    const cli_outcome bytes_alone =
        run_cli_process({"-q", "--src-type", "raw", "--bits", "8", "--src-channels", "1", "--type",
                         "raw", "-o", dir.file("b.raw"), dir.file("a.raw")});
    EXPECT_EQ(bytes_alone.exit_code, 0) << bytes_alone.err;
    EXPECT_EQ(read_file(dir.file("b.raw")), counting_bytes(64));

    // A coding that names its width needs no --bits, whatever the file's
    // size would suggest, and a law's byte no order.
    const struct {
        const char* name;
        std::vector<std::string> options;
    } implied[] = {
        {"u-law to raw", {"--encoding", "ulaw", "--type", "raw"}},
        {"A-law to WAV", {"--encoding", "alaw", "--rate", "8000", "--type", "wav"}},
        {"float to raw", {"--encoding", "float", "--src-order", "little", "--type", "raw"}},
    };
    for (const auto& c : implied) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"-q", "--src-type", "raw", "--src-channels", "1"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        for (const std::string& more : {std::string("-o"), dir.file("c.out"), dir.file("a.raw")})
            arguments.push_back(more);
        const cli_outcome got = run_cli_process(arguments);
        ASSERT_EQ(got.exit_code, 0) << got.err;
        const bytes written = read_file(dir.file("c.out"));
        ASSERT_GE(written.size(), 64u);
        EXPECT_EQ(bytes(written.end() - 64, written.end()), counting_bytes(64));
    }
}

// What no setting makes PCM is still refused, with its name.
TEST(cli_formats, coded_audio_is_refused_with_its_name) {
    const struct {
        const char* file;
        const char* sox_options;
        const char* name;
    } cases[] = {
        {"ima.wav", "-e ima-adpcm", "IMA ADPCM"},
        {"ms.wav", "-e ms-adpcm", "MS ADPCM"},
        {"gsm.wav", "-e gsm-full-rate", "GSM 6.10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        temp_dir dir;
        const std::string source = dir.file(c.file);
        ASSERT_EQ(run_sox(std::string("-n -r 8000 -c 1 ") + c.sox_options + " " + q(source) +
                          " synth 0.1 sine 300"),
                  0);
        const cli_outcome got = run_cli_process({"--type", "aiff", source});
        EXPECT_EQ(got.exit_code, 1);
        EXPECT_EQ(got.err, "sonmira-cli: " + q(source) + ": unsupported sample format (" +
                               c.name + ")\n");
        EXPECT_EQ(names_in(dir), std::vector<std::string>{c.file});
    }
}

} // namespace
} // namespace sonmira::test
