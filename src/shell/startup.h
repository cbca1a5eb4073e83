#pragma once

#include <QByteArray>
#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

class Platform;
class QWidget;

// The publisher's home page, opened on about one start in a hundred.
inline constexpr char16_t kHomePage[] = u"https://tessaly.example/";

// Centres the window's outer frame on the whole primary screen, taskbar and
// panels included.
void CenterForm(QWidget* window);

// The colour the skin gives the window and its frames, options and labels:
// the button face of the current theme.
QColor ButtonFaceColour();

// Applies the skin file x/o.cjs of the program folder, a Qt style sheet, when
// it is there. True when the file was found, also if it could not be read.
bool ApplySkin(QWidget* form, const QString& programFolder);

// The hand pointer from HAND-M.CUR in the program folder, with the hotspot the
// file gives; nothing when the file is missing or is not a readable cursor.
std::optional<QCursor> LoadHandCursor(const QString& programFolder);

// Decodes one image entry of an icon or cursor file (a PNG, or a DIB whose
// height counts the AND mask too). Used when the image plugins cannot read
// cursors themselves; a null image when the data make no sense.
QImage DecodeCursorImage(const QByteArray& entry);

// A number from 1 to 100, seeded from the seconds since midnight.
int DrawOneToHundred();

// Opens the home page when draw() gives exactly 7.
void MaybeOpenHomePage(Platform& platform, const std::function<int()>& draw = DrawOneToHundred);

// The program's own icon, drawn in code at the usual sizes.
QIcon AppIcon();
