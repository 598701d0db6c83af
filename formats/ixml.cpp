#include "ixml.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace sonmira {

namespace {

// Comments and processing instructions a recorder or an editor left are
// no element of ours to drop.
constexpr unsigned parse_options = pugi::parse_default | pugi::parse_declaration |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;

ixml_problem load(std::span<const std::uint8_t> body, pugi::xml_document& doc) {
    // Writers end the text with a NUL and pad the chunk with more; no NUL
    // can stand inside an XML document, so the text ends at the first.
    const auto end = std::find(body.begin(), body.end(), std::uint8_t{0});
    const auto length = static_cast<std::size_t>(end - body.begin());
    if (length == 0) return ixml_problem::not_well_formed;
    if (!doc.load_buffer(body.data(), length, parse_options, pugi::encoding_auto))
        return ixml_problem::not_well_formed;
    if (std::strcmp(doc.document_element().name(), "BWFXML") != 0) return ixml_problem::not_bwfxml;
    return ixml_problem::none;
}

struct string_writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

// The document as UTF-8 with a declaration that says so: a source's own
// declaration may name another encoding than the one written now.
std::string save(pugi::xml_document& doc) {
    pugi::xml_node declaration = doc.first_child();
    if (declaration.type() != pugi::node_declaration)
        declaration = doc.prepend_child(pugi::node_declaration);
    pugi::xml_attribute version = declaration.attribute("version");
    if (!version) version = declaration.prepend_attribute("version");
    version.set_value("1.0");
    // The encoding stands after the version and before standalone.
    pugi::xml_attribute encoding = declaration.attribute("encoding");
    if (!encoding) encoding = declaration.insert_attribute_after("encoding", version);
    encoding.set_value("UTF-8");
    string_writer out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.text;
}

pugi::xml_node child_of(pugi::xml_node parent, const char* name) {
    pugi::xml_node child = parent.child(name);
    return child ? child : parent.append_child(name);
}

void set_text(pugi::xml_node parent, const char* name, const std::string& value) {
    child_of(parent, name).text().set(value.c_str());
}

void set_number(pugi::xml_node parent, const char* name, unsigned value) {
    set_text(parent, name, std::to_string(value));
}

// A track's channel in its file: its INTERLEAVE_INDEX, else its place in
// the list (both from 1).
pugi::xml_node track_for(pugi::xml_node list, unsigned channel) {
    unsigned place = 0;
    for (pugi::xml_node track : list.children("TRACK")) {
        ++place;
        const unsigned stated = track.child("INTERLEAVE_INDEX").text().as_uint(0);
        if ((stated != 0 ? stated : place) == channel) return track;
    }
    return {};
}

// A track of the new list: a source's TRACK (none: a new one), and the
// CHANNEL_INDEX it takes where it states none.
struct chosen_track {
    pugi::xml_node source;
    unsigned channel_if_none = 0;
};

// Replaces the list's tracks by the chosen ones, in their order. The
// chosen may stand in this list or in another document.
void rebuild_tracks(pugi::xml_node list, const std::vector<chosen_track>& chosen) {
    // Copied aside first: a chosen track may be one about to be removed.
    pugi::xml_document aside;
    std::vector<pugi::xml_node> copies;
    for (const auto& c : chosen)
        copies.push_back(c.source ? aside.append_copy(c.source) : aside.append_child("TRACK"));
    while (pugi::xml_node old = list.child("TRACK"))
        list.remove_child(old);

    pugi::xml_node count = list.child("TRACK_COUNT");
    if (!count) count = list.prepend_child("TRACK_COUNT");
    count.text().set(static_cast<unsigned>(chosen.size()));

    for (std::size_t i = 0; i < copies.size(); ++i) {
        pugi::xml_node track = list.append_copy(copies[i]);
        if (!track.child("CHANNEL_INDEX"))
            set_number(track, "CHANNEL_INDEX", chosen[i].channel_if_none);
        set_number(track, "INTERLEAVE_INDEX", static_cast<unsigned>(i + 1));
    }
}

std::string text_of(pugi::xml_node parent, const char* name) {
    return parent.child(name).text().get();
}

} // namespace

