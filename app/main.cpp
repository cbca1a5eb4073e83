#include "shell/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setOrganizationName(QStringLiteral("Marrowind"));
    QApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));
    Form1 form;
    // The window shows itself once start-up has finished, after the splash.
    form.Form_Load();
    return QApplication::exec();
}
