// The main window: its controls, its three states, the interlocks between
// its settings and the handlers of the list and the output directory.

#include "conv_settings.h"
#include "doit_run.h"
#include "sonmira1.h"
#include "test_files.h"
#include "window_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QUrl>

#include <filesystem>

using namespace sonmira;
using namespace sonmira::test;

namespace {

// A window with a recorder in place of its dialogs.
struct open_window {
    // The recorder is declared before the form because members are built in this order and
    // destroyed in reverse. The form gets a reference to it, so the recorder has to exist first
    // and outlast the form.
    dialog_recorder boxes;
    TForm1 form{boxes};
    open_window() { form.show(); }
    // The stop flag is a global that survives the window. Clearing it here keeps a stop asked for
    // in one test from reaching the next one, even when a failed comparison leaves the test early.
    ~open_window() { stop_requested = 0; }
};



// Where a focusable widget belongs: the named control it is part of.
QString owner_name(QWidget* w) {
    // Focus can sit on an inner widget, such as a radio button of a group or the line edit of an
    // editable combo box. The walk goes up through the parents until a name from
    // switchable_controls() turns up.
    for (QWidget* at = w; at != nullptr; at = at->parentWidget())
        if (switchable_controls().contains(at->objectName())) return at->objectName();
    // With no named control above the widget, the result is "?" and the class name, for example
    // "?QLineEdit". It matches no control, so the comparison fails and its message says what kind
    // of widget was found.
    return QStringLiteral("?") + w->metaObject()->className();
}

// Sets the rate box the way a row of a table says: "#1" chooses entry 1,
// anything else is typed.
void preset_rate(QWidget& form, const QString& how) {
    // "#1" loses its first character and becomes index 1, while "22050" goes key by key into the
    // line edit. The two ways differ for the tests, since typed text need not belong to an entry
    // of the box.
    auto* box = control<QComboBox>(form, "dst_srate");
    if (how.startsWith('#')) {
        box->setCurrentIndex(how.mid(1).toInt());
    } else {
        // The key clicks insert at the cursor, so text left in the box would mix with the new
        // rate.
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), how);
    }
}

// Waits until the window has the keyboard, as a user's window has.
bool activate(QWidget& form) {
    // Activation is a request to the window system that may take effect later or fail. The result
    // of the wait is returned so that tests which depend on keyboard focus can stop there and not
    // fail later with a misleading focus.
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
}

// What the window answered to a drag of `data` onto it and its drop, made
// as a file manager makes them: the actions it offers, the keys held.
struct drop_answer {
    // This is read from the enter event and serves as a check on the test itself: it shows that
    // the offered actions and keys really made the drag the row describes.
    Qt::DropAction proposed; // what the drag proposed, from the actions and keys
    bool entered;            // the drag enter was accepted
    Qt::DropAction on_enter, on_move, on_drop;
    bool dropped;
};

// The three events are sent directly and handled before sendEvent returns, so `data` need only
// live as long as this call. Move and drop are sent even when the enter was refused, which lets a
// test check that the refusal holds at the later steps too.
drop_answer drag_and_drop(QWidget& form, const QMimeData& data,
                          Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction,
                          Qt::KeyboardModifiers keys = {}) {
    const QPoint at(100, 80);
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, keys);
    // The flag is cleared before sending, here and for the two events below, so that an accepted
    // event afterwards means the window accepted it and not that it started out that way.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(&form, &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, keys);
    move.setAccepted(false);
    QCoreApplication::sendEvent(&form, &move);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, keys);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(&form, &drop);
    return {enter.proposedAction(), enter.isAccepted(), enter.dropAction(),
            move.dropAction(),      drop.dropAction(),  drop.isAccepted()};
}

// A drag's data naming local paths, or URLs where they have a scheme.
void set_urls(QMimeData& data, const QStringList& paths) {
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(path.contains(QStringLiteral("://")) ? QUrl(path) : QUrl::fromLocalFile(path));
    data.setUrls(urls);
}

