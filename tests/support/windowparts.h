#pragma once

// The main window's controls and commands, reached by the names the window
// gives them.

#include "commands/addcommands.h"
#include "commands/listmodel.h"
#include "commands/mousepointer.h"
#include "commands/resultsmodel.h"
#include "commands/searchcommand.h"
#include "shell/listview.h"

#include <QObject>
#include <QtGlobal>

template <class T>
T* Part(const QObject& window, const char* name) {
    T* part = window.findChild<T*>(QLatin1String(name));
    if (part == nullptr) {
        qFatal("The window has no %s named %s", T::staticMetaObject.className(), name);
    }
    return part;
}

template <class Model>
Model& ModelOf(const QObject& window, const char* view) {
    auto* model = qobject_cast<Model*>(Part<ListView>(window, view)->model());
    if (model == nullptr) {
        qFatal("%s shows no list", view);
    }
    return *model;
}
inline ListModel& FileList(const QObject& window) {
    return ModelOf<ListModel>(window, "ListView1");
}
inline ResultsModel& Results(const QObject& window) {
    return ModelOf<ResultsModel>(window, "ListView2");
}
inline MousePointer& Pointer(const QObject& window) {
    return *Part<MousePointer>(window, "MousePointer");
}
inline tessaly::SearchCommand& Search(const QObject& window) {
    return *Part<tessaly::SearchCommand>(window, "SearchCommand");
}
inline filelist::FolderAddCommand& FolderAdd(const QObject& window) {
    return *Part<filelist::FolderAddCommand>(window, "FolderAddCommand");
}
