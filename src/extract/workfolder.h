#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tessaly {

// A run's private folder in TEMP, tessaly-XXXXXX, which holds copies of the
// user's files and their texts. It carries a lock for as long as its program
// lives, so that a later run can tell one left behind by a program that was
// killed, and remove it.
class WorkFolder {
  public:
    explicit WorkFolder(const QString& base);
    ~WorkFolder();  // removes it
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString errorString() const { return dir_.errorString(); }
    QString path() const { return dir_.path(); }

    // Removes the folders of our kind in base that are the user's own and
    // whose program is gone; the number removed.
    static int RemoveLeftBehind(const QString& base);

  private:
    QTemporaryDir dir_;
    int lock_ = -1;
};

}  // namespace tessaly
