// What each job carries of a recording's chunks: sources built chunk by
// chunk from the RIFF, EBU and AIFF field tables (and files ffmpeg and
// libsndfile wrote), the bodies the rules ask for filled as a caller
// fills them, and each output's chunks compared byte by byte with what
// the tables say they must hold.

#include "bext.h"
#include "chunk_carry.h"
#include "sndfile_peer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::be16;
using test::be32;
using test::bytes;
using test::concat;
using test::le16;
using test::le32;
using test::text;

// A form is a container family and the byte order of its fields, so RIFF and RIFX differ in order
// alone. Comparing a source's form with the output's tells whether a body can be copied, has to be
// swapped, or has to be mapped to other chunks.
constexpr chunk_form riff_form{.family = chunk_family::wav,
                               .order = chunk_byte_order::little_endian};
constexpr chunk_form rifx_form{.family = chunk_family::wav, .order = chunk_byte_order::big_endian};
constexpr chunk_form aiff_form{.family = chunk_family::aiff, .order = chunk_byte_order::big_endian};

// ---- sources ---------------------------------------------------------------

struct fixture_chunk {
    // Has to hold at least four characters, trailing spaces included ("fmt ", "cue "): source_of()
    // copies four bytes from it without looking at its length.
    std::string id; // four characters
    bytes body;
    // Says which side of the samples the chunk stands on. source_of() takes it as stated and does
    // not work it out from the order of the list, so a fixture behind "data" sets it itself.
    bool after_data = false;
    // Marks a chunk whose stated size runs beyond the end of the file. The fixture body is still
    // whole, which lets a test show that the mark alone decides.
    bool past_end = false;
};

// A source as the caller hands it over: every chunk of the list in file
// order behind a 12-byte container header, each body kept only where
// carry_needs_body asks for it on the way to `to`.
carry_source source_of(chunk_form form, std::uint16_t channels,
                       const std::vector<fixture_chunk>& chunks, chunk_form to,
                       std::string name = "T03.WAV") {
    carry_source source{.form = form, .chunks = {}, .channels = channels, .file_name = name};
    // The RIFF or FORM id, the size and the form type take 12 bytes, so the first chunk header
    // stands there.
    std::uint64_t offset = 12;
    for (const auto& f : chunks) {
        source_chunk c;
        std::memcpy(c.id, f.id.data(), 4);
        // The offset of the chunk's header, not of its contents. A carried copy states the offset
        // of the contents, 8 bytes further on, as contents_of() checks.
        c.offset = offset;
        c.size = f.body.size();
        c.after_data = f.after_data;
        c.past_end = f.past_end;
        // A body that was not asked for stays empty, as it would for a caller that saves the
        // reading. A rule that uses a body without asking for it through carry_needs_body()
        // therefore fails in these tests.
        if (carry_needs_body(c.id, form, to)) c.body = f.body;
        source.chunks.push_back(c);
        // An 8-byte header, the contents, and a pad byte after an odd size: a 7-byte inst chunk at
        // 100 puts the next header at 116.
        offset += 8 + c.size + (c.size & 1);
    }
    return source;
}

// The contents an output chunk gets: its new body, or the bytes of the
// fixture chunk whose place and size it copies.
bytes contents_of(const carried_chunk& out,
                  const std::vector<std::vector<fixture_chunk>>& fixtures) {
    // A chunk written anew brings its own body; only a copy has to be looked up by its place in
    // the source.
    if (!out.copied) return out.body;
    std::uint64_t offset = 12;
    // The list has to be in the same order as the sources given to carry_chunks(), since the copy
    // names its source by index. An index outside it throws.
    for (const auto& f : fixtures.at(out.source)) {
        // Walks the fixtures with the same arithmetic as source_of(). Place and size must both
        // agree, so a copy that starts right but has the wrong length finds no match.
        if (offset + 8 == out.offset && f.body.size() == out.size) return f.body;
        offset += 8 + f.body.size() + (f.body.size() & 1);
    }
    // Reports the failure and goes on, so the caller's comparison fails as well and shows what was
    // expected.
    ADD_FAILURE() << "a copy of no chunk of source " << out.source << " at " << out.offset;
    return {};
}

// The output's chunks as "id" ("id>" after the data), in writing order.
std::vector<std::string> ids_of(const carried_chunks& carried) {
    std::vector<std::string> ids;
    for (const auto& c : carried.chunks)
        ids.push_back(std::string(c.id, 4) + (c.after_data ? ">" : ""));
    return ids;
}

// Gives the first match, so of two LIST chunks only the earlier can be reached this way; nullptr
// when there is none. The pointer leads into the argument, which has to be a named result that
// lives as long as the pointer is used.
const carried_chunk* chunk_named(const carried_chunks& carried, const std::string& id) {
    for (const auto& c : carried.chunks)
        if (std::string(c.id, 4) == id) return &c;
    return nullptr;
}

// A note on a chunk as a whole has four NULs as its item id, which is what the default asks for; a
// note on one entry of a LIST is found by naming the entry. So "LIST" alone does not find the note
// on IGNR.
const carry_note* note_of(const carried_chunks& carried, const std::string& id,
                          const std::string& item = std::string(4, '\0')) {
    for (const auto& n : carried.notes)
        if (std::string(n.id, 4) == id && std::string(n.item_id, 4) == item) return &n;
    return nullptr;
}

// ---- jobs ------------------------------------------------------------------

std::vector<channel_origin> same_channels(std::uint16_t channels) {
    std::vector<channel_origin> origins;
    // Channels count from 1 while sources count from 0, in each job built here.
    for (std::uint16_t c = 1; c <= channels; ++c)
        origins.push_back({.source = 0, .channel = c});
    return origins;
}

// The values shared by the jobs: a fixed file UID that can be looked for in the iXML, and the
// rate, bits and program that make the new coding history line. The split fields keep their
// defaults, and a job that needs other values changes them on the result.
carry_output job_output(chunk_form form, std::vector<channel_origin> channels) {
    return {.form = form,
            .channels = std::move(channels),
            .file_name = "out.wav",
            .file_uid = "SONMIRA0000000000000001",
            .rate_hz = 48000,
            .bits = 24,
            .program = "sonmira-cli 0.31"};
}

// Byte swap of a stereo source, or its container change.
carry_output swap_output(chunk_form form = riff_form) {
    return job_output(form, same_channels(2));
}
// The list is read from the output's side: its first channel comes from channel 2 of the source
// and its second from channel 1. The count stays at two, so only the order tells this job from a
// byte swap.
carry_output reorder_output() {
    return job_output(riff_form, {{.source = 0, .channel = 2}, {.source = 0, .channel = 1}});
}
// The index serves twice, as the number of this file among the two and as the source channel it
// holds. The file name follows it, and the bext and iXML tests look for that name.
carry_output split_output(std::uint16_t index) {
    carry_output out = job_output(riff_form, {{.source = 0, .channel = index}});
    out.split_index = index;
    out.split_count = 2;
    out.file_name = "T03_" + std::to_string(index) + ".wav";
    return out;
}
// Two mono sources make one stereo file; tests that use it have to hand over two sources, in that
// order.
carry_output join_output() {
    return job_output(riff_form, {{.source = 0, .channel = 1}, {.source = 1, .channel = 1}});
}

// ---- bodies, from the field tables -----------------------------------------

// A bext body (EBU Tech 3285): the fields a test sets, the rest NULs.
struct bext_fixture {
    std::string description;
    // Kept whole here and split into the two words by bext_body(), so a test can state a value
    // above 2^32 as one number.
    std::uint64_t time_reference = 0;
    std::uint16_t version = 0;
    std::array<std::uint16_t, 5> loudness = {};
    std::string coding_history;
    bool big_endian = false;
};

bytes bext_body(const bext_fixture& f) {
    const auto u16 = [&](std::uint16_t v) { return f.big_endian ? be16(v) : le16(v); };
    const auto u32 = [&](std::uint32_t v) { return f.big_endian ? be32(v) : le32(v); };
    bytes description = text(f.description);
    // Both fills and cuts, so the fields behind keep their offsets whatever the length of the
    // description.
    description.resize(256);
    return concat({
        description,                                             // Description
        bytes(32 + 32 + 10 + 8, 0),                              // Originator ... OriginationTime
        u32(static_cast<std::uint32_t>(f.time_reference)),       // TimeReferenceLow
        u32(static_cast<std::uint32_t>(f.time_reference >> 32)), // TimeReferenceHigh
        u16(f.version),                                          // Version
        bytes(64, 0),                                            // UMID
        u16(f.loudness[0]),
        u16(f.loudness[1]),
        u16(f.loudness[2]),
        u16(f.loudness[3]),
        u16(f.loudness[4]), // LoudnessValue ... MaxShortTermLoudness
        bytes(180, 0),      // Reserved
        text(f.coding_history),
    });
}

