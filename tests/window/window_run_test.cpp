// "Do it" from the window: the run's settings gathered from the controls,
// its feedback on the window, "Stop it", errors, and the progress bar.

#include "conv_settings.h"
#include "doit_run.h"
#include "sndfile_peer.h"
#include "sonmira1.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sndfile.h>

#include <chrono>
#include <filesystem>
#include <set>

using namespace sonmira;
using namespace sonmira::test;

namespace {

// Runs conversions by clicking "Do it" in a real window and checks both the files written and what
// the window shows. The tests write sources to a temporary directory, list them, set the controls
// through the helpers and click; the click returns when the run is over. Whatever has to happen
// during a run, such as a stop, a close or a change to the files, is queued on a zero timer
// beforehand and fires when the run handles its events. The stop flag is global and shared between
// windows, so the window fixture clears it at its end.
struct open_window {
    dialog_recorder boxes;
    TForm1 form{boxes};
    open_window() { form.show(); }
    // Also runs when a failed check returns early from a test, so a stop request left standing
    // does not reach the next test's run.
    ~open_window() { stop_requested = 0; }
};

// Raw 16-bit mono, big-endian in, little-endian raw out: every sample's two
// bytes change places.
void choose_raw_swap(QWidget& form) {
    // The output settings come along with the source's. Tests that need another container call
    // this first and then click the entries that differ, since a later click replaces the choice.
    click_entry(form, "src_type", 0);
    click_entry(form, "src_most", 0);
    click_entry(form, "src_byteord", 0);
    click_entry(form, "dst_type", 0);
    click_entry(form, "dst_byteord", 1);
    control<QComboBox>(form, "bitrate")->setCurrentIndex(0);
}

QString caption(QWidget& form, const char* name) {
    return control<QPushButton>(form, name)->text();
}

QString str(const std::string& s) {
    return QString::fromStdString(s);
}

// Ready with raw PCM output: all but the rate box.
const QString ready_controls = QString(switchable_controls().join(' ')).remove(" dst_srate");

// What the window shows each time a run lets it handle its events; a
// change is noted once.
struct run_watcher {
    QStringList statuses, doit_captions, bye_captions, enabled, progress;
    QTimer look;

    // A timer with interval 0 fires whenever events are handled, so during a run it looks at the
    // window exactly when a user could see it change. The callback keeps this object's address and
    // the form's: the watcher must stay where it is and must not outlive the form.
    explicit run_watcher(QWidget& form) {
        look.setInterval(0);
        QObject::connect(&look, &QTimer::timeout, [this, &form] {
            note(statuses, status_text(form));
            note(doit_captions, caption(form, "doit"));
            note(bye_captions, caption(form, "bye"));
            note(enabled, enabled_controls(form));
            auto* bar = control<QProgressBar>(form, "ProgressBar1");
            note(progress, QStringLiteral("%1/%2").arg(bar->value()).arg(bar->maximum()));
        });
        look.start();
    }
    static void note(QStringList& seen, const QString& now) {
        // Compares with the last entry alone, so a value that comes back later is noted again. The
        // progress of a second file shows up that way, although it repeats the first one's.
        if (seen.isEmpty() || seen.last() != now) seen.append(now);
    }
};

// The names in a directory that start with a dot: temporaries of a run.
QStringList hidden_files(const std::filesystem::path& directory) {
    QStringList hidden;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        // Reading the first character is fine here, as a directory entry's name is never empty.
        if (name.front() == '.') hidden.append(str(name));
    }
    return hidden;
}

std::uint32_t le32_at(const bytes& file, std::size_t at) {
    // Each byte is widened before the shift. A plain byte would be promoted to int, where a top
    // byte of 0x80 or more shifted by 24 reaches the sign bit. The bytes 44 AC 00 00 give 44100.
    // The caller has to make sure that four bytes exist at the offset.
    return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8 |
           std::uint32_t(file[at + 2]) << 16 | std::uint32_t(file[at + 3]) << 24;
}

// Settings for a 16-bit mono raw source into a WAV output.
void choose_raw_to_wav(QWidget& form) {
    // The output type has to change before the rate is typed: with raw output the rate box is
    // switched off. The little-endian output order chosen by the swap settings already suits a
    // WAV.
    choose_raw_swap(form);
    click_entry(form, "dst_type", 1); // WAV, little-endian
    QTest::keyClicks(control<QComboBox>(form, "dst_srate")->lineEdit(), QStringLiteral("44100"));
}

// Waits until the window has the keyboard, as a user's window has.
bool activate(QWidget& form) {
    // Activation is only a request to the platform, so the wait reports whether it was granted.
    // Tests about focus and keys fail at once without it.
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

} // namespace

class run_test : public QObject {
    Q_OBJECT

