// The toolkit layer under the window: radio groups and their change events,
// drop-down boxes, the error box's wording and the real boxes and dialogs.

#include "dialogs.h"
#include "sonmira_error.h"
#include "toolkit.h"
#include "window_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <memory>

using namespace sonmira;
using sonmira::test::dialog_recorder;

namespace {

// Runs `answer` on the modal box or dialog once it is up, polling so that it
// does not matter whether the timer fires before or after the box shows.
void when_modal_shows(std::function<void(QWidget*)> answer) {
    // The timer has no parent and frees itself once a box has been found, so each call must be
    // followed by something that really opens a modal widget. Both captures are copies, because
    // the caller's function object is gone by the time the timer fires.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        // A modal widget can be registered before it is on screen, so a hidden one is left for the
        // next tick.
        if (modal == nullptr || !modal->isVisible()) return;
        // Stopped before `answer` runs, as an answer may open a further box whose event loop would
        // fire this timer again and run the same answer on the wrong widget. deleteLater() is used
        // because this code is running inside the timer's own signal, and Qt holds the deletion
        // back until control returns to the outer loop.
        poll->stop();
        poll->deleteLater();
        answer(modal);
    });
    poll->start(10);
}

// Reads the option buttons themselves and not item_index(), so a test can notice when the two
// disagree. Buttons 0 and 2 both on would give "0,2", and none on gives an empty string.
QString checked_entries(radio_group& g) {
    QStringList on;
    for (int i = 0; i < g.count(); ++i)
        if (g.entry(i)->isChecked()) on.append(QString::number(i));
    return on.join(',');
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. A slot ending in
// _data fills the table for the slot of the same name, which then runs once for each row.
class toolkit_test : public QObject {
    Q_OBJECT

  private slots:
    void radio_group_change_rules_data();
    void radio_group_change_rules();
    void nested_handlers_run_inside_the_setting_call();
    void a_handler_may_set_its_own_group_to_none_during_a_click();
    void choosing_no_entry_empties_a_typed_rate();
    void enter_in_the_typing_field_adds_no_entry();
    // Qt Test recognises this name and calls it once before the first test, wherever it stands in
    // the list.
    void initTestCase();
    void error_box_wording();
    void real_message_box_appears_and_closes_data();
    void real_message_box_appears_and_closes();
    void directory_chooser_asks_before_creating_a_typed_directory();
    void file_dialog_opens_where_asked_and_offers_the_filters();
};

// error_box_wording compares reasons such as "No such file or directory" letter by letter, and
// their language depends on the locale.
void toolkit_test::initTestCase() {
    sonmira::test::system_reasons_in_english();
}

// Every row starts with a new group of three entries, so the valid indices are 0 to 2 and -1
// stands for none. The buttons_on column has the format of checked_entries().
void toolkit_test::radio_group_change_rules_data() {
    // Steps: "set N" by code, "click N" on the option button.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("handler_saw"); // item_index at each handler call
    QTest::addColumn<int>("final_index");
    QTest::addColumn<QString>("buttons_on");

    QTest::newRow("setting an entry by code fires once") << QStringList{"set 1"} << "1" << 1 << "1";
    QTest::newRow("a click fires like a setting") << QStringList{"click 2"} << "2" << 2 << "2";
    QTest::newRow("moving to another entry fires again, the old button goes off")
        << QStringList{"click 0", "set 2"} << "0 2" << 2 << "2";
    QTest::newRow("setting the entry already chosen fires nothing")
        << QStringList{"set 1", "set 1"} << "1" << 1 << "1";
    QTest::newRow("a click on the button already on fires nothing and keeps it on")
        << QStringList{"click 2", "click 2"} << "2" << 2 << "2";
    QTest::newRow("setting none fires nothing and turns every button off")
        << QStringList{"set 1", "set -1"} << "1" << -1 << "";
    // None counts as a state of its own in between: the click on 1 is compared with -1, not with
    // the earlier 1, so the handler sees 1 twice.
    QTest::newRow("after none the same entry is a change again")
        << QStringList{"set 1", "set -1", "click 1"} << "1 1" << 1 << "1";
    // Index 3 is the first past the end of three entries. The handler saw only the 0, since going
    // to none fires nothing.
    QTest::newRow("an entry beyond the last counts as none")
        << QStringList{"set 0", "set 3"} << "0" << -1 << "";
}

void toolkit_test::radio_group_change_rules() {
    QFETCH(QStringList, steps);
    QFETCH(QString, handler_saw);
    QFETCH(int, final_index);
    QFETCH(QString, buttons_on);

    QWidget window;
    radio_group g(QStringLiteral("g"), {"a", "b", "c"}, &window);
    g.setGeometry(0, 0, 100, 65);
    window.show();
    QStringList seen;
    // Recording the index from inside the handler shows that the group has already taken its new
    // value when it calls on_change.
    g.on_change = [&] { seen.append(QString::number(g.item_index())); };

    for (const QString& step : steps) {
        // The part after the first blank is the entry: "set -1" gives -1 and "click 2" gives 2.
        const int n = step.section(' ', 1).toInt();
        if (step.startsWith("set"))
            g.set_item_index(n);
        else
            QTest::mouseClick(g.entry(n), Qt::LeftButton);
    }
    // The calls, the index and the buttons are compared separately, because a group can get one of
    // them right and still leave another behind.
    QCOMPARE(seen.join(' '), handler_saw);
    QCOMPARE(g.item_index(), final_index);
    QCOMPARE(checked_entries(g), buttons_on);
}

void toolkit_test::nested_handlers_run_inside_the_setting_call() {
    // Group a's handler sets b; b's handler moves b on to entry 2, which
    // re-enters b's handler before the first call goes on.
    QWidget window;
    radio_group a(QStringLiteral("a"), {"x", "y"}, &window);
    radio_group b(QStringLiteral("b"), {"p", "q", "r"}, &window);
    QStringList trace;
    a.on_change = [&] {
        trace << "a>";
        b.set_item_index(0);
        trace << "a<";
    };
    // `seen` is read before the nested call and the index again after it, so the trace shows that
    // the outer handler finds the inner one's change already made.
    b.on_change = [&] {
        const int seen = b.item_index();
        trace << QStringLiteral("b>%1").arg(seen);
        // This condition ends the recursion: the second entry sees 2 and sets nothing more.
        if (seen != 2) b.set_item_index(2);
        trace << QStringLiteral("b<%1").arg(b.item_index());
    };
    window.show();
    QTest::mouseClick(a.entry(1), Qt::LeftButton);

    // The click writes "a>", setting b to 0 writes "b>0", and moving it on to 2 writes "b>2 b<2".
    // Back in b's outer call the index is now 2, hence the second "b<2", and only then does a
    // finish with "a<". A handler that was queued instead of called would put "a<" too early.
    QCOMPARE(trace.join(' '), QStringLiteral("a> b>0 b>2 b<2 b<2 a<"));
    QCOMPARE(checked_entries(b), QStringLiteral("2"));
}

void toolkit_test::a_handler_may_set_its_own_group_to_none_during_a_click() {
    QWidget window;
    radio_group g(QStringLiteral("g"), {"a", "b"}, &window);
    int calls = 0;
    // The first click counts one call and changes nothing more. The second, on entry 0, counts
    // another and sets none from within the handler; that fires nothing, so the total stays at 2.
    g.on_change = [&] {
        ++calls;
        if (g.item_index() == 0) g.set_item_index(-1);
    };
    window.show();
    QTest::mouseClick(g.entry(1), Qt::LeftButton);
    QTest::mouseClick(g.entry(0), Qt::LeftButton);

    QCOMPARE(calls, 2);
    QCOMPARE(g.item_index(), -1);
    // The clicked button itself must end up off, although the handler turned it off in the middle
    // of that button's own click.
    QCOMPARE(checked_entries(g), QString());
    // The group still works as an exclusive group afterwards.
    QTest::mouseClick(g.entry(1), Qt::LeftButton);
    QCOMPARE(checked_entries(g), QStringLiteral("1"));
}

void toolkit_test::choosing_no_entry_empties_a_typed_rate() {
    QWidget window;
    // The `true` asks for a box that takes typed text, which the 22050 below needs as it is not in
    // the list.
    QComboBox* box = make_drop_down(QStringLiteral("rate"), {"44100", "48000"}, true, &window);
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), QString());

    set_drop_down_index(box, 1);
    QCOMPARE(box->currentText(), QStringLiteral("48000"));

    set_drop_down_text(box, QStringLiteral("22050"));
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), QStringLiteral("22050"));

    // The index is already -1 here because of the typed text. A helper that returned early on an
    // unchanged index would leave "22050" standing, so the text has to be emptied as well.
    set_drop_down_index(box, -1);
    QCOMPARE(box->currentText(), QString());
}

