#pragma once
#include <QPixmap>

// The welcome picture of the first page, 421 x 273 pixels, as the build drew
// it (DrawIntroPicture, ui/IntroDrawing.h).
QPixmap LoadIntroPicture();
