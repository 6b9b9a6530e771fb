// Writes rq880's man page at build time: the template with its synopsis,
// options and exit statuses filled in from the tables the program itself
// parses its command line by.
//
// write_manual_page TEMPLATE OUTPUT
#include "cli/OptionTexts.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: write_manual_page TEMPLATE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in)
    {
        std::fprintf(stderr, "write_manual_page: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto page = CliManualPage(text.str());
    if (!page)
    {
        std::fprintf(stderr, "write_manual_page: %s needs the lines @SYNOPSIS@, @OPTIONS@ and @EXIT_STATUS@, once each\n",
                     argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << *page;
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "write_manual_page: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