  private slots:
    // The tests compare the system's reason for a failed open word for word, so its language is
    // fixed once before them.
    void initTestCase() { system_reasons_in_english(); }
    void a_run_converts_every_entry_and_reports_the_count();
    void the_window_shows_the_run_while_it_goes();
    void the_window_is_drawn_once_per_interval_not_per_block();
    void stop_it_ends_the_run_after_the_current_block();
    void a_failed_check_shows_its_box_and_starts_nothing();
    void a_typed_sample_rate_counts();
    void a_typed_rate_reaches_the_header_as_typed_data();
    void a_typed_rate_reaches_the_header_as_typed();
    void an_error_shows_the_error_box_and_leaves_the_window_ready();
    void a_source_cut_short_shows_the_error_box_and_keeps_what_it_delivered();
    void a_file_holding_less_than_its_header_states_converts_and_says_so();
    void a_recordings_time_reference_and_history_go_into_its_output();
    void the_checks_of_every_source_show_in_the_error_box();
    void an_output_folder_that_cannot_take_the_outputs_is_refused_first();
    void closing_the_window_during_a_run_stops_it();
    void closing_during_a_run_still_shows_the_run_error();
    void return_on_do_it_runs_and_the_focus_comes_back_to_it();
    void escape_during_a_run_stops_it_data();
    void escape_during_a_run_stops_it();
    void progress_bar_data();
    void progress_bar();
};

void run_test::a_run_converts_every_entry_and_reports_the_count() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {0x01, 0x02, 0x03, 0x04});
    write_file(dir.file("b.raw"), {0xAA, 0xBB});
    // An empty source is a valid one: it counts among the 3 processed and yields an empty output.
    write_file(dir.file("c.raw"), {});
    std::filesystem::create_directory(dir.path() / "out");

    open_window w;
    add_files(w.form, w.boxes,
              {str(dir.file("a.raw")), str(dir.file("b.raw")), str(dir.file("c.raw"))});
    choose_raw_swap(w.form);
    // A directory typed without its final "/" gets one once the run starts.
    const QString out = str(dir.file("out"));
    control<QLineEdit>(w.form, "dest_path")->setText(out);
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{0});
    QCOMPARE(status_text(w.form), QStringLiteral("finished: 3 file(s) processed"));
    // The field itself is changed, not just the path used for the run.
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), out + "/");
    // The swap works on pairs, so 01 02 03 04 becomes 02 01 04 03.
    QCOMPARE(read_file(dir.file("out/a.raw.pcm")), (bytes{0x02, 0x01, 0x04, 0x03}));
    QCOMPARE(read_file(dir.file("out/b.raw.pcm")), (bytes{0xBB, 0xAA}));
    QCOMPARE(read_file(dir.file("out/c.raw.pcm")), bytes{});
    QCOMPARE(enabled_controls(w.form), ready_controls);
    QCOMPARE(caption(w.form, "bye"), QStringLiteral("Bye"));
    QCOMPARE(caption(w.form, "doit"), QStringLiteral("Do it"));
    QCOMPARE(control<QProgressBar>(w.form, "ProgressBar1")->value(), 0);
}

void run_test::the_window_shows_the_run_while_it_goes() {
    // Two files of three whole blocks each: with no pause between its
    // looks, the window is looked at every time the run lets it handle its
    // events, after every block.
    constexpr std::size_t block = 64800;
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(3 * block));
    write_file(dir.file("b.raw"), counting_bytes(3 * block));

    open_window w;
    // No pause means that events are handled after every block, which the expected lists below
    // count on.
    w.form.run_host().set_event_interval(std::chrono::milliseconds(0));
    add_files(w.form, w.boxes, {str(dir.file("a.raw")), str(dir.file("b.raw"))});
    choose_raw_swap(w.form);

    run_watcher seen(w.form);
    click(w.form, "doit");
    // Stopped before anything else handles events, so the lists hold the run's own states and not
    // the finished window.
    seen.look.stop();

    QCOMPARE(seen.statuses, QStringList{"preparing...processing..."});
    // File number and bytes left. Each file has 3 x 64800 = 194400 bytes, and the first look comes
    // after a block, so the captions start at 194400 - 64800 = 129600.
    QCOMPARE(seen.doit_captions,
             (QStringList{"1: 129600", "1: 64800", "1: 0", "2: 129600", "2: 64800", "2: 0"}));
    QCOMPARE(seen.bye_captions, QStringList{"Stop it"});
    // During a run just the stop button and the source list stay on; the controls the run was set
    // up from are off.
    QCOMPARE(seen.enabled, QStringList{"bye src_files"});
    // The maximum is one file's length, so the bar starts again with the second file.
    QCOMPARE(seen.progress, (QStringList{"64800/194400", "129600/194400", "194400/194400",
                                         "64800/194400", "129600/194400", "194400/194400"}));
    QCOMPARE(status_text(w.form), QStringLiteral("finished: 2 file(s) processed"));
    QCOMPARE(enabled_controls(w.form), ready_controls);
}

