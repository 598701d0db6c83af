#include "sonmira1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    sonmira::TForm1 window;
    window.show();
    return application.exec();
}
