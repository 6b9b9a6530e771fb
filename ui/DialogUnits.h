#pragma once
// Dialog templates give their rectangles in dialog units, so that a page
// grows with its font. A horizontal unit is a quarter of the font's average
// letter width, a vertical unit an eighth of its line height.
#include <QRect>
#include <QSize>

class QFont;

// The average letter width and the line height of the font, in pixels.
QSize DialogBaseUnits(const QFont& font);

// Converts a rectangle (left, top, width, height) in dialog units to pixels.
// Each edge is converted on its own, so neighbouring controls stay flush.
QRect MapDialogRect(const QFont& font, const QRect& dialogUnits);

QSize MapDialogSize(const QFont& font, const QSize& dialogUnits);