void run_test::the_window_is_drawn_once_per_interval_not_per_block() {
    // Six blocks, and an interval far longer than the run: the window
    // handles its events after the first block only, and shows the end.
    constexpr std::size_t block = 64800;
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(3 * block));
    write_file(dir.file("b.raw"), counting_bytes(3 * block));

    open_window w;
    w.form.run_host().set_event_interval(std::chrono::hours(1));
    add_files(w.form, w.boxes, {str(dir.file("a.raw")), str(dir.file("b.raw"))});
    choose_raw_swap(w.form);

    run_watcher seen(w.form);
    click(w.form, "doit");
    seen.look.stop();

    // One look, after the first block: 129600 of 194400 bytes are left. The second file is never
    // drawn.
    QCOMPARE(seen.doit_captions, QStringList{"1: 129600"});
    QCOMPARE(seen.progress, QStringList{"64800/194400"});
    QCOMPARE(status_text(w.form), QStringLiteral("finished: 2 file(s) processed"));
    QCOMPARE(caption(w.form, "doit"), QStringLiteral("Do it"));
    QCOMPARE(control<QProgressBar>(w.form, "ProgressBar1")->value(), 0);
    // The interval affects drawing alone; the second file is converted whole.
    QCOMPARE(read_file(dir.file("b.raw.pcm")).size(), 3 * block);

    // The next run is again shown from its first block.
    seen.doit_captions.clear();
    // The interval has not passed since the first run's look. A run that carried the old time over
    // would show nothing, so the timer has to begin anew with each run.
    seen.look.start();
    click(w.form, "doit");
    seen.look.stop();
    QCOMPARE(seen.doit_captions, QStringList{"1: 129600"});
}

void run_test::stop_it_ends_the_run_after_the_current_block() {
    temp_dir dir;
    // 20 MiB are 20971520 bytes, more than 323 blocks, so plenty is left to do when the stop
    // arrives.
    const bytes big = counting_bytes(20 * 1024 * 1024);
    write_file(dir.file("big.raw"), big);
    write_file(dir.file("next.raw"), {1, 2});

    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("big.raw")), str(dir.file("next.raw"))});
    choose_raw_swap(w.form);
    // The click lands while the run handles its events after the first block.
    QTimer::singleShot(0, [&] { click(w.form, "bye"); });
    // Returns after the run has ended, with the queued click handled inside it.
    click(w.form, "doit");

    QVERIFY(w.form.isVisible());
    // The file that was being converted does not count, hence 0.
    QCOMPARE(status_text(w.form),
             QStringLiteral("user interruption, 0 file(s) completely processed"));
    const bytes done = read_file(dir.file("big.raw.pcm"));
    // Exactly one block: the run finishes the block it is in, keeps what it wrote and starts no
    // other.
    QCOMPARE(done.size(), std::size_t{64800});
    QCOMPARE((bytes(done.begin(), done.begin() + 4)), (bytes{0x01, 0x00, 0x03, 0x02}));
    QVERIFY(!std::filesystem::exists(dir.file("next.raw.pcm")));
    // The run clears the request itself; otherwise the next run would stop as well.
    QCOMPARE(stop_requested, 0);
    QCOMPARE(caption(w.form, "bye"), QStringLiteral("Bye"));
    QCOMPARE(enabled_controls(w.form), ready_controls);

    // Outside a run the same button closes the window, so the earlier click and this one show both
    // of its meanings.
    click(w.form, "bye");
    QVERIFY(!w.form.isVisible());
}

void run_test::a_failed_check_shows_its_box_and_starts_nothing() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {1, 2});
    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("a.raw"))});
    // No setting has been chosen, and the missing bitrate is the one reported.
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{1});
    QCOMPARE(w.boxes.shown[0].kind, QStringLiteral("message"));
    QCOMPARE(w.boxes.shown[0].text, QStringLiteral("please select a bitrate"));
    QCOMPARE(w.boxes.shown[0].title, QStringLiteral("no bitrate"));
    // Still the text from adding the file: the check comes before the run writes any status.
    QCOMPARE(status_text(w.form), QStringLiteral("1 file(s) in list"));
    // No output type chosen: the rate box is on as well.
    QCOMPARE(enabled_controls(w.form), switchable_controls().join(' '));
    QVERIFY(!std::filesystem::exists(dir.file("a.raw.pcm")));
}

void run_test::a_typed_sample_rate_counts() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {0x01, 0x02, 0x03, 0x04});
    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("a.raw"))});
    choose_raw_swap(w.form);
    click_entry(w.form, "dst_type", 1); // WAV, little-endian
    auto* rate = control<QComboBox>(w.form, "dst_srate");
    QTest::keyClicks(rate->lineEdit(), QStringLiteral("22050"));
    // The rate matches no entry of the box, so the run has to take it from the text and not from
    // the index.
    QCOMPARE(rate->currentIndex(), -1);
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{0});
    // Compared byte by byte. The RIFF size is 36 + 4 = 40, 22050 is 0x5622 and so stored as 22 56,
    // and the byte rate is 22050 x 2 = 44100. The samples are swapped because the source is
    // big-endian and WAV is not.
    QCOMPARE(read_file(dir.file("a.raw.wav")),
             concat({text("RIFF"),
                     {40, 0, 0, 0},
                     text("WAVE"),
                     text("fmt "),
                     {16, 0, 0, 0},
                     {1, 0},                   // PCM
                     {1, 0},                   // one channel
                     {0x22, 0x56, 0x00, 0x00}, // 22050 Hz
                     {0x44, 0xAC, 0x00, 0x00}, // 44100 bytes per second
                     {2, 0},                   // bytes per frame
                     {16, 0},                  // bits
                     text("data"),
                     {4, 0, 0, 0},
                     {0x02, 0x01, 0x04, 0x03}}));
}

