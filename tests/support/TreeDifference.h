#pragma once
#include <map>
#include <string>

// What differs between two trees held as name -> content, one line a name
// ("missing", "different", "extra" as actual stands to expected); empty when
// they are equal.
inline std::string TreeDifference(const std::map<std::string, std::string>& actual,
                                  const std::map<std::string, std::string>& expected)
{
    std::string difference;
    for (const auto& [name, content] : expected)
    {
        const auto it = actual.find(name);
        if (it == actual.end())
            difference += "missing \"" + name + "\"\n";
        else if (it->second != content)
            difference += "different \"" + name + "\"\n";
    }
    for (const auto& [name, content] : actual)
    {
        if (!expected.count(name))
            difference += "extra \"" + name + "\"\n";
    }
    return difference;
}
