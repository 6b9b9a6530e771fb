#pragma once
// The welcome picture's pixels as the build drew them (make_intro_picture
// writes the definitions): 32-bit RGB, as QImage::Format_RGB32 holds them.
extern const int kIntroPictureWidth;
extern const int kIntroPictureHeight;
extern const int kIntroPictureBytesPerLine;
extern const unsigned char kIntroPicturePixels[];