// A range that does not fit gives no bytes at all, so a body that is too short fails the
// comparison it is used in instead of being read past its end.
bytes slice(const bytes& b, std::size_t at, std::size_t n) {
    if (at + n > b.size()) return {};
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// An offset past the end gives an empty text, for the same reason as in slice(); an offset equal
// to the size is simply a body with nothing behind its fixed part.
std::string text_after(const bytes& b, std::size_t at) {
    return at > b.size() ? std::string()
                         : std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.end());
}

// A bext we write holds an even number of bytes (602 and its history): a
// history of odd length is followed by one NUL, as RF64 readers need.
std::string even_history(const std::string& history) {
    // The fixed 602 bytes are even, so the length of the history alone decides. A source line of
    // 35 characters and a new one of 48 make 83, which gets a NUL and becomes 84.
    return history.size() % 2 == 0 ? history : history + '\0';
}

const bytes fmt_body = bytes(16, 0); // the layout, written anew: its contents do not matter here
const bytes data_body = bytes(8, 0);

// ---- nothing to carry --------------------------------------------------------

TEST(chunk_carry, layout_alone_carries_nothing_in_any_job) {
    // Chunks that describe or align the file's own layout. The output gets its own, so they are
    // neither carried nor noted: a note about them would report a loss where there is none.
    const std::vector<fixture_chunk> wav = {{"fmt ", fmt_body},
                                            {"fact", le32(2)},
                                            {"JUNK", bytes(28, 0)},
                                            {"PAD ", bytes(4, 0)},
                                            {"data", data_body}};
    const std::vector<fixture_chunk> aiff = {{"COMM", bytes(18, 0)},
                                             {"FVER", be32(0xA2805140)},
                                             {"FLLR", bytes(10, 0)},
                                             {"SSND", bytes(16, 0)}};
    struct job {
        const char* name;
        // A reference to one of the two lists above, which live until the end of the test.
        const std::vector<fixture_chunk>& chunks;
        chunk_form from;
        carry_output output;
    };
    const job jobs[] = {
        {"swap", wav, riff_form, swap_output()},
        {"to RIFX", wav, riff_form, swap_output(rifx_form)},
        {"to AIFF", wav, riff_form, swap_output(aiff_form)},
        {"AIFF to WAV", aiff, aiff_form, swap_output()},
        {"AIFF to AIFF", aiff, aiff_form, swap_output(aiff_form)},
        {"reorder", wav, riff_form, reorder_output()},
        {"split", wav, riff_form, split_output(2)},
    };
    for (const auto& j : jobs) {
        SCOPED_TRACE(j.name);
        const carry_source source = source_of(j.from, 2, j.chunks, j.output.form);
        // The braces make a view of one source from its address and the count 1.
        const carried_chunks carried = carry_chunks({&source, 1}, j.output);
        EXPECT_TRUE(carried.chunks.empty());
        EXPECT_TRUE(carried.notes.empty());
    }
    // The join is kept out of the table because it needs two sources, each with one channel.
    const carry_source left = source_of(riff_form, 1, wav, riff_form);
    const carry_source both[] = {left, left};
    const carried_chunks joined = carry_chunks(both, join_output());
    EXPECT_TRUE(joined.chunks.empty());
    // Neither source has a bext, and two missing time references do not count as different.
    EXPECT_FALSE(joined.time_references_differ);
}

// ---- the per-channel and checksum chunks -------------------------------------

TEST(chunk_carry, layout_chunks_follow_the_channels_and_the_samples) {
    // PEAK: version 1, timestamp, then per channel a float and its frame.
    const bytes peak = concat(
        {le32(1), le32(0x01020304), le32(0x3F000000), le32(100), le32(0x3E800000), le32(200)});
    // Four chunks that depend on the channels, and a checksum that depends on the stored sample
    // bytes. The MD5 stands behind the data, so where it is kept its place is checked too.
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body},
        {"PEAK", peak},
        {"levl", bytes(12, 7)},
        {"chna", bytes(8, 1)},
        {"axml", text("<ebuCoreMain/>")},
        {"data", data_body},
        {"MD5 ", bytes(16, 0xAB), true},
    };
    // What the note on a chunk must say. A chunk that is kept or merely rewritten has no reason,
    // which is the default.
    struct fate {
        carry_action action;
        carry_reason reason = carry_reason::none;
    };
    const fate kept{carry_action::kept};
    const fate swapped{carry_action::rewritten};
    const fate for_other_channels{carry_action::dropped, carry_reason::channels_change};
    const fate not_in_aiff{carry_action::dropped, carry_reason::container_cannot_hold};
    const fate other_samples{carry_action::dropped, carry_reason::samples_changed};
    struct row {
        const char* name;
        carry_output output;
        // Set on the output by the loop, since swap_output() serves both for a job that changes
        // the stored bytes and for one that leaves them alone.
        bool samples_unchanged;
        std::vector<std::string> ids;
        // In the order of the ids array in the loop below; the two have to be changed together.
        std::vector<fate> fates; // PEAK, levl, chna, axml, MD5
    };
    // The first two rows differ in samples_unchanged alone, and only the fate of the checksum
    // follows it. A byte swap changes each stored sample but not its value, so PEAK and the other
    // channel chunks still hold, while a checksum over the bytes does not.
    const row rows[] = {
        {"a byte swap keeps the channels, not the bytes",
         swap_output(),
         false,
         {"PEAK", "levl", "chna", "axml"},
         {kept, kept, kept, kept, other_samples}},
        {"a container change of the same bytes keeps everything",
         swap_output(),
         true,
         {"PEAK", "levl", "chna", "axml", "MD5 >"},
         {kept, kept, kept, kept, kept}},
        {"a split changes the channels",
         split_output(1),
         false,
         {},
         {for_other_channels, for_other_channels, for_other_channels, for_other_channels,
          other_samples}},
        {"a reorder changes them too",
         reorder_output(),
         false,
         {},
         {for_other_channels, for_other_channels, for_other_channels, for_other_channels,
          other_samples}},
        {"AIFF holds PEAK alone",
         swap_output(aiff_form),
         false,
         {"PEAK"},
         {swapped, not_in_aiff, not_in_aiff, not_in_aiff, other_samples}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        carry_output output = row.output;
        output.samples_unchanged = row.samples_unchanged;
        // Built once for each row, because the bodies that are kept depend on the output's form.
        const carry_source source = source_of(riff_form, 2, chunks, output.form);
        const carried_chunks carried = carry_chunks({&source, 1}, output);
        EXPECT_EQ(ids_of(carried), row.ids);
        const char* ids[] = {"PEAK", "levl", "chna", "axml", "MD5 "};
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(ids[i]);
            const carry_note* n = note_of(carried, ids[i]);
            // A chunk has to have a note whether it was kept or dropped; the lines below read
            // through the pointer.
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->action, row.fates[i].action);
            EXPECT_EQ(n->reason, row.fates[i].reason);
        }
    }
    // In AIFF, PEAK's fields are big-endian.
    const carry_source source = source_of(riff_form, 2, chunks, aiff_form);
    const carried_chunks carried = carry_chunks({&source, 1}, swap_output(aiff_form));
    ASSERT_NE(chunk_named(carried, "PEAK"), nullptr);
    // Each 32-bit field is turned as a unit, the floats included: 0x3F000000 has the same bits and
    // the opposite byte order. A copy of the RIFF body would give the same numbers only to a
    // little-endian reader.
    EXPECT_EQ(chunk_named(carried, "PEAK")->body,
              concat({be32(1), be32(0x01020304), be32(0x3F000000), be32(100), be32(0x3E800000),
                      be32(200)}));
}

// ---- bext ----------------------------------------------------------------------

const bext_fixture recorder_bext = {
    .description = "sFILENAME=T03.WAV\r\nsTRK1=Boom\r\nsTRK2=Lav\r\n",
    .time_reference = 0x123456789, // above 2^32: both halves must stay
    .version = 2,
    .loudness = {static_cast<std::uint16_t>(-2300), 500, static_cast<std::uint16_t>(-100),
                 static_cast<std::uint16_t>(-1800), static_cast<std::uint16_t>(-2000)},
    .coding_history = "A=PCM,F=48000,W=24,M=stereo,T=rec\r\n",
};

