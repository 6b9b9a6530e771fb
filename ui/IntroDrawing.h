#pragma once
#include <QImage>

// Draws the welcome picture of the first page, 421 x 273 pixels: the adapter
// and its name. The build draws it once and compiles its pixels into the
// program (make_intro_picture, IntroPicturePixels.h), so that the wizard does
// not spend its start-up on drawing it; the program carries no artwork files.
QImage DrawIntroPicture();
