// What the check of an entry finds in its sources' headers besides their
// data: the samples' coding, which the entry takes from the header; the
// settings that override what a header states; the samples a file cut
// short lacks. Engine values only: each front end words them itself.
#include "run_entries.h"
#include "test_files.h"
#include "test_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::be16;
using test::be32;
using test::bytes;
using test::concat;
using test::counting_bytes;
using test::text;

// Each entry's refusal by check_each_entry, or none, by the entry's index.
std::vector<std::optional<sonmira_error>> verdicts_of(
    std::vector<run_entry>& entries, existing_output existing = existing_output::replaced) {
    // One slot per entry, empty until a refusal names that entry. The list check_each_entry
    // returns holds refusals only, so without these slots an entry that passed could not be told
    // from its place in that list.
    std::vector<std::optional<sonmira_error>> verdicts(entries.size());
    for (const entry_refusal& refused : check_each_entry(entries, {}, existing)) {
        // The index comes from the code under test, so at() throws on one outside the slots, which
        // fails the test instead of writing past the vector. A second refusal of the same entry is
        // reported here and then overwrites the first.
        EXPECT_FALSE(verdicts.at(refused.entry).has_value()) << "one refusal per entry";
        verdicts.at(refused.entry) = refused.error;
    }
    return verdicts;
}

// One entry of one source, converted as the settings say.
run_entry checked(const std::string& source, const conversion& how) {
    // check_entries works on a vector and writes what it finds into the entries themselves, so
    // this wraps a single one and hands back a copy. Callers read the adjusted conversion, the
    // overridden facts and the data ranges from that copy.
    std::vector<run_entry> entries(1);
    entries[0].sources = {source};
    // The output is named beside its source, which keeps it inside the calling test's temporary
    // directory.
    entries[0].outputs = {source + ".out"};
    entries[0].how = how;
    check_entries(entries);
    return entries[0];
}

// Sets no coding for the source, so it stays at the default, signed integers. Tests rely on this:
// where an entry comes back as float or unsigned, that can only have come from the header.
conversion mono(container in, std::uint16_t bits, byte_order order, container out) {
    conversion how;
    how.src_container = in;
    how.src_format.bits = bits;
    how.src_format.order = order;
    how.src_layout = source_layout::mono;
    how.dst_container = out;
    // The output's order follows from its container: big-endian for AIFF, little-endian for WAV
    // and for raw. The source's order is given separately by the caller.
    how.dst_order = out == container::aiff ? byte_order::big : byte_order::little;
    // A raw output gets rate 0, meaning none is stated, so a header's own rate is not counted as
    // overridden there. Other outputs get 44100, which a test must replace if it wants a conflict.
    how.rate_hz = out == container::raw ? 0 : 44100;
    return how;
}

// Covers two steps at once: the header's coding replaces the one in the settings, then the
// output's coding is derived from it. Float stays float even where unsigned is asked for. Unsigned
// 8-bit becomes signed in a raw file unless unsigned is chosen, and stays unsigned in WAV, whose
// 8-bit samples are unsigned.
TEST(entry_check, a_header_states_its_own_coding_and_the_output_follows) {
    test::temp_dir dir;
    const std::string f32 = dir.file("f32.wav");
    // Format tag 3 marks IEEE float in a WAV header. The stated 8 bytes match the 8 written, so
    // the file is not cut short.
    test::write_file(f32, concat({test::wav_header({.format_tag = 3, .bits = 32, .data_bytes = 8}),
                                  counting_bytes(8)}));
    const std::string u8 = dir.file("u8.wav");
    test::write_file(u8,
                     concat({test::wav_header({.bits = 8, .data_bytes = 4}), counting_bytes(4)}));
    const struct {
        const char* name;
        std::string source;
        std::uint16_t bits;
        container out;
        // Empty means that no coding was asked for, which differs from asking for signed.
        std::optional<sample_coding> chosen;
        sample_coding source_coding;
        sample_coding output_coding;
    } cases[] = {
        {"float to AIFF",
         f32,
         32,
         container::aiff,
         {},
         sample_coding::ieee_float,
         sample_coding::ieee_float},
        {"float to raw, unsigned asked", f32, 32, container::raw, sample_coding::unsigned_int,
         sample_coding::ieee_float, sample_coding::ieee_float},
        {"unsigned 8-bit to raw",
         u8,
         8,
         container::raw,
         {},
         sample_coding::unsigned_int,
         sample_coding::signed_int},
        {"unsigned 8-bit to raw, unsigned asked", u8, 8, container::raw,
         sample_coding::unsigned_int, sample_coding::unsigned_int, sample_coding::unsigned_int},
        {"unsigned 8-bit to WAV",
         u8,
         8,
         container::wav,
         {},
         sample_coding::unsigned_int,
         sample_coding::unsigned_int},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings say signed integers, as a raw source's would.
        conversion how = mono(container::wav, c.bits, byte_order::little, c.out);
        how.dst_coding_chosen = c.chosen;
        const run_entry entry = checked(c.source, how);
        EXPECT_EQ(entry.how->src_format.coding, c.source_coding);
        EXPECT_EQ(entry.how->dst_coding, c.output_coding);
    }
}