// Replaces the text of a line edit by key presses, so the field sees the same input as from a
// user. Without the clear, the new text would be added to the old.
void type_into(QWidget& form, const char* name, const QString& text) {
    auto* field = control<QLineEdit>(form, name);
    field->clear();
    QTest::keyClicks(field, text);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending. The tests build their own
// windows and share no members. What could leak from one to the next is process-wide: the stop
// flag, which open_window clears, and the current directory, which the command line test restores.
class form_test : public QObject {
    Q_OBJECT

  private slots:
    void every_control_lies_inside_the_window();
    void window_opens_empty_with_its_properties();
    void every_text_fits_its_control();
    void tab_order();
    void set_controls_enabled_data();
    void set_controls_enabled();
    void window_moves_between_empty_and_ready();
    void channel_interlock_data();
    void channel_interlock();
    void output_type_data();
    void output_type();
    void adding_appends_and_takes_dest_path_from_the_first_entry();
    void cancelled_dialogs_change_nothing();
    void remove_data();
    void remove();
    void removing_the_last_entry_returns_to_empty();
    void reset_clears_the_choices_and_keeps_the_texts();
    void bye_closes_or_asks_the_run_to_stop();
    void return_and_enter_click_the_focused_button_data();
    void return_and_enter_click_the_focused_button();
    void focus_after_the_list_shrank_data();
    void focus_after_the_list_shrank();
    void dropped_files_are_added_like_chosen_ones();
    void a_drop_is_taken_as_a_copy_whatever_it_proposes();
    void dropped_folders_add_their_audio_files();
    void a_dropped_folder_without_audio_files_says_why();
    void the_file_dialog_opens_in_the_folder_last_used();
    void command_line_files_are_added_like_chosen_ones();
};

void form_test::every_control_lies_inside_the_window() {
    open_window w;
    // A child's geometry is given in its parent's coordinates, so the window area starts at (0, 0)
    // and not at the window's place on the screen.
    const QRect window_area(QPoint(0, 0), w.form.size());
    const char* names[] = {
        "Label1",     "src_browse", "remove",      "reset",           "Label6",
        "Label7",     "src_files",  "Bevel3",      "Label5",          "src_guess",
        "src_type",   "src_most",   "Label2",      "bitrate",         "src_byteord",
        "Bevel4",     "Label9",     "dst_type",    "dst_most",        "Label10",
        "dst_srate",  "Label3",     "extension",   "dst_byteord",     "Bevel2",
        "use_dest_path", "dest_path_browse", "dest_path", "ProgressBar1", "doit",
        "bye",        "StatusBar"};
    for (const char* name : names) {
        auto* widget = control<QWidget>(w.form, name);
        // The parent is checked first because the comparison below means something only for direct
        // children of the form. Inside another container the geometry would count from that
        // container's corner.
        QCOMPARE(widget->parentWidget(), &w.form);
        QVERIFY2(window_area.contains(widget->geometry()), name);
    }
}

void form_test::window_opens_empty_with_its_properties() {
    // The form is built by hand here, since open_window shows it at once and the position has to
    // be read both before and after showing.
    dialog_recorder boxes;
    TForm1 form(boxes);
    // The constructor publishes the new form through the global Form1, which this checks before
    // anything else is done with the window.
    QCOMPARE(Form1, &form);
    QCOMPARE(form.pos(), QPoint(215, 103));
    form.show();
    // Framed on a screen of 800 x 600, it fits at its own place and stays.
    QVERIFY(form.frameGeometry().height() > form.height());
    // The position is compared again because showing the window adds a frame, and the window
    // system could move it at that moment.
    QCOMPARE(form.pos(), QPoint(215, 103));
    QCOMPARE(form.windowTitle(), QStringLiteral("Sonmira by tq"));
    QCOMPARE(form.size(), QSize(554, 473));
    // Minimum and maximum equal the size itself, which makes the window a fixed 554 by 473. The
    // missing maximize button below goes with that.
    QCOMPARE(form.minimumSize(), QSize(554, 473));
    QCOMPARE(form.maximumSize(), QSize(554, 473));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
    // The font size is set in pixels and not in points, so it does not grow with the screen's
    // resolution while the controls keep their fixed places.
    QCOMPARE(form.font().pixelSize(), 11);
    QVERIFY(form.findChild<QObject*>(QStringLiteral("src_open_dlg")) != nullptr);

    for (const char* name :
         {"src_type", "src_most", "src_byteord", "dst_type", "dst_most", "dst_byteord"}) {
        // A group is checked in two ways, by the index it reports and by the radio buttons that
        // are on. An index of -1 goes with an empty list of buttons, so a group whose index and
        // buttons disagree is caught.
        QCOMPARE(group(form, name)->item_index(), -1);
        QCOMPARE(buttons_on(form, name), QString());
    }
    QCOMPARE(control<QComboBox>(form, "bitrate")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(form, "dst_srate")->currentIndex(), -1);
    // The index alone is not enough for this box. It is editable, so it could show text while no
    // entry is chosen.
    QCOMPARE(control<QComboBox>(form, "dst_srate")->currentText(), QString());
    QVERIFY(!control<QCheckBox>(form, "use_dest_path")->isChecked());
    QCOMPARE(list_entries(form), QStringList());
    QCOMPARE(stop_requested, 0);
}

void form_test::every_text_fits_its_control() {
    open_window w;
    // Names of controls with clipped text are gathered and compared once at the end, so a single
    // run reports them all and does not stop at the first.
    QStringList clipped;
    const QFontMetrics metrics(w.form.font());
    for (QWidget* widget : w.form.findChildren<QWidget*>()) {
        QFontMetrics m = widget->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty()) continue;
            // Text that wraps is laid out in the label's own width with 1000 pixels of height to
            // spare, which gives the height it really needs. Other labels are measured as one
            // line.
            const QRect needed =
                label->wordWrap()
                    ? m.boundingRect(QRect(0, 0, label->width(), 1000),
                                     int(label->alignment()) | Qt::TextWordWrap, label->text())
                    : m.boundingRect(label->text());
            // The integer division turns the needed height into whole text lines. With a font
            // height of 13, a needed height of 30 counts as 2 lines, or 26 pixels, so a few pixels
            // beyond the last full line are not reported as clipping.
            if (needed.width() > label->contentsRect().width() ||
                m.height() * (needed.height() / m.height()) > label->contentsRect().height())
                clipped << label->objectName();
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            // initFrom copies the widget's state, rectangle and font but not its text, which is
            // why the text is set separately. The style then tells how much room is left inside
            // its frame and margins.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect room =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            if (m.horizontalAdvance(button->text()) > room.width()) clipped << button->objectName();
        } else if (auto* toggle = qobject_cast<QAbstractButton*>(widget)) {
            // This branch sees check boxes and radio buttons. A QPushButton is a QAbstractButton
            // too, so the push button test has to stand before this one.
            QStyleOptionButton option;
            option.initFrom(toggle);
            option.text = toggle->text();
            // The room beside the indicator is a different style element for a check box and a
            // radio button, and asking for the wrong one could give the wrong width.
            const auto element = qobject_cast<QCheckBox*>(toggle) ? QStyle::SE_CheckBoxContents
                                                                  : QStyle::SE_RadioButtonContents;
            const QRect room = toggle->style()->subElementRect(element, &option, toggle);
            if (m.horizontalAdvance(toggle->text()) > room.width() || m.height() > toggle->height())
                clipped << toggle->objectName();
        } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            // The style may reserve different room for an editable box, and initFrom of the option
            // does not know about that property.
            option.editable = box->isEditable();
            const QRect room = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                            QStyle::SC_ComboBoxEditField, box);
            // The entries are measured one by one and not just the current one, since the box
            // opens with nothing chosen and a long entry would show its clipping only after being
            // picked.
            for (int i = 0; i < box->count(); ++i)
                if (m.horizontalAdvance(box->itemText(i)) > room.width())
                    clipped << box->objectName() + ":" + box->itemText(i);
        }
    }
    QCOMPARE(clipped.join(' '), QString());
}

