// "Guess" on the window: what it sets from WAV, AIFF and headerless files,
// its status notes, and what it leaves alone when it cannot decide.

#include "sonmira1.h"
#include "test_files.h"
#include "test_headers.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QTest>

#include <filesystem>

using namespace sonmira;
using namespace sonmira::test;

// Drives the window's Guess button with files built in memory and compares what it leaves in the
// controls. The data-driven tests write a row's bytes to a temporary directory, list the file,
// apply one preset, click Guess and read back the buttons, boxes and status text. The preset gives
// the controls known values first, so a setting that stayed can be told from one that Guess wrote.
// The undecided cases compare one line of settings from before and after the click. Registering
// the byte container as a metatype lets Qt Test carry whole files as a table column.
Q_DECLARE_METATYPE(sonmira::test::bytes)

namespace {

struct open_window {
    // The form is constructed from the recorder, so the recorder is declared first. Members are
    // built in this order and destroyed in reverse, which keeps it alive for as long as the form.
    dialog_recorder boxes;
    TForm1 form{boxes};
    open_window() { form.show(); }
};

// Small sources of every container: a header and four bytes of samples.
bytes wav(std::uint16_t channels, std::uint32_t rate_hz, std::uint16_t bits,
          std::uint16_t format_tag = 1 /*PCM*/) {
    // The rows pass tag 3 for float and 7 for u-law. The four data bytes need not fill a frame,
    // since 24-bit stereo takes 6 for one; the expected settings come from the header fields.
    return concat({wav_header({.format_tag = format_tag, .channels = channels, .rate_hz = rate_hz,
                               .bits = bits, .data_bytes = 4}),
                   {0, 0, 0, 0}});
}

// A big-endian WAV: sizes, fields and samples.
bytes rifx(std::uint16_t channels, std::uint32_t rate_hz, std::uint16_t bits) {
    return concat({wav_header({.channels = channels, .rate_hz = rate_hz, .bits = bits,
                               .data_bytes = 4, .big_endian = true}),
                   {0, 0, 0, 0}});
}

// Ten bytes, the size of the 80-bit extended number that AIFF uses for its rate. The exponent bits
// are all ones and the fraction is not zero, which makes it NaN.
const bytes rate_not_a_number = {0x7F, 0xFF, 0xC0, 0x00, 0, 0, 0, 0, 0, 0};

bytes aiff(std::uint16_t channels, std::uint16_t bits, const bytes& rate) {
    return concat({aiff_header({.channels = channels, .frames = 1, .bits = bits, .rate = rate,
                                .data_bytes = 4}),
                   {0, 0, 0, 0}});
}

// AIFF-C with little-endian samples ('sowt') and an empty compression name.
bytes aifc_sowt(std::uint16_t channels, std::uint16_t bits, const bytes& rate) {
    return concat({aiff_header({.channels = channels, .frames = 1, .bits = bits, .rate = rate,
                                .data_bytes = 4, .compression = "sowt"}),
                   {0, 0, 0, 0}});
}

// AIFF-C whose compression type names the samples.
bytes aifc(std::uint16_t channels, std::uint16_t bits, const char* type) {
    return concat({aiff_header({.channels = channels, .frames = 1, .bits = bits,
                                .data_bytes = 4, .compression = type}),
                   {0, 0, 0, 0}});
}

bytes zeros(std::size_t n) {
    return bytes(n, 0);
}

// Choices that Guess may or may not change: source "Stereo" with output
// "Stereo R/L", source BigEndian, bitrate "24", a typed rate.
void preset(QWidget& form) {
    click_entry(form, "src_most", 2);
    click_entry(form, "dst_most", 3);
    click_entry(form, "src_byteord", 0);
    // Index 0 of this box stands for 16 bits and index 1 for 24, so a 16-bit file has to move it
    // and an unsupported one has to leave it at 1.
    control<QComboBox>(form, "bitrate")->setCurrentIndex(1);
    QTest::keyClicks(control<QComboBox>(form, "dst_srate")->lineEdit(), QStringLiteral("12345"));
}

// Everything Guess could touch, in one line.
QString settings_of(QWidget& form) {
    QStringList parts;
    for (const char* name :
         {"src_type", "src_most", "src_byteord", "dst_type", "dst_most", "dst_byteord"})
        parts << QStringLiteral("%1=%2").arg(name, buttons_on(form, name));
    // Index and text are both kept: a typed rate has index -1, so the text is what tells one typed
    // rate from another.
    for (const char* name : {"bitrate", "dst_srate"}) {
        auto* box = control<QComboBox>(form, name);
        parts << QStringLiteral("%1=%2:%3")
                     .arg(name)
                     .arg(box->currentIndex())
                     .arg(box->currentText());
    }
    parts << control<QLineEdit>(form, "extension")->text()
          << control<QLineEdit>(form, "dest_path")->text()
          << (control<QCheckBox>(form, "use_dest_path")->isChecked() ? "ticked" : "unticked")
          << list_entries(form).join('|');
    return parts.join(' ');
}

} // namespace

