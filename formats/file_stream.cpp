#include "file_stream.h"

#include "sonmira_error.h"
#include "stop_flag.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace sonmira {

// Standard input read as a stream, shared by every opening of it.
struct file_stream::stream_input {
    std::int64_t consumed = 0;      // bytes taken from the stream
    std::vector<std::uint8_t> kept; // the first of them, up to kept_bytes
    bool ended = false;
};

namespace {

// The region at the start of a stream that can be read again: what a walk
// through a header's chunks reads, with room to spare.
constexpr std::int64_t kept_bytes = 4 << 20;
// How often a wait for a stream's reader or writer looks for a stop.
constexpr int stop_poll_ms = 100;

} // namespace

file_stream::~file_stream() { close(); }

file_stream::file_stream(file_stream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)),
      position_(std::exchange(other.position_, 0)),
      last_error_(std::exchange(other.last_error_, 0)), identity_(other.identity_),
      opened_size_(std::exchange(other.opened_size_, -1)),
      opened_changed_ns_(std::exchange(other.opened_changed_ns_, 0)),
      sequential_(std::exchange(other.sequential_, false)), input_(std::move(other.input_)),
      written_(std::exchange(other.written_, 0)) {}

file_stream& file_stream::operator=(file_stream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        position_ = std::exchange(other.position_, 0);
        last_error_ = std::exchange(other.last_error_, 0);
        identity_ = other.identity_;
        opened_size_ = std::exchange(other.opened_size_, -1);
        opened_changed_ns_ = std::exchange(other.opened_changed_ns_, 0);
        sequential_ = std::exchange(other.sequential_, false);
        input_ = std::move(other.input_);
        written_ = std::exchange(other.written_, 0);
    }
    return *this;
}

namespace {

std::int64_t changed_ns_of(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Kernel views (/proc, /sys) pass for regular files but state a size of 0
// (/proc) or one page (/sys) and produce whatever they like when read. Only
// such a size is worth asking the file system about.
bool on_kernel_view(int fd, std::int64_t size_bytes) {
    constexpr std::int64_t sysfs_size_bytes = 4096;
    if (size_bytes != 0 && size_bytes != sysfs_size_bytes) return false;
    constexpr long proc_super_magic = 0x9fa0;
    constexpr long sysfs_magic = 0x62656572;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    return static_cast<long>(fs.f_type) == proc_super_magic ||
           static_cast<long>(fs.f_type) == sysfs_magic;
}

} // namespace

namespace {

// A descriptor of our own for a standard one, so that closing the stream
// leaves the standard one open.
int duplicate(int standard_fd) {
    return ::fcntl(standard_fd, F_DUPFD_CLOEXEC, 3);
}

} // namespace

file_stream file_stream::open_read(const std::string& path) {
    if (path == standard_stream_name) {
        struct stat st {};
        if (::fstat(STDIN_FILENO, &st) != 0) {
            const int reason = errno;
            throw sonmira_error(error_kind::cannot_open, path, reason);
        }
        if (S_ISDIR(st.st_mode)) throw sonmira_error(error_kind::cannot_open, path, EISDIR);
        const int fd = duplicate(STDIN_FILENO);
        if (fd < 0) {
            const int reason = errno;
            throw sonmira_error(error_kind::cannot_open, path, reason);
        }
        file_stream stream(fd, path);
        stream.identity_ = {static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino)};
        // A file given as standard input is read as a file.
        if (S_ISREG(st.st_mode)) return stream;
        static const std::shared_ptr<stream_input> standard_input =
            std::make_shared<stream_input>();
        stream.sequential_ = true;
        stream.input_ = standard_input;
        return stream;
    }
    // Non-blocking, so that a FIFO is refused instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int reason = errno;
        // A socket cannot be opened at all ("No such device or address"):
        // say what it is instead.
        struct stat st {};
        if (reason == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
            throw sonmira_error(error_kind::not_regular_file, path);
        throw sonmira_error(error_kind::cannot_open, path, reason);
    }
    // Only a regular file has a size and sample data that stay put.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int reason = errno;
        ::close(fd);
        throw sonmira_error(error_kind::cannot_open, path, reason);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw sonmira_error(error_kind::cannot_open, path, EISDIR);
    }
    if (!S_ISREG(st.st_mode) || on_kernel_view(fd, st.st_size)) {
        ::close(fd);
        throw sonmira_error(error_kind::not_regular_file, path);
    }
    // O_NONBLOCK stays: it means nothing for a regular file.
    file_stream stream(fd, path);
    stream.identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    stream.opened_size_ = static_cast<std::int64_t>(st.st_size);
    stream.opened_changed_ns_ = changed_ns_of(st);
    return stream;
}

