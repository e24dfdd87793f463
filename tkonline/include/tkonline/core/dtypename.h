// Compile-time qualified names of template instantiations, so that an
// assertion in a container names the operation as "tk::utilities::
// DArray<char>::operator []" rather than the compiler's decorated form.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tk::core {

template <class T>
constexpr std::string_view TypeName()
{
    // The compilers spell the template argument inside their pretty name:
    // gcc as "[with T = char; ...]" or "[with T = char]", clang as "[T = char]".
    constexpr std::string_view pretty = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "T = ";
    constexpr std::size_t begin = pretty.find(marker) + marker.size();
    constexpr std::size_t semicolon = pretty.find(';', begin);
    constexpr std::size_t end = semicolon != std::string_view::npos ? semicolon : pretty.rfind(']');
    return pretty.substr(begin, end - begin);
}

// A NUL-terminated text made of pieces at compile time.
template <const std::string_view&... Pieces>
struct JoinedText {
    static constexpr std::size_t Size = (Pieces.size() + ... + 0);
    static constexpr std::array<char, Size + 1> Make()
    {
        std::array<char, Size + 1> out{};
        std::size_t at = 0;
        for (std::string_view piece : {Pieces...}) {
            for (char c : piece) {
                out[at++] = c;
            }
        }
        out[Size] = '\0';
        return out;
    }
    static constexpr std::array<char, Size + 1> Value = Make();
    static constexpr const char* c_str() { return Value.data(); }
};

}  // namespace tk::core
