/*
 * Runs the command line program as a child process on WAV files built by hand or by sox, ffmpeg
 * and libsndfile, then checks which metadata its outputs hold and what it reports. Sources come
 * from small byte builders: bext_body and take_ixml make chunk contents, chunk_bytes frames them
 * and write_take sets them around samples. Outputs are read back by chunks_of, by the project's
 * reader beside it in ids_of, and by libsndfile in broadcast_of and sf_string. Each test works in
 * its own temp_dir and shares nothing with the others, but within a test later runs may take
 * earlier outputs as sources, so their order matters.
 */
#include "cli_process.h"
#include "cli_test_support.h"
#include "file_stream.h"
#include "source_header.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// What a recording carries besides its samples goes into every output, as
// each job leaves it true; read back by libsndfile, ffprobe, mediainfo and
// a chunk walker of the test's own.

namespace sonmira {
namespace {

using test::bytes;
using test::concat;
using test::le16;
using test::le32;
using test::q;
using test::read_file;
using test::run_sox;
using test::temp_dir;
using test::text;
using test::write_file;

// ---- a chunk walker of the test's own -----------------------------------------

struct chunk {
    // Four characters as they stand in the file, trailing space included, so the format chunk is
    // "fmt " and not "fmt".
    std::string id;
    // Without the pad byte. It is shorter than the stated size when the file ends inside the
    // chunk, and empty for data and SSND.
    bytes body;
};

// Every chunk of a RIFF or FORM file, in order, the sample chunk's body
// left empty.
std::vector<chunk> chunks_of(const std::string& path) {
    const bytes file = read_file(path);
    // FORM and RIFX files store sizes with the high byte first; files starting otherwise are read
    // low byte first. The size check keeps memcmp within a file of fewer than four bytes.
    const bool big = file.size() >= 4 && (std::memcmp(file.data(), "FORM", 4) == 0 ||
                                          std::memcmp(file.data(), "RIFX", 4) == 0);
    std::vector<chunk> found;
    // Skips the 12 bytes ahead of the first chunk: the outer id, its size and the form type such
    // as WAVE. The outer size is not consulted, so the walk ends with the file and not where the
    // header says.
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::uint8_t* p = file.data() + at + 4;
        const std::uint32_t size =
            big ? (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3])
                : (std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]);
        chunk c{std::string(reinterpret_cast<const char*>(file.data() + at), 4), {}};
        // Clamped so that a chunk claiming more than the file holds yields the bytes there are.
        // The sum is taken in size_t, so a size near 4 GiB does not wrap here.
        const std::size_t end = std::min<std::size_t>(file.size(), at + 8 + size);
        if (c.id != "data" && c.id != "SSND") c.body.assign(file.begin() + at + 8, file.begin() + end);
        // Sizes never written: the data run to the end.
        const bool open_ended = c.id == "data" && size == 0xFFFFFFFF;
        found.push_back(std::move(c));
        // The stop is needed: 8 + 0xFFFFFFFF + 1 in 32 bits wraps to 8, so the next step would
        // land on the first sample and read samples as chunk headers.
        if (open_ended) break;
        // Chunks start at even offsets: one of 7 bytes is followed by a pad byte its size does not
        // count, so the step is 8 + 7 + 1 = 16.
        at += 8 + size + (size & 1);
    }
    return found;
}

// The chunk ids of a file as the test's walker reads them, which the
// project's own chunk reader must read alike.
std::vector<std::string> ids_of(const std::string& path) {
    // Walks the file twice, once with chunks_of and once with read_source_header, and expects the
    // same ids in the same order. A mismatch is a non-fatal failure, and the caller still gets the
    // walker's list, so every test that asks for ids checks the project's reader as well.
    std::vector<std::string> ids;
    for (const chunk& c : chunks_of(path)) ids.push_back(c.id);
    file_stream stream = file_stream::open_read(path);
    const source_header header = read_source_header(stream);
    std::vector<std::string> project;
    for (const chunk_entry& c : header.aiff ? header.aiff_values.chunks : header.wav.chunks)
        project.emplace_back(c.id, 4);
    EXPECT_EQ(project, ids) << path;
    return ids;
}

