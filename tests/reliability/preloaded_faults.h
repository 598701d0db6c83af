#pragma once

#include <cstdlib>
#include <string>

namespace sonmira::test {

// Faults of file systems this machine does not have, for the processes
// started while an object of this class lives: the environment then loads
// fault_shim.cpp's library into them (SONMIRA_FAULT_SHIM_PATH).
struct file_system_faults {
    bool no_unnamed_files = false;     // O_TMPFILE is refused
    std::string fail_close_under = {}; // close() of files under this directory ("dir/") fails
    std::string fail_read_under = {};  // reads of files under this directory ("dir/")
    long long fail_read_from = 0;      // that reach this byte fail
    long long fail_copy_from = 0;      // kernel copies reaching this source byte fail (0: none)
    std::string count_reads_under = {}; // bytes read from files under this directory ("dir/")
    std::string count_reads_to = {};    // are counted into this file at exit
    std::string count_file_calls_to = {}; // opens, closes and stats are counted into this file at exit
    std::string slow_read_under = {};  // reads of files under this directory ("dir/") are slow
    std::string fail_flush_under = {}; // fsync() of files under this directory ("dir/") fails
    std::string stall_flush_under = {}; // fsync() of files under this directory never returns
    std::string call_log = {};         // fsync and rename calls are logged to this file
    bool kill_at_rename = false;       // the process is killed where it would rename
};

class preloaded_faults {
public:
    explicit preloaded_faults(const file_system_faults& faults) {
        ::setenv("LD_PRELOAD", SONMIRA_FAULT_SHIM_PATH, 1);
        // A sanitizer build's runtime wants to come first; the shim does.
        if (const char* options = std::getenv("ASAN_OPTIONS")) asan_options_ = options;
        ::setenv("ASAN_OPTIONS", (asan_options_ + ":verify_asan_link_order=0").c_str(), 1);
        ::setenv("SONMIRA_SHIM_NO_UNNAMED_FILES", faults.no_unnamed_files ? "1" : "0", 1);
        ::setenv("SONMIRA_SHIM_FAIL_CLOSE_UNDER", faults.fail_close_under.c_str(), 1);
        ::setenv("SONMIRA_SHIM_FAIL_READ_UNDER", faults.fail_read_under.c_str(), 1);
        ::setenv("SONMIRA_SHIM_FAIL_READ_FROM", std::to_string(faults.fail_read_from).c_str(), 1);
        ::setenv("SONMIRA_SHIM_FAIL_COPY_FROM",
                 faults.fail_copy_from > 0 ? std::to_string(faults.fail_copy_from).c_str() : "", 1);
        ::setenv("SONMIRA_SHIM_COUNT_READS_UNDER", faults.count_reads_under.c_str(), 1);
        ::setenv("SONMIRA_SHIM_COUNT_READS_TO", faults.count_reads_to.c_str(), 1);
        ::setenv("SONMIRA_SHIM_COUNT_FILE_CALLS_TO", faults.count_file_calls_to.c_str(), 1);
        ::setenv("SONMIRA_SHIM_SLOW_READ_UNDER", faults.slow_read_under.c_str(), 1);
        ::setenv("SONMIRA_SHIM_FAIL_FSYNC_UNDER", faults.fail_flush_under.c_str(), 1);
        ::setenv("SONMIRA_SHIM_STALL_FSYNC_UNDER", faults.stall_flush_under.c_str(), 1);
        ::setenv("SONMIRA_SHIM_CALL_LOG", faults.call_log.c_str(), 1);
        ::setenv("SONMIRA_SHIM_KILL_AT_RENAME", faults.kill_at_rename ? "1" : "0", 1);
    }
    ~preloaded_faults() {
        for (const char* name :
             {"LD_PRELOAD", "SONMIRA_SHIM_NO_UNNAMED_FILES", "SONMIRA_SHIM_FAIL_CLOSE_UNDER",
              "SONMIRA_SHIM_FAIL_READ_UNDER", "SONMIRA_SHIM_FAIL_READ_FROM",
              "SONMIRA_SHIM_FAIL_COPY_FROM", "SONMIRA_SHIM_COUNT_READS_UNDER",
              "SONMIRA_SHIM_COUNT_READS_TO", "SONMIRA_SHIM_COUNT_FILE_CALLS_TO",
              "SONMIRA_SHIM_SLOW_READ_UNDER",
              "SONMIRA_SHIM_FAIL_FSYNC_UNDER", "SONMIRA_SHIM_STALL_FSYNC_UNDER",
              "SONMIRA_SHIM_CALL_LOG", "SONMIRA_SHIM_KILL_AT_RENAME"})
            ::unsetenv(name);
        if (asan_options_.empty())
            ::unsetenv("ASAN_OPTIONS");
        else
            ::setenv("ASAN_OPTIONS", asan_options_.c_str(), 1);
    }
    preloaded_faults(const preloaded_faults&) = delete;
    preloaded_faults& operator=(const preloaded_faults&) = delete;

private:
    std::string asan_options_;
};

} // namespace sonmira::test