TEST(chunk_carry, bext_keeps_its_time_reference_and_gains_the_outputs_line_in_every_job) {
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body}, {"bext", bext_body(recorder_bext)}, {"data", data_body}};
    // 0x123456789 as the body holds it: the low word 0x23456789 as 89 67 45 23, then the high word
    // 1 as 01 00 00 00.
    const bytes time_reference = {0x89, 0x67, 0x45, 0x23, 0x01, 0x00, 0x00, 0x00};
    const bytes loudness_kept = concat(
        {le16(static_cast<std::uint16_t>(-2300)), le16(500), le16(static_cast<std::uint16_t>(-100)),
         le16(static_cast<std::uint16_t>(-1800)), le16(static_cast<std::uint16_t>(-2000))});
    // Expected where the set or order of channels changes, since the loudness was measured over
    // the source's channels as they stood.
    const bytes loudness_cleared =
        concat({le16(0x7FFF), le16(0x7FFF), le16(0x7FFF), le16(0x7FFF), le16(0x7FFF)});
    struct row {
        const char* name;
        carry_output output;
        std::string description;
        const bytes& loudness;
        std::string line;
    };
    // A swap and a reorder keep the description, as both outputs still hold both tracks. A split
    // cuts it down to its own track and names its own file, and its history line says mono.
    const row rows[] = {
        {"swap", swap_output(), recorder_bext.description, loudness_kept,
         "A=PCM,F=48000,W=24,M=stereo,T=sonmira-cli 0.31\r\n"},
        {"reorder", reorder_output(), recorder_bext.description, loudness_cleared,
         "A=PCM,F=48000,W=24,M=stereo,T=sonmira-cli 0.31\r\n"},
        {"split, first", split_output(1), "sFILENAME=T03_1.wav\r\nsTRK1=Boom\r\n", loudness_cleared,
         "A=PCM,F=48000,W=24,M=mono,T=sonmira-cli 0.31\r\n"},
        {"split, second", split_output(2), "sFILENAME=T03_2.wav\r\nsTRK2=Lav\r\n", loudness_cleared,
         "A=PCM,F=48000,W=24,M=mono,T=sonmira-cli 0.31\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const carry_source source = source_of(riff_form, 2, chunks, row.output.form);
        const carried_chunks carried = carry_chunks({&source, 1}, row.output);
        // The body is taken by index below, so this has to stop the test when no bext came out.
        ASSERT_EQ(ids_of(carried), std::vector<std::string>{"bext"});
        const bytes& body = carried.chunks[0].body;
        EXPECT_EQ(slice(body, 0, row.description.size()), text(row.description));
        // The rest of the 256 bytes must be NULs. A split's description is shorter than the
        // source's, and a tail of the old text would otherwise go unnoticed.
        EXPECT_EQ(slice(body, row.description.size(), 256 - row.description.size()),
                  bytes(256 - row.description.size(), 0));
        EXPECT_EQ(slice(body, 338, 8), time_reference);
        EXPECT_EQ(slice(body, 346, 2), le16(2)); // Version
        EXPECT_EQ(slice(body, 412, 10), row.loudness);
        // The source's line stays first and the output's follows. For a split that is 35 and 46
        // characters, 81 in all, so one NUL ends the body there as well.
        EXPECT_EQ(text_after(body, 602),
                  even_history("A=PCM,F=48000,W=24,M=stereo,T=rec\r\n" + row.line));
        const carry_note* n = note_of(carried, "bext");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->action, carry_action::rewritten);
        EXPECT_EQ(n->time_reference_samples, 0x123456789u);
        // A count of samples gives a time of day only together with a rate, so the note carries
        // both.
        EXPECT_EQ(n->rate_hz, 48000u);
    }
}

TEST(chunk_carry, a_join_takes_the_first_sources_bext_and_says_when_the_others_differ) {
    // Makes the chunk list of one mono recording; its two arguments are all that sets the sources
    // apart.
    const auto mono = [](std::uint64_t time_reference, std::string name) {
        return std::vector<fixture_chunk>{
            {"fmt ", fmt_body},
            {"bext", bext_body({.description = "sFILENAME=" + name + "\r\n",
                                .time_reference = time_reference,
                                .version = 1,
                                .coding_history = "A=PCM,F=48000,W=24,M=mono,T=rec\r\n"})},
            {"data", data_body}};
    };
    struct row {
        std::uint64_t second_time_reference;
        bool differ;
    };
    // The second value is a single sample later than the first source's, so the comparison has to
    // be exact, with no tolerance.
    for (const row r : {row{.second_time_reference = 172800000, .differ = false},
                        row{.second_time_reference = 172800001, .differ = true}}) {
        SCOPED_TRACE(r.second_time_reference);
        const carry_source sources[] = {
            source_of(riff_form, 1, mono(172800000, "T03_1.WAV"), riff_form, "T03_1.WAV"),
            source_of(riff_form, 1, mono(r.second_time_reference, "T03_2.WAV"), riff_form,
                      "T03_2.WAV")};
        const carried_chunks carried = carry_chunks(sources, join_output());
        EXPECT_EQ(carried.time_references_differ, r.differ);
        ASSERT_EQ(ids_of(carried), std::vector<std::string>{"bext"});
        const bytes& body = carried.chunks[0].body;
        // The description stays as the first source has it, file name included: unlike a split, a
        // join does not rewrite sFILENAME. The 21 bytes are 10 for the key and its "=", 9 for the
        // name and 2 for CR LF.
        EXPECT_EQ(slice(body, 0, 21), text("sFILENAME=T03_1.WAV\r\n"));
        EXPECT_EQ(slice(body, 338, 8), concat({le32(172800000), le32(0)})); // one hour at 48 kHz
        EXPECT_EQ(text_after(body, 602),
                  even_history("A=PCM,F=48000,W=24,M=mono,T=rec\r\n"
                               "A=PCM,F=48000,W=24,M=stereo,T=sonmira-cli 0.31\r\n"));
    }
}

TEST(chunk_carry, a_bext_cut_short_or_running_past_the_end_is_dropped_with_a_note) {
    // A 600-byte bext is two bytes short of the 602 its fixed part needs, and so counts as
    // damaged. Xtra is whole in the fixture but marked as running past the end, which drops it for
    // that reason instead.
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body},
        {"bext", bytes(600, 0)},
        {"data", data_body, false, true}, // recordings cut short: no note for the samples
        {"Xtra", bytes(40, 1), true, true},
    };
    const carry_source source = source_of(riff_form, 2, chunks, riff_form);
    const carried_chunks carried = carry_chunks({&source, 1}, swap_output());
    EXPECT_TRUE(carried.chunks.empty());
    // Exactly two notes, in the order of the file. The data chunk also runs past the end and must
    // not add a third.
    ASSERT_EQ(carried.notes.size(), 2u);
    EXPECT_EQ(std::string(carried.notes[0].id, 4), "bext");
    EXPECT_EQ(carried.notes[0].action, carry_action::dropped);
    EXPECT_EQ(carried.notes[0].reason, carry_reason::damaged);
    EXPECT_EQ(std::string(carried.notes[1].id, 4), "Xtra");
    EXPECT_EQ(carried.notes[1].action, carry_action::dropped);
    EXPECT_EQ(carried.notes[1].reason, carry_reason::runs_past_end);

    // A whole bext that runs past the end is not read either.
    const carry_source past = source_of(
        riff_form, 2, {{"bext", bext_body(recorder_bext), false, true}, {"data", data_body}},
        riff_form);
    const carried_chunks none = carry_chunks({&past, 1}, swap_output());
    EXPECT_TRUE(none.chunks.empty());
    ASSERT_NE(note_of(none, "bext"), nullptr);
    // This bext could be read without trouble, so the reason shows that the mark is looked at
    // before the body.
    EXPECT_EQ(note_of(none, "bext")->reason, carry_reason::runs_past_end);
}

// ---- iXML ------------------------------------------------------------------------

