#pragma once
#include <QPixmap>

// The welcome picture of the first page, 421 x 273 pixels: the one the build
// drew (DrawIntroPicture), or drawn now should the program not carry it.
QPixmap LoadIntroPicture();

// Where the program carries it (a Qt resource).
inline constexpr char kIntroPictureResource[] = ":/rq880/intro.png";