// Guards the sharing of conversions in both directions: a header must not alter a conversion that
// other entries still hold, and entries that end up with equal conversions must not each keep a
// separate one.
TEST(entry_check, entries_that_share_a_conversion_each_take_their_own_header) {
    test::temp_dir dir;
    const std::string f32 = dir.file("f32.wav");
    test::write_file(f32, concat({test::wav_header({.format_tag = 3, .bits = 32, .data_bytes = 8}),
                                  counting_bytes(8)}));
    const std::string i32 = dir.file("i32.wav");
    // Differs from the float file only in its format tag, 1 for integer PCM, so that any
    // difference between the results comes from the header's coding.
    test::write_file(i32, concat({test::wav_header({.format_tag = 1, .bits = 32, .data_bytes = 8}),
                                  counting_bytes(8)}));
    const shared_value<conversion> how = mono(container::wav, 32, byte_order::little, container::aiff);
    // The two kinds alternate, so the entries that must share, 0 with 2 and 1 with 3, are not
    // neighbours. Comparing an entry with just the one before it would not pass.
    const std::vector<std::string> sources = {f32, i32, f32, i32};
    std::vector<run_entry> entries(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        entries[i].sources = {sources[i]};
        entries[i].outputs = {dir.file("out" + std::to_string(i) + ".aif")};
        entries[i].how = how;
    }
    // The four entries go through one call, since sharing between them can only be seen when they
    // are checked together.
    check_entries(entries);
    // A header that changes one entry's conversion changes no other's.
    EXPECT_EQ(how->src_format.coding, sample_coding::signed_int);
    EXPECT_EQ(entries[0].how->src_format.coding, sample_coding::ieee_float);
    EXPECT_EQ(entries[1].how->src_format.coding, sample_coding::signed_int);
    EXPECT_EQ(entries[2].how->src_format.coding, sample_coding::ieee_float);
    EXPECT_EQ(entries[3].how->src_format.coding, sample_coding::signed_int);
    // Like headers leave like entries one conversion between them.
    EXPECT_TRUE(entries[0].how.shares_with(entries[2].how));
    EXPECT_TRUE(entries[1].how.shares_with(entries[3].how));
}

// A setting counts as overriding only if the header states that fact, the fact matters for this
// source and output, and the two values differ. The first half breaks both order and rate; the
// table then takes away one condition at a time.
TEST(entry_check, settings_that_override_a_header_are_named_source_by_source) {
    test::temp_dir dir;
    const std::string wav = dir.file("take.wav");
    test::write_file(wav, concat({test::wav_header({.rate_hz = 44100, .bits = 16, .data_bytes = 4}),
                                  counting_bytes(4)}));
    const std::string u8 = dir.file("u8.wav");
    test::write_file(u8, concat({test::wav_header({.rate_hz = 44100, .bits = 8, .data_bytes = 4}),
                                 counting_bytes(4)}));
    const std::string raw = dir.file("dump.raw");
    test::write_file(raw, counting_bytes(4));

    // Big-endian at 16000 Hz, as given for a raw dump, on a little-endian WAV at 44100.
    conversion how = mono(container::wav, 16, byte_order::big, container::wav);
    how.rate_hz = 16000;
    const run_entry both = checked(wav, how);
    // Fatal on a mismatch, because the lines below index both elements.
    ASSERT_EQ(both.overridden.size(), 2u);
    EXPECT_EQ(both.overridden[0].source, 0u);
    // The order of the list is part of what is expected: byte order first, then rate.
    EXPECT_EQ(both.overridden[0].fact, overridden_fact::byte_order);
    EXPECT_EQ(both.overridden[0].stated_order, byte_order::little);
    EXPECT_EQ(both.overridden[1].fact, overridden_fact::rate);
    // The value recorded is the header's 44100, not the 16000 that replaced it, so a message can
    // tell what was set aside.
    EXPECT_EQ(both.overridden[1].stated_rate_hz, 44100);

    const struct {
        const char* name;
        std::string source;
        conversion how;
    } agreeing[] = {
        {"the header's own order and rate", wav,
         mono(container::wav, 16, byte_order::little, container::wav)},
        {"a byte has no order", u8, mono(container::wav, 8, byte_order::big, container::wav)},
        {"a raw output states no rate", wav,
         mono(container::wav, 16, byte_order::little, container::raw)},
        {"raw PCM states nothing", raw, how},
    };
    for (const auto& c : agreeing) {
        SCOPED_TRACE(c.name);
        conversion as_given = c.how;
        // The conversion reused for the raw dump was built for a WAV source. With the container
        // switched to raw, its big-endian order and 16000 Hz have no header to disagree with.
        if (c.source == raw) as_given.src_container = container::raw;
        EXPECT_TRUE(checked(c.source, as_given).overridden.empty());
    }
}

