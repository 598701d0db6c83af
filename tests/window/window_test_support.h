#pragma once

// What the window tests share: a recorder in place of the real boxes and
// dialogs, and ways to reach and drive the window's controls by name.

#include "dialogs.h"
#include "sonmira1.h"
#include "toolkit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QTest>

#include <clocale>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace sonmira::test {

struct shown_box {
    QString kind; // "message" or "error"
    QString text;
    QString title;
};

// Answers every box and dialog in the user's place and keeps what was shown.
class dialog_recorder : public dialogs {
  public:
    std::vector<shown_box> shown;
    // Answers of the file-open dialog, oldest first; an empty list cancels.
    std::deque<QStringList> next_files;
    // Where each file-open dialog opened, and the filters it offered.
    QStringList file_starts;
    QStringList file_filters;
    // Answers of the directory chooser; a null QString cancels.
    std::deque<QString> next_directories;
    QStringList directory_starts;
    // Runs while a box is open, as the user's reaction to it.
    std::function<void()> on_box;

    void message_box(QWidget*, const QString& text, const QString& title) override {
        shown.push_back({QStringLiteral("message"), text, title});
        if (on_box) on_box();
    }
    void error_box(QWidget*, const QString& text, const QString& title) override {
        shown.push_back({QStringLiteral("error"), text, title});
        if (on_box) on_box();
    }
    QStringList open_files(QWidget*, const QString& start, const QString& filters) override {
        file_starts.append(start);
        file_filters.append(filters);
        if (next_files.empty()) return {};
        QStringList answer = next_files.front();
        next_files.pop_front();
        return answer;
    }
    std::optional<QString> choose_directory(QWidget*, const QString& start) override {
        directory_starts.append(start);
        if (next_directories.empty()) return std::nullopt;
        const QString answer = next_directories.front();
        next_directories.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
};

// The system's reasons in error boxes, as the C locale words them ("No such
// file or directory"), whatever the language of the machine running the tests.
inline void system_reasons_in_english() {
    std::setlocale(LC_MESSAGES, "C");
}

template <typename T> T* control(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no control named %s", name);
    return found;
}

inline radio_group* group(QWidget& form, const char* name) {
    return control<radio_group>(form, name);
}

inline void click(QWidget& form, const char* name) {
    QTest::mouseClick(control<QWidget>(form, name), Qt::LeftButton);
}

inline void click_entry(QWidget& form, const char* name, int entry) {
    QTest::mouseClick(group(form, name)->entry(entry), Qt::LeftButton);
}

// The entries that are on, as "0", "2", "" (none) - so that a group that
// shows two buttons on at once is seen.
inline QString buttons_on(QWidget& form, const char* name) {
    radio_group* g = group(form, name);
    QStringList on;
    for (int i = 0; i < g->count(); ++i)
        if (g->entry(i)->isChecked()) on.append(QString::number(i));
    return on.join(',');
}

inline QString status_text(QWidget& form) {
    return control<QLabel>(form, "StatusBar")->text();
}

inline QStringList list_entries(QWidget& form) {
    auto* list = control<QListWidget>(form, "src_files");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->item(i)->text());
    return entries;
}

// "add File" with the given answer of the file-open dialog.
inline void add_files(QWidget& form, dialog_recorder& boxes, const QStringList& files) {
    boxes.next_files.push_back(files);
    click(form, "src_browse");
}

// The controls that can take the focus or be switched off, in the window's
// tab order.
inline const QStringList& switchable_controls() {
    static const QStringList names = {
        "bye",       "src_browse",  "src_files",        "bitrate",       "remove",
        "extension", "dest_path",   "dest_path_browse", "use_dest_path", "doit",
        "src_most",  "src_type",    "src_byteord",      "dst_type",      "dst_most",
        "dst_srate", "dst_byteord", "src_guess",        "reset"};
    return names;
}

// The enabled ones among them, space-separated.
inline QString enabled_controls(QWidget& form) {
    QStringList on;
    for (const QString& name : switchable_controls())
        if (control<QWidget>(form, qPrintable(name))->isEnabled()) on.append(name);
    return on.join(' ');
}

} // namespace sonmira::test
