#include "shell/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setOrganizationName(QStringLiteral("Marrowind"));
    QApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));
    Form1 form;
    form.Form_Load();
    form.show();
    return QApplication::exec();
}