void form_test::tab_order() {
    open_window w;
    // Every control is switched on so that the chain can be walked whole.
    w.form.set_controls_enabled(true);
    // The focus chain is a ring, so the walk can begin at "bye" and ends when it comes round to it
    // again.
    QWidget* start = control<QWidget>(w.form, "bye");
    QStringList order{QStringLiteral("bye")};
    for (QWidget* at = start->nextInFocusChain(); at != start; at = at->nextInFocusChain()) {
        // The chain also holds widgets the Tab key does not stop at, and possibly ones outside
        // this window. Neither belongs to the order a user sees.
        if (!(at->focusPolicy() & Qt::TabFocus) || !w.form.isAncestorOf(at)) continue;
        const QString name = owner_name(at);
        // Neighbouring widgets of one control count once. Three radio buttons of the same group in
        // a row add a single name, but a control visited again later would add a second one and
        // fail the comparison.
        if (order.last() != name) order.append(name);
    }
    // The comparison includes the order, so switchable_controls() has to list the names in tab
    // order with "bye" first.
    QCOMPARE(order, switchable_controls());
}

void form_test::set_controls_enabled_data() {
    QTest::addColumn<int>("output_type");
    QTest::addColumn<bool>("rate_box_forced_on");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("enabled");

    const QString all = switchable_controls().join(' ');
    QString all_but_rate = all;
    // The leading space goes together with the name, which keeps single spaces between the rest.
    // This works as long as dst_srate is not the first name in the list.
    all_but_rate.remove(QStringLiteral(" dst_srate"));

    QTest::newRow("on with no output type switches the whole group on")
        << -1 << false << QStringList{"on"} << all;
    QTest::newRow("on with WAV output switches the whole group on")
        << 1 << false << QStringList{"on"} << all;
    QTest::newRow("on with raw PCM output leaves the rate box off")
        << 0 << false << QStringList{"on"} << all_but_rate;
    // The "on" comes first so that there is something to switch off. The window opens with most
    // controls already off, and a lone "off" would prove little.
    QTest::newRow("off leaves bye and the list on")
        << 1 << false << QStringList{"on", "off"} << "bye src_files";
    // Output type 0 makes set_controls_enabled pass over the rate box in both directions. The box
    // is forced on beforehand, and after "on" and "off" it is still on, while the row above with
    // type 1 ends with it off.
    QTest::newRow("off with raw PCM output does not touch the rate box")
        << 0 << true << QStringList{"on", "off"} << "bye src_files dst_srate";
}

void form_test::set_controls_enabled() {
    QFETCH(int, output_type);
    QFETCH(bool, rate_box_forced_on);
    QFETCH(QStringList, calls);
    QFETCH(QString, enabled);

    open_window w;
    group(w.form, "dst_type")->set_item_index(output_type);
    // This comes after the output type is chosen, so that nothing the choice may do to the rate
    // box can undo it.
    if (rate_box_forced_on) control<QWidget>(w.form, "dst_srate")->setEnabled(true);
    for (const QString& call : calls)
        w.form.set_controls_enabled(call == "on");
    QCOMPARE(enabled_controls(w.form), enabled);
}

void form_test::window_moves_between_empty_and_ready() {
    // With an empty list, three controls are usable: leaving, adding files and the list itself.
    const QString empty = QStringLiteral("bye src_browse src_files");
    const QString ready = switchable_controls().join(' ');
    QString ready_without_path = ready;
    // The two names are cut as one piece, so they must stand side by side in this order in
    // switchable_controls(). If they did not, nothing would be removed and the check after
    // unticking would fail.
    ready_without_path.remove(QStringLiteral(" dest_path dest_path_browse"));

    open_window w;
    QCOMPARE(enabled_controls(w.form), empty);

    add_files(w.form, w.boxes, {"/in/a.raw", "/in/b.raw"});
    QCOMPARE(enabled_controls(w.form), ready);

    // The output directory is already usable in the ready state while this box is still unticked,
    // so the first tick changes nothing that can be seen. Unticking is what switches the field and
    // its Browse button off.
    click(w.form, "use_dest_path"); // ticked
    QVERIFY(control<QCheckBox>(w.form, "use_dest_path")->isChecked());
    QCOMPARE(enabled_controls(w.form), ready);
    click(w.form, "use_dest_path"); // unticked
    QCOMPARE(enabled_controls(w.form), ready_without_path);
    click(w.form, "use_dest_path");
    QCOMPARE(enabled_controls(w.form), ready);

    // Two files were added, so the first click leaves one entry and the window stays ready. The
    // second empties the list and takes the window back to its opening state.
    click(w.form, "remove");
    QCOMPARE(enabled_controls(w.form), ready);
    click(w.form, "remove");
    QCOMPARE(enabled_controls(w.form), empty);

    add_files(w.form, w.boxes, {"/in/a.raw"});
    QCOMPARE(enabled_controls(w.form), ready);
    // Reset reaches the empty state in one step whatever the length of the list, and a file was
    // added again just before so that the step starts from ready.
    click(w.form, "reset");
    QCOMPARE(enabled_controls(w.form), empty);
}

namespace {
// These texts are compared literally with the status line, so a change of wording in the window
// has to be made here too.
const QString join_text =
    QStringLiteral("this will join each 2 source-files into one interleaved...");
const QString split_text =
    QStringLiteral("this will split an interleaved stereo file into 2 mono files");
const QString swap_text = QStringLiteral("this will swap the stereo-channels");
} // namespace

