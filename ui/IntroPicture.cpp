#include "ui/IntroPicture.h"

#include "ui/IntroDrawing.h"

QPixmap LoadIntroPicture()
{
    // The resource sits in a static library: named here, it is linked in.
    Q_INIT_RESOURCE(IntroPicture);
    QPixmap picture(QString::fromLatin1(kIntroPictureResource));
    if (picture.isNull())
        picture = QPixmap::fromImage(DrawIntroPicture());
    return picture;
}
