#include "dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSpacerItem>

namespace sonmira {
namespace {

// A box sizes itself by its text; a window manager puts the title into a
// bar that also holds an icon and its buttons, and cuts a longer title
// short ("parame...quired"). Title bars are commonly set in bold.
void make_room_for_title(QMessageBox& box) {
    QFont title_font = QGuiApplication::font();
    title_font.setBold(true);
    const int title_width_px = QFontMetrics(title_font).horizontalAdvance(box.windowTitle());
    const int width_px = title_width_px + title_bar_allowance_px;
    // The box fixes its own size from its layout's minimum when shown, so
    // the room goes into the layout, across every column.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const QMargins margins = grid->contentsMargins();
        const int room_px = width_px - margins.left() - margins.right();
        grid->addItem(new QSpacerItem(room_px, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

// A directory dialog in which a new directory may be typed: OK on a
// directory that does not exist asks whether to create it, creates it with
// its missing parents on "Yes" and stays open on "No".
class directory_chooser : public QFileDialog {
  public:
    directory_chooser(QWidget* parent, const QString& start)
        : QFileDialog(parent, QStringLiteral("Select Directory"), start) {
        setObjectName(QStringLiteral("directory_chooser"));
        setFileMode(QFileDialog::Directory);
        // Our own accept() must see the OK, which a native dialog would keep.
        setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        setWindowModality(Qt::ApplicationModal);
    }

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && !QFileInfo::exists(chosen.first())) {
            const QString directory = QDir::toNativeSeparators(chosen.first());
            const auto answer = QMessageBox::question(
                this, windowTitle(),
                QStringLiteral("The directory %1 does not exist.\nCreate it?").arg(directory),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes) return;
            if (!QDir().mkpath(chosen.first())) {
                QMessageBox::warning(
                    this, windowTitle(),
                    QStringLiteral("The directory %1 could not be created.").arg(directory));
                return;
            }
        }
        QFileDialog::accept();
    }
};

class qt_dialogs final : public dialogs {
  public:
    void message_box(QWidget* parent, const QString& text, const QString& title) override {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
        box.setWindowModality(Qt::ApplicationModal);
        make_room_for_title(box);
        box.exec();
    }

    void error_box(QWidget* parent, const QString& text, const QString& title) override {
        QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
        box.setWindowModality(Qt::ApplicationModal);
        make_room_for_title(box);
        box.exec();
    }

    QStringList open_files(QWidget* parent, const QString& start, const QString& filters) override {
        return QFileDialog::getOpenFileNames(parent, QString(), start, filters);
    }

    std::optional<QString> choose_directory(QWidget* parent, const QString& start) override {
        directory_chooser chooser(parent, start);
        if (chooser.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = chooser.selectedFiles();
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.first();
    }
};

} // namespace

dialogs& platform_dialogs() {
    static qt_dialogs instance;
    return instance;
}

} // namespace sonmira
