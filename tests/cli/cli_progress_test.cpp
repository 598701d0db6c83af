// The live progress line on a terminal, in process: where it goes, what it
// shows, how it fits the terminal's width and that it is gone at the end.

#include "cli_run.h"
#include "cli_status.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace sonmira {
namespace {

TEST(cli_progress, a_line_on_stderr_redrawn_in_place_and_cleared) {
    test::temp_dir dir;
    // Many blocks, so the line is drawn while the file is converted.
    test::write_file(dir.file("take.raw"), test::counting_bytes(4 << 20));
    const std::vector<std::string> settings = {"--src-type",     "raw",    "--bits",      "16",
                                               "--src-channels", "stereo", "--src-order", "big",
                                               "--type",         "wav",    "--rate",      "44100"};
    const struct {
        const char* name;
        bool quiet;
    } cases[] = {{"shown", false}, {"quiet: nothing at all", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = settings;
        if (c.quiet) args.push_back("-q");
        args.push_back(dir.file("take.raw"));
        std::ostringstream out, err;
        ASSERT_EQ(run_cli(args, out, err, true), 0) << err.str();
        if (c.quiet) {
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(err.str(), "");
            continue;
        }
        EXPECT_EQ(out.str(), dir.file("take.raw") + " -> " + dir.file("take.raw.wav") +
                                 ": 16-bit signed, stereo\nfinished: 1 file(s) processed\n");
        // Each drawing: file, percent, done of total, rate, time left; then
        // the line is emptied before the entry's line is printed.
        const std::regex drawn(
            "(\\rtake\\.raw  [0-9]{1,3}%  [0-9.]+ MiB of 4\\.0 MiB  [0-9.]+ [KMGT]iB/s  "
            "ETA [0-9]+:[0-9]{2}\\x1b\\[K)+\\r\\x1b\\[K");
        EXPECT_TRUE(std::regex_match(err.str(), drawn)) << err.str();
    }
}

// ninja's ElideMiddle: the start and the end of a name, "..." between,
// counted in columns and cut between whole characters.
TEST(cli_progress, names_elided_in_the_middle_by_columns) {
    const struct {
        const char* text;
        std::size_t columns;
        const char* elided;
    } cases[] = {
        {"short.wav", 20, "short.wav"},
        {"abcdefghij", 10, "abcdefghij"},
        // The end keeps the odd column: it holds the extension.
        {"abcdefghijk", 10, "abc...hijk"},
        {"abcdef", 3, "..."},
        {"abcdef", 2, ".."},
        {"abcdef", 0, ""},
        // Two-byte characters, one column each, never cut in two.
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 7,
         "\u00e9\u00e9...\u00e9\u00e9"},
        // Wide characters take two columns: 3 for the start holds one.
        {"\u65e5\u672c\u8a9e\u306e\u9577\u3044\u540d\u524d.wav", 10, "\u65e5....wav"},
        {"\u65e5\u672c\u8a9e\u306e\u9577\u3044\u540d\u524d.wav", 14, "\u65e5\u672c...\u524d.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.columns));
        EXPECT_EQ(elided_middle(c.text, c.columns), c.elided);
    }
    EXPECT_EQ(columns_of("\u65e5\u672c.wav"), 8u);
}

// The progress line at each width: never longer than the width less one
// column; the rate gives way first, then the bytes, then the time left,
// and the name keeps what is left.
TEST(cli_progress, the_line_fits_the_terminal_and_gives_way_field_by_field) {
    const line_parts progress{.name = "a_very_long_recording_name_from_the_field.wav",
                              .fields = {{"45%", 4},
                                         {"1.2 GiB of 2.0 GiB", 2},
                                         {"123.4 MiB/s", 1},
                                         {"ETA 0:12", 3}}};
    const line_parts scan{.head = "reading the header of ",
                          .name = "a_very_long_recording_name_from_the_field.wav",
                          .fields = {{"45%", 2}, {"1.2 GiB of 2.0 GiB", 1}}};
    // Fields given the columns of their widest text: the name is cut alike
    // at 9% and at 100%.
    const auto reserved = [](const char* percent) {
        return line_parts{.name = "a_very_long_recording_name_from_the_field.wav",
                          .fields = {{percent, 4, 4}, {"ETA 0:12", 3, 9}}};
    };
    const line_parts at_9 = reserved("9%");
    const line_parts at_100 = reserved("100%");
    const struct {
        const char* name;
        const line_parts& parts;
        std::size_t columns;
        const char* line;
    } cases[] = {
        {"progress, wide", progress, 200,
         "a_very_long_recording_name_from_the_field.wav  45%  1.2 GiB of 2.0 GiB  123.4 MiB/s  "
         "ETA 0:12"},
        {"progress, 80", progress, 80,
         "a_very_long_re..._the_field.wav  45%  1.2 GiB of 2.0 GiB  123.4 MiB/s  ETA 0:12"},
        {"progress, 40", progress, 40, "a_very_lon...e_field.wav  45%  ETA 0:12"},
        {"progress, 20", progress, 20, "a_ver...ld.wav  45%"},
        {"progress, 8", progress, 8, "a_...av"},
        {"progress, 0", progress, 0, ""},
        {"9%, reserved", at_9, 40, "a_very_lo..._field.wav  9%  ETA 0:12"},
        {"100%, reserved", at_100, 40, "a_very_lo..._field.wav  100%  ETA 0:12"},
        {"header scan, 40", scan, 40, "reading the header of a_ve...d.wav  45%"},
        {"header scan, 20", scan, 20, "reading the header "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = fitted_line(c.parts, c.columns);
        EXPECT_EQ(line, c.line);
        EXPECT_LT(columns_of(line), std::max<std::size_t>(c.columns, 1));
    }
}

// A run at 40 columns with a name of 120 characters: every drawing fits,
// the name elided in the middle, and the time left kept.
TEST(cli_progress, a_long_name_on_a_narrow_terminal) {
    test::temp_dir dir;
    const std::string name = std::string(60, 'a') + std::string(56, 'z') + ".raw";
    test::write_file(dir.file(name), test::counting_bytes(4 << 20));
    const std::vector<std::string> args = {
        "--src-type", "raw",    "--bits", "16",     "--src-channels", "stereo", "--src-order",
        "big",        "--type", "wav",    "--rate", "44100",          dir.file(name)};
    std::ostringstream out, err;
    ASSERT_EQ(run_cli(args, out, err, true, [] { return 40; }), 0) << err.str();
    // The name keeps what the percent and the time left, at their widest,
    // leave of 39 columns: 22.
    const std::regex drawn("(\\ra{9}\\.\\.\\.z{6}\\.raw  [0-9]{1,3}%  ETA [0-9]+:[0-9]{2}\\x1b\\[K)+"
                           "\\r\\x1b\\[K");
    EXPECT_TRUE(std::regex_match(err.str(), drawn)) << err.str();
    std::istringstream drawings(err.str());
    std::string drawing;
    while (std::getline(drawings, drawing, '\r')) EXPECT_LE(drawing.size(), 39u + 3u) << drawing;
}

} // namespace
} // namespace sonmira
