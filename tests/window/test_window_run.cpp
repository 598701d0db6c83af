// "Do it" from the window: the run's settings gathered from the controls,
// its feedback on the window, "Stop it", errors, and the progress bar.

#include "conv_settings.h"
#include "run_window.h"
#include "sonmira1.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

using namespace sonmira;
using namespace sonmira::test;

namespace {

// boxes stands before form because members are made in order and form is built with it. The stop
// flag lives outside the window, so the destructor clears it; otherwise a stop left over from one
// test would still be set in the next.
struct open_window {
    dialog_recorder boxes;
    TForm1 form{boxes};
    open_window() { form.show(); }
    ~open_window() { stop_requested = 0; }
};

// Raw 16-bit mono, big-endian in, little-endian raw out: every sample's two
// bytes change places.
void choose_raw_swap(QWidget& form) {
    // The byte orders differ, entry 0 in and entry 1 out, and that alone makes the swap: 01 02
    // comes out as 02 01.
    click_entry(form, "src_type", 0);
    click_entry(form, "src_most", 0);
    click_entry(form, "src_byteord", 0);
    click_entry(form, "dst_type", 0);
    click_entry(form, "dst_byteord", 1);
    // Needed for the run to start: without a bitrate the check shows "no bitrate" and converts
    // nothing.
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

} // namespace

// QTest runs each private slot as a test, except that progress_bar_data only supplies the rows for
// progress_bar. Each test opens its own window, so they share no controls.
class run_test : public QObject {
    Q_OBJECT

  private slots:
    void a_run_converts_every_entry_and_reports_the_count();
    void the_window_shows_the_run_while_it_goes();
    void stop_it_ends_the_run_after_the_current_block();
    void a_failed_check_shows_its_box_and_starts_nothing();
    void a_typed_sample_rate_counts();
    void an_error_shows_the_error_box_and_leaves_the_window_ready();
    void progress_bar_data();
    void progress_bar();
};

// Covers a file of two samples, one of a single sample and an empty one. The empty file counts as
// processed too and gives an empty output, hence 3 in the status.
void run_test::a_run_converts_every_entry_and_reports_the_count() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {0x01, 0x02, 0x03, 0x04});
    write_file(dir.file("b.raw"), {0xAA, 0xBB});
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
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), out + "/");
    QCOMPARE(read_file(dir.file("out/a.raw.pcm")), (bytes{0x02, 0x01, 0x04, 0x03}));
    QCOMPARE(read_file(dir.file("out/b.raw.pcm")), (bytes{0xBB, 0xAA}));
    QCOMPARE(read_file(dir.file("out/c.raw.pcm")), bytes{});
    QCOMPARE(enabled_controls(w.form), ready_controls);
    QCOMPARE(caption(w.form, "bye"), QStringLiteral("Bye"));
    QCOMPARE(caption(w.form, "doit"), QStringLiteral("Do it"));
    // The bar ends at 0, not at its maximum: the run resets it when done.
    QCOMPARE(control<QProgressBar>(w.form, "ProgressBar1")->value(), 0);
}

