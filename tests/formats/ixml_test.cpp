// iXML through a split, a channel order and a join: each output's document
// read back with the XML parser and its elements compared one by one. The
// source is a two-track polyphonic take as a production recorder writes
// it, built from the element names of the iXML text.

#include "ixml.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

namespace sonmira {
namespace {

using test::bytes;

// One TRACK element as the source states it. An empty index leaves its element out, which is how
// the tests get tracks known by their place alone; NAME is written even when empty.
struct track_fields {
    std::string channel_index; // empty: the element left out
    std::string interleave_index;
    std::string name;
};

// A take's iXML, every element named; the defaults are a two-track take on
// a recorder's tracks 1 and 3 (Boom and Lav), one file of its family.
struct take_fields {
    std::string scene = "12A";
    // Differs from the fixed FILE_UID in take_ixml in the last digit, 0 against 1, so a test can
    // tell which of the two ended up as the family of an output.
    std::string family_uid = "SDVAB2603141240440000"; // empty: no FAMILY_UID
    // CHANNEL_INDEX 3 on the second track is deliberate: the recorder's track number and the
    // channel's place in the file differ, so code that mixes them up picks the wrong track or
    // none.
    std::vector<track_fields> tracks = {
        {.channel_index = "1", .interleave_index = "1", .name = "Boom"},
        {.channel_index = "3", .interleave_index = "2", .name = "Lav"},
    };
};

// Values are spliced in without escaping, so a field must already be valid XML text. A caller that
// names one field, such as .tracks, keeps the defaults of the others.
std::string take_ixml(const take_fields& f) {
    std::string tracks;
    for (const auto& t : f.tracks) {
        tracks += "    <TRACK>\n";
        if (!t.channel_index.empty())
            tracks += "      <CHANNEL_INDEX>" + t.channel_index + "</CHANNEL_INDEX>\n";
        if (!t.interleave_index.empty())
            tracks += "      <INTERLEAVE_INDEX>" + t.interleave_index + "</INTERLEAVE_INDEX>\n";
        tracks += "      <NAME>" + t.name + "</NAME>\n      <FUNCTION></FUNCTION>\n    </TRACK>\n";
    }
    const std::string family =
        f.family_uid.empty() ? "" : "    <FAMILY_UID>" + f.family_uid + "</FAMILY_UID>\n";
    // Some of the fixed text is there to be hard to carry over: an escaped ampersand in NOTE, a CR
    // LF pair in USER, a comment between elements and an empty FUNCTION in the tracks. TRACK_COUNT
    // follows the vector, so it agrees with the tracks written.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BWFXML>\n"
           "  <IXML_VERSION>2.10</IXML_VERSION>\n"
           "  <PROJECT>Harbour</PROJECT>\n"
           "  <SCENE>" +
           f.scene +
           "</SCENE>\n"
           "  <TAKE>3</TAKE>\n"
           "  <TAPE>26Y03M14</TAPE>\n"
           "  <CIRCLED>TRUE</CIRCLED>\n"
           "  <FILE_UID>SDVAB2603141240440001</FILE_UID>\n"
           "  <NOTE>wind from the north &amp; gulls</NOTE>\n"
           "  <SPEED>\n"
           "    <MASTER_SPEED>24000/1001</MASTER_SPEED>\n"
           "    <CURRENT_SPEED>24000/1001</CURRENT_SPEED>\n"
           "    <TIMECODE_RATE>24000/1001</TIMECODE_RATE>\n"
           "    <TIMECODE_FLAG>NDF</TIMECODE_FLAG>\n"
           "    <FILE_SAMPLE_RATE>48000</FILE_SAMPLE_RATE>\n"
           "    <AUDIO_BIT_DEPTH>24</AUDIO_BIT_DEPTH>\n"
           "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\n"
           "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>2881044480"
           "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n"
           "    <TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>\n"
           "  </SPEED>\n"
           "  <HISTORY>\n"
           "    <ORIGINAL_FILENAME>T03.WAV</ORIGINAL_FILENAME>\n"
           "  </HISTORY>\n"
           "  <FILE_SET>\n"
           "    <TOTAL_FILES>1</TOTAL_FILES>\n" +
           family +
           "    <FILE_SET_INDEX>1</FILE_SET_INDEX>\n"
           "  </FILE_SET>\n"
           "  <TRACK_LIST>\n"
           "    <TRACK_COUNT>" +
           std::to_string(f.tracks.size()) + "</TRACK_COUNT>\n" + tracks +
           "  </TRACK_LIST>\n"
           "  <BEXT>\n"
           "    <BWF_DESCRIPTION>sFILENAME=T03.WAV</BWF_DESCRIPTION>\n"
           "    <BWF_TIME_REFERENCE_LOW>2881044480</BWF_TIME_REFERENCE_LOW>\n"
           "    <BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH>\n"
           "  </BEXT>\n"
           "  <!-- written on the cart -->\n"
           "  <USER>CART=2\r\nFOCUS=close</USER>\n"
           "</BWFXML>\n";
}

// The chunk's body as a recorder pads it.
bytes body_of(const std::string& xml) {
    bytes body(xml.begin(), xml.end());
    // Three zero bytes follow the closing tag, so sources built here also check that trailing
    // padding is not taken for broken XML.
    body.insert(body.end(), {0, 0, 0});
    return body;
}

// Lives as long as the program, so spans over it in the tests below stay valid.
const bytes take = body_of(take_ixml({}));

// Every element that holds text, by its path from the root, in document
// order; what a job must carry unchanged is compared through these.
std::multimap<std::string, std::string> leaves(const pugi::xml_node& node,
                                               const std::string& path = "") {
    // A multimap, because paths repeat: two tracks both give /TRACK_LIST/TRACK/NAME. Equal keys
    // keep their insertion order, so swapped values under one path still compare as different.
    std::multimap<std::string, std::string> out;
    for (pugi::xml_node child : node.children()) {
        // Comments are passed over here; the split test looks for the source's comment on its own.
        if (child.type() != pugi::node_element) continue;
        const std::string child_path = path + "/" + child.name();
        // An element with no child counts as a leaf with empty text, so losing an empty element
        // shows up as a difference. The parser drops text that is only whitespace by default, so
        // an indented SPEED starts with an element and is descended into, giving paths such as
        // /SPEED/MASTER_SPEED.
        if (!child.first_child() || child.first_child().type() == pugi::node_pcdata)
            out.emplace(child_path, child.text().get());
        else
            out.merge(leaves(child, child_path));
    }
    return out;
}

// The source's elements outside the ones a job rewrites, as they stand in
// the output.
void expect_rest_kept(const pugi::xml_node& source_root, const pugi::xml_node& output_root,
                      const std::vector<std::string>& rewritten) {
    // A plain prefix test: "/FILE_SET" takes out /FILE_SET/TOTAL_FILES and whatever else starts
    // that way. Paths start below the root, so BWFXML does not appear in them.
    const auto rewritten_path = [&](const std::string& path) {
        for (const auto& r : rewritten)
            if (path.rfind(r, 0) == 0) return true;
        return false;
    };
    std::multimap<std::string, std::string> want, got;
    for (const auto& [path, value] : leaves(source_root))
        if (!rewritten_path(path)) want.emplace(path, value);
    for (const auto& [path, value] : leaves(output_root))
        if (!rewritten_path(path)) got.emplace(path, value);
    // Comparing the whole maps catches an element lost, added or changed, not just a wrong value.
    EXPECT_EQ(got, want);
}

// root is a handle into the tree that doc owns, so the two stay together and root must not be used
// after doc is gone. The caller holds the object and parse_output fills it in place.
struct read_back {
    pugi::xml_document doc;
    pugi::xml_node root;
};

// The output parsed again, as a reader of our file would; fails the test
// when it is no iXML document with a UTF-8 declaration.
void parse_output(const ixml_result& result, read_back& out) {
    // A failed ASSERT returns from this function alone, and out may then be unfilled. Callers
    // therefore ask HasFatalFailure before they touch out.root.
    ASSERT_EQ(result.problem, ixml_problem::none);
    // The encoding stands right after the version, before standalone.
    ASSERT_EQ(result.xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u) << result.xml;
    // Comments are dropped by the parser's default options; the extra flag keeps them so that the
    // split test can find the one in the source.
    ASSERT_TRUE(
        out.doc.load_string(result.xml.c_str(), pugi::parse_default | pugi::parse_comments));
    out.root = out.doc.document_element();
    ASSERT_STREQ(out.root.name(), "BWFXML");
}

// A path that leads nowhere gives a null node, whose text is "". An absent element and an empty
// one therefore look the same here, which is what lets "" in expected_track stand for absent.
std::string text_at(const pugi::xml_node& node, const char* path) {
    return node.first_element_by_path(path).text().get();
}

// A track as the test expects it; "" for an element that must be absent.
struct expected_track {
    std::string channel_index;
    std::string interleave_index;
    std::string name;
};

// TRACK_COUNT is checked against the expected number as well as the TRACK elements themselves, so
// a list rewritten without its count fails.
void expect_tracks(const pugi::xml_node& root, const std::vector<expected_track>& want) {
    const pugi::xml_node list = root.child("TRACK_LIST");
    EXPECT_EQ(text_at(list, "TRACK_COUNT"), std::to_string(want.size()));
    std::vector<expected_track> got;
    for (pugi::xml_node track : list.children("TRACK"))
        got.push_back({text_at(track, "CHANNEL_INDEX"), text_at(track, "INTERLEAVE_INDEX"),
                       text_at(track, "NAME")});
    // Must be fatal, as the loop below indexes got by the size of want. It ends this helper only;
    // the calling test goes on with its other checks.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i + 1));
        EXPECT_EQ(got[i].channel_index, want[i].channel_index);
        EXPECT_EQ(got[i].interleave_index, want[i].interleave_index);
        EXPECT_EQ(got[i].name, want[i].name);
    }
}

// Prefixes of what a split may change. HISTORY is among them, unlike for a join, because a split
// records the file it came from.
const std::vector<std::string> split_rewrites = {"/TRACK_LIST", "/FILE_SET", "/FILE_UID",
                                                 "/HISTORY"};

TEST(ixml, split_gives_each_file_its_own_track_and_place_in_the_set) {
    struct split_case {
        const char* name;
        take_fields source;
        ixml_split_output output;
        expected_track track;
        std::string family_uid;
    };
    // source_channel is matched with INTERLEAVE_INDEX, not CHANNEL_INDEX: channel 2 finds Lav,
    // whose CHANNEL_INDEX 3 is kept while its INTERLEAVE_INDEX becomes 1, the sole channel of the
    // new file. For the same reason channel 3 does not find Lav but gets a new, unnamed track with
    // CHANNEL_INDEX 3. Without indexes the place in the list counts, so the second track comes out
    // as 2 and 1.
    const split_case cases[] = {
        {"first channel of two",
         {},
         {.source_channel = 1,
          .file_index = 1,
          .file_count = 2,
          .file_uid = "SONMIRA0000000001",
          .source_name = "T03.WAV",
          .output_name = "T03_1.WAV"},
         {.channel_index = "1", .interleave_index = "1", .name = "Boom"},
         "SDVAB2603141240440000"},
        {"second channel of two: the recorder's track 3",
         {},
         {.source_channel = 2,
          .file_index = 2,
          .file_count = 2,
          .file_uid = "SONMIRA0000000002",
          .source_name = "T03.WAV",
          .output_name = "T03_2.WAV"},
         {.channel_index = "3", .interleave_index = "1", .name = "Lav"},
         "SDVAB2603141240440000"},
        {"tracks listed out of channel order",
         {.tracks = {{.channel_index = "3", .interleave_index = "2", .name = "Lav"},
                     {.channel_index = "1", .interleave_index = "1", .name = "Boom"}}},
         {.source_channel = 1,
          .file_index = 1,
          .file_count = 2,
          .file_uid = "SONMIRA0000000001",
          .source_name = "T03.WAV",
          .output_name = "T03_1.WAV"},
         {.channel_index = "1", .interleave_index = "1", .name = "Boom"},
         "SDVAB2603141240440000"},
        {"tracks that state no indexes: their places",
         {.tracks = {{.name = "Boom"}, {.name = "Lav"}}},
         {.source_channel = 2,
          .file_index = 2,
          .file_count = 2,
          .file_uid = "SONMIRA0000000002",
          .source_name = "T03.WAV",
          .output_name = "T03_2.WAV"},
         {.channel_index = "2", .interleave_index = "1", .name = "Lav"},
         "SDVAB2603141240440000"},
        {"a channel the list has no track for: a track of its own",
         {},
         {.source_channel = 3,
          .file_index = 3,
          .file_count = 3,
          .file_uid = "SONMIRA0000000003",
          .source_name = "T03.WAV",
          .output_name = "T03_3.WAV"},
         {.channel_index = "3", .interleave_index = "1", .name = ""},
         "SDVAB2603141240440000"},
        {"no FAMILY_UID: the source's FILE_UID names the family",
         {.family_uid = ""},
         {.source_channel = 2,
          .file_index = 2,
          .file_count = 2,
          .file_uid = "SONMIRA0000000002",
          .source_name = "T03.WAV",
          .output_name = "T03_2.WAV"},
         {.channel_index = "3", .interleave_index = "1", .name = "Lav"},
         "SDVAB2603141240440001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes source = body_of(take_ixml(c.source));
        read_back out;
        parse_output(ixml_for_split(source, c.output), out);
        // Skips checks that would read an unparsed document. HasFatalFailure answers for the whole
        // test so far, not just for this case.
        if (HasFatalFailure()) continue;
        expect_tracks(out.root, {c.track});
        EXPECT_EQ(text_at(out.root, "FILE_SET/TOTAL_FILES"), std::to_string(c.output.file_count));
        EXPECT_EQ(text_at(out.root, "FILE_SET/FILE_SET_INDEX"),
                  std::to_string(c.output.file_index));
        EXPECT_EQ(text_at(out.root, "FILE_SET/FAMILY_UID"), c.family_uid);
        // The identifiers move one step: the output takes the new FILE_UID it was given, and the
        // source's old one, ending in 0001, becomes PARENT_UID below.
        EXPECT_EQ(text_at(out.root, "FILE_UID"), c.output.file_uid);
        EXPECT_EQ(text_at(out.root, "HISTORY/ORIGINAL_FILENAME"), "T03.WAV");
        EXPECT_EQ(text_at(out.root, "HISTORY/PARENT_FILENAME"), "T03.WAV");
        EXPECT_EQ(text_at(out.root, "HISTORY/PARENT_UID"), "SDVAB2603141240440001");
        EXPECT_EQ(text_at(out.root, "HISTORY/CURRENT_FILENAME"), c.output.output_name);

        pugi::xml_document source_doc;
        // Parsed from the text without padding, so the comparison rests on the XML parser and not
        // on the code under test.
        ASSERT_TRUE(source_doc.load_string(take_ixml(c.source).c_str()));
        expect_rest_kept(source_doc.document_element(), out.root, split_rewrites);
        // 2881044480 is above 2147483647, the largest signed 32-bit value, so a conversion through
        // such a type would change it. The literal also checks the output without relying on the
        // parsed source.
        EXPECT_EQ(text_at(out.root, "SPEED/TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO"), "2881044480");
        EXPECT_EQ(text_at(out.root, "NOTE"), "wind from the north & gulls");
        // XML parsing turns the CR LF of the source into a single LF, so the carriage return is
        // not expected back.
        EXPECT_EQ(text_at(out.root, "USER"), "CART=2\nFOCUS=close");
        bool comment_kept = false;
        // The comment's value includes the spaces inside its delimiters, so the text must match
        // with both of them.
        for (pugi::xml_node n : out.root.children())
            comment_kept |=
                n.type() == pugi::node_comment && std::string(n.value()) == " written on the cart ";
        EXPECT_TRUE(comment_kept);
    }
}

TEST(ixml, channel_order_lists_the_tracks_in_their_new_places) {
    struct order_case {
        const char* name;
        // Counts from 1: entry n names the source channel that goes to place n of the output.
        // Entries may repeat or leave channels out.
        std::vector<std::uint16_t> order;
        std::vector<expected_track> tracks;
    };
    // CHANNEL_INDEX travels with its track while INTERLEAVE_INDEX is numbered anew by place. With
    // order 2, 1 Lav comes first as 3 and 1, then Boom as 1 and 2. With 1, 1 Boom is listed twice,
    // told apart by INTERLEAVE_INDEX 1 and 2 alone.
    const order_case cases[] = {
        {"swapped",
         {2, 1},
         {{.channel_index = "3", .interleave_index = "1", .name = "Lav"},
          {.channel_index = "1", .interleave_index = "2", .name = "Boom"}}},
        {"one channel taken",
         {2},
         {{.channel_index = "3", .interleave_index = "1", .name = "Lav"}}},
        {"one channel twice",
         {1, 1},
         {{.channel_index = "1", .interleave_index = "1", .name = "Boom"},
          {.channel_index = "1", .interleave_index = "2", .name = "Boom"}}},
        {"as it was",
         {1, 2},
         {{.channel_index = "1", .interleave_index = "1", .name = "Boom"},
          {.channel_index = "3", .interleave_index = "2", .name = "Lav"}}},
    };
    // Parsed once ahead of the loop, since the cases share the default take and differ only in the
    // order.
    pugi::xml_document source_doc;
    ASSERT_TRUE(source_doc.load_string(take_ixml({}).c_str()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read_back out;
        parse_output(ixml_for_order(take, c.order), out);
        if (HasFatalFailure()) continue;
        expect_tracks(out.root, c.tracks);
        // Nothing but the track list may differ, so FILE_UID, FILE_SET and HISTORY must still be
        // those of the source.
        expect_rest_kept(source_doc.document_element(), out.root, {"/TRACK_LIST"});
    }
}

TEST(ixml, join_lists_each_sources_track_in_order) {
    // Two mono takes of a recorder, the second one's scene different so
    // that what comes from the first shows.
    const bytes boom = body_of(
        take_ixml({.tracks = {{.channel_index = "1", .interleave_index = "1", .name = "Boom"}}}));
    const bytes lav = body_of(
        take_ixml({.scene = "12B",
                   .tracks = {{.channel_index = "5", .interleave_index = "1", .name = "Lav"}}}));
    // A track without indexes as third source: its CHANNEL_INDEX must come from its place in the
    // join, 3, and not from its place in its own file, 1.
    const bytes unnamed = body_of(take_ixml({.tracks = {{.name = "Plant"}}}));
    // The spans own nothing; the three byte vectors above have to outlive the call that reads
    // them.
    const std::vector<std::span<const std::uint8_t>> bodies = {boom, lav, unnamed};
    read_back out;
    parse_output(ixml_for_join(bodies, "SONMIRA0000000003"), out);
    if (HasFatalFailure()) return;
    // Lav keeps the recorder's CHANNEL_INDEX 5, though it is second in the join and so gets
    // INTERLEAVE_INDEX 2. Plant, which stated neither, gets 3 for both.
    expect_tracks(out.root, {{.channel_index = "1", .interleave_index = "1", .name = "Boom"},
                             {.channel_index = "5", .interleave_index = "2", .name = "Lav"},
                             {.channel_index = "3", .interleave_index = "3", .name = "Plant"}});
    EXPECT_EQ(text_at(out.root, "SCENE"), "12A");
    EXPECT_EQ(text_at(out.root, "FILE_SET/TOTAL_FILES"), "1");
    EXPECT_EQ(text_at(out.root, "FILE_SET/FILE_SET_INDEX"), "1");
    EXPECT_EQ(text_at(out.root, "FILE_SET/FAMILY_UID"), "SDVAB2603141240440000");
    EXPECT_EQ(text_at(out.root, "FILE_UID"), "SONMIRA0000000003");
    pugi::xml_document first;
    ASSERT_TRUE(first.load_string(take_ixml({}).c_str()));
    // The default take can stand in for the first source because the two differ in their tracks
    // alone, and the track list is left out. HISTORY is compared, so a join must hand on the first
    // source's unchanged.
    expect_rest_kept(first.document_element(), out.root, {"/TRACK_LIST", "/FILE_SET", "/FILE_UID"});
}

// The split's two files joined again hold the take's two tracks.
TEST(ixml, split_files_joined_give_back_both_tracks) {
    // Both split files have INTERLEAVE_INDEX 1 but keep CHANNEL_INDEX 1 and 3. The join has to
    // number the first anew and leave the second, which brings back the 1, 2 and 1, 3 of the take.
    const auto one = ixml_for_split(take, {.source_channel = 1,
                                           .file_index = 1,
                                           .file_count = 2,
                                           .file_uid = "A",
                                           .source_name = "T03.WAV",
                                           .output_name = "T03_1.WAV"});
    const auto two = ixml_for_split(take, {.source_channel = 2,
                                           .file_index = 2,
                                           .file_count = 2,
                                           .file_uid = "B",
                                           .source_name = "T03.WAV",
                                           .output_name = "T03_2.WAV"});
    ASSERT_EQ(one.problem, ixml_problem::none);
    ASSERT_EQ(two.problem, ixml_problem::none);
    // These bodies carry no padding, so the join is also run on documents that end at their last
    // character. The vectors must live on while the spans below point into them.
    const bytes a(one.xml.begin(), one.xml.end()), b(two.xml.begin(), two.xml.end());
    const std::vector<std::span<const std::uint8_t>> bodies = {a, b};
    read_back out;
    parse_output(ixml_for_join(bodies, "C"), out);
    if (HasFatalFailure()) return;
    expect_tracks(out.root, {{.channel_index = "1", .interleave_index = "1", .name = "Boom"},
                             {.channel_index = "3", .interleave_index = "2", .name = "Lav"}});
    // The files were 1 and 2 of 2; the joined take is one file again.
    EXPECT_EQ(text_at(out.root, "FILE_SET/TOTAL_FILES"), "1");
    EXPECT_EQ(text_at(out.root, "FILE_SET/FILE_SET_INDEX"), "1");
    // The family must survive both steps, although the two files and the joined one were given the
    // identifiers A, B and C.
    EXPECT_EQ(text_at(out.root, "FILE_SET/FAMILY_UID"), "SDVAB2603141240440000");
    EXPECT_EQ(text_at(out.root, "SPEED/TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO"), "2881044480");
}

// Whatever the source declared, the output is UTF-8 and its declaration
// says so.
TEST(ixml, output_is_utf8_and_declares_it) {
    struct encoding_case {
        const char* name;
        std::string source;
    };
    // The name is the same in the three sources, in different bytes: the Latin-1 source holds the
    // single byte F6, which must come out as the UTF-8 pair C3 B6. The standalone case makes the
    // output insert an encoding into a declaration that had none, at the place parse_output
    // insists on.
    const encoding_case cases[] = {
        {"no declaration",
         "<BWFXML><TRACK_LIST><TRACK><NAME>B\xC3\xB6om</NAME></TRACK></TRACK_LIST></BWFXML>"},
        {"declared Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                             "<BWFXML><TRACK_LIST><TRACK><NAME>B\xF6om</NAME></TRACK></TRACK_LIST>"
                             "</BWFXML>"},
        {"declared standalone", "<?xml version=\"1.0\" standalone=\"yes\"?>"
                                "<BWFXML><TRACK_LIST><TRACK><NAME>B\xC3\xB6om</NAME></TRACK>"
                                "</TRACK_LIST></BWFXML>"},
    };
    // Keeps the one track where it is, so what changes in the name can come from the encoding
    // alone. The track has no indexes and is found by its place.
    const std::uint16_t order[] = {1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read_back out;
        parse_output(ixml_for_order(body_of(c.source), order), out);
        if (HasFatalFailure()) continue;
        EXPECT_EQ(text_at(out.root, "TRACK_LIST/TRACK/NAME"), "B\xC3\xB6om");
    }
}

TEST(ixml, track_names_in_channel_order) {
    struct names_case {
        const char* name;
        take_fields source;
        // Sets the length of the list returned: with 3 channels and two tracks, the third name is
        // "". Lav's CHANNEL_INDEX 3 does not make it the third channel.
        std::uint16_t channels;
        std::vector<std::string> names;
    };
    const names_case cases[] = {
        {"a two-track take", {}, 2, {"Boom", "Lav"}},
        {"listed out of order",
         {.tracks = {{.channel_index = "3", .interleave_index = "2", .name = "Lav"},
                     {.channel_index = "1", .interleave_index = "1", .name = "Boom"}}},
         2,
         {"Boom", "Lav"}},
        {"a channel without a track", {}, 3, {"Boom", "Lav", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ixml_names_of_tracks(body_of(take_ixml(c.source)), c.channels);
        EXPECT_EQ(result.problem, ixml_problem::none);
        EXPECT_EQ(result.names, c.names);
    }
}

TEST(ixml, a_body_that_is_no_ixml_document_refused) {
    struct refused_case {
        const char* name;
        std::string body;
        ixml_problem problem;
    };
    // The padding case is built from a count because a literal of zeros would end at its first
    // one. The first 400 characters of the take leave its root element open. The last case is
    // well-formed XML with the wrong root, which separates not_bwfxml from the parse failures.
    const refused_case cases[] = {
        {"empty", "", ixml_problem::not_well_formed},
        {"only padding", std::string(4, '\0'), ixml_problem::not_well_formed},
        {"not XML", "sFILENAME=T03.WAV", ixml_problem::not_well_formed},
        {"elements crossed", "<BWFXML><PROJECT>Harbour</BWFXML></PROJECT>",
         ixml_problem::not_well_formed},
        {"cut off", take_ixml({}).substr(0, 400), ixml_problem::not_well_formed},
        {"another root", "<?xml version=\"1.0\"?><TAKE>3</TAKE>", ixml_problem::not_bwfxml},
    };
    // The identifier and the names stay empty, since no output document is expected to carry them.
    const ixml_split_output output{.source_channel = 1, .file_index = 1, .file_count = 2};
    const std::uint16_t order[] = {2, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied from the string by its iterators, so zeros inside it survive, and no padding is
        // added as body_of would.
        const bytes body(c.body.begin(), c.body.end());
        const auto split = ixml_for_split(body, output);
        EXPECT_EQ(split.problem, c.problem);
        EXPECT_EQ(split.xml, "");
        EXPECT_EQ(ixml_for_order(body, order).problem, c.problem);
        EXPECT_EQ(ixml_names_of_tracks(body, 2).problem, c.problem);
        // The good take goes first so that the bad body has index 1, counted from 0. An index left
        // at its start value of 0 would point at the wrong source.
        const std::vector<std::span<const std::uint8_t>> bodies = {take, body};
        const auto join = ixml_for_join(bodies, "C");
        EXPECT_EQ(join.problem, c.problem);
        EXPECT_EQ(join.source_index, 1u);
    }
}

} // namespace
} // namespace sonmira
