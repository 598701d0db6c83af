#include "cli_quote.h"

#include <cstdint>
#include <cstdio>

namespace sonmira {

namespace {

// Bytes of the UTF-8 sequence that starts at text[at] and encodes a
// printable character; 0 for a control character (C0, DEL, C1: a terminal
// acts on all three) or a byte that starts no valid sequence (overlong
// forms and surrogates included).
std::size_t printable_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x20 || lead == 0x7F) return 0;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    const bool valid = code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    const bool c1_control = code >= 0x80 && code <= 0x9F;
    return valid && !c1_control ? length : 0;
}

bool all_printable(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = printable_sequence(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// The characters a shell reads as something else than themselves, which
// quoting keeps from it.
bool needs_quotes_in_shell(std::string_view text) {
    return text.find('\'') != std::string_view::npos;
}

// What GNU ls quotes in a name for the shell: a blank or a character the
// shell acts on anywhere; '#' and '~' only first, '{' and '}' only alone.
bool shell_reads_otherwise(std::string_view name) {
    if (name.find_first_of(" \t!\"$&'()*;<=>?[\\^`|") != std::string_view::npos) return true;
    if (!name.empty() && (name.front() == '#' || name.front() == '~')) return true;
    return name == "{" || name == "}";
}

std::string ansi_c_quoted(std::string_view text) {
    std::string out = "$'";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = printable_sequence(text, at);
        if (length > 0) {
            const char c = text[at];
            if (c == '\'' || c == '\\') out += '\\';
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        const auto b = static_cast<std::uint8_t>(text[at++]);
        switch (b) {
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\v':
            out += "\\v";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            // Three digits always, so a digit after it is not read into it.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", b);
            out += octal;
        }
        }
    }
    return out + "'";
}

} // namespace

std::string terminal_text(std::string_view text, quoting style) {
    if (!all_printable(text) || (style != quoting::bare && needs_quotes_in_shell(text)))
        return ansi_c_quoted(text);
    if (style == quoting::bare || (style == quoting::name && !shell_reads_otherwise(text)))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    out += text;
    out += '\'';
    return out;
}

} // namespace sonmira
