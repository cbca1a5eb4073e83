#include "shell/mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The window is laid out in twips, converted with the screen's logical
    // DPI, as its fonts are. A fractional pixel ratio (1.5 at 144 dpi) would
    // scale it once more and round the lists' frames away under their
    // contents; a whole ratio leaves the rest of the scale to the DPI, so
    // that the lengths and the fonts grow together.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::RoundPreferFloor);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaly"));
    QApplication::setOrganizationName(QStringLiteral("Marrowind"));
    QApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));
    MainWindow form;
    // The window shows itself once start-up has finished, after the splash.
    form.Start();
    return QApplication::exec();
}
