#pragma once

#include <QString>

class QDialog;
class QLabel;
class QMessageBox;
class QScrollArea;
class QWidget;

// Boxes and questions that fit the screen: however long the list a message
// names, its question and buttons stay in view and the list scrolls.

// The height a box may take on the screen it shows on, its frame included.
int RoomOnScreen(const QWidget* box);

// A question's text in two: what it reports, and the question proper (its
// last paragraph). A text of one paragraph is all question.
struct SplitText {
    QString report;
    QString question;
};
SplitText SplitQuestion(const QString& text);

// A message box whose text, when the box would be taller than the screen
// allows, scrolls inside it above its question and buttons.
QMessageBox* MakeFittingMessageBox(QWidget* parent);

// The report part of a question dialog: a word-wrapped label in an area that
// scrolls when the dialog is short of room.
QScrollArea* ScrollingLabel(const QString& text, QWidget* parent);