void run_test::an_error_shows_the_error_box_and_leaves_the_window_ready() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {0x01, 0x02});
    write_file(dir.file("gone.raw"), {0x03, 0x04});
    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("a.raw")), str(dir.file("gone.raw"))});
    choose_raw_swap(w.form);
    // Removed after listing and before the run, so the list still names a file that cannot be
    // opened.
    std::filesystem::remove(dir.file("gone.raw"));
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{1});
    QCOMPARE(w.boxes.shown[0].kind, QStringLiteral("error"));
    // The window's own text, then the system's reason on a line of its own.
    QCOMPARE(w.boxes.shown[0].text,
             QStringLiteral("Datei %1 kann nicht geöffnet werden.\nNo such file or directory")
                 .arg(str(dir.file("gone.raw"))));
    QCOMPARE(w.boxes.shown[0].title, QStringLiteral("window_run_test"));
    // Refused before anything was written, the entry before it included.
    QVERIFY(!std::filesystem::exists(dir.file("a.raw.pcm")));
    QCOMPARE(enabled_controls(w.form), ready_controls);
    QCOMPARE(caption(w.form, "bye"), QStringLiteral("Bye"));
    QCOMPARE(caption(w.form, "doit"), QStringLiteral("Do it"));
    QCOMPARE(stop_requested, 0);
}

void run_test::a_source_cut_short_shows_the_error_box_and_keeps_what_it_delivered() {
    temp_dir dir;
    write_file(dir.file("big.raw"), counting_bytes(20 * 1024 * 1024));
    write_file(dir.file("next.raw"), {1, 2});
    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("big.raw")), str(dir.file("next.raw"))});
    choose_raw_swap(w.form);
    // Another program cuts the source while the run handles its events
    // after the first block.
    QTimer::singleShot(0, [&] { std::filesystem::resize_file(dir.file("big.raw"), 1000000); });
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{1});
    QCOMPARE(w.boxes.shown[0].kind, QStringLiteral("error"));
    QCOMPARE(w.boxes.shown[0].text, QStringLiteral("file %1 ended after 1000000 of 20971520 bytes.")
                                        .arg(str(dir.file("big.raw"))));
    const bytes done = read_file(dir.file("big.raw.pcm"));
    // The cut lies within the sixteenth block: 15 x 64800 = 972000, and the remaining 28000 bytes
    // are written too. The output holds just what could be read.
    QCOMPARE(done.size(), std::size_t{1000000});
    QCOMPARE((bytes(done.begin(), done.begin() + 4)), (bytes{0x01, 0x00, 0x03, 0x02}));
    // The error ends the whole run, so the entry after the damaged one is not begun.
    QVERIFY(!std::filesystem::exists(dir.file("next.raw.pcm")));
    QVERIFY(!status_text(w.form).startsWith(QStringLiteral("finished")));
    QCOMPARE(enabled_controls(w.form), ready_controls);
    QCOMPARE(caption(w.form, "doit"), QStringLiteral("Do it"));
}

// The window has no setting for metadata: it keeps them, as the CLI does
// by default, and its history line names the window.
void run_test::a_recordings_time_reference_and_history_go_into_its_output() {
    temp_dir dir;
    // A version 1 bext: 256 + 32 + 32 + 10 + 8 bytes of text, TimeReference
    // low and high, Version, UMID, reserved, then CodingHistory.
    const bytes bext = concat({bytes(338, 0), le32(123456789), le32(0), le16(1), bytes(254, 0),
                               text("A=PCM,F=44100,W=16,M=mono,T=rec\r\n")});
    const bytes body = concat({text("WAVE"), text("fmt "), le32(16), le16(1), le16(1),
                               le32(44100), le32(88200), le16(2), le16(16), text("bext"),
                               le32(static_cast<std::uint32_t>(bext.size())), bext,
                               text("data"), le32(8), counting_bytes(8)});
    write_file(dir.file("take.wav"),
               concat({text("RIFF"), le32(static_cast<std::uint32_t>(body.size())), body}));
    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("take.wav"))});
    // This sets a raw, big-endian source, so the clicks for the WAV source have to come after it.
    choose_raw_to_wav(w.form);
    click_entry(w.form, "src_type", 1);    // WAV
    click_entry(w.form, "src_byteord", 1); // little-endian, as WAV is
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{0});
    // Reading with libsndfile needs the format field to be zero beforehand, which the empty braces
    // ensure.
    SF_INFO info{};
    SNDFILE* file = sf_open(dir.file("take.wav.wav").c_str(), SFM_READ, &info);
    QVERIFY(file != nullptr);
    // The macro declares the broadcast structure with room for 1024 bytes of history in place of
    // the standard 256, and sizeof tells the library how much it may fill.
    SF_BROADCAST_INFO_VAR(1024) bi{};
    QVERIFY(sf_command(file, SFC_GET_BROADCAST_INFO, &bi, sizeof bi) == SF_TRUE);
    sf_close(file);
    QCOMPARE(bi.time_reference_low, 123456789u);
    const std::string history(bi.coding_history, bi.coding_history_size);
    // The recorded line has to stay and the new one has to follow it directly. The search ends
    // after the program's name, so whatever comes after that is left open.
    QVERIFY2(history.find("T=rec\r\nA=PCM,F=44100,W=16,M=mono,T=sonmira ") != std::string::npos,
             history.c_str());
    // Eight bytes of 16-bit mono are 4 frames.
    QCOMPARE(info.frames, sf_count_t{4});
}