// The loops make 16 rows from the two tables and the rows after them cover sequences that depend
// on what was clicked before. A step such as "src 2" names the group and the index of the entry.
void form_test::channel_interlock_data() {
    // Clicks on source ("src N") and output ("dst N") channel entries.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("output_on");
    QTest::addColumn<QString>("status");

    const char* outputs[] = {"Mono", "DualMono", "Stereo L/R", "Stereo R/L"};
    // Every source channel entry (none first) against every output entry.
    const char* source_names[] = {"no source entry", "a Mono source", "a DualMono source",
                                  "a Stereo source"};
    // A row is the source and a column the output entry clicked; the value is the entry that is on
    // afterwards. A Mono source forces output 0 and a DualMono source output 2. A Stereo source
    // lets 1 to 3 through, but a click on Mono leaves no entry on at all, written as an empty
    // string.
    const QString expected_output[4][4] = {
        {"0", "1", "2", "3"}, {"0", "0", "0", "0"}, {"2", "2", "2", "2"}, {"", "1", "2", "3"}};
    // The output handler never empties the status line: with no source entry
    // the count from "add File" stays.
    const QString listed = QStringLiteral("1 file(s) in list");
    // The rows and columns are those of the table above. A Mono source leaves the line empty and a
    // DualMono source shows the join text whatever output is clicked, while a Stereo source gets a
    // text for DualMono and for Stereo R/L.
    const QString expected_status[4][4] = {{listed, split_text, listed, swap_text},
                                           {"", "", "", ""},
                                           {join_text, join_text, join_text, join_text},
                                           {"", split_text, "", swap_text}};
    // Source -1 stands for no click on the source group, hence the + 1 in the lookups. For source
    // 2 and output 1 the clicks are "src 2" and "dst 1", and the tables at [3][1] give output "1"
    // with the split text.
    for (int source = -1; source < 3; ++source) {
        for (int output = 0; output < 4; ++output) {
            QStringList clicks;
            if (source >= 0) clicks << QStringLiteral("src %1").arg(source);
            clicks << QStringLiteral("dst %1").arg(output);
            QTest::addRow("%s, output %s", source_names[source + 1], outputs[output])
                << clicks << expected_output[source + 1][output]
                << expected_status[source + 1][output];
        }
    }
    // Stereo L/R has no text of its own and the output handler does not clear the line, so the
    // older split text stays although output 2 is now on.
    QTest::newRow("Stereo L/R after the split text leaves that text")
        << QStringList{"src 2", "dst 1", "dst 2"} << "2" << split_text;
    QTest::newRow("a source entry empties the split text")
        << QStringList{"src 2", "dst 1", "src 0"} << "0" << QString();
    // A real change of source would empty the split text, as the row above shows. That the text
    // survives proves that clicking the entry already on does not run that handler again.
    QTest::newRow("a click on the source entry already on changes nothing")
        << QStringList{"src 2", "dst 1", "src 2"} << "1" << split_text;
    // The output is moved by the source handler here, after it was chosen. "dst 3" first shows the
    // swap text, then "src 1" turns output 3 into 2 and replaces the text with the join text.
    QTest::newRow("a DualMono source moves Stereo R/L to Stereo L/R")
        << QStringList{"src 2", "dst 3", "src 1"} << "2" << join_text;
    QTest::newRow("a Mono source moves DualMono output to Mono")
        << QStringList{"dst 1", "src 0"} << "0" << QString();
}

void form_test::channel_interlock() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, output_on);
    QFETCH(QString, status);

    open_window w;
    // A file is needed first, because the channel groups are switched off while the list is empty.
    // It also puts "1 file(s) in list" into the status line, the text some rows expect to find
    // untouched.
    add_files(w.form, w.boxes, {"/in/a.raw"});
    // The first three letters choose the group, and the part after the space is the index, so "dst
    // 3" clicks entry 3 of dst_most.
    for (const QString& step : clicks)
        click_entry(w.form, step.startsWith("src") ? "src_most" : "dst_most",
                    step.section(' ', 1).toInt());
    QCOMPARE(buttons_on(w.form, "dst_most"), output_on);
    // An empty expectation means no button is on, which the group reports as index -1. Checking
    // both catches a group that unchecks its button but keeps the old index.
    QCOMPARE(group(w.form, "dst_most")->item_index(), output_on.isEmpty() ? -1 : output_on.toInt());
    QCOMPARE(status_text(w.form), status);
}

void form_test::output_type_data() {
    QTest::addColumn<QString>("rate_preset");
    QTest::addColumn<int>("byte_order_preset");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<bool>("rate_box_on");
    QTest::addColumn<QString>("rate_text");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("byte_order_on");
    QTest::addColumn<QString>("status");

    // clang-format off
    QTest::newRow("raw PCM switches the rate box off and clears a chosen rate")
        << "#1" << 0 << QList<int>{0} << false << "" << ".pcm" << "0" << "";
    // Typed text does not have to match an entry of the box, so clearing the chosen index would
    // not be enough. The row shows that the text goes as well, while byte order 1 stays as it was
    // set.
    QTest::newRow("raw PCM also clears a typed rate and keeps the byte order")
        << "22050" << 1 << QList<int>{0} << false << "" << ".pcm" << "1" << "";
    // The preset byte order is 0, the opposite of what WAV chooses, so the expected 1 can come
    // only from the click on the output type.
    QTest::newRow("WAV chooses LittleEndian and keeps the rate")
        << "#1" << 0 << QList<int>{1} << true << "48000" << ".wav" << "1" << "";
    QTest::newRow("AIFF chooses BigEndian and warns")
        << "22050" << 1 << QList<int>{2} << true << "22050" << ".aif" << "0"
        << "aiff-support not yet available!";
    // Raw PCM, clicked first, clears the rate chosen with "#0". WAV then switches the box on again
    // but does not bring the old rate back, so the text stays empty.
    QTest::newRow("WAV after raw PCM switches the rate box on again")
        << "#0" << 0 << QList<int>{0, 1} << true << "" << ".wav" << "1" << "";
    // AIFF changes the preset byte order 1 to 0, and raw PCM leaves that 0 alone. The extension
    // goes from ".aif" to ".pcm", and the warning is replaced by an empty line.
    QTest::newRow("raw PCM after AIFF replaces the warning and the extension")
        << "#0" << 1 << QList<int>{2, 0} << false << "" << ".pcm" << "0" << "";
    // clang-format on
}

