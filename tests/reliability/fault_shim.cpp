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
// The program's own calls are untouched otherwise.

// The fortified inline open wrappers would clash with the definitions here.
#undef _FORTIFY_SOURCE

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <typename function> function next(const char* name) {
    return reinterpret_cast<function>(::dlsym(RTLD_NEXT, name));
}

bool refused_unnamed(int flags) {
    const char* setting = std::getenv("SONMIRA_SHIM_NO_UNNAMED_FILES");
    return (flags & O_TMPFILE) == O_TMPFILE && setting != nullptr && std::strcmp(setting, "1") == 0;
}

// The mode argument exists only with O_CREAT or O_TMPFILE.
mode_t mode_argument(int flags, va_list& arguments) {
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
        return static_cast<mode_t>(va_arg(arguments, unsigned));
    return 0;
}

bool under_directory(int fd, const char* setting) {
    const char* directory = std::getenv(setting);
    if (directory == nullptr || *directory == '\0') return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    return std::strncmp(target, directory, std::strlen(directory)) == 0;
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

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refused_unnamed(flags) ? failed_with(EOPNOTSUPP) : real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refused_unnamed(flags) ? failed_with(EOPNOTSUPP) : real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refused_unnamed(flags) ? failed_with(EOPNOTSUPP) : real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return refused_unnamed(flags) ? failed_with(EOPNOTSUPP) : real(dir, path, flags, mode);
}

int close(int fd) {
    static const auto real = next<int (*)(int)>("close");
    const bool fail = under_directory(fd, "SONMIRA_SHIM_FAIL_CLOSE_UNDER");
    const int closed = real(fd);
    return fail ? failed_with(EIO) : closed;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    if (failing_read(fd, count, offset)) return failed_with(EIO);
    const ssize_t got = real(fd, buffer, count, offset);
    count_read(fd, got);
    return got;
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    if (failing_read(fd, count, offset)) return failed_with(EIO);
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

} // extern "C"
