// Drives the real window through one run, as a user would: "add File" with
// the given files, a 16-bit stereo byte swap from little-endian raw PCM into
// big-endian raw PCM, the output directory typed in, a click on "Do it".
// Prints the milliseconds from the click to the end of the run; exits 1 when
// a box was shown or the run did not finish.
//
//   sonmira-window-harness OUT_DIR FILE...

#include "dialogs.h"
#include "sonmira1.h"
#include "toolkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

#include <cstdio>

namespace {

using namespace sonmira;

// Answers "add File" with the files; any box is a failure of the run.
class harness_dialogs final : public dialogs {
  public:
    explicit harness_dialogs(QStringList files) : files_(std::move(files)) {}

    bool box_shown = false;

    void message_box(QWidget*, const QString& text, const QString& title) override {
        report(text, title);
    }
    void error_box(QWidget*, const QString& text, const QString& title) override {
        report(text, title);
    }
    QStringList open_files(QWidget*, const QString&, const QString&) override { return files_; }
    std::optional<QString> choose_directory(QWidget*, const QString&) override {
        return std::nullopt;
    }

  private:
    void report(const QString& text, const QString& title) {
        box_shown = true;
        std::fprintf(stderr, "window_run_harness: box \"%s\": %s\n", qPrintable(title),
                     qPrintable(text));
    }

    QStringList files_;
};

// The run should meet a window that is on the screen and painted, as a
// user's is.
bool wait_until_exposed(QWidget& form) {
    QElapsedTimer waited;
    waited.start();
    while (form.windowHandle() == nullptr || !form.windowHandle()->isExposed()) {
        if (waited.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: sonmira-window-harness OUT_DIR FILE...\n");
        return 2;
    }

    harness_dialogs boxes(arguments.mid(2));
    TForm1 form(boxes);
    form.show();
    if (!wait_until_exposed(form)) {
        std::fprintf(stderr, "window_run_harness: the window was never shown\n");
        return 1;
    }

    form.src_browse->click();
    form.src_type->set_item_index(0);     // raw PCM
    form.src_most->set_item_index(2);     // Stereo, which sets Stereo L/R
    form.src_byteord->set_item_index(1);  // LittleEndian (Intel)
    set_drop_down_index(form.bitrate, 0); // 16
    form.dst_type->set_item_index(0);     // raw PCM
    form.dst_byteord->set_item_index(0);  // BigEndian (Mac)
    form.dest_path->setText(arguments.at(1));
    QCoreApplication::processEvents();

    QElapsedTimer run;
    run.start();
    form.doit->click();
    const qint64 run_ms = run.elapsed();

    const QString status = form.StatusBar->text();
    if (boxes.box_shown || !status.startsWith(QStringLiteral("finished: "))) {
        std::fprintf(stderr, "window_run_harness: the run ended with \"%s\"\n", qPrintable(status));
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(run_ms));
    return 0;
}