void form_test::output_type() {
    QFETCH(QString, rate_preset);
    QFETCH(int, byte_order_preset);
    QFETCH(QList<int>, clicks);
    QFETCH(bool, rate_box_on);
    QFETCH(QString, rate_text);
    QFETCH(QString, extension);
    QFETCH(QString, byte_order_on);
    QFETCH(QString, status);

    open_window w;
    add_files(w.form, w.boxes, {"/in/a.raw"});
    preset_rate(w.form, rate_preset);
    click_entry(w.form, "dst_byteord", byte_order_preset);
    // An extension that none of the output types uses is typed in, so the value checked later must
    // have been written by the click on the type.
    type_into(w.form, "extension", QStringLiteral(".xyz"));
    click_entry(w.form, "src_most", 2);
    click_entry(w.form, "dst_most", 1); // puts the split text into the status line
    for (int type : clicks)
        click_entry(w.form, "dst_type", type);

    auto* rate = control<QComboBox>(w.form, "dst_srate");
    QCOMPARE(rate->isEnabled(), rate_box_on);
    QCOMPARE(rate->currentText(), rate_text);
    // An empty text could still hide a chosen entry. The index is checked just for this case,
    // since a typed rate makes no promise about the index.
    if (rate_text.isEmpty()) QCOMPARE(rate->currentIndex(), -1);
    QCOMPARE(control<QLineEdit>(w.form, "extension")->text(), extension);
    QCOMPARE(buttons_on(w.form, "dst_byteord"), byte_order_on);
    QCOMPARE(status_text(w.form), status);
}

void form_test::adding_appends_and_takes_dest_path_from_the_first_entry() {
    open_window w;
    // Entries chosen in the dialog are listed as given, so these paths need not exist on the disk.
    add_files(w.form, w.boxes, {"/in/one/a.raw", "/in/one/b.raw"});
    // The extra parentheses around the list are needed because the preprocessor would otherwise
    // take the commas inside the braces as separators between macro arguments.
    QCOMPARE(list_entries(w.form), (QStringList{"/in/one/a.raw", "/in/one/b.raw"}));
    QCOMPARE(status_text(w.form), QStringLiteral("2 file(s) in list"));
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), QStringLiteral("/in/one/"));

    // The answer has to be queued before the click, since the click handler asks the recorder for
    // a directory while it runs.
    w.boxes.next_directories.push_back(QStringLiteral("/out"));
    click(w.form, "dest_path_browse");
    // The directory dialog starts from what the field holds at that moment, here the folder taken
    // from entry 0, with its trailing slash.
    QCOMPARE(w.boxes.directory_starts, QStringList{"/in/one/"});
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), QStringLiteral("/out/"));

    // A second "add File" appends, keeps duplicates and points the output
    // directory at entry 0 again, over the one chosen with Browse.
    add_files(w.form, w.boxes, {"/in/two/c.raw", "/in/one/a.raw"});
    QCOMPARE(list_entries(w.form),
             (QStringList{"/in/one/a.raw", "/in/one/b.raw", "/in/two/c.raw", "/in/one/a.raw"}));
    QCOMPARE(status_text(w.form), QStringLiteral("4 file(s) in list"));
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), QStringLiteral("/in/one/"));

    // Browse appends its "/" even to a directory that already ends in one.
    w.boxes.next_directories.push_back(QStringLiteral("/"));
    click(w.form, "dest_path_browse");
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), QStringLiteral("//"));
}

void form_test::cancelled_dialogs_change_nothing() {
    open_window w;
    // An empty list of files stands for a cancelled dialog. The status line stays empty and does
    // not change to a count of 0, so a cancel leaves no trace.
    add_files(w.form, w.boxes, {});
    QCOMPARE(list_entries(w.form), QStringList());
    QCOMPARE(status_text(w.form), QString());
    QCOMPARE(enabled_controls(w.form), QStringLiteral("bye src_browse src_files"));

    add_files(w.form, w.boxes, {"/in/a.raw"});
    // An empty directory means cancel and must be told apart from a chosen one, because Browse
    // appends "/". Without that distinction the field would end up as "/" and lose "/in/".
    w.boxes.next_directories.push_back(QString()); // cancel
    click(w.form, "dest_path_browse");
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), QStringLiteral("/in/"));
    QCOMPARE(status_text(w.form), QStringLiteral("1 file(s) in list"));
}

void form_test::remove_data() {
    // The value is the row to click before removing, and -1 means that no row is clicked.
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("with nothing selected the first entry goes") << -1 << QStringList{"/b", "/c"};
    QTest::newRow("the selected entry goes") << 1 << QStringList{"/a", "/c"};
    QTest::newRow("the selected last entry goes") << 2 << QStringList{"/a", "/b"};
}

void form_test::remove() {
    QFETCH(int, selected);
    QFETCH(QStringList, remaining);

    open_window w;
    add_files(w.form, w.boxes, {"/a", "/b", "/c"});
    auto* list = control<QListWidget>(w.form, "src_files");
    if (selected >= 0) {
        // The rectangle of an item is given in the coordinates of the viewport, so the click has
        // to go to the viewport and not to the list widget around it.
        const QRect row = list->visualItemRect(list->item(selected));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(list->currentRow(), selected);
    }
    click(w.form, "remove");
    QCOMPARE(list_entries(w.form), remaining);
    QCOMPARE(status_text(w.form), QStringLiteral("2 file(s) in list"));
    // The folder of "/a" is the root, which is written as a single "/".
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), QStringLiteral("/"));

    // Whatever the list points at now, remove takes an existing entry.
    click(w.form, "remove");
    click(w.form, "remove");
    QCOMPARE(list_entries(w.form), QStringList());
}