void run_test::a_file_holding_less_than_its_header_states_converts_and_says_so() {
    temp_dir dir;
    // A 16-bit mono WAV whose header states 2000 bytes of samples, of which
    // a copy cut short holds 800; and a whole one.
    const auto wav = [](std::uint32_t stated, std::size_t held) {
        // The sizes in the header follow the stated length and the samples follow the held one, so
        // the two can disagree. The 36 are the header bytes that come after the RIFF size field.
        return concat({text("RIFF"), le32(36 + stated), text("WAVE"), text("fmt "), le32(16),
                       le16(1), le16(1), le32(44100), le32(88200), le16(2), le16(16),
                       text("data"), le32(stated), counting_bytes(held)});
    };
    write_file(dir.file("cut.wav"), wav(2000, 800));
    write_file(dir.file("whole.wav"), wav(4, 4));
    write_file(dir.file("also cut.wav"), wav(2000, 10));
    open_window w;
    add_files(w.form, w.boxes,
              {str(dir.file("cut.wav")), str(dir.file("whole.wav")), str(dir.file("also cut.wav"))});
    // Source settings from here are replaced below; the mono, 16-bit and little-endian raw output
    // remain in force.
    choose_raw_swap(w.form);
    click_entry(w.form, "src_type", 1);    // WAV
    click_entry(w.form, "src_byteord", 1); // little-endian, as WAV is
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{0});
    // The first short file is named with its numbers and the others are merely counted, and the
    // whole file between them is not among them.
    QCOMPARE(status_text(w.form),
             QStringLiteral("finished: 3 file(s) processed; cut short: cut.wav (800 of 2000 "
                            "bytes) and 1 more"));
    // Source and output are both little-endian, so the bytes pass through unchanged, and the
    // output ends where the samples do.
    QCOMPARE(read_file(dir.file("cut.wav.pcm")), counting_bytes(800));
    QCOMPARE(read_file(dir.file("also cut.wav.pcm")), counting_bytes(10));
    QCOMPARE(read_file(dir.file("whole.wav.pcm")), counting_bytes(4));
}

void run_test::an_output_folder_that_cannot_take_the_outputs_is_refused_first() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {0x01, 0x02});
    // A missing folder, and a file where the folder should be.
    for (const std::string& folder : {dir.file("missing"), dir.file("a.raw")}) {
        open_window w;
        add_files(w.form, w.boxes, {str(dir.file("a.raw"))});
        choose_raw_swap(w.form);
        control<QLineEdit>(w.form, "dest_path")->setText(str(folder));
        click(w.form, "doit");

        QCOMPARE(w.boxes.shown.size(), std::size_t{1});
        // Just the first line is compared, since the system's reason on the next one differs
        // between a missing folder and a file in its place.
        QCOMPARE(w.boxes.shown[0].text.section('\n', 0, 0),
                 QStringLiteral("Datei %1/a.raw.pcm kann nicht erstellt werden.").arg(str(folder)));
        QCOMPARE(enabled_controls(w.form), ready_controls);
    }
    // A set, because a directory is listed in no fixed order. It holds the source alone: the
    // missing folder was not created and no temporary was left.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    QCOMPARE(names, (std::set<std::string>{"a.raw"}));
}

// A WAV head with the given format tag, bits and channels, and 4 data bytes.
bytes wav_file(std::uint16_t format_tag, std::uint16_t bits, std::uint16_t channels = 1) {
    // 24 bits in one channel give 3 bytes, and 16 bits in four channels give 8. The four data
    // bytes need not make whole frames, since these files are refused for their format.
    const auto frame_bytes = static_cast<std::uint16_t>(bits / 8 * channels);
    return concat({text("RIFF"), le32(40), text("WAVE"), text("fmt "), le32(16), le16(format_tag),
                   le16(channels), le32(44100), le32(44100 * frame_bytes), le16(frame_bytes),
                   le16(bits), text("data"), le32(4), {1, 2, 3, 4}});
}

