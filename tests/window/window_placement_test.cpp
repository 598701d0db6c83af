// Where the window opens: at its own place where its whole frame fits on the
// screen, moved inside the screen's free area otherwise.
//
// Runs on an offscreen screen of 1920 x 1080 pixels at scale 2 (960 x 540
// for the window), where the window's own place would put its buttons off
// the bottom edge.

#include "placement.h"
#include "sonmira1.h"
#include "window_test_support.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace sonmira;
using namespace sonmira::test;

// Checks where the window is placed, first by calculation and then with a real window. The table
// feeds free areas and a frame size to the placement function and compares the resulting corner.
// The second test opens the form on the configured screen and requires its frame and its two main
// buttons to lie inside. That screen exists because main writes its description and names it in
// the environment before it creates the application, an order the second test depends on.
class placement_test : public QObject {
    Q_OBJECT

  private slots:
    void window_position();
    void the_window_opens_whole_on_a_small_screen();
};

void placement_test::window_position() {
    struct placing {
        const char* label;
        QRect available;
        QSize frame;
        QPoint expected;
    };
    // A frame of the window's 554 x 473 with a title bar and borders.
    const QSize frame(562, 517);
    // Own place is 215,103, so the frame's far edges are 215 + 562 = 777 and 103 + 517 = 620. A
    // nearer edge of the area pulls the frame back, as in 540 - 517 = 23. The area's left and top
    // win over that: with 480 lines, 480 - 517 = -37 becomes 0.
    const placing cases[] = {
        {.label = "a full HD screen keeps the window's own place",
         .available = {0, 0, 1920, 1040},
         .frame = frame,
         .expected = {215, 103}},
        {.label = "a frame that just fits stays",
         .available = {0, 0, 777, 620},
         .frame = frame,
         .expected = {215, 103}},
        {.label = "a pixel less each way moves it a pixel each way",
         .available = {0, 0, 776, 619},
         .frame = frame,
         .expected = {214, 102}},
        {.label = "1080 lines at scale 2: moved up only, its left edge kept",
         .available = {0, 0, 960, 540},
         .frame = frame,
         .expected = {215, 23}},
        {.label = "a frame taller than the area goes to its top, below a top panel",
         .available = {0, 32, 960, 508},
         .frame = frame,
         .expected = {215, 32}},
        {.label = "a narrow and low screen: both ways",
         .available = {0, 0, 640, 480},
         .frame = frame,
         .expected = {78, 0}},
        {.label = "a dock on the left wider than the window's own place",
         .available = {300, 0, 1620, 1080},
         .frame = frame,
         .expected = {300, 103}},
        {.label = "a screen left of the main one, at negative places",
         .available = {-1280, 0, 1280, 1024},
         .frame = frame,
         .expected = {-562, 103}},
    };
    for (const placing& c : cases) {
        // Qualified, because inside this class the plain name means the test method.
        const QPoint at = sonmira::window_position(c.available, c.frame);
        QVERIFY2(at == c.expected,
                 qPrintable(QStringLiteral("%1: at %2,%3").arg(c.label).arg(at.x()).arg(at.y())));
    }
}

void placement_test::the_window_opens_whole_on_a_small_screen() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // If the platform ignored the screen file, the checks below would run on another screen and
    // prove nothing, so this comes first.
    QCOMPARE(screen, QRect(0, 0, 960, 540)); // the screen this test asks for

    dialog_recorder boxes;
    TForm1 form(boxes);
    form.show();
    // The frame's size is read below, so the window has to be on the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QRect frame = form.frameGeometry();
    // height() leaves out the title bar and frameGeometry() includes it. Without a frame the next
    // check would pass for the bare window alone.
    QVERIFY2(frame.height() > form.height(), "the platform frames the window");
    QVERIFY2(screen.contains(frame), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                    .arg(frame.x())
                                                    .arg(frame.y())
                                                    .arg(frame.width())
                                                    .arg(frame.height())));
    // For a top-level window pos() is the frame's corner. The width fits, as 777 is less than 960,
    // so the left edge keeps its own place.
    QCOMPARE(form.pos().x(), 215);
    for (const char* name : {"doit", "bye"}) {
        auto* button = control<QPushButton>(form, name);
        const QRect on_screen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(screen.contains(on_screen), name);
    }
}

int main(int argc, char** argv) {
    // The offscreen platform takes its screens from a file named after it.
    QTemporaryDir dir;
    if (!dir.isValid()) qFatal("no temporary directory");
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(config));
    file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1920, "height": 1080,
                               "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 2}]})");
    // Closing flushes the text to disk before the platform reads it.
    file.close();
    // Has to precede the QApplication, whose constructor loads the platform and its screens.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));

    QApplication application(argc, argv);
    placement_test test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_placement_test.moc"
