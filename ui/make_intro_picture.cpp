// Build tool: draws the welcome picture (DrawIntroPicture) and writes its
// pixels as a C++ source file (IntroPicturePixels.h), which the build
// compiles into the program: the wizard shows it without drawing or
// decoding anything at start.
#include "ui/IntroDrawing.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_intro_picture OUTPUT.cpp\n");
        return 2;
    }
    // Text needs the fonts, and so an application; no display is needed.
    QGuiApplication application(argc, argv);
    const QImage picture = DrawIntroPicture().convertToFormat(QImage::Format_RGB32);
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
    {
        std::fprintf(stderr, "make_intro_picture: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(out, "// Written by make_intro_picture at build time: the welcome picture's pixels.\n");
    std::fprintf(out, "#include \"ui/IntroPicturePixels.h\"\n\n");
    std::fprintf(out, "const int kIntroPictureWidth = %d;\n", picture.width());
    std::fprintf(out, "const int kIntroPictureHeight = %d;\n", picture.height());
    std::fprintf(out, "const int kIntroPictureBytesPerLine = %d;\n", static_cast<int>(picture.bytesPerLine()));
    std::fprintf(out, "alignas(4) const unsigned char kIntroPicturePixels[] = {\n");
    const unsigned char* bytes = picture.constBits();
    const qsizetype size = picture.sizeInBytes();
    for (qsizetype i = 0; i < size; ++i)
        std::fprintf(out, "%u,%s", static_cast<unsigned>(bytes[i]), (i % 32 == 31) ? "\n" : "");
    std::fprintf(out, "};\n");
    const bool written = std::fclose(out) == 0;
    return written ? 0 : 1;
}