void run_test::the_checks_of_every_source_show_in_the_error_box() {
    // The source type is the index of the button to click, 0 for raw and 1 for WAV. The choices
    // besides it are the same for every row: 16 bits and one channel.
    struct refusal {
        const char* label;
        std::vector<std::pair<std::string, bytes>> files; // listed in this order
        int src_type;
        QString text; // %1: the temporary directory
    };
    // In the last row the sources' folders play no part in the output name, so a/x.raw and b/x.raw
    // both become x.raw.pcm in the one output folder.
    const refusal cases[] = {
        {"a float WAV", {{"f.wav", wav_file(3, 32)}}, 1,
         "unsupported sample format in file %1/f.wav."},
        // Samples the engine moves but the window's choices cannot hold are
        // refused by name, not as a mismatch with those choices.
        {"an 8-bit WAV", {{"e.wav", wav_file(1, 8)}}, 1,
         "unsupported sample format in file %1/e.wav."},
        {"a 4-channel WAV", {{"q.wav", wav_file(1, 16, 4)}}, 1,
         "unsupported sample format in file %1/q.wav."},
        {"a 24-bit WAV where 16 bits were chosen", {{"w.wav", wav_file(1, 24)}}, 1,
         "sample format of file %1/w.wav does not match the settings."},
        {"one name in two folders", {{"a/x.raw", {1, 2}}, {"b/x.raw", {3, 4}}}, 0,
         "two sources would be written to %1/out/x.raw.pcm."},
    };
    for (const refusal& c : cases) {
        temp_dir dir;
        // Made for every case, as the rows name files inside them and the output folder has to
        // exist for the other checks to be reached.
        std::filesystem::create_directories(dir.path() / "a");
        std::filesystem::create_directories(dir.path() / "b");
        std::filesystem::create_directories(dir.path() / "out");
        QStringList listed;
        for (const auto& [name, content] : c.files) {
            write_file(dir.file(name), content);
            listed << str(dir.file(name));
        }
        open_window w;
        add_files(w.form, w.boxes, listed);
        // Chooses a raw source, so the row's own source type is clicked afterwards.
        choose_raw_swap(w.form);
        click_entry(w.form, "src_type", c.src_type);
        control<QLineEdit>(w.form, "dest_path")->setText(str(dir.file("out")));
        click(w.form, "doit");

        QVERIFY2(w.boxes.shown.size() == 1, c.label);
        QCOMPARE(w.boxes.shown[0].kind, QStringLiteral("error"));
        QCOMPARE(w.boxes.shown[0].text, c.text.arg(str(dir.path().string())));
        QCOMPARE(w.boxes.shown[0].title, QStringLiteral("error"));
        // Hidden temporaries would count here too, so a refused run leaves nothing at all behind.
        QVERIFY2(std::filesystem::is_empty(dir.path() / "out"), c.label);
        QCOMPARE(enabled_controls(w.form), ready_controls);
        QCOMPARE(caption(w.form, "doit"), QStringLiteral("Do it"));
    }
}

// The major format is stored as an int, because the column's type has to equal the one fetched in
// the test, and the SF_FORMAT names are enumerators.
void run_test::a_typed_rate_reaches_the_header_as_typed_data() {
    QTest::addColumn<int>("output_type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("major_format");
    QTest::addColumn<int>("rate_hz");

    // 441 is the beginning of the entry 44100. A box that completes what is typed would turn one
    // into the other.
    QTest::newRow("441 into WAV stays 441, not the entry 44100")
        << 1 << QStringLiteral("441") << int(SF_FORMAT_WAV) << 441;
    QTest::newRow("4800 into AIFF stays 4800, not the entry 48000")
        << 2 << QStringLiteral("4800") << int(SF_FORMAT_AIFF) << 4800;
    QTest::newRow("22050 into AIFF")
        << 2 << QStringLiteral("22050") << int(SF_FORMAT_AIFF) << 22050;
    QTest::newRow("an entry typed whole into WAV")
        << 1 << QStringLiteral("48000") << int(SF_FORMAT_WAV) << 48000;
}

void run_test::a_typed_rate_reaches_the_header_as_typed() {
    QFETCH(int, output_type);
    QFETCH(QString, typed);
    QFETCH(int, major_format);
    QFETCH(int, rate_hz);

    temp_dir dir;
    write_file(dir.file("a.raw"), {0x01, 0x02, 0x03, 0x04});
    open_window w;
    // A completer acts only on the box that has the keyboard.
    QVERIFY(activate(w.form));
    add_files(w.form, w.boxes, {str(dir.file("a.raw"))});
    choose_raw_swap(w.form);
    click_entry(w.form, "dst_type", output_type);
    auto* rate = control<QComboBox>(w.form, "dst_srate");
    // Typing sends keys to the line edit directly, so without this the completer would stay idle
    // and the test would pass for the wrong reason.
    rate->setFocus();
    QCOMPARE(QApplication::focusWidget(), rate);
    QTest::keyClicks(rate->lineEdit(), typed);
    // Checked before the run as well as after it, so a failure tells whether the typing or the run
    // changed the text.
    QCOMPARE(rate->currentText(), typed);
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{0});
    QCOMPARE(rate->currentText(), typed);
    // The output name is the source's full name plus the extension of the chosen type: 1 is WAV, 2
    // is AIFF.
    const std::string output = dir.file(output_type == 1 ? "a.raw.wav" : "a.raw.aif");
    const sndfile_view seen = read_with_sndfile(output);
    QVERIFY2(seen.opened, seen.error.c_str());
    QCOMPARE(seen.major_format, major_format);
    QCOMPARE(seen.sample_rate, rate_hz);
    QCOMPARE(seen.channels, 1);
    // Four bytes of 16-bit mono are 2 frames.
    QCOMPARE(seen.frames, std::int64_t{2});
}