class guess_test : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this once before the tests. The row with a missing file compares the system's
    // reason word for word, so its language has to be fixed.
    void initTestCase() { system_reasons_in_english(); }
    void guess_data();
    void guess();
    void guess_that_cannot_decide_changes_nothing_data();
    void guess_that_cannot_decide_changes_nothing();
    void guess_reads_the_selected_or_else_the_first_entry();
};

// A column ending in _on holds the index of the button that is on, as text, and is empty when none
// is. A rate_index of -1 means that no entry of the box is current: 44100 is entry 0, 48000 is
// entry 1, and 22050 exists as text alone.
void guess_test::guess_data() {
    QTest::addColumn<bytes>("file");
    QTest::addColumn<QString>("src_type_on");
    QTest::addColumn<QString>("src_most_on");
    QTest::addColumn<QString>("dst_most_on");
    QTest::addColumn<int>("rate_index");
    QTest::addColumn<QString>("rate_text");
    QTest::addColumn<QString>("byte_order_on");
    QTest::addColumn<int>("bitrate_index");
    QTest::addColumn<QString>("status");

    // The preset: source Stereo, output Stereo R/L, BigEndian, "24", 12345.
    // clang-format off
    QTest::newRow("a 24-bit stereo WAV at 48000 Hz; Stereo was chosen, so the output stays")
        << wav(2, 48000, 24) << "1" << "2" << "3" << 1 << "48000" << "1" << 1
        << "done:  wave-file... ";
    QTest::newRow("a 16-bit mono WAV at 22050 Hz: the rate as text, the output follows Mono")
        << wav(1, 22050, 16) << "1" << "0" << "0" << -1 << "22050" << "1" << 0
        << "done:  wave-file... ";
    QTest::newRow("an 8-bit WAV keeps the bitrate and names the 8")
        << wav(2, 44100, 8) << "1" << "2" << "3" << 0 << "44100" << "1" << 1
        << "done:  wave-file...  unsupported bitrate (8) ... ";
    QTest::newRow("a u-law WAV keeps the bitrate and names the encoding")
        << wav(1, 8000, 8, 7) << "1" << "0" << "0" << -1 << "8000" << "1" << 1
        << "done:  wave-file...  unsupported sample format (u-law) ... ";
    QTest::newRow("a 32-bit float WAV keeps the bitrate and names the encoding")
        << wav(2, 44100, 32, 3) << "1" << "2" << "3" << 0 << "44100" << "1" << 1
        << "done:  wave-file...  unsupported sample format (32-bit float) ... ";
    QTest::newRow("a big-endian RIFX WAV is BigEndian")
        << rifx(2, 48000, 16) << "1" << "2" << "3" << 1 << "48000" << "0" << 0
        << "done:  wave-file... ";
    QTest::newRow("a WAV with 6 channels keeps the source channels")
        << wav(6, 44100, 16) << "1" << "2" << "3" << 0 << "44100" << "1" << 0
        << "done:  wave-file... ";
    // An extensible WAV: tag 0xFFFE and an extension of 22 bytes with 20 valid bits, a channel
    // mask of 3 and the PCM identifier. The 24-bit container decides, so the bitrate index is 1
    // and no unsupported 20 is reported.
    QTest::newRow("a WAV of 20 valid bits in 24 is 24 bits")
        << concat({wav_header({.format_tag = 0xFFFE, .channels = 2, .rate_hz = 48000, .bits = 24,
                               .data_bytes = 6,
                               .extension = concat({le16(22), le16(20), le32(3), pcm_guid})}),
                   zeros(6)})
        << "1" << "2" << "3" << 1 << "48000" << "1" << 1 << "done:  wave-file... ";
    // AIFF states the bits of the sample, not of its container. Samples of 20 bits are stored in 3
    // bytes each, hence 24.
    QTest::newRow("an AIFF of 20 bits is 24 bits")
        << aiff(2, 20, rate_44100_be80) << "2" << "2" << "3" << 0 << "44100" << "0" << 1
        << "done:  aiff-file... ";
    QTest::newRow("an AIFF-C of 32-bit floats keeps the bitrate and names the encoding")
        << aifc(1, 32, "fl32") << "2" << "0" << "0" << 0 << "44100" << "0" << 1
        << "done:  aiff-file...  unsupported sample format (32-bit float) ... ";
    // The window has no entry for Sun audio: it is named, and nothing is applied.
    QTest::newRow("a Sun audio file changes nothing and is named")
        << concat({text(".snd"), be32(24), be32(4), be32(3), be32(44100), be32(2), zeros(4)})
        << "" << "2" << "3" << -1 << "12345" << "0" << 1
        << "done:  unsupported sample format (Sun/NeXT audio) ... ";
    QTest::newRow("a 16-bit stereo AIFF at 44100 Hz")
        << aiff(2, 16, rate_44100_be80) << "2" << "2" << "3" << 0 << "44100" << "0" << 0
        << "done:  aiff-file... ";
    QTest::newRow("a 24-bit mono AIFF-C 'sowt' at 48000 Hz is LittleEndian")
        << aifc_sowt(1, 24, rate_48000_be80) << "2" << "0" << "0" << 1 << "48000" << "1" << 1
        << "done:  aiff-file... ";
    // Without a header the size decides: an even size fits 16 bits, a multiple of 3 fits 24. 998
    // is even and leaves 2 when divided by 3, so 16 bits; it is no multiple of the 4 bytes of a
    // stereo frame, so Mono. The preset's rate and byte order are cleared.
    QTest::newRow("a raw file of 998 bytes: 16 bits, Mono")
        << zeros(998) << "0" << "0" << "0" << -1 << "" << "" << 0
        << "done:  not a wave-file... ";
    // 999 is odd and 3 times 333, so 24 bits. A stereo frame would take 6 bytes and 999 leaves 3,
    // so Mono.
    QTest::newRow("a raw file of 999 bytes: 24 bits, Mono")
        << zeros(999) << "0" << "0" << "0" << -1 << "" << "" << 1
        << "done:  not a wave-file... ";
    // 1000 divides by 2 and by 4, so Mono and Stereo both fit: the source buttons are cleared, and
    // the output keeps the preset's 3.
    QTest::newRow("a raw file of 1000 bytes: 16 bits, channels open")
        << zeros(1000) << "0" << "" << "3" << -1 << "" << "" << 0
        << "done:  not a wave-file... mono or stereo... ";
    // 1001 divides by neither 2 nor 3, so the bitrate is cleared to -1 and both questions stay
    // open in the status.
    QTest::newRow("a raw file of 1001 bytes decides nothing")
        << zeros(1001) << "0" << "" << "3" << -1 << "" << "" << -1
        << "done:  not a wave-file... 16 or 24 bits... mono or stereo... ";
    // Zero divides by every frame size, so nothing is ruled out and the result is the same as when
    // nothing fits.
    QTest::newRow("an empty raw file decides nothing")
        << zeros(0) << "0" << "" << "3" << -1 << "" << "" << -1
        << "done:  not a wave-file... 16 or 24 bits... mono or stereo... ";
    // clang-format on
}