void toolkit_test::enter_in_the_typing_field_adds_no_entry() {
    QWidget window;
    QComboBox* box = make_drop_down(QStringLiteral("rate"), {"44100", "48000"}, true, &window);
    window.show();
    box->setFocus();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("22050"));
    // An editable QComboBox by default appends the typed text to its list on Return, which would
    // make the count 3 and select the new entry.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);

    QCOMPARE(box->count(), 2);
    QCOMPARE(box->currentIndex(), -1);
    QCOMPARE(box->currentText(), QStringLiteral("22050"));
}

void toolkit_test::error_box_wording() {
    struct wording {
        const char* label;
        sonmira_error error;
        QString text;
        QString title;
    };
    // The title expected where an error brings none of its own; the running program is this test's
    // executable.
    const QString program = QStringLiteral("window_toolkit_test");
    // Where a system code is given, the box has two lines: the fixed text closed with a full stop,
    // then the system's reason without one.
    const wording cases[] = {
        {"a message without a full stop gets one, under the program's title",
         sonmira_error("Datei /x/a.raw kann nicht geöffnet werden"),
         QStringLiteral("Datei /x/a.raw kann nicht geöffnet werden."), program},
        {"a message that ends in a full stop keeps it, and an own title wins",
         sonmira_error("Stream-Write-Fehler.", "error"), QStringLiteral("Stream-Write-Fehler."),
         QStringLiteral("error")},
        {"a missing source: the fixed text, then the system's reason",
         sonmira_error(error_kind::cannot_open, "/x/a.raw", ENOENT),
         QStringLiteral("Datei /x/a.raw kann nicht geöffnet werden.\nNo such file or directory"),
         program},
        {"a forbidden output", sonmira_error(error_kind::cannot_create, "/x/a.raw.pcm", EACCES),
         QStringLiteral("Datei /x/a.raw.pcm kann nicht erstellt werden.\nPermission denied"),
         program},
        {"a full disk", sonmira_error(error_kind::cannot_write, "/x/a.raw.pcm", ENOSPC),
         QStringLiteral("Stream-Write-Fehler: /x/a.raw.pcm.\nNo space left on device"), program},
        {"an error the system did not report stays one line",
         sonmira_error(error_kind::not_regular_file, "/x"),
         QStringLiteral("/x is not a regular file."), QStringLiteral("error")},
    };
    for (const wording& c : cases) {
        // A new recorder for each case, so that exactly one box is expected and shown[0] belongs
        // to this error.
        dialog_recorder boxes;
        show_error(boxes, nullptr, c.error);
        QVERIFY2(boxes.shown.size() == 1, c.label);
        QCOMPARE(boxes.shown[0].kind, QStringLiteral("error"));
        // On failure this prints the text that was shown beside the label, as QVERIFY2 alone would
        // not.
        QVERIFY2(boxes.shown[0].text == c.text, qPrintable(c.label + (": " + boxes.shown[0].text)));
        QVERIFY2(boxes.shown[0].title == c.title, c.label);
    }
}

