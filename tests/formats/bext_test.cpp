// The Broadcast Wave extension: bodies laid out byte by byte from the
// field table, read into their fields and written back to the same bytes
// in either byte order; a body cut short refused; a job's edits touching
// only what they are for; and a real bext written by ffmpeg.

#include "bext.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace sonmira {
namespace {

using test::bytes;
using test::concat;
using test::text;

// The orders handed to read_bext() and write_bext(). bext_body() takes a bool instead, so a test
// has to keep the two in step, as the round trip does by deriving one from the other.
constexpr auto little = chunk_byte_order::little_endian;
constexpr auto big = chunk_byte_order::big_endian;

// A bext body as a test states it, every field named; bext_body() lays it
// out in the order and widths of the table, integers in the body's order.
struct bext_body_fields {
    std::string description;
    std::string originator;
    std::string originator_reference;
    std::string origination_date;
    std::string origination_time;
    // The 64-bit sample count is stated in two halves because the body holds it that way, the low
    // word first in either byte order: 0x19ABCDEF0 is low 0x9ABCDEF0 and high 0x1.
    std::uint32_t time_reference_low = 0;
    std::uint32_t time_reference_high = 0;
    std::uint16_t version = 0;
    bytes umid = {}; // NUL padded to 64
    // LoudnessValue, LoudnessRange, MaxTruePeakLevel, MaxMomentaryLoudness,
    // MaxShortTermLoudness
    std::array<std::uint16_t, 5> loudness = {};
    std::string coding_history; // to the end of the body, as it stands
    // Turns the integers alone; the texts, the UMID and the reserved bytes lie the same way in
    // either order.
    bool big_endian = false;
};

// Fills with NULs up to the width, and cuts whatever lies past it, so the fields behind it keep
// their offsets. An overlong text is cut here silently, so a test about overlong text states the
// cut form itself.
bytes padded(bytes b, std::size_t width) {
    b.resize(width, 0);
    return b;
}

// The widths add up to the offsets the tests use as bare numbers: Originator at 256,
// TimeReferenceLow at 338, Version at 346, UMID at 348, the loudness fields at 412 to 421,
// Reserved at 422 and CodingHistory from 602. A width changed here moves each field behind it, and
// those numbers have to move with it.
bytes bext_body(const bext_body_fields& f) {
    const auto u16 = [&](std::uint16_t v) { return f.big_endian ? test::be16(v) : test::le16(v); };
    const auto u32 = [&](std::uint32_t v) { return f.big_endian ? test::be32(v) : test::le32(v); };
    return concat({
        padded(text(f.description), 256),         // Description
        padded(text(f.originator), 32),           // Originator
        padded(text(f.originator_reference), 32), // OriginatorReference
        padded(text(f.origination_date), 10),     // OriginationDate, yyyy-mm-dd
        padded(text(f.origination_time), 8),      // OriginationTime, hh:mm:ss
        u32(f.time_reference_low),                // TimeReferenceLow: samples since midnight
        u32(f.time_reference_high),               // TimeReferenceHigh
        u16(f.version),                           // Version
        padded(f.umid, 64),                       // UMID (reserved in version 0)
        u16(f.loudness[0]),                       // LoudnessValue (reserved before version 2)
        u16(f.loudness[1]),                       // LoudnessRange
        u16(f.loudness[2]),                       // MaxTruePeakLevel
        u16(f.loudness[3]),                       // MaxMomentaryLoudness
        u16(f.loudness[4]),                       // MaxShortTermLoudness
        bytes(180, 0),                            // Reserved
        text(f.coding_history),                   // CodingHistory
    });
}

// The basic UMID's universal label, then a few bytes of material number.
const bytes umid_bytes = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01,
                          0x01, 0x02, 0x01, 0x13, 0x00, 0x00, 0x00, 0xA5, 0x5A};