void guess_test::guess() {
    QFETCH(bytes, file);
    QFETCH(QString, src_type_on);
    QFETCH(QString, src_most_on);
    QFETCH(QString, dst_most_on);
    QFETCH(int, rate_index);
    QFETCH(QString, rate_text);
    QFETCH(QString, byte_order_on);
    QFETCH(int, bitrate_index);
    QFETCH(QString, status);

    temp_dir dir;
    write_file(dir.file("source"), file);
    open_window w;
    add_files(w.form, w.boxes, {QString::fromStdString(dir.file("source"))});
    // Applied directly before the click, so what is read below is the preset plus the changes
    // Guess made.
    preset(w.form);
    click(w.form, "src_guess");

    QCOMPARE(w.boxes.shown.size(), std::size_t{0});
    QCOMPARE(buttons_on(w.form, "src_type"), src_type_on);
    QCOMPARE(buttons_on(w.form, "src_most"), src_most_on);
    QCOMPARE(buttons_on(w.form, "dst_most"), dst_most_on);
    QCOMPARE(control<QComboBox>(w.form, "dst_srate")->currentIndex(), rate_index);
    QCOMPARE(control<QComboBox>(w.form, "dst_srate")->currentText(), rate_text);
    QCOMPARE(buttons_on(w.form, "src_byteord"), byte_order_on);
    QCOMPARE(control<QComboBox>(w.form, "bitrate")->currentIndex(), bitrate_index);
    QCOMPARE(status_text(w.form), status);
    // Never touched by Guess.
    QCOMPARE(buttons_on(w.form, "dst_type"), QString());
    QCOMPARE(buttons_on(w.form, "dst_byteord"), QString());
    QCOMPARE(control<QLineEdit>(w.form, "extension")->text(), QStringLiteral(".pcm"));
}