void toolkit_test::real_message_box_appears_and_closes_data() {
    QTest::addColumn<bool>("error_box");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");

    QTest::newRow("a message box has no icon")
        << false << int(QMessageBox::NoIcon) << QStringLiteral("please select a bitrate")
        << QStringLiteral("no bitrate");
    QTest::newRow("the error box has the error icon")
        << true << int(QMessageBox::Critical) << QStringLiteral("please select a bitrate")
        << QStringLiteral("no bitrate");
    QTest::newRow("a message box is wide enough for its whole title")
        << false << int(QMessageBox::NoIcon) << QStringLiteral("please select mono or stereo")
        << QStringLiteral("parameter required");
    // A one-letter text cannot make the box wide, so the width has to come from the title.
    QTest::newRow("an error box is wide enough for its whole title")
        << true << int(QMessageBox::Critical) << QStringLiteral("x")
        << QStringLiteral("there is a rather long title to this box");
}

void toolkit_test::real_message_box_appears_and_closes() {
    QFETCH(bool, error_box);
    QFETCH(int, icon);
    QFETCH(QString, text);
    QFETCH(QString, title);

    QWidget window;
    window.show();
    bool seen = false;
    int box_width_px = 0;
    // The box call further down blocks until the box closes, so the checks run from the timer
    // inside the box's own event loop. QVERIFY and QCOMPARE return from this lambda only; `seen`
    // and the width carry the results out to the test function.
    when_modal_shows([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        seen = true;
        QCOMPARE(box->text(), text);
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(int(box->icon()), icon);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        // Taken while the box is still open, since the width is compared only after the call has
        // returned.
        box_width_px = box->width();
        const auto buttons = box->buttons();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(box->standardButton(buttons.first()), QMessageBox::Ok);
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
    });
    if (error_box)
        platform_dialogs().error_box(&window, text, title);
    else
        platform_dialogs().message_box(&window, text, title);
    // Returning at all means the box was closed.
    QVERIFY(seen);
    // A window manager's title bar sets the title in bold, beside an icon
    // and three buttons of some 30 pixels each.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The icon and three buttons at 30 pixels come to 120, and the 150 leaves about 30 to spare.
    const int title_bar_px = QFontMetrics(bold).horizontalAdvance(title) + 150;
    QVERIFY2(box_width_px >= title_bar_px,
             qPrintable(QStringLiteral("%1 < %2").arg(box_width_px).arg(title_bar_px)));
}

