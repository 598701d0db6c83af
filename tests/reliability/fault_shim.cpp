// Loaded with LD_PRELOAD into the program under test, it stands in for
// file systems this machine does not have:
//   SONMIRA_SHIM_NO_UNNAMED_FILES=1   open/openat with O_TMPFILE fail with
//                                     EOPNOTSUPP, as on file systems
//                                     without unnamed files;
//   SONMIRA_SHIM_FAIL_CLOSE_UNDER=D/  close() of a file under directory D
//                                     closes it and fails with EIO, as a
//                                     network file system reports a write
//                                     it could not store.
//   SONMIRA_SHIM_FAIL_READ_UNDER=D/   pread() of a file under directory D
//   SONMIRA_SHIM_FAIL_READ_FROM=N     that reaches byte N or past it fails
//                                     with EIO, as a disk with a bad sector
//                                     does.
//   SONMIRA_SHIM_FAIL_COPY_FROM=N     copy_file_range() reaching byte N of
//                                     its source fails with EIO, as a
//                                     network file system's copy on the
//                                     server may when reads and writes
//                                     still work.
//   SONMIRA_SHIM_COUNT_READS_UNDER=D/ the bytes pread() delivers from files
//   SONMIRA_SHIM_COUNT_READS_TO=F     under directory D are counted, and the
//                                     sum is written to file F at exit, to
//                                     tell how often a file was read.
//   SONMIRA_SHIM_COUNT_FILE_CALLS_TO=F every call that opens, closes or
//                                     looks at a file (open, close and the
//                                     stat family) is counted, and the sum
//                                     written to file F at exit, to tell
//                                     how many a run makes per file.
//   SONMIRA_SHIM_SLOW_READ_UNDER=D/   pread() of a file under directory D
//                                     first waits 200 ms (less when a
//                                     signal comes), as a slow disk or
//                                     network file system keeps a reader
//                                     at it long enough to be stopped.
//   SONMIRA_SHIM_FAIL_FSYNC_UNDER=D/  fsync() of a file under directory D
//                                     fails with EIO, as a disk that
//                                     cannot store what it was given.
//   SONMIRA_SHIM_STALL_FSYNC_UNDER=D/ fsync() of a file under directory D
//                                     is logged (see the call log) and then
//                                     never returns, as a flush of a large
//                                     file to a slow disk takes long: the
//                                     process is in it when it is killed.
//   SONMIRA_SHIM_CALL_LOG=F           every fsync() and renameat() is
//                                     appended to file F as a line:
//                                     "fsync <file>" or "rename <from> <to>".
//   SONMIRA_SHIM_KILL_AT_RENAME=1     renameat() kills the process
//                                     (SIGKILL) instead, as a kill or power
//                                     cut between a temporary's link and
//                                     its rename would.
// The program's own calls are untouched otherwise.

// The fortified inline open wrappers would clash with the definitions here.
#undef _FORTIFY_SOURCE

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <ctime>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <typename function> function next(const char* name) {
    return reinterpret_cast<function>(::dlsym(RTLD_NEXT, name));
}

// The mode argument exists only with O_CREAT or O_TMPFILE.
mode_t mode_argument(int flags, va_list& arguments) {
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return static_cast<mode_t>(va_arg(arguments, unsigned));
    return 0;
}

