#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QButtonGroup;

namespace sonmira {

class dialogs;
class sonmira_error;

// An option button that answers a click anywhere on its row, not only on
// its circle and text, so a whole line of a radio group is a target.
class radio_entry : public QRadioButton {
  public:
    using QRadioButton::QRadioButton;

  protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A framed column of mutually exclusive option buttons, without a title.
// The chosen entry is a 0-based number, -1 when no button is on.
//
// on_change runs inside whatever made the chosen entry a different one (a
// click, the keyboard or set_item_index) and runs to its end before that
// call returns; a handler may set this or another group, and the nested
// handlers run at that point. Nothing runs for -1, nor for the entry that
// is already chosen.
class radio_group : public QGroupBox {
  public:
    radio_group(const QString& name, const QStringList& entries, QWidget* parent);

    int item_index() const { return index_; }
    // Any number outside the entries means none: every button goes off.
    void set_item_index(int index);
    int count() const { return static_cast<int>(entries_.size()); }
    QRadioButton* entry(int index) const { return entries_.at(static_cast<std::size_t>(index)); }

    std::function<void()> on_change;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void entry_toggled(int index, bool checked);
    void arrange_entries();

    QButtonGroup* buttons_;
    std::vector<radio_entry*> entries_;
    int index_ = -1;
};

// A drop-down box whose entries are numbered from 0, none chosen at the start.
// An editable box takes any typed text besides its entries.
QComboBox* make_drop_down(const QString& name, const QStringList& entries, bool editable,
                          QWidget* parent);
// Chooses entry `index` (-1: none). Choosing none also empties a typed text,
// so that what the box shows is always what a run would read.
void set_drop_down_index(QComboBox* box, int index);
// Writes a text into the typing field, with no entry chosen.
void set_drop_down_text(QComboBox* box, const QString& text);

// The status line at the bottom of the window. Only the program's own code
// changes its text; tool tips and status tips never reach it.
class status_line : public QLabel {
  public:
    status_line(const QString& name, QWidget* parent);
};

// What the platform's error box shows for an error that ended a command:
// its message with a full stop when it has none, titled with the error's own
// title or else the program's. An error the system reported (os_error, an
// errno) adds the system's reason on a second line.
QString error_box_text(const QString& message);
QString error_box_text(const QString& message, int os_error);
QString error_box_title(const QString& error_title);
void show_error(dialogs& boxes, QWidget* parent, const sonmira_error& error);
void show_error(dialogs& boxes, QWidget* parent, const QString& message);

// Lets the window handle everything that is waiting (clicks, repaints) and
// returns once nothing is left.
void process_pending_events();

} // namespace sonmira