std::string take_ixml(const std::string& first_track, const std::string& second_track) {
    std::string tracks;
    int index = 0;
    for (const std::string& name : {first_track, second_track}) {
        // An empty name leaves the track out, and the index counts only those written, so a mono
        // source gets one track numbered 1 whichever argument is used.
        if (name.empty()) continue;
        ++index;
        tracks += "<TRACK><CHANNEL_INDEX>" + std::to_string(index) +
                  "</CHANNEL_INDEX><INTERLEAVE_INDEX>" + std::to_string(index) +
                  "</INTERLEAVE_INDEX><NAME>" + name + "</NAME></TRACK>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><BWFXML><PROJECT>Harbour</PROJECT>"
           "<FILE_UID>SDVAB2603141240440001</FILE_UID><TRACK_LIST><TRACK_COUNT>" +
           std::to_string(index) + "</TRACK_COUNT>" + tracks + "</TRACK_LIST></BWFXML>";
}

// Where each text stands in a body; npos where it does not.
std::vector<std::size_t> places(const bytes& body, std::initializer_list<std::string> texts) {
    // The body is searched as plain text, which asks for each element in exactly this spelling,
    // with no spaces or line breaks inside it.
    const std::string s(body.begin(), body.end());
    std::vector<std::size_t> at;
    for (const auto& t : texts)
        at.push_back(s.find(t));
    return at;
}

TEST(chunk_carry, ixml_goes_as_it_stands_or_through_the_jobs_rewriting) {
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body}, {"iXML", text(take_ixml("Boom", "Lav"))}, {"data", data_body}};
    // Every job below that works on the stereo take stays in RIFF, so one source with its kept
    // bodies serves them all.
    const carry_source source = source_of(riff_form, 2, chunks, riff_form);
    const std::vector<std::vector<fixture_chunk>> fixtures = {chunks};

    const carried_chunks swapped = carry_chunks({&source, 1}, swap_output());
    ASSERT_EQ(ids_of(swapped), std::vector<std::string>{"iXML"});
    // With the channels unchanged the chunk is copied from the source, not parsed and written
    // again, so its layout and the recorder's file UID stay as they are.
    EXPECT_TRUE(swapped.chunks[0].copied);
    EXPECT_EQ(contents_of(swapped.chunks[0], fixtures), text(take_ixml("Boom", "Lav")));
    EXPECT_EQ(note_of(swapped, "iXML")->action, carry_action::kept);

    // The second file of the split: its track list shrinks to Lav, and the file set, the file's
    // own UID, its name and its parent's name are filled in from the job.
    const carried_chunks split = carry_chunks({&source, 1}, split_output(2));
    ASSERT_EQ(ids_of(split), std::vector<std::string>{"iXML"});
    const auto split_at =
        places(split.chunks[0].body,
               {"<TRACK_COUNT>1</TRACK_COUNT>", "<NAME>Lav</NAME>", "<NAME>Boom</NAME>",
                "<FILE_SET_INDEX>2</FILE_SET_INDEX>", "<TOTAL_FILES>2</TOTAL_FILES>",
                "<FILE_UID>SONMIRA0000000000000001</FILE_UID>",
                "<CURRENT_FILENAME>T03_2.wav</CURRENT_FILENAME>",
                "<PARENT_FILENAME>T03.WAV</PARENT_FILENAME>"});
    // The text at index 2, the name of the other channel's track, must be missing and the other
    // seven present; both are checked by the one comparison.
    for (std::size_t i = 0; i < split_at.size(); ++i)
        EXPECT_EQ(split_at[i] == std::string::npos, i == 2) << i;
    const carry_note* n = note_of(split, "iXML");
    EXPECT_EQ(n->action, carry_action::rewritten);
    // The two counts together let a message say that one track of two is in this file.
    EXPECT_EQ(n->tracks_kept, 1);
    EXPECT_EQ(n->tracks_of_source, 2);

    const carried_chunks reordered = carry_chunks({&source, 1}, reorder_output());
    ASSERT_EQ(ids_of(reordered), std::vector<std::string>{"iXML"});
    const auto order_at =
        places(reordered.chunks[0].body, {"<NAME>Lav</NAME>", "<NAME>Boom</NAME>"});
    // npos is the largest value there is, so a missing name could satisfy or break the order check
    // below for the wrong reason; both are shown to be present first.
    ASSERT_NE(order_at[0], std::string::npos);
    ASSERT_NE(order_at[1], std::string::npos);
    EXPECT_LT(order_at[0], order_at[1]);

    // Two mono takes, each with a single track that calls itself number 1, so the join has to
    // number them anew and not just put the lists one behind the other.
    const std::vector<std::vector<fixture_chunk>> monos = {
        {{"fmt ", fmt_body}, {"iXML", text(take_ixml("Boom", ""))}, {"data", data_body}},
        {{"fmt ", fmt_body}, {"iXML", text(take_ixml("Lav", ""))}, {"data", data_body}}};
    const carry_source pair[] = {source_of(riff_form, 1, monos[0], riff_form),
                                 source_of(riff_form, 1, monos[1], riff_form)};
    const carried_chunks joined = carry_chunks(pair, join_output());
    ASSERT_EQ(ids_of(joined), std::vector<std::string>{"iXML"});
    const auto join_at = places(joined.chunks[0].body, {"<TRACK_COUNT>2</TRACK_COUNT>",
                                                        "<NAME>Boom</NAME>", "<NAME>Lav</NAME>"});
    for (std::size_t at : join_at)
        EXPECT_NE(at, std::string::npos);
    // The tracks stand in the order of the output's channels, the first source's before the
    // second's.
    EXPECT_LT(join_at[1], join_at[2]);

    // A join of a source without iXML cannot say whose the tracks are.
    const carry_source without[] = {
        pair[0], source_of(riff_form, 1, {{"fmt ", fmt_body}, {"data", data_body}}, riff_form)};
    const carried_chunks lacking = carry_chunks(without, join_output());
    EXPECT_TRUE(lacking.chunks.empty());
    // One source has track names and the other has none. A list naming one track of two would
    // mislead, so the chunk is dropped and the reason says why.
    EXPECT_EQ(note_of(lacking, "iXML")->reason, carry_reason::not_in_every_source);
}

TEST(chunk_carry, ixml_not_well_formed_goes_where_channels_stay_and_is_dropped_where_they_change) {
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body}, {"iXML", text("<BWFXML><TRACK_LIST>")}, {"data", data_body}};
    // The elements are never closed. That matters only to a job that has to parse them, which is
    // why the same source gives two outcomes below.
    const carry_source source = source_of(riff_form, 2, chunks, riff_form);
    const carried_chunks swapped = carry_chunks({&source, 1}, swap_output());
    ASSERT_EQ(ids_of(swapped), std::vector<std::string>{"iXML"});
    // The braces make a list of one source's fixtures, matching the one source that was handed
    // over.
    EXPECT_EQ(contents_of(swapped.chunks[0], {chunks}), text("<BWFXML><TRACK_LIST>"));
    // Both jobs that change which channel is which. Copying the text unread would leave a track
    // list that no longer fits, so here the chunk is given up.
    for (const carry_output& output : {split_output(1), reorder_output()}) {
        const carried_chunks changed = carry_chunks({&source, 1}, output);
        EXPECT_TRUE(changed.chunks.empty());
        const carry_note* n = note_of(changed, "iXML");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->action, carry_action::dropped);
        EXPECT_EQ(n->reason, carry_reason::damaged);
        // The reason says that the chunk is damaged; this field says in what way.
        EXPECT_EQ(n->ixml, ixml_problem::not_well_formed);
    }
}

// ---- chunks in frames, copied to every output ---------------------------------

// cue (RIFF): dwCuePoints, then per point dwName, dwPosition, fccChunk,
// dwChunkStart, dwBlockStart, dwSampleOffset. The second point states
// its frame only in dwSampleOffset, as some writers do.
bytes cue_body(bool big) {
    const auto u32 = [&](std::uint32_t v) { return big ? be32(v) : le32(v); };
    return concat({u32(2),                                                     // points
                   u32(1), u32(1000), text("data"), u32(0), u32(0), u32(1000), // "Verse"
                   u32(2), u32(0), text("data"), u32(0), u32(0), u32(2500)});  // "Chorus"
}

// smpl: manufacturer, product, period (ns), unity note, pitch fraction,
// SMPTE format and offset, loops, sampler bytes; then per loop: id,
// type (0 forward, 1 alternating, 2 backward), start, end, fraction, count.
bytes smpl_body(bool big, std::uint32_t period_ns = 20833) {
    // Turns the integers; in the cue points the four letters "data" are written as text and so
    // read the same in both orders.
    const auto u32 = [&](std::uint32_t v) { return big ? be32(v) : le32(v); };
    return concat(
        {u32(0), u32(0), u32(period_ns), u32(60),   u32(0xC0000000),           // 75 cents up
         u32(0), u32(0), u32(3),         u32(0),                               // three loops
         u32(1), u32(0), u32(1000),      u32(1999), u32(0),          u32(0),   // forward
         u32(2), u32(2), u32(3000),      u32(3999), u32(0),          u32(0),   // backward
         u32(3), u32(1), u32(4000),      u32(4999), u32(0),          u32(0)}); // alternating
}