// What reading a body must give, written down apart from the fixture.
struct expected_bext {
    // Both halves joined, high word times 2^32 plus low word: high 0x2 and low 4147200000 give
    // 0x200000000 + 4147200000.
    std::uint64_t time_reference_samples = 0;
    std::uint16_t version = 0;
    // Signed, where the fixture states the same 16 bits unsigned: 0xF704 is 63236, less 65536 is
    // -2300, and 0xFF9C is -100. Keeping the two spellings apart catches a reader that forgets the
    // sign.
    std::array<std::int16_t, 5> loudness = {};
};

// The name goes to SCOPED_TRACE, since the cases share one loop and a failure would not otherwise
// say which of them broke.
struct round_trip_case {
    const char* name;
    bext_body_fields body;
    expected_bext expected;
};

// A field at 2^32 samples and one signed loudness each way.
const round_trip_case round_trip_cases[] = {
    {"version 0, little-endian",
     {.description = "Interview, reel 2",
      .originator = "Nagra VI",
      .origination_date = "2026-03-14",
      .origination_time = "12:40:44",
      .time_reference_low = 0x12345678,
      .version = 0,
      .coding_history = "A=PCM,F=48000,W=24,M=stereo,T=Nagra VI\r\n"},
     {.time_reference_samples = 0x12345678, .version = 0}},
    {"version 1, time reference past 2^32",
     {.description = "sFILENAME=T03.WAV\r\n",
      .originator = "Sound Devices",
      .originator_reference = "USSDVAB2603141240440001",
      .origination_date = "2026-03-14",
      .origination_time = "12:40:44",
      .time_reference_low = 0x9ABCDEF0,
      .time_reference_high = 0x1,
      .version = 1,
      .umid = umid_bytes,
      .coding_history = "A=PCM,F=48000,W=24,M=mono,T=788T\r\nA=PCM,F=48000,W=24,M=mono\r\n"},
     {.time_reference_samples = 0x19ABCDEF0, .version = 1}},
    {"version 2 with loudness, little-endian",
     {.description = "Mix",
      .origination_date = "2026-01-02",
      .origination_time = "23:59:59",
      .time_reference_low = 4147200000u,
      .version = 2,
      .umid = umid_bytes,
      .loudness = {0xF704, 550, 0xFF9C, 0xFA24, 0xF8F8},
      .coding_history = ""},
     {.time_reference_samples = 4147200000u,
      .version = 2,
      .loudness = {-2300, 550, -100, -1500, -1800}}},
    {"version 2 with loudness, big-endian (RIFX)",
     {.description = "Mix",
      .origination_date = "2026-01-02",
      .origination_time = "23:59:59",
      .time_reference_low = 4147200000u,
      .time_reference_high = 0x2,
      .version = 2,
      .umid = umid_bytes,
      .loudness = {0xF704, 550, 0xFF9C, 0xFA24, 0x7FFF},
      .coding_history = "A=PCM,F=96000,W=24,M=stereo\r\n",
      .big_endian = true},
     {.time_reference_samples = 0x200000000ull + 4147200000u,
      .version = 2,
      .loudness = {-2300, 550, -100, -1500, 0x7FFF}}},
    {"CodingHistory padded with NULs by its writer",
     {.description = "Take 4",
      .time_reference_low = 1,
      .version = 1,
      .coding_history = std::string("A=PCM,F=44100,W=16,M=mono\r\n\0\0\0", 30)},
     {.time_reference_samples = 1, .version = 1}},
};

