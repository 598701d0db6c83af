// Shows the window with a few settings made and saves a picture of it, to
// check by eye that every caption and entry is whole.
// Usage: window_screenshot OUTPUT.png

#include "doit_run.h"
#include "sonmira1.h"
#include "window_test_support.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>

#include <cstdio>

using namespace sonmira;
using namespace sonmira::test;

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screenshot OUTPUT.png\n");
        return 2;
    }
    dialog_recorder boxes;
    TForm1 form(boxes);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;

    add_files(form, boxes,
              {"/home/user/recordings/take1_left.raw", "/home/user/recordings/take1_right.raw"});
    click_entry(form, "src_type", 1);
    click_entry(form, "src_most", 2);
    click_entry(form, "src_byteord", 1);
    control<QComboBox>(form, "bitrate")->setCurrentIndex(1);
    click_entry(form, "dst_type", 2);
    click_entry(form, "dst_most", 3);
    control<QComboBox>(form, "dst_srate")->setCurrentIndex(1);
    click(form, "use_dest_path");
    form.run_host().set_progress_max(100);
    form.run_host().step_progress(40);
    QTest::qWait(100);

    if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