// Each header states 2000 bytes of samples, of which the file holds 800:
// the check knows it before a byte is read.
TEST(entry_check, the_samples_a_file_cut_short_lacks_are_known_at_the_check) {
    test::temp_dir dir;
    // clang-format off
    const bytes sun_header = concat({
        text(".snd"), be32(24), // magic, data offset
        be32(2000),             // data size
        be32(3), be32(44100),   // 16-bit linear PCM, rate
        be32(1),                // channels
    });
    // clang-format on
    const struct {
        const char* name;
        container in;
        bytes header;
        byte_order order;
    } cases[] = {
        {"WAV", container::wav, test::wav_header({.bits = 16, .data_bytes = 2000}),
         byte_order::little},
        {"AIFF", container::aiff,
         test::aiff_header({.frames = 1000, .bits = 16, .data_bytes = 2000}), byte_order::big},
        {"Sun audio", container::au, sun_header, byte_order::big},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's label serves as the file's ending, so the name is no proper extension; the
        // container is given by the settings.
        const std::string cut = dir.file(std::string("cut.") + c.name);
        test::write_file(cut, concat({c.header, counting_bytes(800)}));
        const run_entry entry = checked(cut, mono(c.in, 16, c.order, container::wav));
        // One source gives one data range. The check is fatal because data[0] is read next.
        ASSERT_EQ(entry.data.size(), 1u);
        EXPECT_EQ(entry.data[0].length, 800);
        EXPECT_EQ(entry.data[0].stated_length, 2000);
        // What is missing is the stated length less the length held: 2000 - 800 = 1200.
        EXPECT_EQ(missing_bytes(entry.data[0]), 1200);

        const std::string whole = dir.file(std::string("whole.") + c.name);
        // The same header with its full 2000 bytes, to show that the shortfall comes from the cut
        // and not from how that container's header is read.
        test::write_file(whole, concat({c.header, counting_bytes(2000)}));
        EXPECT_EQ(missing_bytes(checked(whole, mono(c.in, 16, c.order, container::wav)).data[0]),
                  0);
    }
    // Raw PCM states no length to fall short of.
    const std::string raw = dir.file("a.raw");
    test::write_file(raw, counting_bytes(800));
    EXPECT_EQ(
        missing_bytes(
            checked(raw, mono(container::raw, 16, byte_order::little, container::wav)).data[0]),
        0);
}

