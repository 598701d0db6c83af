#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace sonmira {

// The boxes and file dialogs the window shows. The window asks through this
// interface so that tests can answer in the user's place.
class dialogs {
  public:
    virtual ~dialogs() = default;

    // A box with the text, the title, one OK button and no icon, modal for the
    // whole application; returns when it has been closed.
    virtual void message_box(QWidget* parent, const QString& text, const QString& title) = 0;
    // The box for an error that ended a command: an error icon, one OK button.
    virtual void error_box(QWidget* parent, const QString& text, const QString& title) = 0;
    // Existing files, several at once, in the order the dialog gives them;
    // empty when the user cancelled. The dialog opens in `start` (its own
    // default when empty) and offers the filters, ";;"-separated, the first
    // one chosen.
    virtual QStringList open_files(QWidget* parent, const QString& start,
                                   const QString& filters) = 0;
    // A directory picked or typed, starting at `start` (its own default when
    // empty). A directory that does not exist is created, with its missing
    // parents, once the user agreed; nothing when the user cancelled.
    virtual std::optional<QString> choose_directory(QWidget* parent, const QString& start) = 0;
};

// What a window manager's title bar takes beside the title: the window's
// icon, the minimize, maximize and close buttons, the frame and padding.
inline constexpr int title_bar_allowance_px = 160;

// The real boxes and dialogs of the platform. A message or error box is at
// least as wide as its title in a bold font plus title_bar_allowance_px.
dialogs& platform_dialogs();

} // namespace sonmira