// Gives the first chunk of that id, or nullptr when there is none. The pointer leads into the
// caller's vector, so the vector must be kept in a variable for as long as the result is used.
const chunk* find_chunk(const std::vector<chunk>& chunks, const std::string& id) {
    for (const chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// ---- sources built byte by byte from the EBU and iXML texts ---------------------

bytes padded_text(const std::string& s, std::size_t width) {
    // Fills up with zero bytes to the fixed field width, and cuts a longer text to that width. A
    // text that fills the field exactly has no terminating zero.
    bytes b = text(s);
    b.resize(width, 0);
    return b;
}

// A version 1 bext: Description, Originator, OriginatorReference, date,
// time, TimeReference (low, high), Version, UMID, reserved, CodingHistory.
bytes bext_body(const std::string& description, std::uint64_t time_reference,
                const std::string& history) {
    // The fields before the history take 256 + 32 + 32 + 10 + 8 + 4 + 4 + 2 + 64 + 190 = 602
    // bytes, and the history runs to the end of the chunk. A change of any width moves the fields
    // behind it. The 64-bit time reference is stored as two words, low word first.
    return concat({padded_text(description, 256), padded_text("Sound Devices", 32),
                   padded_text("REF0001", 32), text("2026-11-28"), text("12:40:22"),
                   le32(static_cast<std::uint32_t>(time_reference)),
                   le32(static_cast<std::uint32_t>(time_reference >> 32)), le16(1), bytes(64, 0),
                   bytes(190, 0), text(history)});
}

// Two named tracks in a file set of one, so a split has something to change in each place: the
// track list, the track count, the set's total and index, and the file's own id. The tests compare
// against these literal values, so both must change together.
std::string take_ixml() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<BWFXML><IXML_VERSION>2.10</IXML_VERSION><PROJECT>Harbour</PROJECT><SCENE>12A</SCENE>
<TAKE>3</TAKE><FILE_UID>SRCUID0001</FILE_UID>
<FILE_SET><TOTAL_FILES>1</TOTAL_FILES><FAMILY_UID>FAMILY0001</FAMILY_UID><FILE_SET_INDEX>1</FILE_SET_INDEX></FILE_SET>
<TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>
<TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Boom</NAME></TRACK>
<TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>Lav</NAME></TRACK>
</TRACK_LIST></BWFXML>)";
}

// The size field states the length without padding, while a zero byte is added after an odd body.
// "INAM" with "Harbour" states 7 and takes 16 bytes. Nested use works the same way: a LIST body is
// "INFO" followed by chunks made here.
bytes chunk_bytes(const std::string& id, const bytes& body) {
    bytes b = concat({text(id), le32(static_cast<std::uint32_t>(body.size())), body});
    if (body.size() & 1) b.push_back(0);
    return b;
}

// A 24-bit stereo WAV at 48000 Hz of sox's two tones, with the chunks
// given before and after its data.
void write_take(const std::string& path, const std::vector<bytes>& before,
                const std::vector<bytes>& after, const temp_dir& dir) {
    // The samples come from sox as headerless PCM and are framed here, which leaves the test in
    // control of which chunks stand where. The raw file has a fixed name in the directory, so a
    // further call with the same directory writes it anew.
    const std::string raw = dir.file("tones.raw");
    EXPECT_EQ(run_sox("-n -r 48000 -b 24 -c 2 -e signed -t raw " + q(raw) +
                      " synth 0.2 sine 440 sine 660"),
              0);
    const bytes samples = read_file(raw);
    // Format 1 is PCM. The numbers depend on one another: 2 channels of 3 bytes make a frame of 6,
    // and 48000 frames of 6 bytes make 288000 bytes per second.
    const bytes fmt = concat({le16(1), le16(2), le32(48000), le32(288000), le16(6), le16(24)});
    bytes body = concat({text("WAVE"), chunk_bytes("fmt ", fmt)});
    // The blocks go in exactly as given, with no framing or check, so a caller can pass a chunk
    // whose stated size is untrue.
    for (const bytes& b : before) body = concat({body, b});
    body = concat({body, chunk_bytes("data", samples)});
    for (const bytes& b : after) body = concat({body, b});
    // The outer size counts from "WAVE" onward and leaves out the 8 bytes of "RIFF" and the size
    // itself.
    write_file(path, concat({text("RIFF"), le32(static_cast<std::uint32_t>(body.size())), body}));
}

// ---- what libsndfile reads ----------------------------------------------------

struct broadcast {
    // Stays false both when the file cannot be opened and when libsndfile finds no bext in it; the
    // other fields are then zero or empty.
    bool found = false;
    std::uint64_t time_reference = 0;
    std::string description;
    std::string coding_history;
};

broadcast broadcast_of(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    // Room for a coding history of up to 4096 bytes; the plain SF_BROADCAST_INFO holds only 256.
    // Zeroed at the start, so a failed command leaves empty values to copy.
    SF_BROADCAST_INFO_VAR(4096) bi{};
    broadcast got;
    got.found = sf_command(file, SFC_GET_BROADCAST_INFO, &bi, sizeof bi) == SF_TRUE;
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    got.time_reference = std::uint64_t{bi.time_reference_high} << 32 | bi.time_reference_low;
    // A description that fills its field has no terminating zero, so the search for the end is
    // bounded by the field; the history is bounded by its stated size in the same way.
    got.description.assign(bi.description, strnlen(bi.description, sizeof bi.description));
    got.coding_history.assign(bi.coding_history, strnlen(bi.coding_history, bi.coding_history_size));
    sf_close(file);
    return got;
}

std::string sf_string(const std::string& path, int which) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // A text of its own, so that a file that does not open is told apart in the failure message
    // from one that merely lacks the tag.
    if (file == nullptr) return "(not opened)";
    const char* value = sf_get_string(file, which);
    // Copied before sf_close, because the text belongs to the open file and is gone once it is
    // closed.
    std::string got = value != nullptr ? value : "";
    sf_close(file);
    return got;
}