// LIST/adtl: a labl for each cue point (its id, then its text ending NUL).
bytes adtl_body(bool big) {
    // A labl states the size of its point id and its text with the NUL: 4 + 5 + 1 = 10 for
    // "Verse", and 4 + 6 + 1 = 11 for "Chorus", which is odd and so takes a pad byte outside the
    // size.
    const auto u32 = [&](std::uint32_t v) { return big ? be32(v) : le32(v); };
    return concat({text("adtl"),                                                 // list type
                   text("labl"), u32(10), u32(1), text("Verse"), bytes{0},       // 4 + 6
                   text("labl"), u32(11), u32(2), text("Chorus"), bytes{0, 0}}); // 4 + 7, pad
}

// LIST/INFO: the title, artist, copyright, comment and genre.
const bytes info_body = concat({text("INFO"),                                         //
                                text("INAM"), le32(8),  text("Harbour"),    bytes{0}, //
                                text("IART"), le32(11), text("Field Unit"), bytes{0, 0},
                                text("ICOP"), le32(9),  text("2026 Ana"),   bytes{0, 0},
                                text("ICMT"), le32(7),  text("take 3"),     bytes{0, 0},
                                text("IGNR"), le32(9),  text("Ambience"),   bytes{0, 0}});

// acid: flags, root note, two unknowns, beats, meter, tempo.
const bytes acid_body =
    concat({le32(1), le16(60), le16(0x8000), le32(0), le32(8), le16(4), le16(4), le32(0x42F00000)});

TEST(chunk_carry, chunks_in_frames_and_unknown_chunks_go_to_every_output_as_they_stand) {
    // Positions here are counted in frames, which all channels share, so the chunks hold for one
    // channel as well as for both. A split can give them to each output without changing a number.
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body},
        {"LIST", info_body},
        {"cue ", cue_body(false)},
        {"LIST", adtl_body(false)},
        {"smpl", smpl_body(false)},
        {"acid", acid_body},
        {"inst", bytes{60, 0, 0, 0, 127, 1, 127}}, // odd size: pad byte
        {"Xtra", text("a program's own")},
        {"data", data_body},
        {"id3 ", concat({text("ID3"), bytes{4, 0, 0, 0, 0, 0, 0}}), true},
        {"zzzz", bytes(3, 9), true},
    };
    // Both LIST chunks keep their places around cue, and the two chunks behind the data stay
    // behind it.
    const std::vector<std::string> ids = {"LIST", "cue ", "LIST",  "smpl", "acid",
                                          "inst", "Xtra", "id3 >", "zzzz>"};
    // One source serves all the rows, since each output has the same form.
    const carry_source stereo = source_of(riff_form, 2, chunks, riff_form);
    struct row {
        const char* name;
        carry_output output;
    };
    const row rows[] = {{"swap", swap_output()},
                        {"RIFF to RF64", swap_output(riff_form)},
                        {"reorder", reorder_output()},
                        {"split, first", split_output(1)},
                        {"split, second", split_output(2)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const carried_chunks carried = carry_chunks({&stereo, 1}, row.output);
        ASSERT_EQ(ids_of(carried), ids);
        // Follows the fixture list alongside the output: the carried chunks are entries 1 to 7 and
        // then 9 and 10, with "data" at 8 stepped over. An exchange of the two LIST bodies would
        // show here, though not in the ids.
        std::size_t at = 1; // past "fmt "
        for (const auto& c : carried.chunks) {
            SCOPED_TRACE(std::string(c.id, 4));
            EXPECT_TRUE(c.copied);
            EXPECT_EQ(contents_of(c, {chunks}), chunks[at].body);
            ++at;
            if (at == 8) ++at; // "data"
        }
        // One note for each carried chunk, and none for "fmt " or "data". The notes follow the
        // same order, so those at 0 and 2 are the two LIST chunks, told apart by their list type.
        ASSERT_EQ(carried.notes.size(), ids.size());
        EXPECT_EQ(std::string(carried.notes[0].list_type, 4), "INFO");
        EXPECT_EQ(std::string(carried.notes[2].list_type, 4), "adtl");
        for (const auto& n : carried.notes)
            EXPECT_EQ(n.action, carry_action::kept);
    }
    // A join: the first source's.
    const carry_source mono = source_of(riff_form, 1, chunks, riff_form);
    // The second source has a chunk of its own, Yyyy. It must not turn up in the join, and no
    // chunk may be taken twice.
    const carry_source other = source_of(
        riff_form, 1, {{"fmt ", fmt_body}, {"Yyyy", bytes(2, 0)}, {"data", data_body}}, riff_form);
    const carry_source pair[] = {mono, other};
    const carried_chunks joined = carry_chunks(pair, join_output());
    EXPECT_EQ(ids_of(joined), ids);
    for (const auto& c : joined.chunks)
        EXPECT_EQ(c.source, 0u);
}

TEST(chunk_carry, aiffs_own_chunks_go_to_every_output_of_an_aiff_split) {
    // Texts, markers, instrument and comments either belong to the whole recording or count in
    // frames, so both halves of the split get them unchanged.
    const std::vector<fixture_chunk> chunks = {
        {"COMM", bytes(18, 0)},
        {"NAME", text("Harbour")},
        {"MARK", concat({be16(1), be16(1), be32(1000), bytes{5}, text("Verse")})},
        {"INST", bytes(20, 0)},
        {"COMT", concat({be16(1), be32(0), be16(0), be16(3), text("ok!"), bytes{0}})},
        {"SSND", bytes(16, 0)},
        {"ID3 ", concat({text("ID3"), bytes{4, 0, 0, 0, 0, 0, 0}}), true},
    };
    const carry_source source = source_of(aiff_form, 2, chunks, aiff_form, "T03.aiff");
    for (std::uint16_t index : {1, 2}) {
        SCOPED_TRACE(index);
        carry_output output = split_output(index);
        // split_output() makes a RIFF output; with AIFF on both sides the chunks can be copied,
        // where RIFF would have them mapped.
        output.form = aiff_form;
        const carried_chunks carried = carry_chunks({&source, 1}, output);
        ASSERT_EQ(ids_of(carried),
                  (std::vector<std::string>{"NAME", "MARK", "INST", "COMT", "ID3 >"}));
        // The fixture entry each carried chunk comes from, so that the contents are checked as
        // well as the ids.
        const std::size_t from[] = {1, 2, 3, 4, 6}; // past COMM, and SSND
        for (std::size_t i = 0; i < carried.chunks.size(); ++i) {
            EXPECT_TRUE(carried.chunks[i].copied);
            EXPECT_EQ(contents_of(carried.chunks[i], {chunks}), chunks[from[i]].body);
        }
    }
}

// WAV's inst states what smpl does not: the gain and the key and velocity
// ranges; smpl's note and fine tune win where both state them.
TEST(chunk_carry, wav_inst_gives_aiffs_instrument_its_gain_and_ranges) {
    // inst: unshifted note, fine tune (cents), gain (dB), low and high
    // note, low and high velocity.
    const bytes inst = {
        64, static_cast<std::uint8_t>(-10), static_cast<std::uint8_t>(-6), 36, 84, 20, 100};
    struct row {
        // The inst bytes reach AIFF in another order: the gain, third in inst, moves behind the
        // velocities and widens from 8 to 16 bits with its sign, so -6 goes from FA to FF FA.
        const char* name;
        // With inst alone there are no loops, and the last 12 bytes, two loops of three 16-bit
        // fields, stay zero. With smpl, its note 60 and 75 cents replace 64 and -10, while the
        // ranges and the gain still come from inst.
        bool with_smpl;
        bytes expected;
    };
    const row rows[] = {
        {"inst alone", false,
         concat({bytes{64, static_cast<std::uint8_t>(-10), 36, 84, 20, 100},
                 be16(static_cast<std::uint16_t>(-6)), bytes(12, 0)})},
        {"with smpl", true,
         concat({bytes{61, static_cast<std::uint8_t>(-25), 36, 84, 20, 100},
                 be16(static_cast<std::uint16_t>(-6)),                    //
                 be16(1), be16(1), be16(2), be16(2), be16(3), be16(4)})}, // loops' markers
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<fixture_chunk> chunks = {{"fmt ", fmt_body}, {"inst", inst}};
        if (r.with_smpl) chunks.push_back({"smpl", smpl_body(false)});
        // The data goes in last, whether or not smpl is there, so neither chunk has to be marked
        // as standing behind it.
        chunks.push_back({"data", data_body});
        const carry_source source = source_of(riff_form, 2, chunks, aiff_form);
        const carried_chunks carried = carry_chunks({&source, 1}, swap_output(aiff_form));
        const carried_chunk* out = chunk_named(carried, "INST");
        // The body is read through this pointer on the next line.
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->body, r.expected);
        EXPECT_EQ(note_of(carried, "inst")->action, carry_action::rewritten);
    }
}

