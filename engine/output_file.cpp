#include "output_file.h"

#include "sonmira_error.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace sonmira {

namespace {

[[noreturn]] void cannot_create(const std::string& final_path, int reason) {
    throw sonmira_error(error_kind::cannot_create, final_path, reason);
}

} // namespace

std::string output_file::temp_path_for(const std::string& final_path) {
    const auto slash = final_path.rfind('/');
    const auto name_at = slash == std::string::npos ? 0 : slash + 1;
    return final_path.substr(0, name_at) + "." + final_path.substr(name_at) + ".part";
}

output_file output_file::create(const std::string& final_path) {
    output_file output;
    output.final_path_ = final_path;
    output.temp_path_ = temp_path_for(final_path);
    try {
        output.stream_ = file_stream::create(output.temp_path_);
    } catch (const sonmira_error& error) {
        // The user named the final file; the temporary name is ours.
        output.temp_path_.clear();
        cannot_create(final_path, error.os_error());
    }
    return output;
}

output_file::~output_file() {
    discard();
}

output_file::output_file(output_file&& other) noexcept
    : stream_(std::move(other.stream_)), final_path_(std::move(other.final_path_)),
      temp_path_(std::exchange(other.temp_path_, {})) {}

output_file& output_file::operator=(output_file&& other) noexcept {
    if (this != &other) {
        discard();
        stream_ = std::move(other.stream_);
        final_path_ = std::move(other.final_path_);
        temp_path_ = std::exchange(other.temp_path_, {});
    }
    return *this;
}

void output_file::commit() {
    stream_.close();
    if (temp_path_.empty()) return;
    const std::string temp_path = std::exchange(temp_path_, {});
    if (std::rename(temp_path.c_str(), final_path_.c_str()) != 0) {
        const int reason = errno;
        std::remove(temp_path.c_str());
        cannot_create(final_path_, reason);
    }
}

void output_file::discard() {
    stream_.close();
    if (temp_path_.empty()) return;
    std::remove(temp_path_.c_str());
    temp_path_.clear();
}

} // namespace sonmira