void toolkit_test::directory_chooser_asks_before_creating_a_typed_directory() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // Neither "out" nor "deeper" exists yet, so a Yes has to create both levels.
    const QString wanted = base.path() + QStringLiteral("/out/deeper");

    QWidget window;
    window.show();
    QStringList questions;
    bool stayed_open_after_no = false;
    // Answer the question box with `button`.
    const auto answer_question = [&questions](QMessageBox::StandardButton button) {
        // Has to be armed before accept(), which does not return until its question is answered.
        // The timer can first fire in the question box's event loop, where that box and no longer
        // the chooser is the active modal widget. If no question came up, the cast would fail on
        // the chooser.
        when_modal_shows([&questions, button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            questions.append(box->text());
            QTest::mouseClick(box->button(button), Qt::LeftButton);
        });
    };
    when_modal_shows([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        QVERIFY(chooser != nullptr);
        // "fileNameEdit" is the object name Qt's own file dialog gives its name field; a native
        // dialog of the platform has no such child.
        auto* name_field = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_field != nullptr);
        name_field->setText(wanted);

        answer_question(QMessageBox::No);
        // QFileDialog keeps accept() protected, so it is called by name through the meta-object.
        // The direct connection runs it to its end before the next line looks at the result.
        QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
        // After a No the chooser must still be up and nothing may have been created, so the user
        // can type another path.
        stayed_open_after_no = chooser->isVisible() && !QDir(wanted).exists();

        answer_question(QMessageBox::Yes);
        QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
    });
    const auto chosen = platform_dialogs().choose_directory(&window, base.path());

    QVERIFY(stayed_open_after_no);
    // One question for the No and one for the Yes: the refusal is not remembered.
    QCOMPARE(questions.size(), 2);
    QVERIFY(questions[0].contains(wanted));
    QVERIFY(chosen.has_value());
    QCOMPARE(*chosen, wanted);
    QVERIFY(QDir(wanted).exists());
}

void toolkit_test::file_dialog_opens_where_asked_and_offers_the_filters() {
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The file has to exist, since a dialog in ExistingFiles mode accepts only names that are
    // there.
    QFile take(base.filePath(QStringLiteral("take.WAV")));
    QVERIFY(take.open(QIODevice::WriteOnly));
    take.close();

    QWidget window;
    window.show();
    QString opened_in;
    QStringList filters;
    QString first_filter;
    when_modal_shows([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        opened_in = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        first_filter = dialog->selectedNameFilter();
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        // Typed, as selectFile() leaves a name field that has the focus alone.
        auto* name_field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name_field != nullptr);
        name_field->setText(QStringLiteral("take.WAV"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    });
    // Two semicolons separate the filters in Qt's filter string, so the dialog must list two of
    // them, with the first selected.
    const QStringList chosen = platform_dialogs().open_files(
        &window, base.path(), QStringLiteral("Audio files (*.wav *.raw);;All files (*)"));

    QCOMPARE(opened_in, base.path());
    QCOMPARE(filters, (QStringList{"Audio files (*.wav *.raw)", "All files (*)"}));
    QCOMPARE(first_filter, QStringLiteral("Audio files (*.wav *.raw)"));
    // Only the bare name was typed; it must come back as a full path in the directory the dialog
    // opened in.
    QCOMPARE(chosen, QStringList{base.filePath(QStringLiteral("take.WAV"))});
}

// Supplies a main() that creates the QApplication the widgets need and then runs the slots. The
// class is declared in a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(toolkit_test)
#include "window_toolkit_test.moc"