TEST(chunk_carry, smpl_states_the_period_of_a_rate_the_user_gave) {
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body}, {"smpl", smpl_body(false)}, {"data", data_body}};
    carry_output output = swap_output();
    output.rate_hz = 44100;
    // The flag is set together with the new rate. 48000 was the rate before, so without the change
    // smpl would keep its stated period of 20833 ns.
    output.rate_changed = true;
    const carry_source source = source_of(riff_form, 2, chunks, riff_form);
    const carried_chunks carried = carry_chunks({&source, 1}, output);
    ASSERT_EQ(ids_of(carried), std::vector<std::string>{"smpl"});
    // 1e9 / 44100 is 22675.7, rounded to the nearest. The rest of the body is unchanged, loops
    // included, because they count frames and not time.
    EXPECT_EQ(carried.chunks[0].body, smpl_body(false, 22676)); // 1e9 / 44100 ns
    EXPECT_EQ(note_of(carried, "smpl")->action, carry_action::rewritten);
}

// ---- RIFX ------------------------------------------------------------------------

TEST(chunk_carry, rifx_fields_come_out_in_riffs_order_and_back) {
    // Despite their names the two swap roles between the rows: this one is the source's bext and
    // little_bext the expected one, and both flags are set again on each pass.
    bext_fixture big_bext = recorder_bext;
    big_bext.big_endian = true;
    bext_fixture little_bext = recorder_bext;
    struct row {
        const char* name;
        chunk_form from, to;
        bool from_big;
    };
    for (const row r : {row{"RIFX to RIFF", rifx_form, riff_form, true},
                        row{"RIFF to RIFX", riff_form, rifx_form, false}}) {
        SCOPED_TRACE(r.name);
        const bool to_big = !r.from_big;
        big_bext.big_endian = r.from_big;
        const std::vector<fixture_chunk> chunks = {{"fmt ", fmt_body},
                                                   {"bext", bext_body(big_bext)},
                                                   {"cue ", cue_body(r.from_big)},
                                                   {"LIST", adtl_body(r.from_big)},
                                                   {"smpl", smpl_body(r.from_big)},
                                                   {"Xtra", be32(7)},
                                                   {"data", data_body}};
        const carry_source source = source_of(r.from, 2, chunks, r.to);
        const carried_chunks carried = carry_chunks({&source, 1}, swap_output(r.to));
        ASSERT_EQ(ids_of(carried),
                  (std::vector<std::string>{"bext", "cue ", "LIST", "smpl", "Xtra"}));
        little_bext.big_endian = to_big;
        const bytes bext_out = carried.chunks[0].body;
        const bytes bext_expected = bext_body(little_bext);
        // Only the fixed part is compared, because the output's history has gained a line that the
        // fixture lacks.
        EXPECT_EQ(slice(bext_out, 0, 602), slice(bext_expected, 0, 602));
        // TimeReferenceLow, then High, each in the output's order.
        const bytes time_reference = to_big ? bytes{0x23, 0x45, 0x67, 0x89, 0, 0, 0, 1}
                                            : bytes{0x89, 0x67, 0x45, 0x23, 1, 0, 0, 0};
        // The words are turned one by one and keep their places. Turning all eight bytes as a
        // single number would put the high word first.
        EXPECT_EQ(slice(bext_out, 338, 8), time_reference);
        // The offset-only point now states its frame in dwPosition too.
        const auto u32 = [&](std::uint32_t v) { return to_big ? be32(v) : le32(v); };
        EXPECT_EQ(carried.chunks[1].body,
                  concat({u32(2), u32(1), u32(1000), text("data"), u32(0), u32(0), u32(1000),
                          u32(2), u32(2500), text("data"), u32(0), u32(0), u32(2500)}));
        // The list type, the labels' ids and their texts are plain bytes; only the sizes and the
        // point ids inside the list are turned.
        EXPECT_EQ(carried.chunks[2].body, adtl_body(to_big));
        EXPECT_EQ(carried.chunks[3].body, smpl_body(to_big));
        // A chunk of unknown fields cannot be swapped: it goes as it stands.
        EXPECT_TRUE(carried.chunks[4].copied);
    }
}

// ---- WAV and AIFF ------------------------------------------------------------------

// MARK counts its markers in 16 bits (four ids left to the loops): a cue
// list longer than that loses the points past it, and says how many. Each
// point named by a label of its own, as a long list of a sampler's slices.
TEST(chunk_carry, cue_points_past_what_mark_can_count_are_left_out_and_counted) {
    // More than 16 bits can count. The limit is 65535 less the four ids held back for the begin
    // and end markers of two loops, which makes 65531.
    constexpr std::uint32_t points = 70000;
    bytes cue = le32(points);
    bytes adtl = text("adtl");
    const auto append = [](bytes& to, const bytes& more) { to.insert(to.end(), more.begin(), more.end()); };
    for (std::uint32_t i = 1; i <= points; ++i) {
        // The frame is twice the id, so a marker that took its id for its frame, or the reverse,
        // would show up.
        append(cue, concat({le32(i), le32(i * 2), text("data"), le32(0), le32(0), le32(i * 2)}));
        // Each label is 4 bytes of id, one letter and a NUL, six in all and already even, so no
        // pad byte is needed.
        append(adtl, concat({text("labl"), le32(6), le32(i), text("a"), bytes{0}}));
    }
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body}, {"cue ", cue}, {"LIST", adtl}, {"data", data_body}};
    const carry_source source = source_of(riff_form, 2, chunks, aiff_form);
    const carried_chunks carried = carry_chunks({&source, 1}, swap_output(aiff_form));
    ASSERT_EQ(ids_of(carried), std::vector<std::string>{"MARK"});
    const bytes& mark = carried.chunks[0].body;
    // The count is read from the first two bytes; a shorter body stops the test here.
    ASSERT_GE(mark.size(), 2u);
    EXPECT_EQ(slice(mark, 0, 2), be16(65531));
    // The first marker keeps its id, frame and label.
    EXPECT_EQ(slice(mark, 2, 8), concat({be16(1), be32(2), bytes{1}, text("a")}));
    const carry_note* n = note_of(carried, "cue ");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->reason, carry_reason::too_many_markers);
    // 70000 - 65531 leaves 4469 points out, so the loss is stated as a number and not just as a
    // fact.
    EXPECT_EQ(n->markers_dropped, points - 65531);
}

TEST(chunk_carry, wav_to_aiff_maps_titles_markers_and_loops) {
    // One chunk for each way to go: texts and markers that are mapped, chunks AIFF has no place
    // for, an unknown chunk that is copied, and a tag behind the data.
    const std::vector<fixture_chunk> chunks = {
        {"fmt ", fmt_body},
        {"bext", bext_body(recorder_bext)},
        {"iXML", text(take_ixml("Boom", "Lav"))},
        {"LIST", info_body},
        {"cue ", cue_body(false)},
        {"LIST", concat({adtl_body(false), text("note"), le32(8), le32(1), text("sax"), bytes{0}})},
        {"smpl", smpl_body(false)},
        {"acid", acid_body},
        {"Xtra", text("a program's own")},
        {"data", data_body},
        {"id3 ", concat({text("ID3"), bytes{4, 0, 0, 0, 0, 0, 0}}), true},
    };
    const carry_source source = source_of(riff_form, 2, chunks, aiff_form);
    const carried_chunks carried = carry_chunks({&source, 1}, swap_output(aiff_form));
    // The INFO entries come out as chunks of their own in front, cue and its labels as one MARK,
    // and smpl as INST. The lowercase "id3 " takes the spelling AIFF uses, and stays behind the
    // data.
    ASSERT_EQ(ids_of(carried), (std::vector<std::string>{"NAME", "AUTH", "(c) ", "ANNO", "MARK",
                                                         "INST", "Xtra", "ID3 >"}));
    // The texts lose the NUL that ends them in INFO, since these chunks state their length by
    // their size.
    EXPECT_EQ(carried.chunks[0].body, text("Harbour"));
    EXPECT_EQ(carried.chunks[1].body, text("Field Unit"));
    EXPECT_EQ(carried.chunks[2].body, text("2026 Ana"));
    EXPECT_EQ(carried.chunks[3].body, text("take 3"));
    // MARK: count, then id, frame, and a counted name padded to even; the
    // cue points with their labels, then each kept loop's begin and the
    // frame after its end.
    EXPECT_EQ(carried.chunks[4].body,
              concat({be16(6),                                                    //
                      be16(1), be32(1000), bytes{5},    text("Verse"),            //
                      be16(2), be32(2500), bytes{6},    text("Chorus"), bytes{0}, //
                      be16(3), be32(1000), bytes{0, 0},                           // sustain
                      be16(4), be32(2000), bytes{0, 0},                           //
                      be16(5), be32(4000), bytes{0, 0},                           // release
                      be16(6), be32(5000), bytes{0, 0}}));
    // INST: note 61 detuned -25 cents (60 + 75 cents), full key and velocity
    // range, no gain; sustain forward 3-4, release forward and back 5-6.
    EXPECT_EQ(carried.chunks[5].body,
              concat({bytes{61, static_cast<std::uint8_t>(-25), 0, 127, 1, 127}, be16(0), be16(1),
                      be16(3), be16(4), be16(2), be16(5), be16(6)}));
    // Xtra is copied because its fields are unknown. The ID3 tag is copied too: only its chunk id
    // changes, and the contents stay the source's bytes.
    EXPECT_TRUE(carried.chunks[6].copied);
    EXPECT_TRUE(carried.chunks[7].copied);

    const carry_note* smpl = note_of(carried, "smpl");
    ASSERT_NE(smpl, nullptr);
    // Rewritten and yet with a reason: the note and two loops went over to INST, while the
    // backward loop, which has no play mode there, was left out and counted.
    EXPECT_EQ(smpl->action, carry_action::rewritten);
    EXPECT_EQ(smpl->reason, carry_reason::backward_loop);
    EXPECT_EQ(smpl->loops_dropped, 1u);
    for (const char* id : {"bext", "iXML", "acid"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(note_of(carried, id), nullptr);
        EXPECT_EQ(note_of(carried, id)->action, carry_action::dropped);
        EXPECT_EQ(note_of(carried, id)->reason, carry_reason::container_cannot_hold);
    }
    // The bext dropped still says where the recording starts.
    EXPECT_EQ(note_of(carried, "bext")->time_reference_samples, 0x123456789u);
    // Losses inside a LIST are noted entry by entry: the genre from INFO and the note from adtl
    // have nowhere to go, while their neighbours in the same lists were carried.
    for (const char* item : {"IGNR", "note"}) {
        SCOPED_TRACE(item);
        const carry_note* n = note_of(carried, "LIST", item);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->reason, carry_reason::container_cannot_hold);
    }
}

