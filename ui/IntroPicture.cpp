#include "ui/IntroPicture.h"

#include "ui/IntroPicturePixels.h"

#include <QImage>

QPixmap LoadIntroPicture()
{
    // The build's pixels, copied once into the pixmap: nothing to draw, no
    // image format to look for.
    const QImage picture(kIntroPicturePixels, kIntroPictureWidth, kIntroPictureHeight, kIntroPictureBytesPerLine,
                         QImage::Format_RGB32);
    return QPixmap::fromImage(picture);
}
