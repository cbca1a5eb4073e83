// Makes the sample PDF files that "Load Sample/Example Files" offers, so that a
// new user's first search finds something: "salad" in several letter cases,
// at the start of a text, in the middle, on later pages, and in one file not
// at all.
#include "pdfmaker.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: tessaly-makesamples FOLDER\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    struct Sample {
        const char* name;
        QStringList pages;
    };
    const QList<Sample> samples{
        {"Garden Salad.pdf",
         {QStringLiteral(
             "Salad of the garden\n\nA green salad wants crisp leaves, washed and dried well.\n"
             "Tear the lettuce by hand; a knife bruises it.\n"
             "Dress the salad at the table, never before.")}},
        {"Summer Menu.pdf",
         {QStringLiteral("Summer menu\n\nStarters\nChilled tomato soup\nMelon with mint\n"),
          QStringLiteral("Mains\nGrilled fish with a warm potato SALAD\nHerb omelette\n"),
          QStringLiteral("Desserts\nFruit Salad with lime syrup\nLemon tart")}},
        {"Kitchen Notes.pdf",
         {QStringLiteral("Kitchen notes\n\nVinaigrette: three parts oil to one part vinegar.\n"
                         "Keep dressings in the cold room; label the date on each jar.\n"),
          QStringLiteral("Orders\nTwo crates of cucumbers for the Greek salads on Friday.\n"
                         "Ask the grower about radicchio for a bitter-leaf salad.")}},
        {"Shopping List.pdf",
         {QStringLiteral(
             "Shopping list\n\nFlour, eggs, butter\nOlive oil\nSea salt\nBlack pepper")}},
    };
    for (const Sample& s : samples) {
        const QString path = folder + u'/' + QString::fromUtf8(s.name);
        if (!MakePdf(path, s.pages)) {
            QTextStream(stderr) << "tessaly-makesamples: cannot write " << path << '\n';
            return 1;
        }
    }
    return 0;
}
