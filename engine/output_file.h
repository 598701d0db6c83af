#pragma once

#include "file_stream.h"

#include <optional>
#include <span>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace sonmira {

// Where an output name leads.
enum class output_target {
    file,   // a regular file, or no file yet: written whole or not at all
    stream, // standard output (standard_stream_name) or another descriptor
            // of ours by name (/dev/stdout), or an existing character
            // device or FIFO, also through a symbolic link (/dev/null):
            // written as it comes, never replaced
};
// Refuses an existing name that is neither: a directory (cannot_create,
// EISDIR), a socket or block device (unusable_output).
output_target output_target_of(const std::string& path);

// Where an output name leads, and what is there: one look at the name for
// all a check asks of it.
struct output_lookup {
    output_target target = output_target::file;
    // What the name leads to, followed through links, or what the
    // descriptor of ours it names is open on (`1<> file`: written through
    // in place); none where nothing is there yet.
    std::optional<struct stat> found;
};
// Refuses as output_target_of does.
output_lookup look_up_output(const std::string& path);

class output_file;

// The directories a run's outputs go to, each opened once for the run: an
// output created through them borrows its directory's descriptor, as long
// as the name still leads to that directory. Outlives those outputs.
class output_directories {
public:
    output_directories() = default;
    ~output_directories();
    output_directories(const output_directories&) = delete;
    output_directories& operator=(const output_directories&) = delete;

private:
    friend class output_file;
    struct held {
        int fd = -1; // O_PATH
        dev_t device = 0;
        ino_t inode = 0;
    };
    // The directory path leads to now; throws cannot_create naming
    // final_path.
    const held& open(const std::string& path, const std::string& final_path);

    std::unordered_map<std::string, held> held_;
    // Descriptors of directories a name no longer leads to: outputs may
    // still hold them.
    std::vector<int> retired_;
};

// An output written as a temporary file in its final directory and put
// under its final name only when finished, so that a crash never leaves a
// short file that looks complete and an existing file is replaced only by
// a finished one, in one step.
//
// The temporary has no name at all where the file system allows it
// (O_TMPFILE): nothing to see, nothing left by a killed run. Elsewhere it
// gets a short random name, created exclusively without following links,
// so no other run and no planted link shares it. An unnamed temporary whose
// final name is free is linked straight to it; otherwise it is linked under
// a random name and renamed over the existing file. All of it happens relative
// to the directory opened at create, which also finds the temporary again
// when the directory was renamed meanwhile.
//
// A temporary with a name is locked (flock) from the moment it has that
// name until it is under its final name or gone, so that a later run can
// tell the temporaries of runs that died (killed, or the machine went down)
// from those being written: see remove_stale_temporaries. An unnamed one
// is nobody else's to find, and is locked only if it needs a name. An
// output that replaces an existing file is flushed to the disk before the
// rename (an unnamed one before it gets a name at all, so that a kill
// during the flush leaves nothing) and its directory after it, so that a
// crash leaves the old file or the new one, whole; a new name is not
// flushed, as cp does not.
//
// An output whose name leads to a stream is none of that: it is opened as
// it is and written in order (see open_stream).
class output_file {
public:
    output_file() = default;
    ~output_file(); // removes the temporary file unless committed
    output_file(output_file&&) noexcept;
    output_file& operator=(output_file&&) noexcept;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Throws cannot_create naming final_path: the directory cannot be
    // opened or written, or an existing file of that name could not be
    // written by this user (which a plain create would refuse too).
    static output_file create(const std::string& final_path,
                              output_directories* directories = nullptr);

    // A stream output: nothing created or replaced, no temporary; commit
    // only closes it. Throws cannot_create.
    static output_file open_stream(const std::string& final_path);
    // Written in order, so its header cannot be rewritten once data follow.
    bool is_stream() const { return stream_.is_sequential(); }

    file_stream& stream() { return stream_; }
    const std::string& final_path() const { return final_path_; }
    // Closes, checking the close, and puts the file under its final name
    // (a stream is only closed); the last of several runs to commit one
    // name wins it. A failed flush or close throws cannot_write, a final
    // name that cannot be given (the directory gone or moved, a directory
    // of that name) cannot_create; the temporary is removed first, and a
    // file of the final name stays as it was.
    void commit();
    // Closes and removes the temporary file.
    void discard();

private:
    bool link_unnamed(const std::string& name);
    void give_temporary_name(); // links the unnamed temporary into the directory
    void hold_lock();
    bool link_onto_free_final_name();
    void check_directory_in_place() const;
    bool final_name_taken() const;
    void flush_data();
    void flush_directory();

    file_stream stream_;
    std::string final_path_;
    std::string directory_path_;
    std::string final_name_; // in the directory
    int directory_fd_ = -1;  // O_PATH, open from create to commit or discard
    bool owns_directory_ = true; // else borrowed from output_directories
    dev_t directory_device_ = 0;
    ino_t directory_inode_ = 0;
    std::string temp_name_; // in the directory; empty while unnamed or once gone
    // Another descriptor of the temporary: its lock outlives the checked
    // close of the stream until the temporary is renamed or removed.
    int lock_fd_ = -1;
};

// Removes, from the directories the file outputs at these paths are
// written to (each directory once; a stream output's directory is none of
// the run's business), the temporaries of runs that were killed or went
// down with the machine: files of a temporary's name that are ours (the
// user we run as), unwritten for some minutes, and that no live run holds
// locked. Those of runs still writing, here or in another process, stay;
// so do other users' files. Nothing fails: a directory that cannot be read
// or a file that cannot be removed is left.
void remove_stale_temporaries(std::span<const std::string> output_paths);
// The same for outputs given a few at a time (each entry's), so that a long
// list of them needs no copy: swept holds the directories swept so far.
void remove_stale_temporaries(std::span<const std::string> output_paths,
                              std::unordered_set<std::string>& swept);

} // namespace sonmira
