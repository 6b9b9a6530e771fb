#pragma once
#include <QPixmap>

// The welcome picture of the first page, 421 x 273 pixels: the adapter and
// its name. Drawn here, so the program carries no artwork files.
QPixmap LoadIntroPicture();
