#pragma once

#include <streambuf>

namespace sonmira {

// stdout or stderr as a stream buffer that remembers why a write failed,
// so that the call can end with the error as GNU tools do. A reader that
// went away (EPIPE: `| head -1`) is not counted: it costs the lines it
// did not read, not the call.
class output_stream_buffer : public std::streambuf {
  public:
    explicit output_stream_buffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~output_stream_buffer() override { sync(); }

    // errno of the first failed write (EPIPE aside), 0 when none failed.
    int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    void write_out();

    int fd_;
    int error_ = 0;
    char buffer_[4096];
};

} // namespace sonmira
