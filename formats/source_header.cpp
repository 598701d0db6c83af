/*
 * Tries the containers in turn, WAV, AIFF, Sun audio and then coded audio by name, and returns at
 * the first match, so a later test runs only when the earlier ones failed.
 */
#include "source_header.h"

#include "file_stream.h"
#include "foreign_container.h"

namespace sonmira {

source_header read_source_header(file_stream& stream, const scan_progress& progress) {
    source_header header;
    header.size_bytes = stream.size();
    header.wave = wave_container_of(stream);
    // Wave64 takes this branch too, but read_wave_header then sets only the container and reads no
    // chunks.
    if (header.wave != wave_container::none) {
        header.wav = read_wave_header(stream, progress);
        return header;
    }
    header.aiff = is_aiff(stream);
    if (!header.aiff && is_sun_audio(stream)) {
        header.au = true;
        header.au_values = read_sun_audio_header(stream);
        return header;
    }
    if (!header.aiff) {
        header.foreign_container = foreign_container_of(stream);
        if (header.foreign_container.empty()) header.foreign_container = foreign_form_of(stream);
        return header;
    }
    try {
        read_aiff_info_of_file(stream, header.aiff_values, progress);
    } catch (const sonmira_error& error) {
        // Other kinds, such as cannot_read, go on to the caller; these two leave aiff true beside
        // the stored error.
        if (error.kind() != error_kind::invalid_rate && error.kind() != error_kind::damaged_header)
            throw;
        header.aiff_error = error;
    }
    return header;
}

} // namespace sonmira