std::string ixml_text(const std::string& path) {
    // Held in a variable because find_chunk returns a pointer into it. A file without iXML gives
    // an empty text, which does not parse as a document, so the callers' load_string assertion
    // stops there.
    const std::vector<chunk> chunks = chunks_of(path);
    const chunk* c = find_chunk(chunks, "iXML");
    if (c == nullptr) return {};
    return std::string(c->body.begin(), c->body.end());
}

std::string xml_value(const pugi::xml_document& doc, const char* xpath) {
    // Reads the first node that matches. pugixml passes a missing node through as a null one and
    // ends in an empty string, so an absent element shows up as a failed comparison and not as a
    // crash.
    return doc.select_node(xpath).node().text().as_string();
}

std::string last_history_line(const std::string& history) {
    // The line ends are taken off first, as otherwise the search for the last newline would find
    // the closing one and return nothing. "A\r\nB\r\n" becomes "A\r\nB" and gives "B"; a history
    // of one line is returned whole.
    std::string h = history;
    while (!h.empty() && (h.back() == '\n' || h.back() == '\r' || h.back() == '\0')) h.pop_back();
    const auto at = h.rfind('\n');
    return at == std::string::npos ? h : h.substr(at + 1);
}

// Samples since midnight: 12 x 3600 + 40 x 60 + 22.2 = 45622.2 seconds, times 48000. The tests
// look for this time in the program's report too, so value and rate belong together.
constexpr std::uint64_t take_time_reference = 2189865600; // 12:40:22.2 at 48 kHz

// ---- the polyphonic take ----------------------------------------------------

TEST(cli_metadata, a_two_track_take_splits_into_monos_that_keep_its_timecode_and_their_own_track) {
    temp_dir dir;
    const std::string take = dir.file("take.wav");
    write_take(take,
               {chunk_bytes("bext", bext_body("sFILENAME=take.wav\r\nsTRK1=Boom\r\nsTRK2=Lav\r\n",
                                              take_time_reference,
                                              "A=PCM,F=48000,W=24,M=stereo,T=PIX 260\r\n")),
                chunk_bytes("iXML", text(take_ixml()))},
               {}, dir);

    // Given neither -o nor --out, the program writes beside the source. The recorder naming gives
    // take_L.wav and take_R.wav, where the default naming used in other tests would give
    // take.wav_L.wav.
    const test::cli_outcome split = test::run_cli_process(
        {"--type", "wav", "--channels", "dualmono", "--name", "recorder", take});
    ASSERT_EQ(split.exit_code, 0) << split.err;
    EXPECT_NE(split.out.find("bext (time 12:40:22.2)"), std::string::npos) << split.out;
    EXPECT_NE(split.out.find("iXML (1 of 2 tracks)"), std::string::npos) << split.out;

    // One row per output with what must differ between the two. sox_remix is the source channel,
    // counted from 1, that sox extracts for the comparison of the sound.
    const struct {
        const char* name;
        const char* track;
        const char* channel_index;
        const char* file_set_index;
        const char* trk_line;
        const char* sox_remix;
    } outputs[] = {{"take_L.wav", "Boom", "1", "1", "sTRK1=Boom", "1"},
                   {"take_R.wav", "Lav", "2", "2", "sTRK2=Lav", "2"}};
    std::vector<std::string> uids;
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.name);
        const std::string path = dir.file(o.name);
        const broadcast b = broadcast_of(path);
        ASSERT_TRUE(b.found);
        EXPECT_EQ(b.time_reference, take_time_reference);
        EXPECT_NE(b.description.find(std::string("sFILENAME=") + o.name), std::string::npos)
            << b.description;
        EXPECT_NE(b.description.find(o.trk_line), std::string::npos) << b.description;
        // The other track's line must be gone, not just its own present. The std::string makes
        // this a comparison of contents; two const char pointers would compare addresses.
        EXPECT_EQ(b.description.find(o.channel_index == std::string("1") ? "sTRK2" : "sTRK1"),
                  std::string::npos)
            << b.description;
        EXPECT_NE(b.coding_history.find("A=PCM,F=48000,W=24,M=stereo,T=PIX 260"), std::string::npos);
        // The first 27 characters end at the "T" of the last field, so the format fields are fixed
        // while the text after it is left open. The source's own line must still be in the
        // history, with this one added after it.
        EXPECT_EQ(last_history_line(b.coding_history).substr(0, 27), "A=PCM,F=48000,W=24,M=mono,T");

        // The chunks we write are even-sized, so that no reader has to skip
        // a pad byte before the data (libsndfile's RF64 reader, sox's AIFF
        // reader skip none).
        const std::vector<chunk> chunks = chunks_of(path);
        for (const char* id : {"bext", "iXML"}) {
            ASSERT_NE(find_chunk(chunks, id), nullptr) << id;
            EXPECT_EQ(find_chunk(chunks, id)->body.size() % 2, 0u) << id;
        }
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(ixml_text(path).c_str())) << ixml_text(path);
        EXPECT_EQ(xml_value(doc, "/BWFXML/TRACK_LIST/TRACK_COUNT"), "1");
        EXPECT_EQ(doc.select_nodes("/BWFXML/TRACK_LIST/TRACK").size(), 1u);
        EXPECT_EQ(xml_value(doc, "/BWFXML/TRACK_LIST/TRACK/NAME"), o.track);
        // The two indices part ways in a split: CHANNEL_INDEX keeps the channel of the original
        // take, 2 for the Lav, while INTERLEAVE_INDEX is the place within this file and so is 1 in
        // both monos.
        EXPECT_EQ(xml_value(doc, "/BWFXML/TRACK_LIST/TRACK/CHANNEL_INDEX"), o.channel_index);
        EXPECT_EQ(xml_value(doc, "/BWFXML/TRACK_LIST/TRACK/INTERLEAVE_INDEX"), "1");
        EXPECT_EQ(xml_value(doc, "/BWFXML/FILE_SET/TOTAL_FILES"), "2");
        EXPECT_EQ(xml_value(doc, "/BWFXML/FILE_SET/FILE_SET_INDEX"), o.file_set_index);
        // The family id stays the source's, which ties the two files together as one set, while
        // the file ids collected below must differ from each other and from the source's.
        EXPECT_EQ(xml_value(doc, "/BWFXML/FILE_SET/FAMILY_UID"), "FAMILY0001");
        EXPECT_EQ(xml_value(doc, "/BWFXML/SCENE"), "12A");
        uids.push_back(xml_value(doc, "/BWFXML/FILE_UID"));

        const std::string sox = dir.file(std::string("sox_") + o.name);
        // sox extracts the same channel from the source, which gives a reference for the samples
        // that does not depend on the program under test.
        ASSERT_EQ(run_sox(q(take) + " " + q(sox) + " remix " + o.sox_remix), 0);
        test::expect_same_sound(path, sox);
    }
    EXPECT_NE(uids[0], uids[1]);
    EXPECT_NE(uids[0], "SRCUID0001");

    // And back: one take of both tracks, at the same time of day.
    const std::string joined = dir.file("joined.wav");
    const test::cli_outcome join =
        test::run_cli_process({"--src-channels", "dualmono", "--type", "wav", "-o", joined,
                               dir.file("take_L.wav"), dir.file("take_R.wav")});
    ASSERT_EQ(join.exit_code, 0) << join.err;
    EXPECT_EQ(broadcast_of(joined).time_reference, take_time_reference);
    // Two characters more than for the monos, because "stereo" is two longer than "mono"; the cut
    // again falls just after the "T".
    EXPECT_EQ(last_history_line(broadcast_of(joined).coding_history).substr(0, 29),
              "A=PCM,F=48000,W=24,M=stereo,T");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(ixml_text(joined).c_str())) << ixml_text(joined);
    EXPECT_EQ(xml_value(doc, "/BWFXML/TRACK_LIST/TRACK_COUNT"), "2");
    const pugi::xpath_node_set tracks = doc.select_nodes("/BWFXML/TRACK_LIST/TRACK");
    // Fatal, because the lines below index both tracks. Their order is checked too: it follows the
    // order in which the two files were given.
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_STREQ(tracks[0].node().child("NAME").text().as_string(), "Boom");
    EXPECT_STREQ(tracks[1].node().child("NAME").text().as_string(), "Lav");
    EXPECT_STREQ(tracks[1].node().child("INTERLEAVE_INDEX").text().as_string(), "2");
    test::expect_same_sound(joined, take);
}