void run_test::closing_the_window_during_a_run_stops_it() {
    constexpr std::size_t size = 64 * 1024 * 1024;
    temp_dir dir;
    write_file(dir.file("big.raw"), counting_bytes(size));
    write_file(dir.file("next.raw"), {1, 2});
    const auto out = dir.path() / "out";
    std::filesystem::create_directory(out);

    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("big.raw")), str(dir.file("next.raw"))});
    choose_raw_to_wav(w.form);
    control<QLineEdit>(w.form, "dest_path")->setText(str(out.string()));
    // The close comes while the run handles its events after the first block.
    bool open_after_close = false;
    QTimer::singleShot(0, [&] {
        w.form.close();
        open_after_close = w.form.isVisible();
    });
    // The window is still in use by the run when the close arrives, so the close has to wait until
    // this call is nearly done.
    click(w.form, "doit");

    // The close during the run merely asks it to stop; the window stays until the run is over and
    // then closes without another click.
    QVERIFY(open_after_close);
    QVERIFY(!w.form.isVisible());
    QCOMPARE(w.boxes.shown.size(), std::size_t{0});
    const bytes wav = read_file((out / "big.raw.wav").string());
    // A header of 44 bytes and one block.
    QCOMPARE(wav.size(), std::size_t{44 + 64800});
    // The header has to state what was really written, 64836 and 64800, and not the 64 MiB planned
    // at the start.
    QCOMPARE(le32_at(wav, 4), std::uint32_t(wav.size() - 8));   // RIFF size
    QCOMPARE(le32_at(wav, 40), std::uint32_t(wav.size() - 44)); // data size
    const sndfile_view seen = read_with_sndfile((out / "big.raw.wav").string());
    QVERIFY2(seen.opened, seen.error.c_str());
    // Two bytes per frame, so one block makes 32400 frames, read here by another library.
    QCOMPARE(seen.frames, std::int64_t{64800 / 2});
    QVERIFY(!std::filesystem::exists(out / "next.raw.wav"));
    // The unfinished output went from its hidden temporary name to its final one, so no dotted
    // name remains.
    QCOMPARE(hidden_files(out), QStringList());
    QCOMPARE(stop_requested, 0);
}

void run_test::closing_during_a_run_still_shows_the_run_error() {
    constexpr std::size_t size = 64 * 1024 * 1024;
    temp_dir dir;
    write_file(dir.file("big.raw"), counting_bytes(size));
    const auto out = dir.path() / "out";
    std::filesystem::create_directory(out);

    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("big.raw"))});
    choose_raw_to_wav(w.form);
    control<QLineEdit>(w.form, "dest_path")->setText(str(out.string()));
    // With the output directory moved away under it, the run cannot give
    // the output its name: an error after the close.
    const auto moved = dir.path() / "moved";
    // Both steps happen within one handling of events: the folder is gone before the stop takes
    // effect, so it is the finishing of the output that fails.
    QTimer::singleShot(0, [&] {
        std::filesystem::rename(out, moved);
        w.form.close();
    });
    bool open_while_box_shown = false;
    // Looks at the window at the moment the box comes up. Afterwards it is closed, and the order
    // of the two could no longer be seen.
    w.boxes.on_box = [&] { open_while_box_shown = w.form.isVisible(); };
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{1});
    QCOMPARE(w.boxes.shown[0].kind, QStringLiteral("error"));
    // The message names the path the output was meant to have, not the folder's new one.
    QVERIFY2(w.boxes.shown[0].text.contains(str((out / "big.raw.wav").string())),
             qPrintable(w.boxes.shown[0].text));
    QVERIFY(open_while_box_shown);
    QVERIFY(!w.form.isVisible());
    // The temporary moved along with its folder, and it is still removed after the failure.
    QVERIFY(std::filesystem::is_empty(moved));
}

