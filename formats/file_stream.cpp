#include "file_stream.h"

#include "sonmira_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sonmira {

std::string format_message(const std::string& message_template, const std::string& value) {
    std::string text = message_template;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

file_stream::~file_stream() { close(); }

file_stream::file_stream(file_stream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)),
      position_(std::exchange(other.position_, 0)) {}

file_stream& file_stream::operator=(file_stream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

file_stream file_stream::open_read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw sonmira_error(format_message("Datei %s kann nicht geöffnet werden", path));
    // A directory opens fine on POSIX but is no file to convert.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw sonmira_error(format_message("Datei %s kann nicht geöffnet werden", path));
    }
    return file_stream(fd, path);
}

file_stream file_stream::create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw sonmira_error(format_message("Datei %s kann nicht erstellt werden", path));
    return file_stream(fd, path);
}

void file_stream::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t file_stream::read(void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd_, out + done, static_cast<size_t>(count - done),
                                    static_cast<off_t>(position_ + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            throw sonmira_error(format_message("Datei %s kann nicht gelesen werden", path_));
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
            break;
        }
        if (put == 0) break;
        done += put;
    }
    position_ += done;
    return done;
}

void file_stream::write_all(const void* buffer, std::int64_t count) {
    if (write(buffer, count) != count) throw sonmira_error("Stream-Write-Fehler");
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

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace sonmira
