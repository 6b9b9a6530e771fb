// Build tool: draws the welcome picture (DrawIntroPicture) into the PNG file
// named on its command line, which the build embeds in the program.
#include "ui/IntroDrawing.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_intro_picture OUTPUT.png\n");
        return 2;
    }
    // Text needs the fonts, and so an application; no display is needed.
    QGuiApplication application(argc, argv);
    // Stored, not compressed: the wizard decodes it at every start.
    if (!DrawIntroPicture().save(QString::fromLocal8Bit(argv[1]), "PNG", 100))
    {
        std::fprintf(stderr, "make_intro_picture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