// Removing the last entry switches the controls back but clears neither the output directory nor
// the extension. Unlike reset, it also writes the new count, here 0, into the status line.
void form_test::removing_the_last_entry_returns_to_empty() {
    open_window w;
    add_files(w.form, w.boxes, {"/in/a.raw"});
    type_into(w.form, "extension", QStringLiteral(".xyz"));
    click(w.form, "remove");

    QCOMPARE(list_entries(w.form), QStringList());
    QCOMPARE(status_text(w.form), QStringLiteral("0 file(s) in list"));
    QCOMPARE(enabled_controls(w.form), QStringLiteral("bye src_browse src_files"));
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), QStringLiteral("/in/"));
    QCOMPARE(control<QLineEdit>(w.form, "extension")->text(), QStringLiteral(".xyz"));
}

void form_test::reset_clears_the_choices_and_keeps_the_texts() {
    open_window w;
    add_files(w.form, w.boxes, {"/in/a.raw", "/in/b.raw"});
    // The choices are all moved away from their opening values first, so that finding them cleared
    // afterwards proves that reset did it.
    click_entry(w.form, "src_type", 1);
    click_entry(w.form, "src_most", 2);
    click_entry(w.form, "src_byteord", 0);
    click_entry(w.form, "dst_type", 1); // also chooses dst_byteord 1
    click_entry(w.form, "dst_most", 3); // "this will swap the stereo-channels"
    control<QComboBox>(w.form, "bitrate")->setCurrentIndex(1);
    // The rate is typed after the output type was clicked, because a click on raw PCM would clear
    // it. Typing it also makes reset deal with text that was not picked from the list.
    preset_rate(w.form, QStringLiteral("22050"));
    click(w.form, "use_dest_path");
    w.boxes.next_directories.push_back(QStringLiteral("/out"));
    click(w.form, "dest_path_browse");
    type_into(w.form, "extension", QStringLiteral(".xyz"));

    click(w.form, "reset");

    QCOMPARE(list_entries(w.form), QStringList());
    for (const char* name :
         {"src_type", "src_most", "src_byteord", "dst_type", "dst_most", "dst_byteord"}) {
        QCOMPARE(group(w.form, name)->item_index(), -1);
        QCOMPARE(buttons_on(w.form, name), QString());
    }
    QCOMPARE(control<QComboBox>(w.form, "bitrate")->currentIndex(), -1);
    QCOMPARE(control<QComboBox>(w.form, "dst_srate")->currentIndex(), -1);
    // The text is checked besides the index, since typed text can stay in an editable box while
    // the index is -1.
    QCOMPARE(control<QComboBox>(w.form, "dst_srate")->currentText(), QString());
    QCOMPARE(control<QLineEdit>(w.form, "extension")->text(), QStringLiteral(".xyz"));
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), QStringLiteral("/out/"));
    QVERIFY(control<QCheckBox>(w.form, "use_dest_path")->isChecked());
    // Reset does not write to the status line. The last text put there came from choosing output
    // channel entry 3, and it is still shown although that choice is gone.
    QCOMPARE(status_text(w.form), swap_text);
    QCOMPARE(enabled_controls(w.form), QStringLiteral("bye src_browse src_files"));
}

// During a run "Stop it" only asks for the stop: run_test covers that on a
// real run.
void form_test::bye_closes_or_asks_the_run_to_stop() {
    open_window w;
    // The flag is set to 0 explicitly, so the check after the click depends on this click alone.
    // With no run going on, the button closes the window and leaves the flag untouched.
    stop_requested = 0;
    click(w.form, "bye");
    QCOMPARE(stop_requested, 0);
    // The form is a member of w, so closing hides it but does not destroy it, and it can still be
    // asked whether it is visible.
    QVERIFY(!w.form.isVisible());
}

void form_test::return_and_enter_click_the_focused_button_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");

    // Key_Return is the key of the main block and Key_Enter the one of the number pad. They are
    // different key codes, so the rows use both.
    QTest::newRow("Return on add File") << QStringLiteral("src_browse") << int(Qt::Key_Return);
    QTest::newRow("Enter on remove") << QStringLiteral("remove") << int(Qt::Key_Enter);
    QTest::newRow("Return on reset all") << QStringLiteral("reset") << int(Qt::Key_Return);
    QTest::newRow("Return on Guess") << QStringLiteral("src_guess") << int(Qt::Key_Return);
    QTest::newRow("Enter on Browse") << QStringLiteral("dest_path_browse") << int(Qt::Key_Enter);
    QTest::newRow("Return on Do it") << QStringLiteral("doit") << int(Qt::Key_Return);
    QTest::newRow("Return on Bye") << QStringLiteral("bye") << int(Qt::Key_Return);
}

void form_test::return_and_enter_click_the_focused_button() {
    QFETCH(QString, button);
    QFETCH(int, key);

    open_window w;
    QVERIFY(activate(w.form));
    // The file makes the window ready. Most of the buttons are off in the empty window, and a
    // disabled button cannot take the focus.
    add_files(w.form, w.boxes, {"/in/a.raw"});
    auto* target = control<QPushButton>(w.form, qPrintable(button));
    QSignalSpy clicks(target, &QAbstractButton::clicked);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    // A number pad key arrives from a real keyboard with the keypad modifier, so the event carries
    // it for Key_Enter.
    QTest::keyClick(target, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    // Exactly one click is expected. A key that is handled both by the button and by the window
    // would give two.
    QCOMPARE(clicks.count(), 1);
}

void form_test::focus_after_the_list_shrank_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("focus");

    // The focus goes to the list although "remove" itself is still usable here. In the two rows
    // below the list ends up empty, which switches the pressed button off, so the focus has to
    // move to a control that stays on.
    QTest::newRow("remove with entries left: the list")
        << 2 << QStringLiteral("remove") << QStringLiteral("src_files");
    QTest::newRow("remove of the last entry: add File")
        << 1 << QStringLiteral("remove") << QStringLiteral("src_browse");
    QTest::newRow("reset all: add File")
        << 2 << QStringLiteral("reset") << QStringLiteral("src_browse");
}

