/*
 * Drains a stream's buffer to a file descriptor; overflow and sync report success even after a
 * failed write, which is kept in error_ instead.
 */
#include "cli_output_stream.h"

#include <cerrno>
#include <unistd.h>

namespace sonmira {

void output_stream_buffer::write_out() {
    const char* at = pbase();
    while (at < pptr()) {
        const ssize_t put = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // The first error stays in error_ and later ones do not replace it. EPIPE is not
            // recorded, and a write of zero bytes counts as ENOSPC.
            if (put < 0 && errno != EPIPE && error_ == 0) error_ = errno;
            if (put == 0 && error_ == 0) error_ = ENOSPC;
            break;
        }
        at += put;
    }
    // What could not be written is dropped: the next line gets its chance.
    setp(buffer_, buffer_ + sizeof buffer_);
}

output_stream_buffer::int_type output_stream_buffer::overflow(int_type c) {
    write_out();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int output_stream_buffer::sync() {
    write_out();
    return 0;
}

} // namespace sonmira
