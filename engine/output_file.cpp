#include "output_file.h"

#include "sonmira_error.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sonmira {

namespace {

// What a plain create asks for; the umask takes its share as usual.
constexpr mode_t create_mode = 0666;
// Random names collide only by design of someone else; give up after this many.
constexpr int name_attempts = 100;
constexpr int random_name_letters = 12;

[[noreturn]] void cannot_create(const std::string& final_path, int reason) {
    throw sonmira_error(error_kind::cannot_create, final_path, reason);
}

// ".sonmira-" and 12 random letters: short whatever the final name's
// length, and not guessable from it. The generator is seeded from the
// system once, not asked for every file of a long list.
std::string random_name() {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator = [] {
        std::uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
            seed = std::random_device()();
        return std::mt19937_64(seed);
    }();
    std::string name = ".sonmira-";
    for (int i = 0; i < random_name_letters; ++i)
        name += letters[generator() % (sizeof letters - 1)];
    return name;
}

// The file system has no unnamed files (or the kernel predates them: it
// then sees O_DIRECTORY with O_RDWR).
bool no_unnamed_files(int reason) {
    return reason == EOPNOTSUPP || reason == EISDIR || reason == EINVAL;
}

} // namespace

output_target output_target_of(const std::string& path) {
    if (own_descriptor_of(path) >= 0) return output_target::stream;
    struct stat st {};
    // Followed through links: /dev/stdout is a link to whatever stdout is.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return output_target::file;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return output_target::stream;
    if (S_ISDIR(st.st_mode)) cannot_create(path, EISDIR);
    throw sonmira_error(error_kind::unusable_output, path);
}

output_file output_file::open_stream(const std::string& final_path) {
    output_file output;
    output.final_path_ = final_path;
    output.stream_ = file_stream::open_write_stream(final_path);
    return output;
}

output_file output_file::create(const std::string& final_path) {
    // A device or FIFO put under a name is never replaced by a file.
    if (output_target_of(final_path) == output_target::stream) return open_stream(final_path);
    output_file output;
    output.final_path_ = final_path;
    const auto slash = final_path.rfind('/');
    output.directory_path_ = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : final_path.substr(0, slash);
    output.final_name_ = slash == std::string::npos ? final_path : final_path.substr(slash + 1);

    const int dir = ::open(output.directory_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) cannot_create(final_path, errno);
    output.directory_fd_ = dir;
    struct stat st {};
    if (::fstat(dir, &st) != 0) cannot_create(final_path, errno);
    output.directory_device_ = st.st_dev;
    output.directory_inode_ = st.st_ino;

    // The rename would replace what a plain create refuses to open, and
    // fail only at the end on a name the directory cannot hold.
    const char* name = output.final_name_.c_str();
    if (::fstatat(dir, name, &st, 0) == 0) {
        if (S_ISDIR(st.st_mode)) cannot_create(final_path, EISDIR);
        if (::faccessat(dir, name, W_OK, AT_EACCESS) != 0 && errno == EACCES)
            cannot_create(final_path, EACCES);
    } else if (errno != ENOENT) {
        cannot_create(final_path, errno);
    }

    int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, create_mode);
    if (fd < 0 && !no_unnamed_files(errno)) cannot_create(final_path, errno);
    for (int attempt = 0; fd < 0 && attempt < name_attempts; ++attempt) {
        const std::string temp_name = random_name();
        // O_EXCL: a link or file already there is never opened, followed or emptied.
        fd = ::openat(dir, temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      create_mode);
        if (fd >= 0)
            output.temp_name_ = temp_name;
        else if (errno != EEXIST)
            cannot_create(final_path, errno);
    }
    if (fd < 0) cannot_create(final_path, EEXIST);
    output.stream_ = file_stream::adopt(fd, final_path);
    return output;
}

output_file::~output_file() {
    discard();
}

output_file::output_file(output_file&& other) noexcept
    : stream_(std::move(other.stream_)), final_path_(std::move(other.final_path_)),
      directory_path_(std::move(other.directory_path_)), final_name_(std::move(other.final_name_)),
      directory_fd_(std::exchange(other.directory_fd_, -1)),
      directory_device_(other.directory_device_), directory_inode_(other.directory_inode_),
      temp_name_(std::exchange(other.temp_name_, {})) {}

output_file& output_file::operator=(output_file&& other) noexcept {
    if (this != &other) {
        discard();
        stream_ = std::move(other.stream_);
        final_path_ = std::move(other.final_path_);
        directory_path_ = std::move(other.directory_path_);
        final_name_ = std::move(other.final_name_);
        directory_fd_ = std::exchange(other.directory_fd_, -1);
        directory_device_ = other.directory_device_;
        directory_inode_ = other.directory_inode_;
        temp_name_ = std::exchange(other.temp_name_, {});
    }
    return *this;
}

// Gives the unnamed temporary a name in the directory; fails with EEXIST
// (errno) when the name is taken.
bool output_file::link_unnamed(const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(stream_.native_handle());
    if (::linkat(AT_FDCWD, self.c_str(), directory_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    // Without /proc, the direct way (which needs privileges).
    if (errno != ENOENT) return false;
    return ::linkat(stream_.native_handle(), "", directory_fd_, name.c_str(), AT_EMPTY_PATH) == 0;
}

void output_file::give_temporary_name() {
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        const std::string temp_name = random_name();
        if (link_unnamed(temp_name)) {
            temp_name_ = temp_name;
            return;
        }
        if (errno != EEXIST) cannot_create(final_path_, errno);
    }
    cannot_create(final_path_, EEXIST);
}

// An unnamed output whose final name is free takes it in one step: a link
// never replaces anything, so no other file can be harmed by it.
bool output_file::link_onto_free_final_name() {
    if (!link_unnamed(final_name_)) return false;
    const int closed = stream_.close_checked();
    if (closed != 0) {
        // The name was free a moment ago and now shows a file that was not
        // written back whole: take it away again.
        ::unlinkat(directory_fd_, final_name_.c_str(), 0);
        throw sonmira_error(error_kind::cannot_write, final_path_, closed);
    }
    return true;
}

// The user named the file by its path: a directory moved away since leaves
// that name without a place.
void output_file::check_directory_in_place() const {
    struct stat st {};
    if (::stat(directory_path_.c_str(), &st) != 0) cannot_create(final_path_, errno);
    if (st.st_dev != directory_device_ || st.st_ino != directory_inode_)
        cannot_create(final_path_, ENOENT);
}

void output_file::commit() {
    if (is_stream()) {
        const int closed = stream_.close_checked();
        if (closed != 0) throw sonmira_error(error_kind::cannot_write, final_path_, closed);
        return;
    }
    if (directory_fd_ < 0) return;
    try {
        if (temp_name_.empty()) {
            check_directory_in_place();
            if (link_onto_free_final_name()) {
                discard();
                return;
            }
            give_temporary_name();
        }
        const int closed = stream_.close_checked();
        if (closed != 0) throw sonmira_error(error_kind::cannot_write, final_path_, closed);
        check_directory_in_place();
        if (::renameat(directory_fd_, temp_name_.c_str(), directory_fd_, final_name_.c_str()) != 0)
            cannot_create(final_path_, errno);
        temp_name_.clear();
    } catch (...) {
        discard();
        throw;
    }
    discard();
}

void output_file::discard() {
    stream_.close();
    if (directory_fd_ < 0) return;
    if (!temp_name_.empty()) ::unlinkat(directory_fd_, temp_name_.c_str(), 0);
    temp_name_.clear();
    ::close(std::exchange(directory_fd_, -1));
}

} // namespace sonmira
