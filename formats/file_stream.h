#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/uio.h>
#include <utility>

namespace sonmira {

// The name that stands for standard input as a source and for standard
// output as an output, as with every tool that reads and writes streams.
inline constexpr char standard_stream_name[] = "-";

// What size() says of a stream: it goes on as far as it goes. Large enough
// for any file, small enough that sums of a few never overflow.
inline constexpr std::int64_t unknown_size = INT64_MAX / 8;

// The descriptor of this process an output name stands for: standard output
// for standard_stream_name, N for /dev/fd/N and /proc/self/fd/N and for a
// link to one of them (/dev/stdout, /dev/stderr); -1 for any other name.
// Such a name is the descriptor, whatever it is open on: a file behind it
// is written through it, never replaced.
int own_descriptor_of(const std::string& path);
// The descriptor a name stands for by its spelling alone (standard output
// for standard_stream_name, N for /dev/fd/N and /proc/self/fd/N), -1 for
// any other: own_descriptor_of without following a link.
int descriptor_named(const std::string& path);

// A file opened for the length of one step: a source read from, or an output
// written to. Positions and sizes are 64-bit throughout.
class file_stream {
public:
    file_stream() = default;
    ~file_stream();
    file_stream(file_stream&& other) noexcept;
    file_stream& operator=(file_stream&& other) noexcept;
    file_stream(const file_stream&) = delete;
    file_stream& operator=(const file_stream&) = delete;

    // Opens an existing regular file for reading. Throws cannot_open, or
    // not_regular_file for anything else (never waiting on a FIFO).
    // standard_stream_name opens standard input: as a file where it is a
    // regular file, else as a stream (see is_sequential), one and the same
    // however often it is opened, so that its header can be read again by
    // each step that looks at it.
    static file_stream open_read(const std::string& path);
    // Opens standard output (standard_stream_name) or another descriptor of
    // ours by its name (own_descriptor_of), or an existing character device
    // or FIFO, for writing as a stream: nothing is created, emptied or
    // replaced. Waits for a reader of a FIFO, as any
    // writer does. Throws cannot_create.
    static file_stream open_write_stream(const std::string& path);
    // Creates the file, or empties an existing one, for reading and writing.
    // Throws cannot_create.
    static file_stream create(const std::string& path);
    // Takes over an open descriptor; the stream closes it.
    static file_stream adopt(int fd, std::string path) { return file_stream(fd, std::move(path)); }

    // A stream read or written in order: a pipe, a terminal, a device.
    // Reads bring the bytes in order, and the first of them (the header's
    // region) are kept, so that a position among them can be read again;
    // a position further on is reached by reading up to it. Writes go out
    // at the end of what was written. size() is unknown_size, truncate()
    // fails.
    bool is_sequential() const { return sequential_; }

    const std::string& path() const { return path_; }
    int native_handle() const { return fd_; }
    // Device and inode of a file opened with open_read, as found when it was
    // opened: what tells two names of one file apart from two files.
    struct file_identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const file_identity&) const = default;
    };
    file_identity identity() const { return identity_; }
    void close();
    // Closes and returns errno of a failed close, 0 when it succeeded: some
    // file systems (NFS, FUSE) report a lost write only here.
    int close_checked();

    // Reads up to count bytes at the current position. Returns the number
    // delivered: fewer only at the end of the file, 0 there. A failing read
    // throws cannot_read.
    std::int64_t read(void* buffer, std::int64_t count);
    // Writes up to count bytes; returns how many were stored (fewer when the
    // disk is full or a file size limit is hit; last_error() then says why).
    std::int64_t write(const void* buffer, std::int64_t count);
    // Writes count parts one after another, as write writes one piece:
    // returns how many bytes were stored. The parts are used up.
    std::int64_t write_parts(iovec* parts, std::size_t count);
    // Stores all bytes or throws cannot_write (without a path: the caller
    // knows the name the user knows).
    void write_all(const void* buffer, std::int64_t count);
    // errno of the last write that stored less than asked, 0 if none did.
    int last_error() const { return last_error_; }

    // A source's size as it was when opened (what its header is read
    // against); an output's as it is now.
    std::int64_t size() const;
    // When the file's inode last changed (ns since the epoch), as size()
    // tells it; 0 where that cannot be asked.
    std::int64_t changed_ns() const;
    // Of a source held open since open_read: takes its size and change time
    // as they are now, so that a caller who read it before tells whether it
    // changed since. Throws cannot_open where the file cannot be asked.
    void look_again();
    std::int64_t position() const { return position_; }
    void seek(std::int64_t position);
    // The first offset from `offset` on that holds data rather than a hole
    // of a sparse file (holes read as zeros); size() where only a hole
    // follows; `offset` itself where that cannot be told (a stream, a file
    // system that keeps no holes). The position stays where it is.
    std::int64_t next_data(std::int64_t offset) const;

    // Tells the kernel the file will be read from start to end, so it reads
    // ahead further. Only a hint: nothing fails when it is not taken.
    void advise_sequential();
    // Cuts the file to size bytes and puts the position there. Returns false
    // when the file cannot be cut.
    bool truncate(std::int64_t size);

private:
    struct stream_input;

    file_stream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    std::int64_t read_in_order(void* buffer, std::int64_t count);

    int fd_ = -1;
    std::string path_;
    std::int64_t position_ = 0;
    int last_error_ = 0;
    file_identity identity_;
    // Of a file opened with open_read, as it was then.
    std::int64_t opened_size_ = -1;
    std::int64_t opened_changed_ns_ = 0;
    bool sequential_ = false;
    // Of a stream read: what all openings of it share.
    std::shared_ptr<stream_input> input_;
    // Of a stream written: the bytes that went out.
    std::int64_t written_ = 0;
};

// Copies up to count bytes from source's position to target's position
// inside the kernel (copy_file_range: no trip through user memory, shared
// extents where the file system has them); both positions advance by what
// was copied. Returns that count: fewer than asked at the end of the source,
// and also wherever the kernel declines (another file system, a special
// file, any error). The caller goes on with read and write from there, which
// name a real failure.
std::int64_t copy_range(file_stream& source, file_stream& target, std::int64_t count);

} // namespace sonmira
