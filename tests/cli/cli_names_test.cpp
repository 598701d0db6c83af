// Outputs named by --name: templates and presets on splits and joins, track
// names from a source's iXML, and names no file may have, refused before
// anything is written. sox's remix and merge tell what each output holds.

#include "cli_process.h"
#include "cli_test_support.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace sonmira::test {
namespace {

// A file of that many channels, each a sine of its own pitch (sox takes
// the container from the name's extension).
void sox_channels(const std::string& path, int channels) {
    std::string sines;
    for (int c = 0; c < channels; ++c)
        sines += " sine " + std::to_string(200 + 37 * c);
    ASSERT_EQ(run_sox("-n -r 8000 -c " + std::to_string(channels) + " -b 16 " + q(path) +
                      " synth 0.1" + sines),
              0);
}

// An iXML body naming the tracks of channels 1.. (an empty name: a track
// without NAME), each track's INTERLEAVE_INDEX its channel.
std::string ixml_of(const std::vector<std::string>& names) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><TRACK_LIST><TRACK_COUNT>" +
        std::to_string(names.size()) + "</TRACK_COUNT>";
    for (std::size_t c = 0; c < names.size(); ++c) {
        const std::string index = std::to_string(c + 1);
        xml += "<TRACK><CHANNEL_INDEX>" + index + "</CHANNEL_INDEX>";
        if (!names[c].empty()) xml += "<NAME>" + names[c] + "</NAME>";
        xml += "<INTERLEAVE_INDEX>" + index + "</INTERLEAVE_INDEX></TRACK>";
    }
    return xml + "</TRACK_LIST></BWFXML>";
}

// The WAV at path with an iXML chunk added after its chunks, its RIFF size
// put right.
void add_ixml(const std::string& path, const std::string& xml) {
    bytes file = read_file(path);
    bytes chunk = concat({text("iXML"), le32(static_cast<std::uint32_t>(xml.size())), text(xml)});
    if (xml.size() % 2 != 0) chunk.push_back(0);
    file.insert(file.end(), chunk.begin(), chunk.end());
    const bytes riff_size = le32(static_cast<std::uint32_t>(file.size() - 8));
    std::copy(riff_size.begin(), riff_size.end(), file.begin() + 4);
    write_file(path, file);
}