file_stream file_stream::create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int reason = errno;
        throw sonmira_error(error_kind::cannot_create, path, reason);
    }
    return file_stream(fd, path);
}

namespace {

int number_after(const std::string& name, const std::string& prefix) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
    int n = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || n > 100000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

int descriptor_path(const std::string& name) {
    const int n = number_after(name, "/dev/fd/");
    return n >= 0 ? n : number_after(name, "/proc/self/fd/");
}

} // namespace

int descriptor_named(const std::string& path) {
    if (path == standard_stream_name) return STDOUT_FILENO;
    return descriptor_path(path);
}

int own_descriptor_of(const std::string& path) {
    if (const int n = descriptor_named(path); n >= 0) return n;
    char target[64];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return -1;
    return descriptor_path(std::string(target, static_cast<std::size_t>(length)));
}

file_stream file_stream::open_write_stream(const std::string& path) {
    const int descriptor = own_descriptor_of(path);
    const bool standard = descriptor >= 0;
    // No O_CREAT, no O_TRUNC: only what is there, as it is. A FIFO opens
    // once it has a reader; till then the open is asked again, so that a
    // stop does not wait for one.
    int fd = -1;
    if (standard) {
        fd = duplicate(descriptor);
    } else {
        struct stat named {};
        const bool fifo = ::stat(path.c_str(), &named) == 0 && S_ISFIFO(named.st_mode);
        const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (fifo ? O_NONBLOCK : 0);
        while ((fd = ::open(path.c_str(), flags)) < 0 && fifo && errno == ENXIO) {
            if (stop_requested) throw sonmira_error(error_kind::interrupted, path);
            ::poll(nullptr, 0, stop_poll_ms);
        }
        // Then written as any writer writes: waiting for a slow reader.
        if (fd >= 0 && fifo) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) {
        const int reason = errno;
        throw sonmira_error(error_kind::cannot_create, path, reason);
    }
    struct stat st {};
    // A name that became a regular file since it was looked at is not
    // written over in place.
    if (!standard && (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))) {
        ::close(fd);
        throw sonmira_error(error_kind::cannot_create, path, EEXIST);
    }
    file_stream stream(fd, path);
    stream.sequential_ = true;
    return stream;
}

void file_stream::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int file_stream::close_checked() {
    if (fd_ < 0) return 0;
    const int closed = ::close(std::exchange(fd_, -1));
    // The descriptor is gone either way; a signal during the close (Ctrl-C)
    // says nothing about the data.
    return closed != 0 && errno != EINTR ? errno : 0;
}

std::int64_t file_stream::read_in_order(void* buffer, std::int64_t count) {
    stream_input& in = *input_;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t at = position_ + done;
        if (at < in.consumed) {
            // Gone by, and not among the bytes kept: a stream cannot go back.
            const auto kept = static_cast<std::int64_t>(in.kept.size());
            if (at >= kept) throw sonmira_error(error_kind::cannot_read, path_, ESPIPE);
            const std::int64_t n = std::min(count - done, kept - at);
            std::memcpy(out + done, in.kept.data() + at, static_cast<std::size_t>(n));
            done += n;
            continue;
        }
        if (in.ended) break;
        // A stop must not wait for a writer that is slow to send: the
        // stream then ends here, as a stop ends a file after the block
        // in hand.
        pollfd ready{fd_, POLLIN, 0};
        while (::poll(&ready, 1, stop_poll_ms) <= 0 && !stop_requested) {
        }
        if (stop_requested && (ready.revents & (POLLIN | POLLHUP)) == 0) break;
        // Up to a position further on, the bytes in between are read and dropped.
        std::uint8_t skipped[65536];
        const bool skipping = at > in.consumed;
        std::uint8_t* into = skipping ? skipped : out + done;
        const std::int64_t wanted =
            skipping ? std::min<std::int64_t>(at - in.consumed, sizeof skipped) : count - done;
        const ssize_t got = ::read(fd_, into, static_cast<std::size_t>(wanted));
        if (got < 0) {
            // EAGAIN: a stream left non-blocking by whoever handed it over.
            if (errno == EINTR || errno == EAGAIN) continue;
            const int reason = errno;
            throw sonmira_error(error_kind::cannot_read, path_, reason);
        }
        if (got == 0) {
            in.ended = true;
            break;
        }
        if (in.consumed < kept_bytes) {
            const std::int64_t keep = std::min<std::int64_t>(got, kept_bytes - in.consumed);
            in.kept.insert(in.kept.end(), into, into + keep);
        }
        in.consumed += got;
        if (!skipping) done += got;
    }
    position_ += done;
    return done;
}