// The rows differ in who reports the trouble: "message" and "error" are the kinds of box the
// recorder notes, and the titles differ with them.
void guess_test::guess_that_cannot_decide_changes_nothing_data() {
    QTest::addColumn<bytes>("file"); // empty: the file is gone when Guess runs
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // %1: the file's path
    QTest::addColumn<QString>("title");

    // The RIFF size counts what follows it: 4 bytes of WAVE, then 12 for the data chunk's header
    // and its 4 samples bytes. The header is consistent, so the absent format chunk is the one
    // thing wrong.
    const bytes wav_without_format =
        concat({text("RIFF"), le32(4 + 12), text("WAVE"), text("data"), le32(4), {0, 0, 0, 0}});
    // The 26 are the COMM chunk's 8-byte header and its 18 bytes: channels 2, frames 4, bits 2 and
    // rate 10. It describes a frame, but no SSND chunk follows.
    const bytes aiff_without_sound =
        concat({text("FORM"), be32(4 + 26), text("AIFF"), text("COMM"), be32(18), be16(2),
                be32(1) /*frames*/, be16(16), rate_44100_be80});

    // clang-format off
    QTest::newRow("a WAV file without a format chunk")
        << wav_without_format << "message" << "no wave-format description found in file"
        << "error";
    QTest::newRow("an AIFF file without sound data")
        << aiff_without_sound << "message" << "no aif-format description found in file"
        << "error";
    QTest::newRow("an AIFF file whose rate is no number")
        << aiff(2, 16, rate_not_a_number) << "error" << "invalid sample rate in file %1."
        << "window_guess_test";
    // RF64 whose ds64 gives its data 2^63 - 16 bytes: the fmt chunk after
    // the data's header lies inside the data.
    QTest::newRow("a WAV file whose format chunk stands inside its data")
        << concat({text("RF64"), le32(0xFFFFFFFF), text("WAVE"), text("ds64"), le32(28),
                   le32(0), le32(0), le32(0xFFFFFFF0), le32(0x7FFFFFFF), le32(0), le32(0), le32(0),
                   text("data"), le32(0xFFFFFFFF), zeros(16), text("fmt "), le32(16), le16(1),
                   le16(2), le32(44100), le32(176400), le16(4), le16(16)})
        << "error" << "damaged header in file %1." << "error";
    QTest::newRow("a listed file that is gone, with the system's reason")
        << bytes{} << "error" << "Datei %1 kann nicht geöffnet werden.\nNo such file or directory"
        << "window_guess_test";
    // clang-format on
}

void guess_test::guess_that_cannot_decide_changes_nothing() {
    QFETCH(bytes, file);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, title);

    temp_dir dir;
    const std::string path = dir.file("source");
    write_file(path, file);
    open_window w;
    add_files(w.form, w.boxes, {QString::fromStdString(path)});
    preset(w.form);
    // Removed after listing, because the entry has to be in the list when Guess opens it. An empty
    // row therefore stands for a missing file here, not for an empty one.
    if (file.empty()) std::filesystem::remove(path);
    // Taken after the preset, so the comparison below also notices a setting that Guess cleared.
    const QString before = settings_of(w.form);
    click(w.form, "src_guess");

    QCOMPARE(w.boxes.shown.size(), std::size_t{1});
    QCOMPARE(w.boxes.shown[0].kind, kind);
    // QString::arg warns when the text has no place marker, and some of the messages name no file.
    if (text.contains(QStringLiteral("%1"))) text = text.arg(QString::fromStdString(path));
    QCOMPARE(w.boxes.shown[0].text, text);
    QCOMPARE(w.boxes.shown[0].title, title);
    QCOMPARE(settings_of(w.form), before);
    // The text set when Guess began stays, since no result replaced it.
    QCOMPARE(status_text(w.form), QStringLiteral("guessing..."));
}

void guess_test::guess_reads_the_selected_or_else_the_first_entry() {
    temp_dir dir;
    // The two files give different source types, raw as 0 and WAV as 1, so the type button tells
    // which entry was read.
    write_file(dir.file("raw"), zeros(999));
    write_file(dir.file("wav"), wav(2, 44100, 16));
    open_window w;
    add_files(w.form, w.boxes,
              {QString::fromStdString(dir.file("raw")), QString::fromStdString(dir.file("wav"))});

    // Nothing has been selected yet, so this reads the first entry.
    click(w.form, "src_guess");
    QCOMPARE(buttons_on(w.form, "src_type"), QStringLiteral("0"));

    auto* list = control<QListWidget>(w.form, "src_files");
    // A real click on the viewport, which receives a list's mouse events; visualItemRect gives its
    // rectangle in the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    click(w.form, "src_guess");
    QCOMPARE(buttons_on(w.form, "src_type"), QStringLiteral("1"));
}

QTEST_MAIN(guess_test)
#include "window_guess_test.moc"
