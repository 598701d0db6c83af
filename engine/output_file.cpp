#include "output_file.h"

#include "path_names.h"
#include "sonmira_error.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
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

constexpr char temporary_prefix[] = ".sonmira-";
constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// ".sonmira-" and 12 random letters: short whatever the final name's
// length, and not guessable from it. The generator is seeded from the
// system once, not asked for every file of a long list.
std::string random_name() {
    static std::mt19937_64 generator = [] {
        std::uint64_t seed = 0;
        if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed))
            seed = std::random_device()();
        return std::mt19937_64(seed);
    }();
    std::string name = temporary_prefix;
    for (int i = 0; i < random_name_letters; ++i)
        name += letters[generator() % (sizeof letters - 1)];
    return name;
}

// A name random_name gives, and no other: a user's ".sonmira-notes" is not ours.
bool is_temporary_name(const char* name) {
    constexpr std::size_t prefix_length = sizeof temporary_prefix - 1;
    if (std::strncmp(name, temporary_prefix, prefix_length) != 0) return false;
    const char* random_part = name + prefix_length;
    return std::strlen(random_part) == random_name_letters &&
           std::strspn(random_part, letters) == random_name_letters;
}

// The file system has no unnamed files (or the kernel predates them: it
// then sees O_DIRECTORY with O_RDWR).
bool no_unnamed_files(int reason) {
    return reason == EOPNOTSUPP || reason == EISDIR || reason == EINVAL;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the file at name in dir is the one open as fd.
bool named_as(int dir, const char* name, int fd) {
    struct stat named {}, held{};
    return ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           same_file(named, held);
}

// Locks a temporary for as long as a descriptor of it stays open. Where
// the file system has no locks, the temporary goes unlocked, and the
// sweeps of other runs, which cannot lock it either, leave it alone.
// False when another run's sweep holds the lock: it found the file in the
// instant between its creation and this lock, and removes it.
bool lock_temporary(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return false;
        if (errno != EINTR) return true;
    }
    return true;
}

// fsync, where a file system that cannot flush this file (EINVAL) has
// nothing to report. Returns errno of a failed flush, else 0.
int flushed(int fd) {
    while (::fsync(fd) != 0) {
        if (errno == EINVAL) return 0;
        if (errno != EINTR) return errno;
    }
    return 0;
}

// How long a temporary must have gone unwritten before a sweep takes it for
// a dead run's. The lock alone cannot tell: where locks are not shared
// between the machines that use a file system (NFS mounted with nolock, or
// an emulation that is local to each client), a live run on another
// machine holds no lock we can see, and its temporary would go. Every write
// moves a live temporary's time; a run that writes nothing for this long
// (waiting on a source that delivers nothing) risks its temporary.
constexpr std::time_t stale_after_seconds = 10 * 60;

// Whether a directory entry may be the temporary of a dead run of ours,
// by what it is, not yet by its lock:
// - a regular file: a link, FIFO or device of that name is nobody's output;
// - owned by the user we run as: in a directory others write to (/tmp, a
//   shared folder), root may remove any file, and a file of that name that
//   another user made is theirs, a temporary of their run or not;
// - unwritten for stale_after_seconds (see there).
bool may_be_stale(const struct stat& st, std::time_t now) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
           now - st.st_mtim.tv_sec >= stale_after_seconds;
}

// A temporary whose run ended without removing it holds no lock: this
// sweep takes the lock, and removes the file if the name still leads to
// it. A live run's temporary is locked and stays. What the name leads to
// is looked at before it is opened (nothing of another user's is opened),
// and again on the open file, which the name might no longer be.
void remove_if_unlocked(int dir, const char* name, std::time_t now) {
    struct stat named {};
    if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !may_be_stale(named, now))
        return;
    // A lock emulated by byte-range locks (NFS) needs a descriptor that writes.
    int fd = ::openat(dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {};
    if (::fstat(fd, &held) == 0 && same_file(named, held) && may_be_stale(held, now) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && named_as(dir, name, fd))
        ::unlinkat(dir, name, 0);
    ::close(fd);
}

void remove_stale_temporaries_in(const std::string& directory_path) {
    const int dir = ::open(directory_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    DIR* listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return;
    }
    // Listed first, removed after: a directory changed while it is read
    // may list a name twice or not at all.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (is_temporary_name(entry->d_name)) names.emplace_back(entry->d_name);
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : names)
        remove_if_unlocked(::dirfd(listing), name.c_str(), now);
    ::closedir(listing);
}

} // namespace