std::int64_t file_stream::read(void* buffer, std::int64_t count) {
    if (sequential_) return read_in_order(buffer, count);
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(position_ + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            const int reason = errno;
            throw sonmira_error(error_kind::cannot_read, path_, reason);
        }
        if (got == 0) break;
        done += got;
    }
    position_ += done;
    return done;
}

std::int64_t file_stream::write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    iovec whole{const_cast<void*>(buffer), static_cast<std::size_t>(count)};
    return write_parts(&whole, 1);
}

std::int64_t file_stream::write_parts(iovec* parts, std::size_t count) {
    // A stream takes bytes only where it stands.
    if (sequential_ && position_ != written_) {
        last_error_ = ESPIPE;
        return 0;
    }
    std::int64_t done = 0;
    std::size_t first = 0;
    while (first < count) {
        if (parts[first].iov_len == 0) {
            ++first;
            continue;
        }
        const int at_once = static_cast<int>(std::min<std::size_t>(count - first, IOV_MAX));
        const ssize_t put =
            sequential_ ? ::writev(fd_, &parts[first], at_once)
                        : ::pwritev(fd_, &parts[first], at_once, static_cast<off_t>(position_ + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            last_error_ = errno;
            break;
        }
        if (put == 0) {
            last_error_ = ENOSPC;
            break;
        }
        done += put;
        // Past what went out: whole parts, then into the next.
        for (auto left = static_cast<std::size_t>(put); left > 0;) {
            const std::size_t taken = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
            parts[first].iov_len -= taken;
            left -= taken;
            if (parts[first].iov_len == 0) ++first;
        }
    }
    position_ += done;
    if (sequential_) written_ += done;
    return done;
}

void file_stream::write_all(const void* buffer, std::int64_t count) {
    if (write(buffer, count) != count) throw sonmira_error(error_kind::cannot_write, {}, last_error_);
}

std::int64_t file_stream::size() const {
    if (sequential_) return unknown_size;
    if (opened_size_ >= 0) return opened_size_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

void file_stream::look_again() {
    if (sequential_ || opened_size_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw sonmira_error(error_kind::cannot_open, path_, errno);
    opened_size_ = static_cast<std::int64_t>(st.st_size);
    opened_changed_ns_ = changed_ns_of(st);
}

std::int64_t file_stream::changed_ns() const {
    if (opened_size_ >= 0) return opened_changed_ns_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return changed_ns_of(st);
}

void file_stream::seek(std::int64_t position) { position_ = position < 0 ? 0 : position; }

std::int64_t file_stream::next_data(std::int64_t offset) const {
    if (sequential_ || fd_ < 0) return offset;
    // Reads go through pread; the descriptor's own offset, which SEEK_DATA
    // moves, is put back for anyone else who shares it (standard input).
    const off_t kept = ::lseek(fd_, 0, SEEK_CUR);
    const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
    const int reason = errno;
    if (kept >= 0) ::lseek(fd_, kept, SEEK_SET);
    if (data >= 0) return std::max<std::int64_t>(data, offset);
    // ENXIO: nothing but a hole from offset to the end.
    if (reason == ENXIO) return std::max(offset, size());
    return offset;
}

void file_stream::advise_sequential() {
    // A pipe is read in order anyway, and refuses the advice (ESPIPE).
    if (fd_ >= 0 && !sequential_) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool file_stream::truncate(std::int64_t size) {
    if (sequential_) {
        errno = ESPIPE;
        return false;
    }
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        if (errno != EINTR) return false;
    position_ = size;
    return true;
}

std::int64_t copy_range(file_stream& source, file_stream& target, std::int64_t count) {
    // Bytes kept at a stream's start, or a write that must go at its end,
    // are the program's to handle.
    if (source.is_sequential() || target.is_sequential()) return 0;
    off_t from = static_cast<off_t>(source.position());
    off_t to = static_cast<off_t>(target.position());
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t copied =
            ::copy_file_range(source.native_handle(), &from, target.native_handle(), &to,
                              static_cast<size_t>(count - done), 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) break;
        done += copied;
    }
    source.seek(source.position() + done);
    target.seek(target.position() + done);
    return done;
}

} // namespace sonmira
