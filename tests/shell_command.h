// Running shell commands from a test: a word quoted for the shell, and a
// command's standard output (its errors dropped) and success.
#pragma once

#include <cstdio>
#include <string>

inline std::string shellQuoted(const std::string& word)
{
    std::string result = "'";
    for (const char character : word)
        result += character == '\'' ? std::string("'\\''")
                                    : std::string(1, character);
    return result + "'";
}

inline bool shell(const std::string& command, std::string* output = nullptr)
{
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return false;
    std::string text;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    const int status = pclose(pipe);
    if (output != nullptr)
        *output = text;
    return status == 0;
}