// What /proc shows of the file open as fd, empty if nothing.
std::string path_of(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool under_directory(int fd, const char* setting) {
    const char* directory = std::getenv(setting);
    if (directory == nullptr || *directory == '\0') return false;
    return path_of(fd).rfind(directory, 0) == 0;
}

bool setting_on(const char* setting) {
    const char* value = std::getenv(setting);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

void log_call(const std::string& line) {
    const char* log = std::getenv("SONMIRA_SHIM_CALL_LOG");
    if (log == nullptr || *log == '\0') return;
    static const auto real_open = next<int (*)(const char*, int, ...)>("open");
    static const auto real_close = next<int (*)(int)>("close");
    const int fd = real_open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    real_close(fd);
}

bool refused_unnamed(int flags) {
    return (flags & O_TMPFILE) == O_TMPFILE && setting_on("SONMIRA_SHIM_NO_UNNAMED_FILES");
}

int failed_with(int error) {
    errno = error;
    return -1;
}

bool failing_read(int fd, size_t count, off64_t offset) {
    const char* from = std::getenv("SONMIRA_SHIM_FAIL_READ_FROM");
    if (from == nullptr || *from == '\0') return false;
    const long long bad = std::atoll(from);
    return offset + static_cast<off64_t>(count) > bad &&
           under_directory(fd, "SONMIRA_SHIM_FAIL_READ_UNDER");
}

void wait_if_slow(int fd) {
    if (!under_directory(fd, "SONMIRA_SHIM_SLOW_READ_UNDER")) return;
    timespec wait{0, 200'000'000};
    ::nanosleep(&wait, nullptr); // a signal cuts it short
}

long long bytes_counted = 0;

void count_read(int fd, ssize_t got) {
    const char* to = std::getenv("SONMIRA_SHIM_COUNT_READS_TO");
    if (got <= 0 || to == nullptr || *to == '\0') return;
    if (under_directory(fd, "SONMIRA_SHIM_COUNT_READS_UNDER")) bytes_counted += got;
}

__attribute__((destructor)) void write_count() {
    const char* to = std::getenv("SONMIRA_SHIM_COUNT_READS_TO");
    if (to == nullptr || *to == '\0') return;
    if (std::FILE* out = std::fopen(to, "w")) {
        std::fprintf(out, "%lld\n", bytes_counted);
        std::fclose(out);
    }
}

long long file_calls_counted = 0;

void count_file_call() { ++file_calls_counted; }

__attribute__((destructor)) void write_file_calls() {
    const char* to = std::getenv("SONMIRA_SHIM_COUNT_FILE_CALLS_TO");
    if (to == nullptr || *to == '\0') return;
    if (std::FILE* out = std::fopen(to, "w")) {
        std::fprintf(out, "%lld\n", file_calls_counted);
        std::fclose(out);
    }
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    count_file_call();
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refused_unnamed(flags) ? failed_with(EOPNOTSUPP) : real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    count_file_call();
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refused_unnamed(flags) ? failed_with(EOPNOTSUPP) : real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    count_file_call();
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refused_unnamed(flags) ? failed_with(EOPNOTSUPP) : real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    count_file_call();
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refused_unnamed(flags) ? failed_with(EOPNOTSUPP) : real(dir, path, flags, mode);
}

int close(int fd) {
    count_file_call();
    static const auto real = next<int (*)(int)>("close");
    const bool fail = under_directory(fd, "SONMIRA_SHIM_FAIL_CLOSE_UNDER");
    const int closed = real(fd);
    return fail ? failed_with(EIO) : closed;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (failing_read(fd, count, offset)) return failed_with(EIO);
    wait_if_slow(fd);
    const ssize_t got = real(fd, buffer, count, offset);
    count_read(fd, got);
    return got;
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    if (failing_read(fd, count, offset)) return failed_with(EIO);
    wait_if_slow(fd);
    const ssize_t got = real(fd, buffer, count, offset);
    count_read(fd, got);
    return got;
}

ssize_t copy_file_range(int in, off64_t* in_offset, int out, off64_t* out_offset, size_t count,
                        unsigned flags) {
    const char* from = std::getenv("SONMIRA_SHIM_FAIL_COPY_FROM");
    if (from != nullptr && *from != '\0' && in_offset != nullptr &&
        *in_offset + static_cast<off64_t>(count) > std::atoll(from))
        return failed_with(EIO);
    static const auto real =
        next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    return real(in, in_offset, out, out_offset, count, flags);
}

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    log_call("fsync " + path_of(fd));
    if (under_directory(fd, "SONMIRA_SHIM_STALL_FSYNC_UNDER"))
        for (;;) ::pause();
    return under_directory(fd, "SONMIRA_SHIM_FAIL_FSYNC_UNDER") ? failed_with(EIO) : real(fd);
}

int renameat(int old_dir, const char* old_path, int new_dir, const char* new_path) {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    if (setting_on("SONMIRA_SHIM_KILL_AT_RENAME")) ::raise(SIGKILL);
    log_call(std::string("rename ") + old_path + " " + new_path);
    return real(old_dir, old_path, new_dir, new_path);
}

// The stat family, counted and passed on.
int stat(const char* path, struct stat* st) {
    static const auto real = next<int (*)(const char*, struct stat*)>("stat");
    count_file_call();
    return real(path, st);
}

int lstat(const char* path, struct stat* st) {
    static const auto real = next<int (*)(const char*, struct stat*)>("lstat");
    count_file_call();
    return real(path, st);
}

int fstat(int fd, struct stat* st) {
    static const auto real = next<int (*)(int, struct stat*)>("fstat");
    count_file_call();
    return real(fd, st);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
    static const auto real = next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    count_file_call();
    return real(dir, path, st, flags);
}

int stat64(const char* path, struct stat64* st) {
    static const auto real = next<int (*)(const char*, struct stat64*)>("stat64");
    count_file_call();
    return real(path, st);
}

int lstat64(const char* path, struct stat64* st) {
    static const auto real = next<int (*)(const char*, struct stat64*)>("lstat64");
    count_file_call();
    return real(path, st);
}

int fstat64(int fd, struct stat64* st) {
    static const auto real = next<int (*)(int, struct stat64*)>("fstat64");
    count_file_call();
    return real(fd, st);
}

int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
    static const auto real = next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    count_file_call();
    return real(dir, path, st, flags);
}

} // extern "C"
