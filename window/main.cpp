/*
 * Opens the window with the files named on the command line and runs Qt's event loop.
 */
#include "sonmira1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    sonmira::TForm1 window;
    window.add_files_from_arguments(QCoreApplication::arguments().mid(1));
    window.show();
    return application.exec();
}