// Each template and preset on a stereo split, an 8-channel split and a
// join: the names made, and each output holding what sox takes of the
// source (the join: what sox merges).
TEST(cli_output_names, templates_and_presets_name_splits_and_joins) {
    enum class job { stereo_split, split8, join };
    const struct {
        const char* name; // --name, or nullptr for the default names
        job what;
        std::vector<std::string> outputs; // as the -> line lists them
    } cases[] = {
        {nullptr, job::stereo_split, {"take.aif_L.wav", "take.aif_R.wav"}},
        {"protools", job::stereo_split, {"take.L.wav", "take.R.wav"}},
        {"recorder", job::stereo_split, {"take_L.wav", "take_R.wav"}},
        {"{n}-{name} {ch}", job::stereo_split, {"1-take.aif L.wav", "1-take.aif R.wav"}},
        {"{stem}.{track}", job::stereo_split, {"take.L.wav", "take.R.wav"}},
        {nullptr,
         job::split8,
         {"poly8.wav_1.wav", "poly8.wav_2.wav", "poly8.wav_3.wav", "poly8.wav_4.wav",
          "poly8.wav_5.wav", "poly8.wav_6.wav", "poly8.wav_7.wav", "poly8.wav_8.wav"}},
        {"protools",
         job::split8,
         {"poly8.A1.wav", "poly8.A2.wav", "poly8.A3.wav", "poly8.A4.wav", "poly8.A5.wav",
          "poly8.A6.wav", "poly8.A7.wav", "poly8.A8.wav"}},
        {"RECORDER",
         job::split8,
         {"poly8_1.wav", "poly8_2.wav", "poly8_3.wav", "poly8_4.wav", "poly8_5.wav", "poly8_6.wav",
          "poly8_7.wav", "poly8_8.wav"}},
        {"T{n}_{ch}",
         job::split8,
         {"T1_1.wav", "T1_2.wav", "T1_3.wav", "T1_4.wav", "T1_5.wav", "T1_6.wav", "T1_7.wav",
          "T1_8.wav"}},
        // A join's output holds no one channel: {ch} is empty, and takes
        // the separator before it along.
        {nullptr, job::join, {"mic2.aif.wav"}},
        {"protools", job::join, {"mic2.wav"}},
        {"recorder", job::join, {"mic2.wav"}},
        {"{n}_{stem}_{track}", job::join, {"1_mic2.wav"}},
        {"{name}", job::join, {"mic2.aif.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name != nullptr ? c.name : "(default)") + " on " +
                     (c.what == job::stereo_split ? "a stereo split"
                      : c.what == job::split8     ? "an 8-channel split"
                                                  : "a join"));
        temp_dir dir;
        std::vector<std::string> sources;
        if (c.what == job::join) {
            sources = {dir.file("mic1.aif"), dir.file("mic2.aif")};
            sox_channels(sources[0], 1);
            ASSERT_EQ(run_sox("-n -r 8000 -c 1 -b 16 " + q(sources[1]) + " synth 0.1 sine 901"), 0);
        } else {
            sources = {dir.file(c.what == job::split8 ? "poly8.wav" : "take.aif")};
            sox_channels(sources[0], c.what == job::split8 ? 8 : 2);
        }
        std::vector<std::string> arguments = {"--type", "wav"};
        if (c.what == job::join) {
            arguments.insert(arguments.end(), {"--join", "2"});
        } else {
            arguments.insert(arguments.end(), {"--channels", "dualmono"});
        }
        if (c.name != nullptr) arguments.insert(arguments.end(), {"--name", c.name});
        arguments.insert(arguments.end(), sources.begin(), sources.end());
        const cli_outcome got = run_cli_process(arguments);
        ASSERT_EQ(got.exit_code, 0) << got.err;

        std::string listed;
        for (const std::string& output : c.outputs) {
            listed += listed.empty() ? " -> " : ", ";
            listed +=
                output.find(' ') != std::string::npos ? q(dir.file(output)) : dir.file(output);
        }
        EXPECT_NE(got.out.find(listed + ":"), std::string::npos) << got.out;
        std::vector<std::string> expected = c.outputs;
        for (const std::string& source : sources)
            expected.push_back(std::filesystem::path(source).filename().string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(dir), expected);

        for (std::size_t o = 0; o < c.outputs.size(); ++o) {
            SCOPED_TRACE(c.outputs[o]);
            const std::string reference = dir.file("sox-reference.wav");
            if (c.what == job::join)
                ASSERT_EQ(run_sox("-M " + q(sources[0]) + " " + q(sources[1]) + " " + q(reference)),
                          0);
            else
                ASSERT_EQ(
                    run_sox(q(sources[0]) + " " + q(reference) + " remix " + std::to_string(o + 1)),
                    0);
            expect_same_sound(dir.file(c.outputs[o]), reference);
            std::filesystem::remove(reference);
        }
    }
}

// {track} is the name the source's iXML gives the output's channel; a
// channel it names no track for, and a source without iXML, give {ch}.
TEST(cli_output_names, track_names_come_from_the_ixml_else_the_channel) {
    const std::vector<std::string> tracks = {"Boom", "Lav1",  "Lav2",  "Lav3",
                                             "",     "Plant", "Amb L", "Amb R"};
    const struct {
        const char* name;
        bool with_ixml;
        std::vector<std::string> options;
        std::vector<std::string> outputs;
        std::vector<int> channels; // the source channel of each output
    } cases[] = {
        {"a split named after its tracks",
         true,
         {"--channels", "dualmono", "--name", "{stem}_{track}"},
         {"poly8_Boom.wav", "poly8_Lav1.wav", "poly8_Lav2.wav", "poly8_Lav3.wav", "poly8_5.wav",
          "poly8_Plant.wav", "poly8_Amb L.wav", "poly8_Amb R.wav"},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"a split of two channels picked",
         true,
         {"--channels", "dualmono", "--channel-order", "7,3", "--name", "{track}"},
         {"Amb L.wav", "Lav2.wav"},
         {7, 3}},
        {"one channel picked into a file of its own",
         true,
         {"--channel-order", "6", "--name", "{stem} {track}"},
         {"poly8 Plant.wav"},
         {6}},
        {"a source without iXML",
         false,
         {"--channels", "dualmono", "--name", "{stem}_{track}"},
         {"poly8_1.wav", "poly8_2.wav", "poly8_3.wav", "poly8_4.wav", "poly8_5.wav", "poly8_6.wav",
          "poly8_7.wav", "poly8_8.wav"},
         {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        const std::string source = dir.file("poly8.wav");
        sox_channels(source, 8);
        if (c.with_ixml) add_ixml(source, ixml_of(tracks));
        std::vector<std::string> arguments = {"-q", "--type", "wav"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(source);
        const cli_outcome got = run_cli_process(arguments);
        ASSERT_EQ(got.exit_code, 0) << got.err;
        std::vector<std::string> expected = c.outputs;
        expected.push_back("poly8.wav");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(dir), expected);
        for (std::size_t o = 0; o < c.outputs.size(); ++o) {
            SCOPED_TRACE(c.outputs[o]);
            const std::string reference = dir.file("sox-reference.wav");
            ASSERT_EQ(
                run_sox(q(source) + " " + q(reference) + " remix " + std::to_string(c.channels[o])),
                0);
            expect_same_sound(dir.file(c.outputs[o]), reference);
            std::filesystem::remove(reference);
        }
    }
}

// A template that makes a name no output may have is refused, naming
// what it made, and nothing is written: not that entry's outputs, nor any
// other's.
TEST(cli_output_names, a_name_no_output_may_have_is_refused_before_anything_is_written) {
    const std::string long_name(252, 'x'); // with ".wav": 256 bytes
    const struct {
        std::string name;
        std::vector<std::string> options;
        int exit_code;
        std::string message; // '@': the directory and a '/'
    } cases[] = {
        {"", {}, 2, "--name must not be empty"},
        {"out/{stem}",
         {},
         2,
         "--name 'out/{stem}' must not contain '/': outputs go to the output directory"},
        {"{stem", {}, 2, "--name '{stem': '{' without '}'"},
        {"{take}",
         {},
         2,
         "unknown field '{take}' in --name ({stem}, {name}, {ch}, {track} or {n})"},
        {".", {}, 2, "--name '.' makes '.' for '@take.aif', which names a directory"},
        {"..", {}, 2, "--name '..' makes '..' for '@take.aif', which names a directory"},
        {"{ch}", {}, 2, "--name '{ch}' makes an empty name for '@take.aif'"},
        {long_name,
         {},
         2,
         "--name '" + long_name + "' makes a name longer than 255 bytes for '@take.aif'"},
        {"{track}",
         {"--channels", "dualmono"},
         2,
         "--name '{track}' makes 'Lav/1' for '@take.aif': a name with '/' would leave the output "
         "directory"},
        // Both outputs of the split on one name.
        {"{stem}", {"--channels", "dualmono"}, 1, "two sources would be written to '@take.wav'"},
        // The output on its own source.
        {"{stem}", {"--type", "aiff"}, 1, "'@take.aif' is one of the sources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("--name '" + c.name + "'");
        temp_dir dir;
        const std::string source = dir.file("take.aif");
        sox_channels(source, 2);
        // A WAV with iXML beside it, converted in the same call.
        const std::string other = dir.file("other.wav");
        sox_channels(other, 2);
        std::vector<std::string> arguments = {"--name", c.name};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        if (std::find(c.options.begin(), c.options.end(), "--type") == c.options.end())
            arguments.insert(arguments.end(), {"--type", "wav"});
        arguments.insert(arguments.end(), {source, other});
        // take.aif states no tracks; give it iXML of its own through a WAV
        // copy only where the row needs a track name with '/'.
        if (c.name == "{track}") {
            const std::string wav = dir.file("take.wav.tmp");
            ASSERT_EQ(run_sox(q(source) + " -t wav " + q(wav)), 0);
            add_ixml(wav, ixml_of({"Lav/1", "Lav 2"}));
            std::filesystem::rename(wav, source);
            arguments.insert(arguments.end() - 2, {"--src-type", "wav"});
        }
        const std::vector<std::string> before = names_in(dir);
        for (const bool dry : {false, true}) {
            std::vector<std::string> call = arguments;
            if (dry) call.insert(call.begin(), "-n");
            const cli_outcome got = run_cli_process(call);
            EXPECT_EQ(got.exit_code, c.exit_code);
            EXPECT_NE(got.err.find("sonmira-cli: " + in_dir(c.message, dir) + "\n"),
                      std::string::npos)
                << got.err;
        }
        EXPECT_EQ(names_in(dir), before);
    }
}

} // namespace
} // namespace sonmira::test