// ---- real files of other programs, through every job ---------------------------

// ffmpeg's bext and INFO tags (title, artist, comment), through a swap, a
// reorder, a split, a join and WAV to AIFF and back.
TEST(cli_metadata, every_job_keeps_what_ffmpeg_writes_as_libsndfile_and_ffprobe_read_it) {
    temp_dir dir;
    const std::string source = dir.file("rec.wav");
    ASSERT_EQ(test::run_ffmpeg("-f lavfi -i sine=f=440:d=0.25:r=48000 -ac 2 -c:a pcm_s16le "
                               "-write_bext 1 -metadata time_reference=96000 -metadata "
                               "title=Harbour -metadata artist=Boom -metadata comment=Wind " +
                               q(source)),
              0);
    // A second, for the join.
    const std::string other = dir.file("other.wav");
    // Mono, with another title and no artist or comment. As the join's second source it shows that
    // the first source's tags win, since the loop expects "Harbour" there as well. Both carry the
    // same time reference, so the join meets no difference in time.
    ASSERT_EQ(test::run_ffmpeg("-f lavfi -i sine=f=660:d=0.25:r=48000 -c:a pcm_s16le "
                               "-write_bext 1 -metadata time_reference=96000 -metadata "
                               "title=Second " +
                               q(other)),
              0);
    // A split into a directory of its own supplies the join's first source before the jobs run.
    // The split among the jobs writes its rec_L.wav elsewhere, so the two do not meet.
    std::filesystem::create_directory(dir.file("mono"));
    ASSERT_EQ(test::run_cli_process({"-q", "--type", "wav", "--channels", "dualmono", "--name",
                                     "recorder", "--out", dir.file("mono"), source})
                  .exit_code,
              0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* output;
        bool wav; // AIFF holds no bext
        std::vector<std::string> ids; // the output's chunks, in any order
    } jobs[] = {
        {"to AIFF (a swap)", {"--type", "aiff", "-o", dir.file("rec.aif"), source}, "rec.aif", false,
         {"ANNO", "AUTH", "COMM", "NAME", "SSND"}},
        {"a reorder", {"--type", "wav", "--channel-order", "2,1", "-o", dir.file("rev.wav"), source},
         "rev.wav", true, {"LIST", "bext", "data", "fmt "}},
        {"a split's first file", {"--type", "wav", "--channels", "dualmono", "--name", "recorder", source},
         "rec_L.wav", true, {"LIST", "bext", "data", "fmt "}},
        {"a join", {"--src-channels", "dualmono", "--type", "wav", "-o", dir.file("join.wav"),
                    dir.file("mono/rec_L.wav"), other},
         "join.wav", true, {"LIST", "bext", "data", "fmt "}},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        const test::cli_outcome got = test::run_cli_process(job.args);
        ASSERT_EQ(got.exit_code, 0) << got.err;
        const std::string path = dir.file(job.output);
        std::vector<std::string> ids = ids_of(path);
        // Sorted because the order of chunks is not the point here. The lists in the table must
        // therefore be written in byte order, capitals before small letters: "LIST", "bext",
        // "data", "fmt ".
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, job.ids);
        EXPECT_EQ(sf_string(path, SF_STR_TITLE), "Harbour");
        EXPECT_EQ(sf_string(path, SF_STR_ARTIST), "Boom");
        EXPECT_EQ(sf_string(path, SF_STR_COMMENT), "Wind");
        EXPECT_EQ(test::output_of("ffprobe -v error -show_entries format_tags=title -of csv=p=0 " +
                                  q(path)),
                  "Harbour");
        if (job.wav) {
            EXPECT_EQ(broadcast_of(path).time_reference, 96000u);
            EXPECT_EQ(test::output_of("ffprobe -v error -show_entries format_tags=time_reference "
                                      "-of csv=p=0 " +
                                      q(path)),
                      "96000");
        } else {
            EXPECT_NE(got.out.find("drops bext (AIFF has no place for it)"), std::string::npos)
                << got.out;
        }
    }
    // The AIFF back to WAV keeps its title, artist and comment.
    ASSERT_EQ(test::run_cli_process({"-q", "--type", "wav", "-o", dir.file("back.wav"),
                                     dir.file("rec.aif")})
                  .exit_code,
              0);
    EXPECT_EQ(sf_string(dir.file("back.wav"), SF_STR_TITLE), "Harbour");
    EXPECT_EQ(sf_string(dir.file("back.wav"), SF_STR_ARTIST), "Boom");
    EXPECT_EQ(sf_string(dir.file("back.wav"), SF_STR_COMMENT), "Wind");
    EXPECT_NE(test::output_of("mediainfo --Inform='General;%Title%' " + q(dir.file("back.wav")))
                  .find("Harbour"),
              std::string::npos);
}

