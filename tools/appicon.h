#pragma once

#include <QImage>

// The program's icon at size x size pixels: a sheet of paper with a magnifying
// glass over its lines. The window, the installed PNGs and, by hand,
// data/icons/tessaly.svg all show this one drawing; change them together.
QImage DrawAppIcon(int size);

// The sizes the window and the icon theme get; the usual ones of desktop menus,
// panels and window lists.
inline constexpr int kAppIconSizes[] = {16, 32, 48, 64, 128, 256};
