#pragma once

#include "dialogs.h"
#include "window_run.h"

#include <QObject>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace sonmira {

class radio_group;
class status_line;

// The file-open dialog of the window: several existing files at once, no
// title of its own. It has no place on the window; it opens through the
// window's dialogs when executed.
class open_files_dialog : public QObject {
  public:
    open_files_dialog(const QString& name, dialogs& boxes, QWidget* owner);
    // The chosen files, empty when cancelled. A choice makes their folder
    // the one the next execute() opens in.
    QStringList execute();

    // Where it opens (the dialog's own default when empty).
    QString initial_dir;
    // The file types it offers, ";;"-separated, the first one chosen.
    QString filter;

  private:
    dialogs& boxes_;
    QWidget* owner_;
};

// The program's one window. Every setting of a conversion lives in one of its
// controls; the handlers below are what its controls' events run.
class TForm1 : public QWidget {
    Q_OBJECT

  public:
    explicit TForm1(dialogs& boxes = platform_dialogs(), QWidget* parent = nullptr);
    ~TForm1() override;

    // The components, in the order the window declares them.
    open_files_dialog* src_open_dlg;
    QLabel* Label1;
    QPushButton* bye;
    QPushButton* src_browse;
    QListWidget* src_files;
    QComboBox* bitrate;
    QLabel* Label2;
    QPushButton* remove;
    QLineEdit* extension;
    QLabel* Label3;
    QLineEdit* dest_path;
    QPushButton* dest_path_browse;
    QFrame* Bevel2;
    QLabel* Label6;
    QLabel* Label7;
    QCheckBox* use_dest_path;
    QProgressBar* ProgressBar1;
    QPushButton* doit;
    QFrame* Bevel3;
    QLabel* Label5;
    radio_group* src_most;
    radio_group* src_type;
    radio_group* src_byteord;
    QFrame* Bevel4;
    QLabel* Label9;
    radio_group* dst_type;
    radio_group* dst_most;
    QLabel* Label10;
    QComboBox* dst_srate;
    radio_group* dst_byteord;
    QPushButton* src_guess;
    status_line* StatusBar;
    QPushButton* reset;

    // The handlers.
    void bye_click();
    void src_browse_click();
    void removeClick();
    void dest_path_browseClick();
    void FormCreate();
    void use_dest_pathClick();
    void doitClick();
    void src_mostClick();
    void dst_mostClick();
    void dst_typeClick();
    void src_guessClick();
    void resetClick();

    // Switches the setting and command controls on or off together.
    void set_controls_enabled(bool enabled);

    // The window as a conversion run uses it.
    window_run& run_host();
    dialogs& boxes() { return boxes_; }

    // The files named on the command line, as paths or as file:// URLs (a
    // file manager's "open with"), go into the list as "add File" puts them.
    void add_files_from_arguments(const QStringList& arguments);

  protected:
    // A drop of files or folders is always taken as a copy: the sources
    // stay where they are, whatever the drag proposed.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // On its first showing the window is put where it is seen whole.
    void showEvent(QShowEvent* event) override;
    // During a run, closing is "Stop it": the window goes once the run has
    // returned and shown its error, if any.
    void closeEvent(QCloseEvent* event) override;
    // Escape during a run is "Stop it".
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void create_components();
    void set_tab_order();
    void connect_handlers();
    // What "add File" does with the files it was given.
    void add_source_files(const QStringList& paths);
    // The entry that "remove" and "Guess" act on.
    int current_entry() const;
    // After the list shrank: the list, or "add File" when nothing is left.
    void focus_list_or_add_file();
    void set_status(const QString& text);
    // Whether a drop may come here: "add File" is on, the drag may be taken
    // as a copy and it holds a local file or folder.
    bool takes_drop(const QDropEvent* event) const;
    // Moves the window by the least that shows its whole frame on its screen.
    void keep_on_screen();

    dialogs& boxes_;
    std::unique_ptr<window_run> run_host_;
    bool run_in_progress_ = false;
    bool close_after_run_ = false;
    bool placed_on_screen_ = false;
};

// The one main window of the program.
extern TForm1* Form1;

} // namespace sonmira