namespace {

// What a name that leads to st takes.
output_target target_of(const struct stat& st, const std::string& path) {
    if (S_ISREG(st.st_mode)) return output_target::file;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return output_target::stream;
    if (S_ISDIR(st.st_mode)) cannot_create(path, EISDIR);
    throw sonmira_error(error_kind::unusable_output, path);
}

enum class found_as { nothing, descriptor, file };

// What the output name path (name in the directory at) leads to: a
// descriptor of ours, or a file (st, followed through links: /dev/stdout
// is a link to whatever stdout is), or nothing (errno says why). Looked at
// without following first: most names are no link, and that one look
// says all there is.
found_as find_output(int at, const char* name, const std::string& path, struct stat& st) {
    if (descriptor_named(path) >= 0) return found_as::descriptor;
    if (::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return found_as::nothing;
    if (!S_ISLNK(st.st_mode)) return found_as::file;
    if (own_descriptor_of(path) >= 0) return found_as::descriptor;
    return ::fstatat(at, name, &st, 0) == 0 ? found_as::file : found_as::nothing;
}

} // namespace

output_lookup look_up_output(const std::string& path) {
    output_lookup lookup;
    struct stat st {};
    switch (find_output(AT_FDCWD, path.c_str(), path, st)) {
    case found_as::descriptor:
        lookup.target = output_target::stream;
        if (::fstat(own_descriptor_of(path), &st) == 0) lookup.found = st;
        break;
    case found_as::file:
        lookup.target = target_of(st, path);
        lookup.found = st;
        break;
    case found_as::nothing: break;
    }
    return lookup;
}

output_target output_target_of(const std::string& path) { return look_up_output(path).target; }

output_file output_file::open_stream(const std::string& final_path) {
    output_file output;
    output.final_path_ = final_path;
    output.stream_ = file_stream::open_write_stream(final_path);
    return output;
}

void remove_stale_temporaries(std::span<const std::string> output_paths) {
    std::unordered_set<std::string> swept;
    remove_stale_temporaries(output_paths, swept);
}

void remove_stale_temporaries(std::span<const std::string> output_paths,
                              std::unordered_set<std::string>& swept) {
    for (const std::string& path : output_paths) {
        // One look per directory, not per output: a long list of outputs
        // in one directory is swept after its first.
        std::string directory = directory_of(path);
        if (swept.contains(directory)) continue;
        // A stream creates nothing where its name is: standard output is
        // no reason to sweep the current directory, nor /dev/null /dev.
        try {
            if (output_target_of(path) != output_target::file) continue;
        } catch (const sonmira_error&) {
            continue; // a name no output may take: its run writes nothing there
        }
        remove_stale_temporaries_in(directory);
        swept.insert(std::move(directory));
    }
}

output_directories::~output_directories() {
    for (const auto& [path, directory] : held_) ::close(directory.fd);
    for (const int fd : retired_) ::close(fd);
}

const output_directories::held& output_directories::open(const std::string& path,
                                                         const std::string& final_path) {
    struct stat st {};
    if (const auto known = held_.find(path); known != held_.end()) {
        if (::stat(path.c_str(), &st) == 0 && st.st_dev == known->second.device &&
            st.st_ino == known->second.inode)
            return known->second;
        retired_.push_back(known->second.fd);
        held_.erase(known);
    }
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) cannot_create(final_path, errno);
    if (::fstat(fd, &st) != 0) {
        const int reason = errno;
        ::close(fd);
        cannot_create(final_path, reason);
    }
    return held_.emplace(path, held{fd, st.st_dev, st.st_ino}).first->second;
}

output_file output_file::create(const std::string& final_path, output_directories* directories) {
    if (descriptor_named(final_path) >= 0) return open_stream(final_path);
    output_file output;
    output.final_path_ = final_path;
    output.directory_path_ = directory_of(final_path);
    output.final_name_ = file_name_of(final_path);

    struct stat st {};
    if (directories != nullptr) {
        const output_directories::held& held = directories->open(output.directory_path_, final_path);
        output.directory_fd_ = held.fd;
        output.owns_directory_ = false;
        output.directory_device_ = held.device;
        output.directory_inode_ = held.inode;
    } else {
        const int dir = ::open(output.directory_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) cannot_create(final_path, errno);
        output.directory_fd_ = dir;
        if (::fstat(dir, &st) != 0) cannot_create(final_path, errno);
        output.directory_device_ = st.st_dev;
        output.directory_inode_ = st.st_ino;
    }
    const int dir = output.directory_fd_;

    // The rename would replace what a plain create refuses to open, and
    // fail only at the end on a name the directory cannot hold.
    const char* name = output.final_name_.c_str();
    const found_as found = find_output(dir, name, final_path, st);
    // A device or FIFO put under a name is never replaced by a file.
    if (found == found_as::descriptor ||
        (found == found_as::file && target_of(st, final_path) == output_target::stream))
        return open_stream(final_path);
    if (found == found_as::file) {
        if (::faccessat(dir, name, W_OK, AT_EACCESS) != 0 && errno == EACCES)
            cannot_create(final_path, EACCES);
    } else if (errno != ENOENT) {
        cannot_create(final_path, errno);
    }

    int fd = ::openat(dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, create_mode);
    if (fd < 0 && !no_unnamed_files(errno)) cannot_create(final_path, errno);
    const bool unnamed = fd >= 0;
    for (int attempt = 0; fd < 0 && attempt < name_attempts; ++attempt) {
        const std::string temp_name = random_name();
        // O_EXCL: a link or file already there is never opened, followed or emptied.
        fd = ::openat(dir, temp_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      create_mode);
        if (fd >= 0 && !(lock_temporary(fd) && named_as(dir, temp_name.c_str(), fd))) {
            // Another run's sweep took it before the lock did, and removes it.
            ::close(fd);
            fd = -1;
            continue;
        }
        if (fd >= 0)
            output.temp_name_ = temp_name;
        else if (errno != EEXIST)
            cannot_create(final_path, errno);
    }
    if (fd < 0) cannot_create(final_path, EEXIST);
    output.stream_ = file_stream::adopt(fd, final_path);
    if (!unnamed) output.hold_lock();
    return output;
}

