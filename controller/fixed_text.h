#pragma once
// Text into a fixed char array: cut to fit, always zero-ended.

#include <cstddef>
#include <cstring>
#include <string>

template <std::size_t Size>
void copyCut(char (&into)[Size], const std::string& text)
{
    static_assert(Size > 0, "no room for the terminating zero");
    const std::size_t length = text.size() < Size - 1 ? text.size() : Size - 1;
    std::memcpy(into, text.data(), length);
    into[length] = '\0';
}