// Bytes of a raw source that are not samples, and a limit on the frames:
// where the data lie and how many bytes of them the entry takes.
TEST(entry_check, a_skip_and_a_frame_limit_place_the_data) {
    test::temp_dir dir;
    const std::string raw = dir.file("a.raw");
    test::write_file(raw, counting_bytes(4000));
    // 4000 bytes of samples, or less: a cut copy states more than it holds.
    const std::string wav = dir.file("a.wav");
    // States 4000 bytes but holds 3000, so the cases below can place a frame limit on either side
    // of what is really there.
    test::write_file(wav, concat({test::wav_header({.bits = 16, .data_bytes = 4000}),
                                  counting_bytes(3000)}));
    const struct {
        const char* name;
        std::string source;
        container in;
        // Applies to raw sources only: the WAV case that sets 100 still starts at 44, where its
        // header ends.
        std::int64_t skip_bytes;
        // Empty takes all frames, while 0 takes none.
        std::optional<std::int64_t> frame_limit; // of 2 bytes (16-bit mono)
        std::int64_t offset;
        // Bytes the file really holds for this entry. A limit of 50 frames gives 50 * 2 = 100; one
        // of 5000 would need 10000, so the 3997 left after a skip of 3 are taken, odd count
        // included.
        std::int64_t length;
        // Equal to the length unless samples are missing. A limit of 1500 frames needs 3000 bytes,
        // which the cut WAV holds, so 3000 is stated. A limit of 1800 needs 3600, more than it
        // holds, and the header's full 4000 stays rather than 3600.
        std::int64_t stated_length;
    } cases[] = {
        {"a skip", raw, container::raw, 100, {}, 100, 3900, 3900},
        {"a skip of every byte", raw, container::raw, 4000, {}, 4000, 0, 0},
        {"a skip and fewer frames", raw, container::raw, 100, 50, 100, 100, 100},
        {"more frames than there are", raw, container::raw, 3, 5000, 3, 3997, 3997},
        {"no frames", raw, container::raw, 0, 0, 0, 0, 0},
        // A header locates its own samples, and states those it takes.
        {"frames of a header's", wav, container::wav, 0, 10, 44, 20, 20},
        {"a header's, a skip left to raw sources", wav, container::wav, 100, {}, 44, 3000, 4000},
        // Cut short of those frames: its header still tells how far.
        {"frames of a header's, beyond what it holds", wav, container::wav, 0, 1800, 44, 3000,
         4000},
        {"frames of a header's, all it holds", wav, container::wav, 0, 1500, 44, 3000, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        conversion how = mono(c.in, 16, byte_order::little, container::raw);
        how.skip_bytes = c.skip_bytes;
        how.frame_limit = c.frame_limit;
        const run_entry entry = checked(c.source, how);
        ASSERT_EQ(entry.data.size(), 1u);
        EXPECT_EQ(entry.data[0].offset, c.offset);
        EXPECT_EQ(entry.data[0].length, c.length);
        EXPECT_EQ(entry.data[0].stated_length, c.stated_length);
    }

    conversion past = mono(container::raw, 16, byte_order::little, container::raw);
    // One byte beyond the end of the 4000-byte file. The table's skip of exactly 4000 is accepted
    // with no data left, so this pins the boundary from the other side.
    past.skip_bytes = 4001;
    std::vector<run_entry> entries(1);
    entries[0].sources = {raw};
    entries[0].outputs = {raw + ".out"};
    entries[0].how = past;
    const std::vector<std::optional<sonmira_error>> found = verdicts_of(entries);
    ASSERT_TRUE(found[0].has_value());
    EXPECT_EQ(found[0]->kind(), error_kind::skip_past_end);
    EXPECT_EQ(found[0]->path(), raw);
    // The detail carries the file's size as text, not the skip that was asked for.
    EXPECT_EQ(found[0]->detail(), "4000");
}

// The same two entries are checked again under each policy, so a verdict can change only through
// the policy or, at the end, the output's path.
TEST(entry_check, outputs_that_exist_refuse_their_entry_where_existing_files_are_kept) {
    test::temp_dir dir;
    const std::string source = dir.file("a.raw");
    test::write_file(source, counting_bytes(400));
    // Only this output exists beforehand. The other must still be absent at the second check, so
    // the first one may not create the outputs it looks at.
    test::write_file(dir.file("taken.pcm"), counting_bytes(4));
    std::vector<run_entry> entries(2);
    for (run_entry& entry : entries) {
        entry.sources = {source};
        entry.how = mono(container::raw, 16, byte_order::little, container::raw);
    }
    entries[0].outputs = {dir.file("free.pcm")};
    entries[1].outputs = {dir.file("taken.pcm")};
    const std::vector<std::optional<sonmira_error>> replaced = verdicts_of(entries);
    EXPECT_FALSE(replaced[0].has_value());
    EXPECT_FALSE(replaced[1].has_value());
    const std::vector<std::optional<sonmira_error>> kept =
        verdicts_of(entries, existing_output::kept);
    EXPECT_FALSE(kept[0].has_value());
    ASSERT_TRUE(kept[1].has_value());
    EXPECT_EQ(kept[1]->kind(), error_kind::output_exists);
    // The refusal names the output that is in the way, not the source.
    EXPECT_EQ(kept[1]->path(), dir.file("taken.pcm"));
    // A device is written as a stream: it replaces nothing.
    entries[1].outputs = {"/dev/null"};
    EXPECT_FALSE(verdicts_of(entries, existing_output::kept)[1].has_value());
}

} // namespace
} // namespace sonmira