// The temporary's lock outlives the checked close of its stream, on a
// descriptor of its own, until the temporary is renamed or removed.
void output_file::hold_lock() {
    lock_fd_ = ::fcntl(stream_.native_handle(), F_DUPFD_CLOEXEC, 0);
    if (lock_fd_ < 0) cannot_create(final_path_, errno);
}

output_file::~output_file() {
    discard();
}

output_file::output_file(output_file&& other) noexcept
    : stream_(std::move(other.stream_)), final_path_(std::move(other.final_path_)),
      directory_path_(std::move(other.directory_path_)), final_name_(std::move(other.final_name_)),
      directory_fd_(std::exchange(other.directory_fd_, -1)),
      owns_directory_(std::exchange(other.owns_directory_, true)),
      directory_device_(other.directory_device_), directory_inode_(other.directory_inode_),
      temp_name_(std::exchange(other.temp_name_, {})), lock_fd_(std::exchange(other.lock_fd_, -1)) {
}

output_file& output_file::operator=(output_file&& other) noexcept {
    if (this != &other) {
        discard();
        stream_ = std::move(other.stream_);
        final_path_ = std::move(other.final_path_);
        directory_path_ = std::move(other.directory_path_);
        final_name_ = std::move(other.final_name_);
        directory_fd_ = std::exchange(other.directory_fd_, -1);
        owns_directory_ = std::exchange(other.owns_directory_, true);
        directory_device_ = other.directory_device_;
        directory_inode_ = other.directory_inode_;
        temp_name_ = std::exchange(other.temp_name_, {});
        lock_fd_ = std::exchange(other.lock_fd_, -1);
    }
    return *this;
}

// Gives the unnamed temporary a name in the directory; fails with EEXIST
// (errno) when the name is taken.
bool output_file::link_unnamed(const std::string& name) {
    // The direct way, where the kernel allows it to this user: no path
    // through /proc to walk.
    const int fd = stream_.native_handle();
    if (::linkat(fd, "", directory_fd_, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), directory_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void output_file::give_temporary_name() {
    // Locked while nobody else can see it: a sweep of another run that
    // finds the name finds it locked.
    lock_temporary(stream_.native_handle());
    hold_lock();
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

bool output_file::final_name_taken() const {
    struct stat st {};
    return ::fstatat(directory_fd_, final_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The data on the disk before the name leads to them: otherwise a crash
// soon after the rename may leave the name on an empty file, the file it
// replaced gone.
void output_file::flush_data() {
    const int reason = flushed(stream_.native_handle());
    if (reason != 0) throw sonmira_error(error_kind::cannot_write, final_path_, reason);
}

// The rename on the disk. The O_PATH descriptor cannot flush; a directory
// this user may not read cannot be opened to, and keeps its rename
// wherever the file system puts it.
void output_file::flush_directory() {
    const int dir = ::openat(directory_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const int reason = flushed(dir);
    ::close(dir);
    if (reason != 0) throw sonmira_error(error_kind::cannot_write, final_path_, reason);
}

void output_file::commit() {
    if (is_stream()) {
        const int closed = stream_.close_checked();
        if (closed != 0) throw sonmira_error(error_kind::cannot_write, final_path_, closed);
        return;
    }
    if (directory_fd_ < 0) return;
    try {
        bool flushed_unnamed = false;
        if (temp_name_.empty()) {
            check_directory_in_place();
            if (link_onto_free_final_name()) {
                discard();
                return;
            }
            // The final name is taken: this output replaces a file. Its
            // data go to the disk while it has no name, the long part of
            // the commit, so that a kill during the flush leaves nothing;
            // only the instant between the link and the rename leaves a
            // temporary behind.
            flush_data();
            flushed_unnamed = true;
            give_temporary_name();
        }
        const bool replacing = final_name_taken();
        if (replacing && !flushed_unnamed) flush_data();
        const int closed = stream_.close_checked();
        if (closed != 0) throw sonmira_error(error_kind::cannot_write, final_path_, closed);
        check_directory_in_place();
        if (::renameat(directory_fd_, temp_name_.c_str(), directory_fd_, final_name_.c_str()) != 0)
            cannot_create(final_path_, errno);
        temp_name_.clear();
        if (replacing) flush_directory();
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
    // Unlocked only once it is gone or has its final name.
    if (lock_fd_ >= 0) ::close(std::exchange(lock_fd_, -1));
    const int directory = std::exchange(directory_fd_, -1);
    if (owns_directory_) ::close(directory);
}

} // namespace sonmira