// Each case goes from bytes to fields, is checked field by field, and goes back to bytes in both
// orders. The field checks matter beside the byte comparison: a reader and a writer that made the
// same mistake, such as swapping two fields, would still return the same bytes.
TEST(bext, fields_read_and_written_back_in_either_byte_order) {
    for (const auto& c : round_trip_cases) {
        SCOPED_TRACE(c.name);
        const bytes body = bext_body(c.body);
        const chunk_byte_order order = c.body.big_endian ? big : little;
        const std::optional<bext_fields> fields = read_bext(body, order);
        // An ASSERT, because the lines below dereference the optional; it also ends the loop, so
        // the cases after a failing one do not run.
        ASSERT_TRUE(fields.has_value());
        // The fixture's text has no padding, so this also requires the NULs that fill up the field
        // to be left out of what is read.
        EXPECT_EQ(fields->description, c.body.description);
        EXPECT_EQ(fields->originator, c.body.originator);
        EXPECT_EQ(fields->originator_reference, c.body.originator_reference);
        EXPECT_EQ(fields->origination_date, c.body.origination_date);
        EXPECT_EQ(fields->origination_time, c.body.origination_time);
        EXPECT_EQ(fields->time_reference_samples, c.expected.time_reference_samples);
        EXPECT_EQ(fields->version, c.expected.version);
        // The UMID comes back at its full 64 bytes, so an 18-byte fixture value is compared with
        // its 46 NULs, and the version 0 case with 64 of them.
        EXPECT_EQ(bytes(fields->umid.begin(), fields->umid.end()), padded(c.body.umid, 64));
        EXPECT_EQ(fields->loudness_value, c.expected.loudness[0]);
        EXPECT_EQ(fields->loudness_range, c.expected.loudness[1]);
        EXPECT_EQ(fields->max_true_peak_level, c.expected.loudness[2]);
        EXPECT_EQ(fields->max_momentary_loudness, c.expected.loudness[3]);
        EXPECT_EQ(fields->max_short_term_loudness, c.expected.loudness[4]);
        // The history is compared with whatever NULs its writer left at the end: the 27 characters
        // of the last case's line and its three NULs make 30. Trimming them on reading would
        // shorten the body written back.
        EXPECT_EQ(fields->coding_history, c.body.coding_history);

        // Byte equality covers what no field check does: the 180 reserved bytes, the padding of
        // each text and the total length.
        EXPECT_EQ(write_bext(*fields, order), body);
        // The same fields in the other order: only the integers' bytes turn.
        bext_body_fields other = c.body;
        // Only the flag changes, so the expected body is laid out anew from the same values rather
        // than by turning bytes of the first one.
        other.big_endian = !c.body.big_endian;
        EXPECT_EQ(write_bext(*fields, order == little ? big : little), bext_body(other));
    }
}

// Bytes a writer left after a text's terminator are part of the field.
TEST(bext, bytes_after_a_text_terminator_written_back) {
    // "Take 1" fills bytes 0 to 5 and its terminator is byte 6, so the left-over text starts at 7
    // and runs to 14, well inside the 256-byte Description.
    bytes body = bext_body({.description = "Take 1", .version = 1});
    const bytes left_over = text("old name");
    std::copy(left_over.begin(), left_over.end(), body.begin() + 7); // after "Take 1\0"
    const auto fields = read_bext(body, little);
    ASSERT_TRUE(fields.has_value());
    // What is read has to hold on to the bytes behind the first NUL. A reader that stopped at the
    // terminator would give the right title and still fail here, with NULs in place of "old name".
    EXPECT_EQ(write_bext(*fields, little), body);
}

// The fixed part is 602 bytes: 256 + 32 + 32 + 10 + 8 of text, 4 + 4 + 2 of integers, 64 of UMID,
// 10 of loudness and 180 reserved. The cases stand on both sides of that limit.
TEST(bext, body_shorter_than_its_fixed_part_refused) {
    const bytes whole = bext_body({.description = "Take 1", .version = 1});
    ASSERT_EQ(whole.size(), 602u);
    EXPECT_FALSE(read_bext(bytes{}, little).has_value());
    // One byte short, 601: still refused, although what is missing is a reserved byte that carries
    // no value.
    EXPECT_FALSE(read_bext(bytes(whole.begin(), whole.end() - 1), little).has_value());
    // 346 bytes end just before Version, so the texts and the time reference are whole, and the
    // body is refused all the same instead of being read in part.
    EXPECT_FALSE(read_bext(bytes(whole.begin(), whole.begin() + 346), big).has_value());
    const auto fields = read_bext(whole, little);
    ASSERT_TRUE(fields.has_value());
    // Exactly 602 bytes is a whole body with no history, and gives an empty string rather than a
    // failure.
    EXPECT_EQ(fields->coding_history, "");
}