void form_test::focus_after_the_list_shrank() {
    QFETCH(int, entries);
    QFETCH(QString, button);
    QFETCH(QString, focus);

    open_window w;
    QVERIFY(activate(w.form));
    // mid(0, 1) keeps just the first path and mid(0, 2) keeps both, so the row decides whether
    // "remove" empties the list.
    add_files(w.form, w.boxes, QStringList{"/in/a.raw", "/in/b.raw"}.mid(0, entries));
    auto* target = control<QPushButton>(w.form, qPrintable(button));
    target->setFocus();
    // The button is pressed with the keyboard so that it holds the focus at the moment its handler
    // runs, which is the situation where the focus could get lost.
    QTest::keyClick(target, Qt::Key_Space);
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused != nullptr);
    // The focus may be on a part inside the control, so it is compared by the name of the control
    // that owns it.
    QCOMPARE(owner_name(focused), focus);
}

void form_test::dropped_files_are_added_like_chosen_ones() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {1, 2});
    write_file(dir.file("b.raw"), {3, 4});
    const QString a = QString::fromStdString(dir.file("a.raw"));
    const QString b = QString::fromStdString(dir.file("b.raw"));
    const QString folder = QString::fromStdString(dir.path().string());

    // A file of any name counts, as "All files" in the dialog; what is not
    // on this machine is left out.
    QMimeData data;
    // The remote URL stands between the two files, so the check shows that it is skipped without
    // ending the walk through the rest of the drop.
    set_urls(data, {a, QStringLiteral("https://example.org/c.raw"), b});
    open_window w;
    QVERIFY(drag_and_drop(w.form, data).dropped);
    QCOMPARE(list_entries(w.form), (QStringList{a, b}));
    QCOMPARE(status_text(w.form), QStringLiteral("2 file(s) in list"));
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), folder + "/");
    QCOMPARE(enabled_controls(w.form), switchable_controls().join(' '));

    // While "add File" is off (as during a run) a drop is refused.
    w.form.set_controls_enabled(false);
    // The same data was accepted a moment ago, so the refusal can come only from the controls
    // being off.
    const drop_answer refused = drag_and_drop(w.form, data);
    QVERIFY(!refused.entered);
    QVERIFY(!refused.dropped);
    QCOMPARE(list_entries(w.form), (QStringList{a, b}));
}

void form_test::a_drop_is_taken_as_a_copy_whatever_it_proposes() {
    temp_dir dir;
    write_file(dir.file("a.wav"), {1, 2});
    QMimeData data;
    set_urls(data, {QString::fromStdString(dir.file("a.wav"))});

    // One row gives the actions the source offers, the keys held and the action Qt should propose
    // from them, with a label for the failure message.
    struct offer {
        const char* label;
        Qt::DropActions offered;
        Qt::KeyboardModifiers keys;
        Qt::DropAction proposed;
    };
    const offer offers[] = {
        {"a move (Shift held)", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, Qt::MoveAction},
        {"a link (Ctrl and Shift held)", Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
         Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction},
        {"a copy", Qt::CopyAction | Qt::MoveAction, Qt::ControlModifier, Qt::CopyAction},
    };
    for (const offer& o : offers) {
        // A new window for each row lets the count below be exactly 1, with no entry left over
        // from the row before.
        open_window w;
        const drop_answer answer = drag_and_drop(w.form, data, o.offered, o.keys);
        QVERIFY2(answer.proposed == o.proposed, o.label); // the row drags what it says
        QVERIFY2(answer.entered && answer.dropped, o.label);
        QVERIFY2(answer.on_enter == Qt::CopyAction, o.label);
        // The answer is checked at all three steps, since the source acts on the action reported
        // for the drop. A move left standing there would tell it that it may delete the files.
        QVERIFY2(answer.on_move == Qt::CopyAction, o.label);
        QVERIFY2(answer.on_drop == Qt::CopyAction, o.label);
        QCOMPARE(list_entries(w.form).size(), 1);
    }

    // A drag that offers only a move (the file manager would delete the
    // source after it) is refused at every step.
    open_window w;
    const drop_answer move_only = drag_and_drop(w.form, data, Qt::MoveAction);
    QVERIFY(!move_only.entered);
    QVERIFY(!move_only.dropped);
    QVERIFY(list_entries(w.form).isEmpty());
}

void form_test::dropped_folders_add_their_audio_files() {
    temp_dir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    std::filesystem::create_directories(dir.path() / "takes" / "older");
    // This is a folder whose name looks like a sound file. It must not be listed as an entry of
    // "takes".
    std::filesystem::create_directories(dir.path() / "takes" / "dir.wav");
    // Six of these ten names are expected in the list. The text file, the name that merely
    // contains ".wav", the hidden file and the one in the subfolder are left out.
    for (const char* name : {"b.wav", "A.AIF", "c.aiff", "d.Aifc", "e.pcm", "f.RAW", "notes.txt",
                             "g.wav.txt", ".hidden.wav", "older/h.wav"})
        write_file((dir.path() / "takes" / name).string(), {1, 2});
    write_file(dir.file("single.bin"), {1, 2});
    const QString takes = folder + "/takes";

    // The files directly in the folder whose names say WAV, AIFF or raw, in
    // any case, in the order of their names, where the folder was in the drop.
    QMimeData data;
    // The folder is given with a trailing slash, and the expected entries still have a single
    // slash before the file name. The file dropped by itself needs no audio name, unlike those
    // found in a folder.
    set_urls(data, {folder + "/single.bin", takes + "/"});
    open_window w;
    QVERIFY(drag_and_drop(w.form, data).dropped);
    QCOMPARE(
        list_entries(w.form),
        (QStringList{folder + "/single.bin", takes + "/A.AIF", takes + "/b.wav", takes + "/c.aiff",
                     takes + "/d.Aifc", takes + "/e.pcm", takes + "/f.RAW"}));
    QCOMPARE(status_text(w.form), QStringLiteral("7 file(s) in list"));
    // The output directory follows entry 0, which is single.bin, and not the folder that gave most
    // of the entries.
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), folder + "/");

    // A folder that gives nothing is named beside what the others gave.
    QMimeData more;
    // "older" adds its h.wav as the eighth entry, while "dir.wav" is an empty folder and adds
    // nothing. The status line therefore carries the count and the reason together.
    set_urls(more, {takes + "/older", takes + "/dir.wav"});
    QVERIFY(drag_and_drop(w.form, more).dropped);
    QCOMPARE(list_entries(w.form).size(), 8);
    QCOMPARE(status_text(w.form),
             QStringLiteral("8 file(s) in list; no WAV, AIFF or raw file directly in %1/dir.wav")
                 .arg(takes));
}