ixml_result ixml_for_split(std::span<const std::uint8_t> body, const ixml_split_output& output) {
    pugi::xml_document doc;
    if (const ixml_problem problem = load(body, doc); problem != ixml_problem::none)
        return {.problem = problem};
    pugi::xml_node root = doc.document_element();

    pugi::xml_node list = child_of(root, "TRACK_LIST");
    rebuild_tracks(list, {{.source = track_for(list, output.source_channel),
                           .channel_if_none = output.source_channel}});

    // A source that names no family is the family's first member: the
    // split's files belong to it.
    const std::string source_uid = text_of(root, "FILE_UID");
    pugi::xml_node file_set = child_of(root, "FILE_SET");
    set_number(file_set, "TOTAL_FILES", output.file_count);
    set_number(file_set, "FILE_SET_INDEX", output.file_index);
    if (!file_set.child("FAMILY_UID") && !source_uid.empty())
        set_text(file_set, "FAMILY_UID", source_uid);
    set_text(root, "FILE_UID", output.file_uid);

    pugi::xml_node history = child_of(root, "HISTORY");
    if (!history.child("ORIGINAL_FILENAME"))
        set_text(history, "ORIGINAL_FILENAME", output.source_name);
    set_text(history, "PARENT_FILENAME", output.source_name);
    if (!source_uid.empty()) set_text(history, "PARENT_UID", source_uid);
    set_text(history, "CURRENT_FILENAME", output.output_name);
    return {.xml = save(doc)};
}

ixml_result ixml_for_order(std::span<const std::uint8_t> body,
                           std::span<const std::uint16_t> order) {
    pugi::xml_document doc;
    if (const ixml_problem problem = load(body, doc); problem != ixml_problem::none)
        return {.problem = problem};
    pugi::xml_node list = child_of(doc.document_element(), "TRACK_LIST");
    std::vector<chosen_track> chosen;
    for (const std::uint16_t channel : order)
        chosen.push_back({.source = track_for(list, channel), .channel_if_none = channel});
    rebuild_tracks(list, chosen);
    return {.xml = save(doc)};
}

ixml_result ixml_for_join(std::span<const std::span<const std::uint8_t>> bodies,
                          const std::string& file_uid) {
    if (bodies.empty()) return {.problem = ixml_problem::not_well_formed};
    std::vector<pugi::xml_document> docs(bodies.size());
    std::vector<chosen_track> chosen;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        if (const ixml_problem problem = load(bodies[i], docs[i]); problem != ixml_problem::none)
            return {.problem = problem, .source_index = i};
        pugi::xml_node list = docs[i].document_element().child("TRACK_LIST");
        pugi::xml_node track = track_for(list, 1);
        if (!track) track = list.child("TRACK");
        chosen.push_back({.source = track, .channel_if_none = static_cast<unsigned>(i + 1)});
    }
    pugi::xml_node root = docs.front().document_element();
    rebuild_tracks(child_of(root, "TRACK_LIST"), chosen);
    // The joined channels are one file now, whatever set each came from.
    if (pugi::xml_node file_set = root.child("FILE_SET")) {
        set_number(file_set, "TOTAL_FILES", 1);
        set_number(file_set, "FILE_SET_INDEX", 1);
    }
    if (!file_uid.empty()) set_text(root, "FILE_UID", file_uid);
    return {.xml = save(docs.front())};
}

ixml_track_names ixml_names_of_tracks(std::span<const std::uint8_t> body, std::uint16_t channels) {
    pugi::xml_document doc;
    if (const ixml_problem problem = load(body, doc); problem != ixml_problem::none)
        return {.problem = problem};
    pugi::xml_node list = doc.document_element().child("TRACK_LIST");
    ixml_track_names result;
    for (unsigned channel = 1; channel <= channels; ++channel)
        result.names.push_back(text_of(track_for(list, channel), "NAME"));
    return result;
}

} // namespace sonmira