void run_test::return_on_do_it_runs_and_the_focus_comes_back_to_it() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {0x01, 0x02, 0x03, 0x04});
    open_window w;
    QVERIFY(activate(w.form));
    add_files(w.form, w.boxes, {str(dir.file("a.raw"))});
    choose_raw_swap(w.form);
    auto* doit = control<QPushButton>(w.form, "doit");

    doit->setFocus();
    // The key runs the whole conversion before keyClick returns, so the results can be read right
    // after it.
    QTest::keyClick(doit, Qt::Key_Return);
    QCOMPARE(status_text(w.form), QStringLiteral("finished: 1 file(s) processed"));
    QCOMPARE(read_file(dir.file("a.raw.pcm")), (bytes{0x02, 0x01, 0x04, 0x03}));
    // The run switched "Do it" off, which sent the focus on; it comes back.
    QCOMPARE(QApplication::focusWidget(), doit);

    // Without this the output of the first run would still be there and the second key would prove
    // nothing.
    std::filesystem::remove(dir.file("a.raw.pcm"));
    // Qt has separate key codes for Return and for Enter on the keypad, so each is tried.
    QTest::keyClick(doit, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(read_file(dir.file("a.raw.pcm")), (bytes{0x02, 0x01, 0x04, 0x03}));
    QCOMPARE(QApplication::focusWidget(), doit);
}

void run_test::escape_during_a_run_stops_it_data() {
    QTest::addColumn<bool>("in_the_list");
    QTest::newRow("Escape on Stop it, which a run gives the focus") << false;
    QTest::newRow("Escape in the source list, clicked during the run") << true;
}

void run_test::escape_during_a_run_stops_it() {
    QFETCH(bool, in_the_list);

    temp_dir dir;
    write_file(dir.file("big.raw"), counting_bytes(20 * 1024 * 1024));
    write_file(dir.file("next.raw"), {1, 2});
    open_window w;
    QVERIFY(activate(w.form));
    add_files(w.form, w.boxes, {str(dir.file("big.raw")), str(dir.file("next.raw"))});
    choose_raw_swap(w.form);

    QString focus_during_run;
    QTimer::singleShot(0, [&] {
        // Possible because the source list stays switched on during a run.
        if (in_the_list) control<QWidget>(w.form, "src_files")->setFocus();
        QWidget* focused = QApplication::focusWidget();
        // Leaves the name empty, which the comparison after the run reports.
        if (focused == nullptr) return;
        focus_during_run = focused->objectName();
        QTest::keyClick(focused, Qt::Key_Escape);
    });
    click(w.form, "doit");

    // Confirms that the key went where the row says, as a stop alone would not tell which control
    // took it.
    QCOMPARE(focus_during_run, in_the_list ? QStringLiteral("src_files") : QStringLiteral("bye"));
    QCOMPARE(status_text(w.form),
             QStringLiteral("user interruption, 0 file(s) completely processed"));
    // Escape ends the run as the button does, after the current block.
    QCOMPARE(read_file(dir.file("big.raw.pcm")).size(), std::size_t{64800});
    QVERIFY(!std::filesystem::exists(dir.file("next.raw.pcm")));
    QVERIFY(w.form.isVisible());
    // Wherever the focus was during the run, it is back on "Do it" afterwards.
    QCOMPARE(QApplication::focusWidget(), control<QWidget>(w.form, "doit"));

    // Outside a run Escape is nothing.
    QTest::keyClick(&w.form, Qt::Key_Escape);
    // A request made now would linger and end the next run early.
    QCOMPARE(stop_requested, 0);
    QVERIFY(w.form.isVisible());
}

void run_test::progress_bar_data() {
    // Steps: "max N", "step N", "reset".
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("bar_value");
    QTest::addColumn<int>("bar_maximum");

    // 194400 fits in the bar's int range, so no scaling takes place.
    QTest::newRow("a length within the bar's range is shown in bytes")
        << QStringList{"max 194400", "step 64800"} << 64800 << 194400;
    // QProgressBar counts in int, which ends at 2147483647. Both numbers are divided by 4 here:
    // 6000000000 becomes 1500000000 and 3000000000 becomes 750000000, so the bar still stands at
    // half.
    QTest::newRow("a length beyond the bar's range keeps its proportion")
        << QStringList{"max 6000000000", "step 3000000000"} << 750000000
        << 1500000000;
    // 70 + 70 would be 140, beyond the maximum of 100.
    QTest::newRow("steps stop at the maximum")
        << QStringList{"max 100", "step 70", "step 70"} << 100 << 100;
    // The maximum of 100 is kept and just the value goes back.
    QTest::newRow("reset goes back to 0")
        << QStringList{"max 100", "step 70", "reset"} << 0 << 100;
}

void run_test::progress_bar() {
    QFETCH(QStringList, steps);
    QFETCH(int, bar_value);
    QFETCH(int, bar_maximum);

    open_window w;
    // The surface that a run reports to is driven directly, so lengths of several gigabytes need
    // no files.
    window_surface& host = w.form.run_host();
    for (const QString& step : steps) {
        // 64 bits are needed for 6000000000. For "reset" the section is empty and gives 0, which
        // that branch does not use.
        const qint64 n = step.section(' ', 1).toLongLong();
        if (step.startsWith("max"))
            host.set_progress_max(n);
        else if (step.startsWith("step"))
            host.step_progress(n);
        else
            host.reset_progress();
    }
    auto* bar = control<QProgressBar>(w.form, "ProgressBar1");
    QCOMPARE(bar->value(), bar_value);
    QCOMPARE(bar->maximum(), bar_maximum);
}

QTEST_MAIN(run_test)
#include "window_run_test.moc"
