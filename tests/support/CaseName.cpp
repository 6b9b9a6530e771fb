/*
 * Copies letters and digits, adds an "_" only after text that doesn't already end in one, then
 * strips any trailing "_".
 */
#include "tests/support/CaseName.h"

#include <cctype>

std::string CaseName(const char* text)
{
    std::string name;
    for (const char* c = text; *c; ++c)
    {
        if (std::isalnum(static_cast<unsigned char>(*c)))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}