void form_test::a_dropped_folder_without_audio_files_says_why() {
    temp_dir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    std::filesystem::create_directories(dir.path() / "docs" / "sub");
    std::filesystem::create_directories(dir.path() / "empty");
    // The first folder does hold files, but one is no audio file and the other lies a level
    // deeper, so it counts as giving nothing, just like the empty folder.
    write_file(dir.file("docs/notes.txt"), {1});
    write_file(dir.file("docs/sub/deeper.wav"), {1, 2});

    QMimeData data;
    set_urls(data, {folder + "/docs", folder + "/empty"});
    open_window w;
    const drop_answer answer = drag_and_drop(w.form, data);
    // The drop counts as accepted although the list stays empty. It was understood and answered
    // with an explanation, which differs from the refusal of a move-only drag.
    QVERIFY(answer.dropped);
    QCOMPARE(answer.on_drop, Qt::CopyAction);
    QCOMPARE(list_entries(w.form), QStringList());
    // A single arg() call replaces both places marked %1, since it fills all occurrences of the
    // lowest number. Each folder has its own reason, separated by "; ".
    QCOMPARE(status_text(w.form),
             QStringLiteral("nothing added: no WAV, AIFF or raw file directly in %1/docs; "
                            "no WAV, AIFF or raw file directly in %1/empty")
                 .arg(folder));
    QCOMPARE(enabled_controls(w.form), QStringLiteral("bye src_browse src_files"));
}

void form_test::the_file_dialog_opens_in_the_folder_last_used() {
    open_window w;
    add_files(w.form, w.boxes, {"/in/takes/a.raw", "/in/takes/b.raw"});
    // The cancelled opening is recorded like the others but does not change the remembered folder,
    // so the second and the third opening both start in "/in/takes".
    add_files(w.form, w.boxes, {}); // cancelled
    add_files(w.form, w.boxes, {"/in/other/c.wav"});
    // This opening is there to record where the dialog starts after c.wav was chosen. The
    // remembered folder has no trailing slash, unlike the text of dest_path.
    add_files(w.form, w.boxes, {});

    // The first opening is at the dialog's own default.
    QCOMPARE(w.boxes.file_starts, (QStringList{QString(), "/in/takes", "/in/takes", "/in/other"}));
    for (const QString& filters : w.boxes.file_filters)
        QCOMPARE(filters, QStringLiteral("Audio files (*.wav *.aif *.aiff *.aifc *.pcm *.raw);;"
                                         "All files (*)"));
}

void form_test::command_line_files_are_added_like_chosen_ones() {
    temp_dir dir;
    write_file(dir.file("a.raw"), {1, 2});
    write_file(dir.file("b c.raw"), {3, 4});
    write_file(dir.file("d.raw"), {5, 6});
    const QString folder = QString::fromStdString(dir.path().string());
    const QString a = folder + "/a.raw";
    const QString b = folder + "/b c.raw";
    const QString d = folder + "/d.raw";

    // A shell gives paths, relative ones among them; a file manager's "open
    // with" gives file:// URLs, with a space as %20. What is not a file is
    // left out, as the file-open dialog would not let it be chosen.
    const QString started_in = QDir::currentPath();
    const QString b_url = QString::fromUtf8(QUrl::fromLocalFile(b).toEncoded());
    // This makes sure that the test passes the encoded form with "%20". With a plain space the
    // decoding of the argument would go untested.
    QVERIFY(b_url.startsWith("file:///") && b_url.endsWith("/b%20c.raw"));
    QVERIFY(QDir::setCurrent(folder));
    open_window w;
    // The five arguments are a plain path, a file URL, a relative path, a missing file and a
    // folder. The first three become entries, the relative one as an absolute path. The folder is
    // skipped here, whereas a dropped folder is searched for audio files.
    w.form.add_files_from_arguments({a, b_url, "./d.raw", folder + "/missing.raw", folder});
    QVERIFY(QDir::setCurrent(started_in));

    QCOMPARE(list_entries(w.form), (QStringList{a, b, d}));
    QCOMPARE(status_text(w.form), QStringLiteral("3 file(s) in list"));
    QCOMPARE(control<QLineEdit>(w.form, "dest_path")->text(), folder + "/");
    QCOMPARE(enabled_controls(w.form), switchable_controls().join(' '));

    // Nothing that is a file: the window starts empty.
    open_window empty;
    // Arguments that give no file leave the window as it opened, with an empty status line and no
    // count of 0.
    empty.form.add_files_from_arguments({folder + "/missing.raw"});
    QCOMPARE(list_entries(empty.form), QStringList());
    QCOMPARE(status_text(empty.form), QString());
    QCOMPARE(enabled_controls(empty.form), QStringLiteral("bye src_browse src_files"));
}

// The macro supplies main(), which creates the QApplication the widgets need and runs the slots.
// The moc output is included below because the class with Q_OBJECT is defined in a source file and
// not in a header.
QTEST_MAIN(form_test)
#include "window_form_test.moc"