// A text that cannot fit is cut at its field, never written into the next.
TEST(bext, text_longer_than_its_field_cut_at_its_width) {
    // 300 characters against a width of 256: the first 256 fill the field with no room for a
    // terminating NUL, and the other 44 are lost.
    const std::string long_description(300, 'd');
    const bext_fields fields{
        .description = long_description, .originator = "Sound Devices", .version = 1};
    const bytes body = write_bext(fields, little);
    ASSERT_EQ(body.size(), 602u);
    // The expectation states the 256 characters itself, so it does not lean on the fixture's own
    // cutting. Originator standing unharmed at 256 shows that nothing spilled over.
    EXPECT_EQ(body, bext_body({.description = std::string(256, 'd'),
                               .originator = "Sound Devices",
                               .version = 1}));
}

// One channel is spelt mono, two stereo, and six as the count "6 ch". Each line ends in CR LF,
// which append_coding_history() relies on when lines follow one another.
TEST(bext, coding_history_line_names_the_output) {
    struct line_case {
        coding_history_entry entry;
        const char* line;
    };
    const line_case cases[] = {
        {{.rate_hz = 48000, .bits = 24, .channels = 1, .program = "sonmira-cli 0.31"},
         "A=PCM,F=48000,W=24,M=mono,T=sonmira-cli 0.31\r\n"},
        {{.rate_hz = 44100, .bits = 16, .channels = 2, .program = "sonmira-cli 0.31"},
         "A=PCM,F=44100,W=16,M=stereo,T=sonmira-cli 0.31\r\n"},
        {{.rate_hz = 96000, .bits = 24, .channels = 6, .program = "sonmira 0.31"},
         "A=PCM,F=96000,W=24,M=6 ch,T=sonmira 0.31\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(coding_history_line(c.entry), c.line);
    }
}

// Before the new line goes in, NULs at the end of the source's history are taken off and an
// unfinished last line gets its CR LF. Without the first, a reader that stops at a NUL would miss
// the new line; without the second, "F=48000" and "A=PCM" would run together.
TEST(bext, output_line_follows_the_source_lines) {
    const coding_history_entry mono{
        .rate_hz = 48000, .bits = 24, .channels = 1, .program = "sonmira-cli 0.31"};
    const std::string ours = "A=PCM,F=48000,W=24,M=mono,T=sonmira-cli 0.31\r\n";
    struct history_case {
        const char* name;
        std::string source;
        std::string output;
    };
    const history_case cases[] = {
        {"no history", "", ours},
        {"lines ended CR LF", "A=PCM,F=48000,W=24,M=stereo,T=788T\r\n",
         "A=PCM,F=48000,W=24,M=stereo,T=788T\r\n" + ours},
        {"padded with NULs", std::string("A=PCM,F=48000,W=24,M=stereo\r\n\0\0\0\0", 33),
         "A=PCM,F=48000,W=24,M=stereo\r\n" + ours},
        {"last line not ended", "A=ANALOGUE,M=stereo,T=Studer A820\r\nA=PCM,F=48000",
         "A=ANALOGUE,M=stereo,T=Studer A820\r\nA=PCM,F=48000\r\n" + ours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built directly, with no body read first: the appending depends on the history text and
        // the entry alone.
        bext_fields fields{.coding_history = c.source};
        append_coding_history(fields, mono);
        EXPECT_EQ(fields.coding_history, c.output);
    }
}

// The five fields hold measurements only from version 2 on, so clearing has to look at the
// version. The value for "not given" is 0x7FFF, not zero, because zero is a loudness that could
// have been measured.
TEST(bext, loudness_cleared_in_version_2_only) {
    const std::array<std::uint16_t, 5> measured = {0xF704, 550, 0xFF9C, 0xFA24, 0xF8F8};
    // 0x7FFF five times as little-endian words, low byte first, which is how bytes 412 to 421 must
    // read.
    const bytes not_given = {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F};
    {
        SCOPED_TRACE("version 2: every loudness field 0x7FFF");
        auto fields = read_bext(bext_body({.version = 2, .loudness = measured}), little);
        ASSERT_TRUE(fields.has_value());
        clear_loudness(*fields);
        const bytes body = write_bext(*fields, little);
        EXPECT_EQ(bytes(body.begin() + 412, body.begin() + 422), not_given);
    }
    {
        SCOPED_TRACE("version 1: the same bytes are reserved, and stay zero");
        const bytes source = bext_body({.version = 1});
        auto fields = read_bext(source, little);
        ASSERT_TRUE(fields.has_value());
        clear_loudness(*fields);
        // The whole body is compared, so clearing a version 1 body must change nothing anywhere.
        // Writing 0x7FFF there would put values into bytes that version reserves.
        EXPECT_EQ(write_bext(*fields, little), source);
    }
}

// A description made of key=value lines loses the sTRK lines of the other channels and has its
// sFILENAME replaced; other pairs and the source's line endings stay. The cases pin the edges: a
// value may hold a further "=", as in "sNOTE=wind=gusty"; channel 1 must not match sTRK10; a
// missing sFILENAME is not added; and one line that is no pair leaves the whole text alone.
TEST(bext, split_keeps_the_outputs_own_recorder_lines) {
    struct description_case {
        const char* name;
        std::string source;
        std::uint16_t source_channel;
        std::string output;
    };
    const description_case cases[] = {
        {"Sound Devices, CR LF",
         "sSPEED=023.976-ND\r\nsTAKE=3\r\nsFILENAME=T03.WAV\r\nsTRK1=Boom\r\nsTRK2=Lav\r\n"
         "sNOTE=wind=gusty\r\n",
         2,
         "sSPEED=023.976-ND\r\nsTAKE=3\r\nsFILENAME=T03_2.WAV\r\nsTRK2=Lav\r\nsNOTE=wind="
         "gusty\r\n"},
        {"LF, and sTRK10 is not sTRK1", "sFILENAME=T03.WAV\nsTRK1=Boom\nsTRK2=Lav\nsTRK10=Plant\n",
         1, "sFILENAME=T03_2.WAV\nsTRK1=Boom\n"},
        {"no sFILENAME, last line not ended", "sTRK1=Boom\r\nsTRK2=Lav", 2, "sTRK2=Lav"},
        {"free text kept as it is", "Interview with the mayor, take 3", 1,
         "Interview with the mayor, take 3"},
        {"a line that is no pair keeps everything", "Notes\r\nsTRK1=Boom\r\nsTRK2=Lav\r\n", 1,
         "Notes\r\nsTRK1=Boom\r\nsTRK2=Lav\r\n"},
        {"empty", "", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bext_fields fields{.description = c.source};
        describe_split_output(fields, c.source_channel, "T03_2.WAV");
        EXPECT_EQ(fields.description, c.output);
    }
}

// Everything from OriginationDate through UMID is the recording's identity
// and place in time: no edit of a job touches it.
TEST(bext, edits_leave_time_reference_version_dates_and_umid) {
    const bytes source =
        bext_body({.description = "sFILENAME=T03.WAV\r\nsTRK1=Boom\r\nsTRK2=Lav\r\n",
                   .originator = "Sound Devices",
                   .origination_date = "2026-03-14",
                   .origination_time = "12:40:44",
                   .time_reference_low = 0x9ABCDEF0,
                   .time_reference_high = 0x1,
                   .version = 2,
                   .umid = umid_bytes,
                   .loudness = {0xF704, 550, 0xFF9C, 0xFA24, 0xF8F8},
                   .coding_history = "A=PCM,F=48000,W=24,M=stereo\r\n"});
    auto fields = read_bext(source, little);
    ASSERT_TRUE(fields.has_value());
    append_coding_history(*fields, {.rate_hz = 48000, .bits = 24, .channels = 1, .program = "x"});
    clear_loudness(*fields);
    describe_split_output(*fields, 2, "T03_2.WAV");
    const bytes written = write_bext(*fields, little);
    // The range begins at 256, so Originator and OriginatorReference are held to the same rule.
    // The three edits may change only what lies outside it: Description before, the loudness
    // fields and the history after.
    EXPECT_EQ(bytes(written.begin() + 256, written.begin() + 412),
              bytes(source.begin() + 256, source.begin() + 412));
    EXPECT_EQ(fields->time_reference_samples, 0x19ABCDEF0u);
    // Shows that the edits did take place, so the equal bytes above are not those of a body left
    // untouched.
    EXPECT_EQ(fields->description, "sFILENAME=T03_2.WAV\r\nsTRK2=Lav\r\n");
}

// The body of the first chunk with this id in a RIFF file's list: enough of
// a walk for a file ffmpeg wrote whole.
std::optional<bytes> riff_chunk_body(const bytes& file, const char (&id)[4]) {
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        // The top byte is widened before the shift: a plain byte is promoted to a signed int, and
        // a value of 0x80 or more shifted by 24 would run into its sign.
        const std::uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) |
                                   (static_cast<std::uint32_t>(file[at + 7]) << 24);
        // The loop condition has already shown that at + 8 fits in the file, so the subtraction
        // cannot wrap.
        if (size > file.size() - at - 8) return std::nullopt;
        if (std::memcmp(&file[at], id, 4) == 0)
            return bytes(file.begin() + at + 8, file.begin() + at + 8 + size);
        // Chunks start at even offsets: an odd size is followed by a pad byte that the size does
        // not count.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

TEST(bext, read_from_a_file_ffmpeg_wrote) {
    test::temp_dir dir;
    const std::string path = dir.file("take.wav");
    ASSERT_EQ(test::run_ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.01 "
                               "-write_bext 1 -metadata time_reference=2881044480 "
                               "-metadata 'coding_history=A=PCM,F=48000,W=16,M=mono,T=field rec' "
                               "-metadata 'description=sFILENAME=take.WAV' "
                               "-metadata 'originator=Sound Devices' "
                               "-metadata originator_reference=USSDVABC "
                               "-metadata origination_date=2026-03-14 "
                               "-metadata origination_time=12:40:44 "
                               "-metadata umid=0x060A2B3401010101010102011300000000000000000000000"
                               "00000000000000000 '" +
                               path + "'"),
              0);
    const auto body = riff_chunk_body(test::read_file(path), bext_MARKER);
    ASSERT_TRUE(body.has_value());
    const auto fields = read_bext(*body, little);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->description, "sFILENAME=take.WAV");
    EXPECT_EQ(fields->originator, "Sound Devices");
    EXPECT_EQ(fields->originator_reference, "USSDVABC");
    EXPECT_EQ(fields->origination_date, "2026-03-14");
    EXPECT_EQ(fields->origination_time, "12:40:44");
    EXPECT_EQ(fields->time_reference_samples, 2881044480u); // 16:40:21.76 at 48 kHz
    EXPECT_EQ(fields->version, 1);
    // Compares the 13 bytes of the label that the command line gave; the rest of the UMID is
    // covered by the round trip at the end.
    EXPECT_EQ(
        bytes(fields->umid.begin(), fields->umid.begin() + 13),
        bytes({0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x13}));
    // ffmpeg pads the history with NULs.
    EXPECT_EQ(fields->coding_history.substr(0, fields->coding_history.find('\0')),
              "A=PCM,F=48000,W=16,M=mono,T=field rec");
    // The strictest check: whatever ffmpeg put into the body, its NUL padding included, comes back
    // byte for byte.
    EXPECT_EQ(write_bext(*fields, little), *body);
}

} // namespace
} // namespace sonmira