// libsndfile's cue points and sampler loops (smpl), through a split and to
// AIFF (MARK and INST) and back, at the same frames.
TEST(cli_metadata, markers_and_loops_written_by_libsndfile_stay_at_their_frames) {
    temp_dir dir;
    const std::string source = dir.file("loop.wav");
    {
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(source.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        SF_INSTRUMENT inst{};
        inst.basenote = 60;
        inst.velocity_hi = 127;
        inst.key_hi = 127;
        inst.loop_count = 1;
        // Both loop ends and both cue points lie within the 4410 frames written below, and all
        // four differ, so a mix-up of any two would show.
        inst.loops[0] = {SF_LOOP_FORWARD, 1000, 3000, 0};
        ASSERT_EQ(sf_command(file, SFC_SET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
        SF_CUES cues{};
        cues.cue_count = 2;
        const std::uint32_t frames[] = {500, 2500};
        for (int i = 0; i < 2; ++i) {
            SF_CUE_POINT& point = cues.cue_points[i];
            // Cue ids count from 1 and are distinct, as cue points are told apart by id.
            point.indx = i + 1;
            point.position = frames[i];
            std::memcpy(&point.fcc_chunk, "data", 4);
            point.sample_offset = frames[i];
        }
        ASSERT_EQ(sf_command(file, SFC_SET_CUE, &cues, sizeof cues), SF_TRUE);
        std::vector<short> samples(2 * 4410);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>(i * 7);
        // sf_write_short counts single samples, not frames: 4410 frames of 2 channels are 8820
        // items.
        sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(file);
    }
    struct markers {
        std::vector<std::int64_t> cues;
        // -1 stands for no loop found, which cannot be taken for a loop that starts at frame 0.
        std::int64_t loop_start = -1, loop_end = -1;
    };
    const auto markers_of = [](const std::string& path) {
        markers got;
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file == nullptr) return got;
        SF_CUES cues{};
        if (sf_command(file, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
            for (std::uint32_t i = 0; i < cues.cue_count; ++i)
                got.cues.push_back(cues.cue_points[i].sample_offset);
        SF_INSTRUMENT inst{};
        if (sf_command(file, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE && inst.loop_count > 0) {
            got.loop_start = inst.loops[0].start;
            got.loop_end = inst.loops[0].end;
        }
        sf_close(file);
        return got;
    };
    // The source is read through the same function as the outputs, so both sides go through
    // libsndfile's own conventions. The two assertions after it make sure that the source really
    // holds the markers; otherwise empty results could agree with empty results.
    const markers want = markers_of(source);
    ASSERT_EQ(want.cues, (std::vector<std::int64_t>{500, 2500}));
    ASSERT_EQ(want.loop_start, 1000);

    ASSERT_EQ(test::run_cli_process({"-q", "--type", "wav", "--channels", "dualmono", "--name",
                                     "recorder", source})
                  .exit_code,
              0);
    ASSERT_EQ(test::run_cli_process({"-q", "--type", "aiff", "-o", dir.file("loop.aif"), source})
                  .exit_code,
              0);
    ASSERT_EQ(test::run_cli_process({"-q", "--type", "wav", "-o", dir.file("back.wav"),
                                     dir.file("loop.aif")})
                  .exit_code,
              0);
    // Back in WAV, the markers AIFF needed for the loop are the loop's
    // again, not cue points of their own.
    for (const char* name : {"loop_L.wav", "loop_R.wav", "loop.aif", "back.wav"}) {
        SCOPED_TRACE(name);
        const markers got = markers_of(dir.file(name));
        if (std::string(name) != "loop.aif") {
            EXPECT_EQ(got.cues, want.cues);
        }
        EXPECT_EQ(got.loop_start, want.loop_start);
        EXPECT_EQ(got.loop_end, want.loop_end);
    }
    // libsndfile hands AIFF markers out as cues only in part; its report
    // lists them all: the two cue points, and the loop's start and end.
    std::vector<std::string> positions;
    const std::string report = test::output_of("sndfile-info " + q(dir.file("loop.aif")));
    // "Position : " is 11 characters long, so the number starts at at + 11 and runs to the line's
    // end. The search resumes one character further on and so finds each entry once, in the
    // report's order.
    for (std::size_t at = report.find("Position : "); at != std::string::npos;
         at = report.find("Position : ", at + 1))
        positions.push_back(report.substr(at + 11, report.find('\n', at) - at - 11));
    EXPECT_EQ(positions, (std::vector<std::string>{"500", "2500", "1000", "3000"}));
}

// ---- what nothing to carry, strip and damage give ----------------------------

TEST(cli_metadata, a_source_without_metadata_and_strip_give_the_plain_headers) {
    temp_dir dir;
    const std::string plain = dir.file("plain.wav");
    ASSERT_EQ(run_sox("-n -r 44100 -b 16 -c 2 " + q(plain) + " synth 0.1 sine 440"), 0);
    ASSERT_EQ(ids_of(plain), (std::vector<std::string>{"fmt ", "data"}));
    const std::string take = dir.file("take.wav");
    write_take(take,
               {chunk_bytes("bext", bext_body("", take_time_reference, "")),
                chunk_bytes("iXML", text(take_ixml()))},
               {chunk_bytes("LIST", concat({text("INFO"), chunk_bytes("INAM", text("Harbour"))}))},
               dir);
    // The ids are compared in order, unlike in the test of the jobs above: the kept take must have
    // bext and iXML before its data and LIST after them, as in its source. Outputs named without a
    // stem option keep the source's whole name, as in plain.wav_L.wav.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> outputs;
        std::vector<std::string> ids;
    } cases[] = {
        {"a plain WAV to WAV", {"--type", "wav", "-o", dir.file("a.wav"), plain}, {"a.wav"},
         {"fmt ", "data"}},
        {"a plain WAV split", {"--type", "wav", "--channels", "dualmono", "--out", dir.file("s"), plain},
         {"s/plain.wav_L.wav", "s/plain.wav_R.wav"}, {"fmt ", "data"}},
        {"a plain WAV to AIFF", {"--type", "aiff", "-o", dir.file("a.aif"), plain}, {"a.aif"},
         {"COMM", "SSND"}},
        {"a take, stripped", {"--metadata", "strip", "--type", "wav", "-o", dir.file("t.wav"), take},
         {"t.wav"}, {"fmt ", "data"}},
        {"a take, stripped, split",
         {"--metadata", "strip", "--type", "wav", "--channels", "dualmono", "--out", dir.file("ts"), take},
         {"ts/take.wav_L.wav", "ts/take.wav_R.wav"}, {"fmt ", "data"}},
        {"a take, kept", {"--type", "wav", "-o", dir.file("k.wav"), take}, {"k.wav"},
         {"fmt ", "bext", "iXML", "data", "LIST"}},
    };
    // Made before the loop, since two of the cases write into them.
    std::filesystem::create_directory(dir.file("s"));
    std::filesystem::create_directory(dir.file("ts"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::cli_outcome got = test::run_cli_process(c.args);
        ASSERT_EQ(got.exit_code, 0) << got.err;
        for (const std::string& output : c.outputs) {
            EXPECT_EQ(ids_of(dir.file(output)), c.ids) << output;
            const test::sndfile_view view = test::read_with_sndfile(dir.file(output));
            EXPECT_TRUE(view.opened) << view.error;
        }
        // Two chunks mean a plain header, with nothing carried, so the report may not speak of
        // keeping anything. This covers the stripped takes as well as the plain source.
        if (c.ids.size() == 2) {
            EXPECT_EQ(got.out.find("keeps"), std::string::npos) << got.out;
        }
    }
    // The plain header, byte for byte as ever: 44 bytes of WAV.
    const bytes a = read_file(dir.file("a.wav"));
    const bytes source = read_file(plain);
    // Compares whole files, samples included. The header is 12 bytes of RIFF and WAVE, 24 of the
    // format chunk and 8 ahead of the samples, 44 together.
    EXPECT_EQ(a, source);
}

TEST(cli_metadata, a_chunk_past_the_end_is_dropped_and_named) {
    temp_dir dir;
    const std::string take = dir.file("cut.wav");
    // An INFO list that claims 4000 bytes where the file ends after 12.
    write_take(take, {chunk_bytes("bext", bext_body("", take_time_reference, ""))},
               {concat({text("LIST"), le32(4000), text("INFOINAM"), le32(4), text("Harb")})}, dir);
    // The dry call must announce the same drop as the conversion after it, and both exit with 0: a
    // chunk that cannot be carried costs that chunk and not the run.
    const test::cli_outcome dry = test::run_cli_process({"-n", "--type", "wav", take});
    ASSERT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_NE(dry.out.find("drops LIST (runs past the end of the file)"), std::string::npos)
        << dry.out;
    const test::cli_outcome got = test::run_cli_process({"--type", "wav", take});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_NE(got.out.find("drops LIST (runs past the end of the file)"), std::string::npos)
        << got.out;
    const std::string output = dir.file("cut.wav.wav");
    EXPECT_EQ(ids_of(output), (std::vector<std::string>{"fmt ", "bext", "data"}));
    EXPECT_EQ(broadcast_of(output).time_reference, take_time_reference);
    EXPECT_TRUE(test::read_with_sndfile(output).opened);
}

// Another program's chunk of 80 MiB (a hole in the file here) goes to no
// output, named, rather than into memory once per output.
TEST(cli_metadata, a_chunk_too_large_to_carry_is_dropped_and_named) {
    temp_dir dir;
    const std::string take = dir.file("big.wav");
    write_take(take, {chunk_bytes("bext", bext_body("", take_time_reference, ""))}, {}, dir);
    bytes file = read_file(take);
    // 80 x 2^20 = 83886080 bytes, an even number, so no pad byte is due after the chunk.
    constexpr std::uint32_t huge = 80u << 20;
    const bytes header = concat({text("abcd"), le32(huge)});
    file.insert(file.end(), header.begin(), header.end());
    // The file already includes the new chunk's 8-byte header here, so only the body still to come
    // is added, and the 8 bytes outside the outer size are taken off.
    const std::uint32_t riff = static_cast<std::uint32_t>(file.size() - 8 + huge);
    std::memcpy(file.data() + 4, le32(riff).data(), 4);
    write_file(take, file);
    // Growing the file leaves its new end reading as zeros without writing them, so the test never
    // holds the 80 MiB itself.
    std::filesystem::resize_file(take, file.size() + huge);
    const test::cli_outcome got =
        test::run_cli_process({"--type", "wav", "--channels", "dualmono", take});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_NE(got.out.find("drops abcd (too large to carry)"), std::string::npos) << got.out;
    EXPECT_EQ(ids_of(dir.file("big.wav_L.wav")), (std::vector<std::string>{"fmt ", "bext", "data"}));
}

// A list whose chunks would take much memory keeps them for its first
// entries; the later ones read theirs again when their turn comes. Here
// each take carries an INFO list of 12 MiB into both files of its split.
TEST(cli_metadata, a_list_of_takes_with_large_chunks_carries_every_ones_own) {
    temp_dir dir;
    std::vector<std::string> args = {"-q", "--type", "wav", "--channels", "dualmono"};
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        // The name at the start is what tells the three comments apart; the rest is the same
        // filler. Chunks handed to the wrong take would therefore fail the comparison below.
        bytes comment = text(std::string("take ") + name + " ");
        comment.resize(12u << 20, 'x');
        write_take(dir.file(name), {},
                   {chunk_bytes("LIST", concat({text("INFO"), chunk_bytes("ICMT", comment)}))}, dir);
        args.push_back(dir.file(name));
    }
    const test::cli_outcome got = test::run_cli_process(args);
    ASSERT_EQ(got.exit_code, 0) << got.err;
    // (libsndfile reads no INFO text this long: the test's walker compares.)
    for (const char* name : {"a.wav_L.wav", "a.wav_R.wav", "c.wav_L.wav", "c.wav_R.wav"}) {
        SCOPED_TRACE(name);
        // The first letter of the output's name leads back to its source: "c.wav_L.wav" is
        // compared with "c.wav". First and last take are looked at, an early entry of the list and
        // a late one.
        const std::vector<chunk> source = chunks_of(dir.file(std::string(1, name[0]) + ".wav"));
        const std::vector<chunk> output = chunks_of(dir.file(name));
        ASSERT_NE(find_chunk(output, "LIST"), nullptr);
        EXPECT_TRUE(find_chunk(output, "LIST")->body == find_chunk(source, "LIST")->body);
    }
}

// A stream whose length is known only at its end goes to a pipe with a
// header that states none: a reader takes everything after the data
// chunk's header for samples, so nothing carried may stand after them.
TEST(cli_metadata, chunks_after_the_data_go_before_them_where_the_length_is_unknown) {
    temp_dir dir;
    // A mono take of 1 s with an INFO list after its data.
    const std::string first = dir.file("first.wav");
    ASSERT_EQ(run_sox("-n -r 48000 -b 16 -c 1 " + q(first) + " synth 1 sine 440"), 0);
    bytes take = concat({read_file(first), chunk_bytes("LIST", concat({text("INFO"),
                                                                      chunk_bytes("INAM", text("Harbour"))}))});
    // The appended chunk makes the file longer than sox's header says, so the outer size is
    // written anew; otherwise the list would lie outside the form.
    std::memcpy(take.data() + 4, le32(static_cast<std::uint32_t>(take.size() - 8)).data(), 4);
    write_file(first, take);
    // A second take longer than a stream's kept start, its sizes never
    // written, read from a pipe.
    const std::string second = dir.file("second.wav");
    ASSERT_EQ(run_sox("-n -r 48000 -b 16 -c 1 " + q(second) + " synth 30 sine 660"), 0);
    bytes open_ended = read_file(second);
    // In the 44-byte header, offset 4 holds the outer size and offset 40 the data chunk's. All
    // ones in both is how a writer that cannot seek back leaves them.
    for (const std::size_t at : {std::size_t{4}, std::size_t{40}})
        std::memcpy(open_ended.data() + at, le32(0xFFFFFFFF).data(), 4);
    write_file(second, open_ended);
    const std::string piped = dir.file("piped.wav");
    // The cat on either side makes standard input and output real pipes, which cannot be rewound.
    // The first "-" is the output, the last one the second source. pipefail lets a failure of the
    // program through, which the closing cat would hide.
    const std::string command = "cat " + q(second) + " | " + q(SONMIRA_CLI_PATH) +
                                " --src-channels dualmono --type wav -o - " + q(first) +
                                " - 2>/dev/null | cat > " + q(piped);
    ASSERT_EQ(std::system(("bash -o pipefail -c \"" + command + "\"").c_str()), 0) << command;
    // The header states no size, as a pipe's must not guess one.
    EXPECT_EQ(test::le32_at(read_file(piped), 4), 0xFFFFFFFFu);
    const std::vector<std::string> ids = ids_of(piped);
    ASSERT_FALSE(ids.empty());
    // The list stood after the data in its source and now stands before them. As the data size is
    // open, chunks_of stops at that chunk, so the title read below must come from what precedes
    // it.
    EXPECT_EQ(ids.back(), "data");
    EXPECT_EQ(sf_string(piped, SF_STR_TITLE), "Harbour");
    // 30 s of the longer take, not a frame more.
    EXPECT_EQ(test::read_with_sndfile(piped).frames, 30 * 48000);
}

TEST(cli_metadata, a_join_of_takes_of_two_times_takes_the_first_and_says_so) {
    temp_dir dir;
    const std::string raw = dir.file("mono.raw");
    ASSERT_EQ(run_sox("-n -r 48000 -b 16 -c 1 -e signed -t raw " + q(raw) + " synth 0.1 sine 440"), 0);
    const bytes samples = read_file(raw);
    // A mono 16-bit counterpart of write_take, with 2 bytes per frame and 96000 per second. Both
    // takes get the same samples and differ in their time reference alone.
    const auto mono_take = [&](const std::string& path, std::uint64_t time_reference) {
        const bytes fmt = concat({le16(1), le16(1), le32(48000), le32(96000), le16(2), le16(16)});
        const bytes body = concat({text("WAVE"), chunk_bytes("fmt ", fmt),
                                   chunk_bytes("bext", bext_body("", time_reference, "")),
                                   chunk_bytes("data", samples)});
        write_file(path, concat({text("RIFF"), le32(static_cast<std::uint32_t>(body.size())), body}));
    };
    // 1 s and 2 s after midnight at 48000 Hz. The difference is reported and does not fail the
    // run, and the output takes the time of the file named first.
    mono_take(dir.file("a.wav"), 48000);
    mono_take(dir.file("b.wav"), 96000);
    const test::cli_outcome got =
        test::run_cli_process({"--src-channels", "dualmono", "--type", "wav", "-o",
                               dir.file("ab.wav"), dir.file("a.wav"), dir.file("b.wav")});
    ASSERT_EQ(got.exit_code, 0) << got.err;
    EXPECT_NE(got.out.find("the sources' bext time references differ: the first's is taken"),
              std::string::npos)
        << got.out;
    EXPECT_EQ(broadcast_of(dir.file("ab.wav")).time_reference, 48000u);
}

} // namespace
} // namespace sonmira