// Looks at the window from inside the run. A timer fires whenever the run handles events, and each
// look adds to one list per control, so the lists hold the states in the order they were seen.
void run_test::the_window_shows_the_run_while_it_goes() {
    // Two files of three whole blocks each: the window is looked at every
    // time the run lets it handle its events.
    constexpr std::size_t block = 64800;
    temp_dir dir;
    write_file(dir.file("a.raw"), counting_bytes(3 * block));
    write_file(dir.file("b.raw"), counting_bytes(3 * block));

    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("a.raw")), str(dir.file("b.raw"))});
    choose_raw_swap(w.form);

    QStringList statuses, doit_captions, bye_captions, enabled, progress;
    // Adds a value only when it differs from the last one, so several looks at the same state
    // count once.
    const auto note = [](QStringList& seen, const QString& now) {
        if (seen.isEmpty() || seen.last() != now) seen.append(now);
    };
    QTimer look;
    // An interval of 0 makes the timer due every time events are handled, so no block passes
    // without a look.
    look.setInterval(0);
    connect(&look, &QTimer::timeout, [&] {
        note(statuses, status_text(w.form));
        note(doit_captions, caption(w.form, "doit"));
        note(bye_captions, caption(w.form, "bye"));
        note(enabled, enabled_controls(w.form));
        auto* bar = control<QProgressBar>(w.form, "ProgressBar1");
        note(progress, QStringLiteral("%1/%2").arg(bar->value()).arg(bar->maximum()));
    });
    // click returns only after the run has ended. The timer must therefore be running before it,
    // and is stopped before the finished window could be noted.
    look.start();
    click(w.form, "doit");
    look.stop();

    QCOMPARE(statuses, QStringList{"preparing...processing..."});
    // The caption is the file's number and the bytes still to go. Each file has 3 * 64800 = 194400
    // bytes, so the first look, after one block, finds 129600, then 64800, then 0.
    QCOMPARE(doit_captions,
             (QStringList{"1: 129600", "1: 64800", "1: 0", "2: 129600", "2: 64800", "2: 0"}));
    QCOMPARE(bye_captions, QStringList{"Stop it"});
    // Only the stop button and the file list stay enabled. With "doit" off, a click cannot start a
    // second run inside the first.
    QCOMPARE(enabled, QStringList{"bye src_files"});
    // The bar measures one file at a time: its maximum is 194400, not the 388800 of both, and the
    // second file starts again from one block.
    QCOMPARE(progress, (QStringList{"64800/194400", "129600/194400", "194400/194400",
                                    "64800/194400", "129600/194400", "194400/194400"}));
    QCOMPARE(status_text(w.form), QStringLiteral("finished: 2 file(s) processed"));
    QCOMPARE(enabled_controls(w.form), ready_controls);
}

void run_test::stop_it_ends_the_run_after_the_current_block() {
    temp_dir dir;
    // 20 MiB is more than 323 blocks of 64800 bytes, so a run that missed the stop would write far
    // more than the single block expected below.
    const bytes big = counting_bytes(20 * 1024 * 1024);
    write_file(dir.file("big.raw"), big);
    write_file(dir.file("next.raw"), {1, 2});

    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("big.raw")), str(dir.file("next.raw"))});
    choose_raw_swap(w.form);
    // The click lands while the run handles its events after the first block.
    QTimer::singleShot(0, [&] { click(w.form, "bye"); });
    click(w.form, "doit");

    QVERIFY(w.form.isVisible());
    // A file that was cut short does not count as processed, hence 0.
    QCOMPARE(status_text(w.form),
             QStringLiteral("user interruption, 0 file(s) completely processed"));
    // The output of the interrupted file stays, holding exactly the block that was finished. The
    // source counts 00 01 02 03, which swaps to 01 00 03 02.
    const bytes done = read_file(dir.file("big.raw.pcm"));
    QCOMPARE(done.size(), std::size_t{64800});
    QCOMPARE((bytes(done.begin(), done.begin() + 4)), (bytes{0x01, 0x00, 0x03, 0x02}));
    QVERIFY(!std::filesystem::exists(dir.file("next.raw.pcm")));
    // The run itself puts the flag back to 0; the window is still open here, so its destructor has
    // not done it.
    QCOMPARE(stop_requested, 0);
    QCOMPARE(caption(w.form, "bye"), QStringLiteral("Bye"));
    QCOMPARE(enabled_controls(w.form), ready_controls);

    // With no run going the same button closes the window, while during the run it only stopped
    // the run and left the window visible.
    click(w.form, "bye");
    QVERIFY(!w.form.isVisible());
}

