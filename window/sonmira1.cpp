/*
 * Builds the main window and turns what the user does in it into conversion runs. Sources enter
 * through the file dialog, a drop or the program's arguments, and all three paths meet in
 * add_source_files(), which also enables the controls. "Do it" copies the controls into a
 * run_settings and hands it to run_conversion(), while "Guess" goes the other way and fills the
 * source controls from a file. run_in_progress_, stop_requested and close_after_run_ tie a run to
 * the Bye button, Escape and the closing of the window: during a run these only ask it to stop,
 * and doitClick() finishes the closing.
 */
#include "sonmira1.h"

#include "conv_settings.h"
#include "doit_run.h"
#include "guess.h"
#include "guess_wording.h"
#include "window_formats.h"
#include "interlocks.h"
#include "placement.h"
#include "run_settings.h"
#include "selections.h"
#include "sonmira_error.h"
#include "toolkit.h"
#include "window_run.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace sonmira {

TForm1* Form1 = nullptr;

namespace {

const QString bye_caption = QStringLiteral("Bye");

QString files_in_list_text(int count) {
    return QString::number(count) + QStringLiteral(" file(s) in list");
}

// The directory part of a path: up to and including its last "/".
QString directory_of(const QString& path) {
    // "/music/take.wav" gives "/music/". Without a "/" lastIndexOf is -1, so the length is 0 and
    // the result is empty.
    return path.left(path.lastIndexOf('/') + 1);
}

QLabel* make_label(QWidget* parent, const QString& name, const QString& text, QRect place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* make_button(QWidget* parent, const QString& name, const QString& caption, QRect place,
                         const QString& hint, bool enabled) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setToolTip(hint);
    button->setEnabled(enabled);
    // Return and Enter click the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

// Starts disabled like the other inputs, because the source list is empty at first;
// set_controls_enabled() turns it on with the first file.
QLineEdit* make_text_field(QWidget* parent, const QString& name, const QString& text, QRect place,
                           const QString& hint) {
    auto* field = new QLineEdit(text, parent);
    field->setObjectName(name);
    field->setGeometry(place);
    field->setToolTip(hint);
    field->setEnabled(false);
    // Files dropped here belong to the source list, not into the text.
    field->setAcceptDrops(false);
    return field;
}

QFrame* make_bevel(QWidget* parent, const QString& name, QRect place) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setGeometry(place);
    return frame;
}

radio_group* make_radio_group(QWidget* parent, const QString& name, const QStringList& entries,
                              QRect place, const QString& hint) {
    auto* group = new radio_group(name, entries, parent);
    group->setGeometry(place);
    group->setToolTip(hint);
    group->setEnabled(false);
    return group;
}

// The names of the files the window converts, for the file-open dialog and
// for the folders dropped on the window.
const QStringList audio_name_patterns = {QStringLiteral("*.wav"),  QStringLiteral("*.aif"),
                                         QStringLiteral("*.aiff"), QStringLiteral("*.aifc"),
                                         QStringLiteral("*.pcm"),  QStringLiteral("*.raw")};

// The sources a drop names: each file as it is, and for each folder the
// audio files directly inside it, by name; with a word for each folder that
// gave none.
struct dropped_sources {
    QStringList files;
    QStringList notes;
};

// The local files and folders a drag holds, in its order.
QStringList dropped_paths(const QMimeData* data) {
    // Web links and paths that no longer exist are dropped here, so an empty result means the drag
    // holds nothing usable. takes_drop() relies on that to refuse it.
    QStringList paths;
    if (data == nullptr || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        const QFileInfo item(path);
        if (item.isFile() || item.isDir()) paths.append(path);
    }
    return paths;
}

// Expands what dropped_paths() accepted, keeping the order of the drag. A folder that yields
// nothing adds a note instead of failing, so the other items of the same drop still get in.
dropped_sources sources_of_drop(const QMimeData* data) {
    dropped_sources sources;
    for (const QString& path : dropped_paths(data)) {
        if (QFileInfo(path).isFile()) {
            sources.files.append(path);
            continue;
        }
        const QDir folder(path);
        const QString shown = QDir::cleanPath(folder.absolutePath());
        // Checked on its own because listing an unreadable folder also comes back empty, and the
        // note would then wrongly blame missing audio files.
        if (!folder.isReadable()) {
            sources.notes.append(QStringLiteral("folder %1 cannot be read").arg(shown));
            continue;
        }
        // Name filters ignore case here ("TAKE.WAV"); hidden files are left
        // out, which are never recordings ("._take.wav" beside a Mac's copy).
        const QStringList names =
            folder.entryList(audio_name_patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
        if (names.isEmpty())
            sources.notes.append(
                QStringLiteral("no WAV, AIFF or raw file directly in %1").arg(shown));
        // A folder "/takes" holding "b.wav" and "A.WAV" gives "/takes/A.WAV", then "/takes/b.wav".
        // Files in its subfolders are not looked at.
        for (const QString& name : names)
            sources.files.append(QDir::cleanPath(folder.absoluteFilePath(name)));
    }
    return sources;
}

// A drop moves nothing: the file manager must leave every source in place.
void take_as_copy(QDropEvent* event) {
    // Copy is set before accepting because accept() alone would keep the action the drag proposed,
    // which can be a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// The order is a contract with the tables in selections.cpp: the entry number is all that
// doitClick() passes on. The captions given directly to the other lists in create_components() are
// bound in the same way.
const QStringList file_types = {QStringLiteral("raw PCM"), QStringLiteral("WAV"),
                                QStringLiteral("AIFF")};
const QStringList byte_orders = {QStringLiteral("BigEndian (Mac)"),
                                 QStringLiteral("LittleEndian (Intel)")};

} // namespace

open_files_dialog::open_files_dialog(const QString& name, dialogs& boxes, QWidget* owner)
    : QObject(owner), boxes_(boxes), owner_(owner) {
    setObjectName(name);
}

QStringList open_files_dialog::execute() {
    // An empty list means nothing was chosen, and initial_dir then stays as it was. After a choice
    // the next dialog opens in the directory of the first chosen file.
    const QStringList chosen = boxes_.open_files(owner_, initial_dir, filter);
    if (!chosen.isEmpty()) initial_dir = QFileInfo(chosen.first()).absolutePath();
    return chosen;
}

// CustomizeWindowHint switches off the default frame, so the window gets just the hints listed
// here: title, system menu, minimize and close, but no maximize button, which would not suit the
// fixed size. The steps in the body depend on their order: the tab chain and the handlers use the
// controls that create_components() makes.
TForm1::TForm1(dialogs& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      boxes_(boxes), run_host_(std::make_unique<window_run>(*this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sonmira by tq"));
    // The layout is fixed in pixels, so the font must be small enough for
    // every caption at those sizes: 11 pixels, narrow letters.
    QFont window_font = font();
    window_font.setFamilies({QStringLiteral("DejaVu Sans")});
    window_font.setPixelSize(11);
    window_font.setStretch(QFont::Condensed);
    setFont(window_font);
    setFixedSize(554, 473);
    // A wished-for position only; keep_on_screen() corrects it at the first show if the window
    // would not fit there.
    move(215, 103);
    setAcceptDrops(true);

    create_components();
    set_tab_order();
    connect_handlers();
    Form1 = this;
    FormCreate();
}

TForm1::~TForm1() {
    // Compared first, so that destroying one window does not clear the pointer when it has since
    // been set to another.
    if (Form1 == this) Form1 = nullptr;
}

// Places every control by fixed pixels inside the 554 by 473 window. All are created with the
// window as parent, which deletes them with it, so the member pointers own nothing. Only
// src_browse, bye and the list itself are usable at the start; the other inputs wait for a source
// file.
void TForm1::create_components() {
    // Frames first, so that every control lies on top of its frame.
    Bevel3 = make_bevel(this, QStringLiteral("Bevel3"), {8, 152, 537, 81});
    Bevel4 = make_bevel(this, QStringLiteral("Bevel4"), {8, 240, 537, 97});
    Bevel2 = make_bevel(this, QStringLiteral("Bevel2"), {8, 344, 537, 65});

    src_open_dlg = new open_files_dialog(QStringLiteral("src_open_dlg"), boxes_, this);
    // ";;" separates the choices in a Qt filter text, and the patterns inside the brackets are
    // separated by spaces.
    src_open_dlg->filter = QStringLiteral("Audio files (%1);;All files (*)")
                               .arg(audio_name_patterns.join(QLatin1Char(' ')));

    Label1 =
        make_label(this, QStringLiteral("Label1"), QStringLiteral("Sourcefiles:"), {8, 16, 55, 13});
    src_browse = make_button(this, QStringLiteral("src_browse"), QStringLiteral("add File"),
                             {80, 8, 89, 17}, QStringLiteral("add a file to the list below"), true);
    remove = make_button(this, QStringLiteral("remove"), QStringLiteral("remove"), {184, 8, 89, 17},
                         QStringLiteral("remove the first or the selected entry"), false);
    reset = make_button(this, QStringLiteral("reset"), QStringLiteral("reset all"),
                        {328, 8, 89, 17}, QString(), false);
    Label6 = make_label(this, QStringLiteral("Label6"), QStringLiteral("V0.31b"), {424, 0, 34, 13});
    Label7 = make_label(this, QStringLiteral("Label7"), QStringLiteral("use at own risk :-)"),
                        {464, 0, 83, 13});

    src_files = new QListWidget(this);
    src_files->setObjectName(QStringLiteral("src_files"));
    src_files->setGeometry(8, 32, 537, 113);
    src_files->setSelectionMode(QAbstractItemView::SingleSelection);
    src_files->setSortingEnabled(false);

    Label5 =
        make_label(this, QStringLiteral("Label5"), QStringLiteral("Source is:"), {16, 168, 47, 13});
    src_guess = make_button(
        this, QStringLiteral("src_guess"), QStringLiteral("Guess"), {16, 192, 49, 33},
        QStringLiteral("read out or try to guess some values from the first or selected entry"),
        false);
    src_type = make_radio_group(this, QStringLiteral("src_type"), file_types, {72, 160, 97, 65},
                                QStringLiteral("choose the file format"));
    // Its entries number the source layouts. dst_most below has one more, since an output
    // distinguishes two channel orders: entry 2 is Stereo here but Stereo L/R there, and entry 3
    // exists only there.
    src_most = make_radio_group(
        this, QStringLiteral("src_most"),
        {QStringLiteral("Mono"), QStringLiteral("DualMono"), QStringLiteral("Stereo")},
        {176, 160, 89, 65}, QString());
    Label2 =
        make_label(this, QStringLiteral("Label2"), QStringLiteral("bitrate"), {296, 168, 29, 13});
    bitrate = make_drop_down(QStringLiteral("bitrate"),
                             {QStringLiteral("16"), QStringLiteral("24")}, false, this);
    bitrate->setGeometry(328, 168, 41, 21);
    bitrate->setToolTip(QStringLiteral("select a bitrate"));
    bitrate->setEnabled(false);
    src_byteord = make_radio_group(this, QStringLiteral("src_byteord"), byte_orders,
                                   {408, 160, 121, 49}, QStringLiteral("choose the byteorder"));

    Label9 = make_label(this, QStringLiteral("Label9"), QStringLiteral("Output should be:"),
                        {16, 256, 49, 26});
    Label9->setWordWrap(true);
    dst_type = make_radio_group(this, QStringLiteral("dst_type"), file_types, {72, 248, 97, 65},
                                QStringLiteral("choose the file format"));
    dst_most = make_radio_group(this, QStringLiteral("dst_most"),
                                {QStringLiteral("Mono"), QStringLiteral("DualMono"),
                                 QStringLiteral("Stereo L/R"), QStringLiteral("Stereo R/L")},
                                {176, 248, 89, 81}, QString());
    Label10 = make_label(this, QStringLiteral("Label10"), QStringLiteral("Samplerate:"),
                         {272, 256, 56, 13});
    // Unlike bitrate, which is read by entry number, this box is read by its text, so a rate
    // outside these two entries can be used. The two texts must match listed_rates_hz in
    // selections.cpp, in the same order, for rate_entry_of() to pick the right one.
    dst_srate = make_drop_down(QStringLiteral("dst_srate"),
                               {QStringLiteral("44100"), QStringLiteral("48000")}, true, this);
    dst_srate->setGeometry(328, 256, 73, 21);
    dst_srate->setToolTip(QStringLiteral("enter or select a samplerate"));
    dst_srate->setEnabled(false);
    Label3 = make_label(this, QStringLiteral("Label3"), QStringLiteral("Output Extension:"),
                        {275, 282, 49, 26});
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignRight | Qt::AlignTop);
    extension = make_text_field(this, QStringLiteral("extension"), QStringLiteral(".pcm"),
                                {328, 285, 41, 21},
                                QStringLiteral("file extension to be append to the filename"));
    dst_byteord = make_radio_group(this, QStringLiteral("dst_byteord"), byte_orders,
                                   {408, 248, 121, 49}, QStringLiteral("choose the byteorder"));

    use_dest_path = new QCheckBox(QStringLiteral("use Output Path:"), this);
    use_dest_path->setObjectName(QStringLiteral("use_dest_path"));
    use_dest_path->setGeometry(40, 352, 97, 17);
    use_dest_path->setToolTip(QStringLiteral("write all processed files into this directory"));
    use_dest_path->setEnabled(false);
    dest_path_browse =
        make_button(this, QStringLiteral("dest_path_browse"), QStringLiteral("Browse"),
                    {160, 352, 89, 17}, QStringLiteral("browse for a directory"), false);
    dest_path = make_text_field(this, QStringLiteral("dest_path"), QString(), {24, 376, 513, 21},
                                QString());

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 424, 345, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    doit = make_button(this, QStringLiteral("doit"), QStringLiteral("Do it"), {368, 416, 97, 33},
                       QString(), false);
    bye =
        make_button(this, QStringLiteral("bye"), bye_caption, {480, 416, 65, 33}, QString(), true);

    // Fills the bottom edge over the full width: 454 + 19 is the window's height of 473.
    StatusBar = new status_line(QStringLiteral("StatusBar"), this);
    StatusBar->setGeometry(0, 454, 554, 19);
}

// Flattens the controls into one chain and links neighbours. A control added to the window has to
// be entered here too, or its place in the tab order is left to the order of creation.
void TForm1::set_tab_order() {
    // A radio group takes the focus through its option buttons.
    const QList<QWidget*> order = {bye,           src_browse, src_files, bitrate,
                                   remove,        extension,  dest_path, dest_path_browse,
                                   use_dest_path, doit,       src_most,  src_type,
                                   src_byteord,   dst_type,   dst_most,  dst_srate,
                                   dst_byteord,   src_guess,  reset};
    QList<QWidget*> chain;
    for (QWidget* control : order) {
        if (auto* group = dynamic_cast<radio_group*>(control)) {
            for (int i = 0; i < group->count(); ++i)
                chain.append(group->entry(i));
        } else {
            chain.append(control);
        }
    }
    // setTabOrder() links just one pair, so the pairs must be set from front to back, each
    // starting where the last one ended. Starting at 1 also means that a shorter chain would link
    // nothing.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Runs once, after create_components(), since it uses the pointers set there. The radio groups
// report through on_change instead of a signal, and each group holds one handler.
void TForm1::connect_handlers() {
    connect(bye, &QPushButton::clicked, this, [this] { bye_click(); });
    connect(src_browse, &QPushButton::clicked, this, [this] { src_browse_click(); });
    connect(remove, &QPushButton::clicked, this, [this] { removeClick(); });
    connect(dest_path_browse, &QPushButton::clicked, this, [this] { dest_path_browseClick(); });
    // clicked comes after the tick has changed.
    connect(use_dest_path, &QCheckBox::clicked, this, [this] { use_dest_pathClick(); });
    connect(doit, &QPushButton::clicked, this, [this] { doitClick(); });
    connect(src_guess, &QPushButton::clicked, this, [this] { src_guessClick(); });
    connect(reset, &QPushButton::clicked, this, [this] { resetClick(); });
    src_most->on_change = [this] { src_mostClick(); };
    dst_most->on_change = [this] { dst_mostClick(); };
    dst_type->on_change = [this] { dst_typeClick(); };
}

// The object belongs to the window, so the reference must not be kept longer than the window
// lives.
window_run& TForm1::run_host() {
    return *run_host_;
}

void TForm1::set_status(const QString& text) {
    StatusBar->setText(text);
}

// Gives the selected row, or the first one when nothing is selected. It returns 0 for an empty
// list as well, where no such item exists, so callers check the count first.
int TForm1::current_entry() const {
    const int row = src_files->currentRow();
    return row >= 0 && row < src_files->count() ? row : 0;
}

// Switches the inputs together. The bye button and the source list are deliberately absent: bye
// has to stay clickable to stop a run. Passing false also disables src_browse, so callers that
// empty the list turn it back on themselves, or no file could be added again.
void TForm1::set_controls_enabled(bool enabled) {
    bitrate->setEnabled(enabled);
    dest_path->setEnabled(enabled);
    dest_path_browse->setEnabled(enabled);
    doit->setEnabled(enabled);
    extension->setEnabled(enabled);
    src_guess->setEnabled(enabled);
    remove->setEnabled(enabled);
    src_browse->setEnabled(enabled);
    use_dest_path->setEnabled(enabled);
    src_type->setEnabled(enabled);
    dst_type->setEnabled(enabled);
    src_most->setEnabled(enabled);
    dst_most->setEnabled(enabled);
    src_byteord->setEnabled(enabled);
    dst_byteord->setEnabled(enabled);
    // A raw output has no header and so no sample rate.
    if (container_at(dst_type->item_index()) != container::raw) dst_srate->setEnabled(enabled);
    reset->setEnabled(enabled);
}

// Outside a run this goes through closeEvent() like any other way of closing. During a run it only
// stops the work and leaves the window open, whereas closing the window by its frame also sets
// close_after_run_.
void TForm1::bye_click() {
    if (!run_in_progress_) {
        close();
    } else {
        // A run has the button; it sees the flag after its current block.
        stop_requested = 1;
    }
}

void TForm1::FormCreate() {
    stop_requested = 0;
}

// A dialog left without a choice gives an empty list, which add_source_files() ignores.
void TForm1::src_browse_click() {
    add_source_files(src_open_dlg->execute());
}

// The common end of the dialog, drop and argument paths. Paths are appended as they come, without
// a check for repeats, so the same file can stand in the list twice. An empty list changes
// nothing, not even the status line.
void TForm1::add_source_files(const QStringList& paths) {
    if (paths.isEmpty()) return;
    src_files->addItems(paths);
    set_controls_enabled(true);
    // Taken from the first entry of the whole list, not from the new files. With "/a/x.wav" listed
    // and "/b/y.wav" added, the field is set to "/a/" again, replacing any text it held.
    dest_path->setText(directory_of(src_files->item(0)->text()));
    set_status(files_in_list_text(src_files->count()));
}

void TForm1::removeClick() {
    if (src_files->count() == 0) return;
    // takeItem() hands the item over to the caller, so it has to be deleted here.
    delete src_files->takeItem(current_entry());
    set_status(files_in_list_text(src_files->count()));
    if (src_files->count() == 0) {
        // An empty list returns the window to its starting state, in which adding a file is the
        // only step left.
        set_controls_enabled(false);
        src_browse->setEnabled(true);
    }
    focus_list_or_add_file();
}

void TForm1::focus_list_or_add_file() {
    if (src_files->count() > 0)
        src_files->setFocus();
    else
        src_browse->setFocus();
}

// Without a choice the field keeps its text. The added "/" gives the chosen directory the same
// form as the one directory_of() puts there.
void TForm1::dest_path_browseClick() {
    if (const auto directory = boxes_.choose_directory(this, dest_path->text()))
        dest_path->setText(*directory + '/');
}

void TForm1::use_dest_pathClick() {
    const bool ticked = use_dest_path->isChecked();
    dest_path->setEnabled(ticked);
    dest_path_browse->setEnabled(ticked);
}

// Reads all the controls into a local copy before the run starts, so the run works from these
// values and not from the controls. Selections go in as plain entry numbers, -1 included; judging
// whether they suffice is left to run_conversion().
void TForm1::doitClick() {
    run_settings settings;
    settings.bitrate = bitrate->currentIndex();
    settings.dst_type = dst_type->item_index();
    settings.dst_srate = dst_srate->currentText().toStdString();
    settings.dst_most = dst_most->item_index();
    settings.src_most = src_most->item_index();
    settings.src_byteord = src_byteord->item_index();
    settings.dst_byteord = dst_byteord->item_index();
    settings.src_type = src_type->item_index();
    for (int i = 0; i < src_files->count(); ++i)
        settings.src_files.push_back(src_files->item(i)->text().toStdString());
    settings.dest_path = dest_path->text().toStdString();
    settings.extension = extension->text().toStdString();
    // Set before the run starts, because bye_click(), closeEvent() and keyPressEvent() look at it
    // to choose between acting at once and asking the run to stop.
    run_in_progress_ = true;
    run_host_->start_run();
    try {
        run_conversion(settings, *run_host_);
        run_host_->end_run();
    } catch (const sonmira_error& error) {
        // The run is ended before the message box opens, here and in the next handler, so that the
        // window is out of its running state while the user reads the error.
        run_host_->end_run();
        show_error(boxes_, this, error);
    } catch (const std::exception& error) {
        run_host_->end_run();
        show_error(boxes_, this, QString::fromStdString(error.what()));
    }
    // Has to be cleared before close(): closeEvent() would otherwise refuse once more and the
    // window would stay open.
    run_in_progress_ = false;
    // Set by closeEvent() when the user closed the window during the run; the closing put off
    // there happens now.
    if (close_after_run_) {
        close();
        return;
    }
    doit->setFocus();
}

// Picks the usual output layout for a newly chosen source layout. It overwrites an earlier choice
// in dst_most, and does nothing more than clear the status line when no source layout is selected.
void TForm1::src_mostClick() {
    set_status(QString());
    const std::optional<source_layout> source = source_layout_at(src_most->item_index());
    if (!source) return;
    dst_most->set_item_index(entry_of(default_layout(source)));
    // Written after dst_most is set, since dst_mostClick() uses the same status line and could
    // replace this text.
    if (source == source_layout::dual_mono)
        set_status(QStringLiteral("this will join each 2 source-files into one interleaved..."));
}

void TForm1::dst_mostClick() {
    const std::optional<source_layout> source = source_layout_at(src_most->item_index());
    // A layout the source rules out gives way: to the one a mono or dual
    // mono source allows, or to no choice for a stereo source, which allows several.
    const std::optional<output_layout> chosen = output_layout_at(dst_most->item_index());
    if (!chosen || !layout_allowed(source, *chosen))
        dst_most->set_item_index(source == source_layout::stereo ? -1
                                                                 : entry_of(default_layout(source)));
    // No choice is treated as mono, which has no text of its own, so the status line keeps what it
    // showed.
    switch (output_layout_at(dst_most->item_index()).value_or(output_layout::mono)) {
    case output_layout::dual_mono:
        set_status(QStringLiteral("this will split an interleaved stereo file into 2 mono files"));
        break;
    case output_layout::stereo_rl:
        set_status(QStringLiteral("this will swap the stereo-channels"));
        break;
    default:
        break;
    }
}

// Brings the other output controls in line with the chosen file type. The extension is replaced
// each time, even one the user typed, so a custom extension has to be entered after the type is
// chosen.
void TForm1::dst_typeClick() {
    set_status(QString());
    const std::optional<container> type = container_at(dst_type->item_index());
    if (!type) return;
    // A raw output states no rate; a container fixes its byte order.
    dst_srate->setEnabled(type != container::raw);
    if (type == container::raw) set_drop_down_index(dst_srate, -1);
    extension->setText(QString::fromStdString(default_extension(type)));
    // Changes the selection only for a type with a fixed byte order; otherwise the user's choice
    // stands.
    if (const auto order = fixed_order(*type)) dst_byteord->set_item_index(entry_of(order));
    if (type == container::aiff) set_status(QStringLiteral("aiff-support not yet available!"));
}

// Works on the selected entry, or the first one, and writes its findings into the source controls
// and the rate box. The controls are touched only after the file has been read and a format
// recognised, so each early return leaves the settings as they were.
void TForm1::src_guessClick() {
    set_status(QStringLiteral("guessing..."));
    if (src_files->count() == 0) return;
    const std::string path = src_files->item(current_entry())->text().toStdString();
    guess_result guessed;
    try {
        // A long search of a damaged header shows how far it got. Only the
        // status line is drawn: Guess takes no clicks while it reads.
        scan_status scan;
        guessed = window_guess(guess_source(path, [&](std::int64_t done, std::int64_t total) {
            const std::string text = scan.text_for(path, done, total);
            // An empty text means there is nothing new to show, and the line is left alone.
            if (text.empty()) return;
            set_status(QString::fromStdString(text));
            // repaint() draws at once. A normal update would wait for the event loop, which does
            // not run again until the read is over.
            StatusBar->repaint();
        }));
    } catch (const sonmira_error& error) {
        show_error(boxes_, this, error);
        return;
    }
    if (guessed.no_format_description) {
        boxes_.message_box(this, QString::fromStdString(no_format_text(guessed)),
                           QStringLiteral("error"));
        return;
    }

    // A file taken as raw decides every setting, an empty one as "none"; a
    // header only what it states.
    const bool raw = guessed.src_container == container::raw;
    // Each of these steps fills one control, so that the two branches below can run the same steps
    // in different orders.
    const auto apply_src_type = [&] {
        if (guessed.src_container) src_type->set_item_index(entry_of(guessed.src_container));
    };
    const auto apply_src_most = [&] {
        if (raw || guessed.layout) src_most->set_item_index(entry_of(guessed.layout));
    };
    const auto apply_dst_srate = [&] {
        // For a raw file the box is emptied. From a header, 48000 is found in the list and selects
        // entry 1, while 96000 gives -1 and goes in as the text "96000". A header without a rate
        // leaves the box unchanged.
        if (raw) {
            set_drop_down_index(dst_srate, -1);
        } else if (guessed.rate_hz) {
            const int listed = rate_entry_of(*guessed.rate_hz);
            if (listed >= 0)
                set_drop_down_index(dst_srate, listed);
            else
                set_drop_down_text(dst_srate, QString::number(*guessed.rate_hz));
        }
    };
    const auto apply_src_byteord = [&] {
        // entry_of() turns a missing value into -1, so for a raw file an undecided byte order
        // clears the old selection instead of keeping it.
        if (raw || guessed.order) src_byteord->set_item_index(entry_of(guessed.order));
    };
    const auto apply_bitrate = [&] {
        if (raw || guessed.bits) set_drop_down_index(bitrate, bits_entry_of(guessed.bits));
    };

    // The order matters where src_most's handler runs in between and reads
    // or empties what was set before it.
    if (raw) {
        apply_bitrate();
        apply_src_most();
        apply_src_type();
        apply_src_byteord();
        apply_dst_srate();
    } else {
        apply_src_type();
        apply_src_most();
        apply_dst_srate();
        apply_src_byteord();
        apply_bitrate();
    }
    set_status(QStringLiteral("done: ") + QString::fromStdString(guess_note(guessed)));
}

// Clears the list and the selections, but leaves the extension and the output path as they are.
// dst_type is cleared before set_controls_enabled(), which skips the rate box while raw PCM is
// selected.
void TForm1::resetClick() {
    src_files->clear();
    src_type->set_item_index(-1);
    dst_type->set_item_index(-1);
    src_most->set_item_index(-1);
    dst_most->set_item_index(-1);
    src_byteord->set_item_index(-1);
    dst_byteord->set_item_index(-1);
    set_drop_down_index(bitrate, -1);
    set_drop_down_index(dst_srate, -1);
    set_controls_enabled(false);
    src_browse->setEnabled(true);
    focus_list_or_add_file();
}

// Gives arguments the same treatment as files from the dialog. Those that name no existing file,
// folders included, are passed over without a message; if none remains, the window stays as it
// was.
void TForm1::add_files_from_arguments(const QStringList& arguments) {
    QStringList paths;
    for (const QString& argument : arguments) {
        const QString path = argument.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)
                                 ? QUrl(argument).toLocalFile()
                                 : argument;
        // The file-open dialog gives only existing files, with their full
        // path, which the output directory is taken from.
        const QFileInfo file(path);
        if (!path.isEmpty() && file.isFile())
            paths.append(QDir::cleanPath(file.absoluteFilePath()));
    }
    add_source_files(paths);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!run_in_progress_) {
        QWidget::closeEvent(event);
        return;
    }
    // The window must outlive the run, which still works through run_host_ and the controls. The
    // event is therefore refused and the wish to close is remembered for doitClick().
    stop_requested = 1;
    close_after_run_ = true;
    event->ignore();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Escape stops a run but leaves the window open. With no run going the key takes its normal
    // way.
    if (event->key() == Qt::Key_Escape && run_in_progress_) {
        stop_requested = 1;
        return;
    }
    QWidget::keyPressEvent(event);
}

// A drag that offers no copy is refused: taken as a move, the file manager
// would delete the sources once the drop is done.
bool TForm1::takes_drop(const QDropEvent* event) const {
    // The state of src_browse doubles as the sign that files may be added: where the button is
    // disabled, drops are refused too.
    return src_browse->isEnabled() && event->possibleActions().testFlag(Qt::CopyAction) &&
           !dropped_paths(event->mimeData()).isEmpty();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (takes_drop(event)) take_as_copy(event);
}

// Qt asks again while the drag moves over the window, so the answer has to be the same as on
// entering.
void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (takes_drop(event)) take_as_copy(event);
}

void TForm1::dropEvent(QDropEvent* event) {
    if (!takes_drop(event)) return;
    take_as_copy(event);
    // May hold no files although the drop was taken, because takes_drop() counts a folder without
    // looking inside it.
    const dropped_sources sources = sources_of_drop(event->mimeData());
    add_source_files(sources.files);
    if (sources.notes.isEmpty()) return;
    const QString notes = sources.notes.join(QStringLiteral("; "));
    // Comes after add_source_files(), whose count would otherwise replace the notes. The count is
    // repeated in front of them, as in "3 file(s) in list; folder /takes cannot be read".
    if (sources.files.isEmpty())
        set_status(QStringLiteral("nothing added: ") + notes);
    else
        set_status(files_in_list_text(src_files->count()) + QStringLiteral("; ") + notes);
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show places the window, so one that is hidden or minimized and shown again
    // stays where the user put it.
    if (placed_on_screen_) return;
    placed_on_screen_ = true;
    keep_on_screen();
}

// Fits the window into the part of the screen that panels and task bars leave free. With no screen
// known it stays where it is.
void TForm1::keep_on_screen() {
    const QScreen* display = screen();
    if (display == nullptr) return;
    QSize frame_size = frameGeometry().size();
    // A window manager frames the window only once it is shown; until then
    // its frame is reckoned with a usual title bar and border.
    if (frame_size == size()) frame_size = frame_size.grownBy(expected_window_frame);
    const QPoint place = window_position(display->availableGeometry(), frame_size);
    if (place != pos()) move(place);
}

} // namespace sonmira
