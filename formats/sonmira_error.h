#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace sonmira {

// What went wrong, so that each front end can word it its own way: the
// window with its fixed texts, the terminal in plain English with the
// operating system's reason.
enum class error_kind {
    message,            // a text of its own: a refused check, an internal limit
    cannot_open,        // a source could not be opened
    not_regular_file,   // a source that is a directory, pipe, device ...
    cannot_read,        // reading a source failed
    cannot_create,      // an output could not be created or put in place
    cannot_write,       // storing bytes of an output failed (full disk, lost write)
    invalid_rate,       // an AIFF sampleRate that holds no usable rate
    no_sample_data,     // a WAV/AIFF header that locates no sample data
    damaged_header,     // a chunk list too damaged to tell its chunks from other bytes
    unsupported_format, // not 16/24-bit integer PCM in one or two channels
    format_mismatch,    // the header's bits or channels differ from the settings
    output_collision,   // two entries of one run would write the same output
    output_is_source,   // an output would replace one of the listed sources
    header_too_large,   // the output's header cannot state its size
    unusable_output,    // an output name held by a socket, block device ... (not replaced)
    size_needed,        // a header that must state a size a stream cannot know in advance
    header_field_overflow, // a field of the output's header cannot hold its value (detail: which)
    interrupted,        // a stop arrived while a damaged header was being searched
    source_ended,       // a source delivered less of its data than it held when the run began
    not_pcm_audio,      // a container of coded audio taken for raw (detail: its name)
    rates_differ,       // a join's sources state two rates (detail: one unlike the first)
    channels_unfit,     // the source's channels do not allow the channel order, swap or join asked for (detail: the count)
    channel_not_in_source, // a channel order names a channel the source does not have (detail: its count)
    output_exists,      // an output would replace a file the caller asked to keep
    skip_past_end,      // a raw source holds fewer bytes than those before its samples (detail: its size)
};

// Every failure the user may see travels as this exception: its kind, the
// file, the system's reason and what the kind needs besides. Each front end
// words it; what() is a plain fallback for programmers.
class sonmira_error : public std::runtime_error {
public:
    // A text of its own (error_kind::message), kept in detail.
    explicit sonmira_error(const std::string& message, std::string title = {});
    // path: the file concerned; os_error: errno of the failing call, 0 when
    // the system was not asked; detail: what the kind needs besides, e.g.
    // "WAV" for header_too_large or "u-law" for unsupported_format.
    sonmira_error(error_kind kind, std::string path, int os_error = 0, std::string detail = {});
    // A source that ended after delivered_bytes of the expected_bytes of
    // its data the run was to take (error_kind::source_ended).
    static sonmira_error source_ended(std::string path, std::int64_t delivered_bytes,
                                      std::int64_t expected_bytes);

    error_kind kind() const { return kind_; }
    const std::string& path() const { return path_; }
    int os_error() const { return os_error_; }
    const std::string& detail() const { return detail_; }
    // source_ended: the bytes of data the source delivered, and those it
    // was to deliver; 0 for every other kind.
    std::int64_t delivered_bytes() const { return delivered_bytes_; }
    std::int64_t expected_bytes() const { return expected_bytes_; }
    // A title of its own, for error_kind::message only; empty for none.
    const std::string& title() const { return title_; }

    // The same error for a file known by another name: a stream knows only
    // the temporary name of an output, or no name at all.
    sonmira_error for_path(const std::string& path) const;

private:
    struct counted_bytes {
        std::int64_t delivered = 0;
        std::int64_t expected = 0;
    };
    sonmira_error(error_kind kind, std::string path, int os_error, std::string detail,
                  counted_bytes counts);

    error_kind kind_ = error_kind::message;
    std::string path_;
    int os_error_ = 0;
    std::string detail_;
    std::string title_;
    std::int64_t delivered_bytes_ = 0;
    std::int64_t expected_bytes_ = 0;
};

} // namespace sonmira
