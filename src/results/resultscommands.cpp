#include "results/resultscommands.h"

#include "shell/errorreport.h"
#include "shell/listmodel.h"
#include "shell/mousepointer.h"

#include <QDateTime>
#include <QFileInfo>

bool FileExists(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo fi(path);
    return fi.exists() && fi.lastModified().isValid();
}

void PushButton2_Click(Platform& platform, ListModel& results) {
    Guard g(platform, QString::fromUtf16(Location::PushButton2));
    g.Step(100, [&] { results.Clear(); });
}

void PushButton11_Click(Platform& platform, const ListModel& results,
                        const SelectedItemFn& selectedItem) {
    Guard g(platform, QString::fromUtf16(Location::PushButton11));
    bool any = false;
    g.Step(100, [&] { any = results.Count() > 0; });
    if (any) {
        QString path;
        bool exists = false;
        const bool read = g.Step(102, [&] {
            path = results.Text(selectedItem());
            exists = FileExists(path);
        });
        if (read && exists) {
            g.Step(104, [&] { platform.OpenWithDefaultApplication(path); });
        } else if (read) {
            g.Step(106, [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kDoesNotExist)); });
        }
    } else {
        g.Step(108, [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kNoneSelected)); });
    }
}

void PushButton3_Click(Platform& platform, const ListModel& results, MousePointer& pointer) {
    Guard g(platform, QString::fromUtf16(Location::PushButton3));
    bool any = false;
    g.Step(100, [&] { any = results.Count() > 0; });
    if (!any) {
        g.Step(120, [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kNoneSelected)); });
        return;
    }
    g.Step(102, [&] { pointer.Set(MousePointer::kBusy); });
    int n = 0;
    g.Step(104, [&] { n = results.Count(); });
    for (int i = 1; i <= n; ++i) {
        QString path;
        if (!g.Step(108, [&] { path = results.Text(i); })) {
            continue;
        }
        bool exists = false;
        g.Step(110, [&] { exists = FileExists(path); });
        if (exists) {
            g.Step(112, [&] { platform.OpenWithDefaultApplication(path); });
        } else {
            g.Step(114, [&] { ShowMessage(platform, QString::fromUtf16(ResultsText::kDoesNotExist)); });
        }
    }
    g.Step(118, [&] { pointer.Set(MousePointer::kNormal); });
}