TEST(chunk_carry, aiff_to_wav_maps_texts_markers_and_loops) {
    // COMT: count, then timestamp, marker id, length, text (padded).
    const bytes comt = concat({be16(1), be32(0), be16(0), be16(7), text("circled"), bytes{0}});
    // The reverse of the mapping above, with markers 3 and 4 used by INST alone and marker 1 a
    // point of its own.
    const std::vector<fixture_chunk> chunks = {
        {"COMM", bytes(18, 0)},
        {"NAME", text("Harbour")},
        {"AUTH", text("Field Unit")},
        {"(c) ", text("2026 Ana")},
        {"ANNO", text("take 3")},
        {"COMT", comt},
        {"MARK", concat({be16(3), be16(1), be32(1000), bytes{5}, text("Verse"), //
                         be16(3), be32(1000), bytes{0, 0},                      //
                         be16(4), be32(2000), bytes{0, 0}})},
        // INST: 61 at -25 cents, sustain forward 3-4, no release.
        {"INST", concat({bytes{61, static_cast<std::uint8_t>(-25), 0, 127, 1, 127}, be16(0),
                         be16(1), be16(3), be16(4), be16(0), be16(0), be16(0)})},
        {"SSND", bytes(16, 0)},
        {"APPL", text("pdos"), true},
    };
    const carry_source source = source_of(aiff_form, 2, chunks, riff_form, "T03.aiff");
    const carried_chunks carried = carry_chunks({&source, 1}, swap_output());
    // cue comes between the two lists, INFO before it and the labels that refer to its points
    // after it. APPL is copied and stays behind the data.
    ASSERT_EQ(ids_of(carried), (std::vector<std::string>{"LIST", "cue ", "LIST", "smpl", "APPL>"}));
    EXPECT_EQ(carried.chunks[0].body,
              concat({text("INFO"),                                     //
                      text("INAM"), le32(8), text("Harbour"), bytes{0}, //
                      text("IART"), le32(11), text("Field Unit"), bytes{0, 0}, text("ICOP"),
                      le32(9), text("2026 Ana"), bytes{0, 0}, text("ICMT"), le32(15),
                      text("take 3\ncircled"), bytes{0, 0}}));
    // Markers 3 and 4, unnamed, stand for the sustain loop, which smpl
    // states: no cue points of their own.
    EXPECT_EQ(carried.chunks[1].body,
              concat({le32(1),                                                         //
                      le32(1), le32(1000), text("data"), le32(0), le32(0), le32(1000)}));
    // One label only, for the one point left. Its size of 10 counts the id, the five letters and
    // the NUL.
    EXPECT_EQ(carried.chunks[2].body,
              concat({text("adtl"), text("labl"), le32(10), le32(1), text("Verse"), bytes{0}}));
    // 60 and 75 cents up; the loop's last frame is the one before its end marker.
    EXPECT_EQ(carried.chunks[3].body,
              concat({le32(0), le32(0), le32(20833), le32(60), le32(0xC0000000), le32(0), le32(0),
                      le32(1), le32(0), //
                      le32(3), le32(0), le32(1000), le32(1999), le32(0), le32(0)}));
    EXPECT_TRUE(carried.chunks[4].copied);
    // Each of these went into chunks with other ids, so none may be noted as kept, even where its
    // text came through unchanged.
    for (const char* id : {"NAME", "COMT", "MARK", "INST"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(note_of(carried, id), nullptr);
        EXPECT_EQ(note_of(carried, id)->action, carry_action::rewritten);
    }
}

// Marker ids are 16 bits above 0; the loops' markers take the ids after
// the cue points'.
TEST(chunk_carry, cue_ids_that_leave_no_room_for_the_loops_markers_are_renumbered) {
    const bytes cue =
        concat({le32(1), le32(65534), le32(1000), text("data"), le32(0), le32(0), le32(1000)});
    // The highest cue id is 65534, and the four loop markers behind it would need 65535 to 65538,
    // of which only the first fits in 16 bits.
    const carry_source source = source_of(
        riff_form, 2,
        {{"fmt ", fmt_body}, {"cue ", cue}, {"smpl", smpl_body(false)}, {"data", data_body}},
        aiff_form);
    const carried_chunks carried = carry_chunks({&source, 1}, swap_output(aiff_form));
    const carried_chunk* mark = chunk_named(carried, "MARK");
    ASSERT_NE(mark, nullptr);
    // So the cue point becomes 1 and the loop markers take 2 to 5. The frames are the source's;
    // only the ids move.
    EXPECT_EQ(mark->body, concat({be16(5),                          //
                                  be16(1), be32(1000), bytes{0, 0}, // the cue point
                                  be16(2), be32(1000), bytes{0, 0}, // sustain
                                  be16(3), be32(2000), bytes{0, 0}, //
                                  be16(4), be32(4000), bytes{0, 0}, // release
                                  be16(5), be32(5000), bytes{0, 0}}));
}

TEST(chunk_carry, aiff_comments_cut_short_are_dropped_as_damaged) {
    // One comment stating 20 characters, of which 3 stand.
    const bytes comt = concat({be16(1), be32(0), be16(0), be16(20), text("cir")});
    // The stated length is larger than what is left of the chunk, so the rewriting has to check it
    // before it takes the text. The three letters present are not rescued.
    const carry_source source = source_of(
        aiff_form, 2, {{"COMM", bytes(18, 0)}, {"COMT", comt}, {"SSND", bytes(16, 0)}}, riff_form);
    const carried_chunks carried = carry_chunks({&source, 1}, swap_output());
    EXPECT_TRUE(carried.chunks.empty());
    ASSERT_NE(note_of(carried, "COMT"), nullptr);
    EXPECT_EQ(note_of(carried, "COMT")->action, carry_action::dropped);
    EXPECT_EQ(note_of(carried, "COMT")->reason, carry_reason::damaged);
}

// ---- real files --------------------------------------------------------------------

// A RIFF file's chunks as the caller reads them: every chunk in file order,
// the bodies the rules ask for. Enough of a walk for files written whole.
carry_source walk_riff(const bytes& file, std::uint16_t channels, chunk_form to) {
    carry_source source{
        .form = riff_form, .chunks = {}, .channels = channels, .file_name = "take.wav"};
    // Past the RIFF id, the size and the WAVE form type, the same 12 bytes that source_of()
    // counts.
    std::size_t at = 12;
    bool after_data = false;
    while (at + 8 <= file.size()) {
        source_chunk c;
        std::memcpy(c.id, &file[at], 4);
        // The header's offset, as in source_of(); a copy's own offset later points at the
        // contents.
        c.offset = at;
        c.size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) |
                 (static_cast<std::uint32_t>(file[at + 7]) << 24);
        // Taken before the flag is updated further down, so the data chunk itself does not count
        // as standing behind the data.
        c.after_data = after_data;
        // The loop condition keeps at + 8 within the file, so the difference cannot wrap.
        c.past_end = c.size > file.size() - at - 8;
        // A body that runs past the end is not copied, since its range would reach beyond the
        // buffer; the mark tells the rules about it instead.
        if (carry_needs_body(c.id, source.form, to) && !c.past_end)
            c.body.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          file.begin() + static_cast<std::ptrdiff_t>(at + 8 + c.size));
        after_data = after_data || std::memcmp(c.id, "data", 4) == 0;
        // The offset moves on while the size is still at hand, before the chunk is moved into the
        // list. A size that runs past the end carries the offset past it too and ends the walk.
        at += 8 + c.size + (c.size & 1);
        source.chunks.push_back(std::move(c));
    }
    return source;
}

