#include "toolkit.h"

#include "dialogs.h"
#include "error_texts.h"
#include "sonmira_error.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>

#include <cstring>

namespace sonmira {

radio_group::radio_group(const QString& name, const QStringList& entries, QWidget* parent)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)) {
    setObjectName(name);
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < entries.size(); ++i) {
        auto* button = new radio_entry(entries[i], this);
        button->setObjectName(name + "_" + QString::number(i));
        buttons_->addButton(button, i);
        entries_.push_back(button);
        connect(button, &QAbstractButton::toggled, this,
                [this, i](bool checked) { entry_toggled(i, checked); });
    }
    arrange_entries();
}

void radio_group::set_item_index(int index) {
    if (index < 0 || index >= count()) {
        // An exclusive group refuses to switch off its last button; it is
        // opened for that moment only.
        buttons_->setExclusive(false);
        for (auto* button : entries_)
            button->setChecked(false);
        buttons_->setExclusive(true);
        index_ = -1;
        return;
    }
    if (index == index_) return;
    // Fires entry_toggled(index, true) from within, which runs on_change.
    entry(index)->setChecked(true);
}

void radio_group::entry_toggled(int index, bool checked) {
    // The button going off is only the other half of a change, and a group
    // set to none reports nothing.
    if (!checked || index == index_) return;
    index_ = index;
    if (on_change) on_change();
}

void radio_group::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    arrange_entries();
}

void radio_group::arrange_entries() {
    if (entries_.empty()) return;
    // A text line's height is kept free at the top, where a titled group
    // has its caption; the rest is shared evenly, the leftover split above
    // and below.
    const int line_height = fontMetrics().height();
    const int rows_height = height() - line_height - 5;
    const int row_height = rows_height / count();
    const int top = line_height + 1 + (rows_height % count()) / 2;
    for (int i = 0; i < count(); ++i)
        entries_[static_cast<std::size_t>(i)]->setGeometry(8, top + i * row_height, width() - 12,
                                                           row_height);
}

QComboBox* make_drop_down(const QString& name, const QStringList& entries, bool editable,
                          QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(editable);
    if (editable) {
        // Enter must not add the typed text as a new entry: the entries are
        // numbered and the numbers mean something.
        box->setInsertPolicy(QComboBox::NoInsert);
        // What was typed is what counts: a completer would turn "441" into
        // "44100" without a word.
        box->setCompleter(nullptr);
        box->lineEdit()->setAcceptDrops(false);
    }
    box->addItems(entries);
    set_drop_down_index(box, -1);
    return box;
}

void set_drop_down_index(QComboBox* box, int index) {
    box->setCurrentIndex(index < box->count() ? index : -1);
    if (box->currentIndex() < 0 && box->isEditable()) box->clearEditText();
}

void set_drop_down_text(QComboBox* box, const QString& text) {
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

status_line::status_line(const QString& name, QWidget* parent) : QLabel(parent) {
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(2);
    setTextFormat(Qt::PlainText);
}

QString error_box_text(const QString& message) {
    if (message.isEmpty() || message.endsWith('.') || message.endsWith('!') ||
        message.endsWith('?'))
        return message;
    return message + '.';
}

QString error_box_title(const QString& error_title) {
    return error_title.isEmpty() ? QGuiApplication::applicationDisplayName() : error_title;
}

QString error_box_text(const QString& message, int os_error) {
    QString text = error_box_text(message);
    // The fixed text says which file and what was being done; only the
    // system knows whether it was missing, forbidden or the disk full.
    if (os_error != 0) text += '\n' + QString::fromLocal8Bit(std::strerror(os_error));
    return text;
}

void show_error(dialogs& boxes, QWidget* parent, const sonmira_error& error) {
    boxes.error_box(parent,
                    error_box_text(QString::fromStdString(window_error_text(error)),
                                   error.os_error()),
                    error_box_title(QString::fromStdString(window_error_title(error))));
}

void show_error(dialogs& boxes, QWidget* parent, const QString& message) {
    boxes.error_box(parent, error_box_text(message), error_box_title(QString()));
}

void process_pending_events() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace sonmira
