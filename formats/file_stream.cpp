#include "file_stream.h"

#include "sonmira_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace sonmira {

file_stream::~file_stream() { close(); }

file_stream::file_stream(file_stream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)),
      position_(std::exchange(other.position_, 0)),
      last_error_(std::exchange(other.last_error_, 0)), identity_(other.identity_) {}

file_stream& file_stream::operator=(file_stream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        position_ = std::exchange(other.position_, 0);
        last_error_ = std::exchange(other.last_error_, 0);
        identity_ = other.identity_;
    }
    return *this;
}

namespace {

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

file_stream file_stream::open_read(const std::string& path) {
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

std::int64_t file_stream::read(void* buffer, std::int64_t count) {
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
    const auto* in = static_cast<const char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t put = ::pwrite(fd_, in + done, static_cast<size_t>(count - done),
                                     static_cast<off_t>(position_ + done));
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
    }
    position_ += done;
    return done;
}

void file_stream::write_all(const void* buffer, std::int64_t count) {
    if (write(buffer, count) != count) throw sonmira_error(error_kind::cannot_write, {}, last_error_);
}

std::int64_t file_stream::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_size);
}

void file_stream::seek(std::int64_t position) { position_ = position < 0 ? 0 : position; }

void file_stream::advise_sequential() {
    if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

bool file_stream::truncate(std::int64_t size) {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        if (errno != EINTR) return false;
    position_ = size;
    return true;
}

std::int64_t copy_range(file_stream& source, file_stream& target, std::int64_t count) {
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