TEST(chunk_carry, a_split_of_a_file_libsndfile_tagged) {
    test::temp_dir dir;
    // Makes a plain stereo file first, because the tagging tool works on a file that already
    // exists and writes its result to a second one.
    ASSERT_EQ(test::run_ffmpeg("-f lavfi -i sine=sample_rate=48000:duration=0.01 -ac 2 "
                               "-c:a pcm_s16le " +
                               dir.file("plain.wav")),
              0);
    ASSERT_EQ(std::system(("sndfile-metadata-set --bext-description 'sFILENAME=T03.WAV' "
                           "--bext-time-ref 2881044480 --bext-loudness-value -23 "
                           "--bext-coding-hist 'A=PCM,F=48000,W=16,M=stereo,T=rec' "
                           "--str-title Harbour --str-artist 'Field Unit' " +
                           dir.file("plain.wav") + " " + dir.file("take.wav") + " >/dev/null")
                              .c_str()),
              0);
    // Kept for the whole test: the LIST is carried as a copy, and its bytes are looked up in here.
    const bytes file = test::read_file(dir.file("take.wav"));
    const carry_source source = walk_riff(file, 2, riff_form);
    for (std::uint16_t index : {1, 2}) {
        SCOPED_TRACE(index);
        carry_output output = split_output(index);
        // The source has 16-bit samples, where split_output() states 24; the new history line
        // takes its W=16 from here.
        output.bits = 16;
        const carried_chunks carried = carry_chunks({&source, 1}, output);
        ASSERT_EQ(ids_of(carried), (std::vector<std::string>{"bext", "LIST>"}));
        const bytes& bext = carried.chunks[0].body;
        // 14 characters of key and stem, the index, ".wav" and one NUL make 20 bytes. The NUL
        // shows that the new name ends the text.
        EXPECT_EQ(slice(bext, 0, 20), concat({text("sFILENAME=T03_"), text(std::to_string(index)),
                                              text(".wav"), bytes{0}}));
        EXPECT_EQ(slice(bext, 338, 8), concat({le32(2881044480u), le32(0)}));
        EXPECT_EQ(slice(bext, 346, 2), le16(2)); // libsndfile writes version 2
        // The source was tagged with a loudness, so 0x7FFF in all five shows that the split
        // cleared it.
        EXPECT_EQ(slice(bext, 412, 10),
                  concat({le16(0x7FFF), le16(0x7FFF), le16(0x7FFF), le16(0x7FFF), le16(0x7FFF)}));
        EXPECT_EQ(bext.size() % 2, 0u);
        std::string history = text_after(bext, 602);
        if (!history.empty() && history.back() == '\0') history.pop_back(); // the even size's pad
        // The history is checked at its start and its end only, so lines that the tagging tool may
        // add between the two do no harm.
        EXPECT_EQ(history.substr(0, 35), "A=PCM,F=48000,W=16,M=stereo,T=rec\r\n");
        const std::string ours = "A=PCM,F=48000,W=16,M=mono,T=sonmira-cli 0.31\r\n";
        // Keeps the subtraction below from wrapping when the history is shorter than the line
        // looked for.
        ASSERT_GE(history.size(), ours.size());
        EXPECT_EQ(history.substr(history.size() - ours.size()), ours);
        // Any NUL left now would stand between the lines, where it would hide the new one from a
        // reader that stops there.
        EXPECT_EQ(history.find('\0'), std::string::npos);
        // The titles as libsndfile wrote them.
        const carried_chunk& list = carried.chunks[1];
        ASSERT_TRUE(list.copied);
        // The copy's offset and size are used on the real file. The size of 12 for the artist
        // counts both NULs, where a list written by the mapping states 11 and a pad, so this also
        // shows that nothing was written anew.
        EXPECT_EQ(slice(file, list.offset, list.size),
                  concat({text("INFO"), text("INAM"), le32(8), text("Harbour"), bytes{0},
                          text("IART"), le32(12), text("Field Unit"), bytes{0, 0}}));
    }
}

// An AIFF file of the carried chunks around 16-bit mono samples, for
// ffprobe to read back: COMM (channels, frames, bits, 80-bit rate), the
// chunks, SSND (offset, block size, samples).
bytes aiff_file(const carried_chunks& carried, const bytes& source_file) {
    bytes chunks;
    for (const auto& c : carried.chunks) {
        // A copy has no body of its own and is fetched from the source file by offset and size.
        const bytes body = c.copied ? slice(source_file, c.offset, c.size) : c.body;
        // The size states the body without its pad byte; the pad follows an odd body, so the next
        // chunk starts at an even offset.
        chunks =
            concat({chunks, bytes(c.id, c.id + 4), be32(static_cast<std::uint32_t>(body.size())),
                    body, body.size() & 1 ? bytes{0} : bytes{}});
    }
    // The rate as an 80-bit float: the exponent 0x400E is 15 above the bias 0x3FFF, and the
    // leading mantissa bits 0xBB80 are 48000, so the value is 48000. The 18 bytes are 2 + 4 + 2 +
    // 10.
    const bytes comm = concat({text("COMM"), be32(18), be16(1), be32(4), be16(16),
                               bytes{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}});
    // Four mono frames of 2 bytes are 8 bytes of samples, and with the offset and the block size
    // the chunk states 16.
    const bytes ssnd = concat({text("SSND"), be32(16), be32(0), be32(0), bytes(8, 0)});
    const bytes form = concat({text("AIFF"), comm, chunks, ssnd});
    // The outer size counts the AIFF form type and the chunks, but not the FORM id or the size
    // field itself.
    return concat({text("FORM"), be32(static_cast<std::uint32_t>(form.size())), form});
}

TEST(chunk_carry, titles_ffmpeg_wrote_read_back_from_the_aiff_by_ffprobe) {
    test::temp_dir dir;
    ASSERT_EQ(test::run_ffmpeg("-f lavfi -i sine=sample_rate=48000:duration=0.01 "
                               "-metadata title=Harbour -metadata artist='Field Unit' "
                               "-metadata copyright='2026 Ana' -metadata comment='take 3' "
                               "-c:a pcm_s16le " +
                               dir.file("take.wav")),
              0);
    const bytes file = test::read_file(dir.file("take.wav"));
    const carry_source source = walk_riff(file, 1, aiff_form);
    // One channel in and one out, matching the mono file ffmpeg makes here and the COMM chunk
    // aiff_file() writes.
    carry_output output = job_output(aiff_form, same_channels(1));
    const carried_chunks carried = carry_chunks({&source, 1}, output);
    ASSERT_NE(chunk_named(carried, "NAME"), nullptr);
    // Checked on the body first, so a failure further down points at the file or at the reading of
    // it and not at the mapping.
    EXPECT_EQ(chunk_named(carried, "NAME")->body, text("Harbour"));
    test::write_file(dir.file("take.aiff"), aiff_file(carried, file));
    const std::string tags = test::output_of(
        "ffprobe -v error -show_entries format_tags=title,author,artist,copyright,comment "
        "-of default=noprint_wrappers=1 " +
        dir.file("take.aiff"));
    EXPECT_NE(tags.find("TAG:title=Harbour"), std::string::npos) << tags;
    // Looks for the value without a tag name, since the AUTH chunk may be shown as author or as
    // artist; the query asks for both.
    EXPECT_NE(tags.find("=Field Unit"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:copyright=2026 Ana"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TAG:comment=take 3"), std::string::npos) << tags;
}

} // namespace
} // namespace sonmira