// Only the file is added and no setting chosen. The missing bitrate must give a single box of kind
// "message", not "error", and the status line must show the list's count rather than a run's text.
void run_test::a_failed_check_shows_its_box_and_starts_nothing() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {1, 2});
    open_window w;
    add_files(w.form, w.boxes, {str(dir.file("a.raw"))});
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{1});
    QCOMPARE(w.boxes.shown[0].kind, QStringLiteral("message"));
    QCOMPARE(w.boxes.shown[0].text, QStringLiteral("please select a bitrate"));
    QCOMPARE(w.boxes.shown[0].title, QStringLiteral("no bitrate"));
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
    // Replaces the raw output that choose_raw_swap picked; a raw file has no header in which the
    // rate could be seen.
    click_entry(w.form, "dst_type", 1); // WAV, little-endian
    auto* rate = control<QComboBox>(w.form, "dst_srate");
    QTest::keyClicks(rate->lineEdit(), QStringLiteral("22050"));
    // No entry of the box is selected, so the rate in the header can only come from the typed
    // text.
    QCOMPARE(rate->currentIndex(), -1);
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{0});
    // The RIFF size is the 44-byte header less its first 8 bytes plus 4 data bytes: 40. The byte
    // rate is 22050 * 2 = 44100. The typed rate only reaches the header; the samples are swapped,
    // not resampled.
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
    // Removed after the list has taken it, so it is the run that finds it missing. The entry
    // before it is valid, which shows whether the run looks at all sources before it writes.
    std::filesystem::remove(dir.file("gone.raw"));
    click(w.form, "doit");

    QCOMPARE(w.boxes.shown.size(), std::size_t{1});
    QCOMPARE(w.boxes.shown[0].kind, QStringLiteral("error"));
    QCOMPARE(w.boxes.shown[0].text,
             QStringLiteral("Datei %1 kann nicht geöffnet werden.").arg(str(dir.file("gone.raw"))));
    QCOMPARE(w.boxes.shown[0].title, QStringLiteral("test_window_run"));
    // Refused before anything was written, the entry before it included.
    QVERIFY(!std::filesystem::exists(dir.file("a.raw.pcm")));
    QCOMPARE(enabled_controls(w.form), ready_controls);
    QCOMPARE(caption(w.form, "bye"), QStringLiteral("Bye"));
    QCOMPARE(caption(w.form, "doit"), QStringLiteral("Do it"));
    QCOMPARE(stop_requested, 0);
}

// Each row drives the window's host by hand, with no run going, and states both what the host
// counts and what the bar shows.
void run_test::progress_bar_data() {
    // Steps: "max N", "step N", "reset".
    QTest::addColumn<QStringList>("steps");
    // position is the host's own 64-bit count in bytes; the other two are the bar's values, which
    // QProgressBar holds as int.
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("bar_value");
    QTest::addColumn<int>("bar_maximum");

    QTest::newRow("a length within the bar's range is shown in bytes")
        << QStringList{"max 194400", "step 64800"} << qint64(64800) << 64800 << 194400;
    // 6000000000 does not fit an int, whose maximum is 2147483647. The bar shows both numbers
    // divided by 4, 750000000 of 1500000000, which is still one half, while the position stays in
    // bytes.
    QTest::newRow("a length beyond the bar's range keeps its proportion")
        << QStringList{"max 6000000000", "step 3000000000"} << qint64(3000000000) << 750000000
        << 1500000000;
    // 70 + 70 would be 140; the position is held at 100.
    QTest::newRow("steps stop at the maximum")
        << QStringList{"max 100", "step 70", "step 70"} << qint64(100) << 100 << 100;
    // Only the position is cleared; the maximum of 100 stays.
    QTest::newRow("reset goes back to 0")
        << QStringList{"max 100", "step 70", "reset"} << qint64(0) << 0 << 100;
}

void run_test::progress_bar() {
    QFETCH(QStringList, steps);
    QFETCH(qint64, position);
    QFETCH(int, bar_value);
    QFETCH(int, bar_maximum);

    open_window w;
    run_window& host = w.form.run_host();
    for (const QString& step : steps) {
        // The number after the blank, read as 64 bits for the row with 6000000000. "reset" has
        // none, which gives an unused 0.
        const qint64 n = step.section(' ', 1).toLongLong();
        if (step.startsWith("max"))
            host.set_progress_max(n);
        else if (step.startsWith("step"))
            host.step_progress(n);
        else
            host.reset_progress();
    }
    auto* bar = control<QProgressBar>(w.form, "ProgressBar1");
    QCOMPARE(host.progress_position(), position);
    QCOMPARE(bar->value(), bar_value);
    QCOMPARE(bar->maximum(), bar_maximum);
}

// Supplies main with the application object that widgets need. The .moc file is included after it
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(run_test)
#include "test_window_run.moc"
