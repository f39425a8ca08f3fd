#include "dialog/typed_text.h"

#include <vector>

namespace dialog {

std::string typedText(X2GUIExchangeInterface* form, const char* control)
{
    // As long as a text setting can be read back.
    constexpr int BufferSize = 256;
    std::vector<char> buffer(BufferSize, '\0');
    form->getText(control, buffer.data(), BufferSize);
    // A host that fills the whole buffer still leaves a terminated string.
    buffer[BufferSize - 1] = '\0';
    const std::string typed = buffer.data();
    const std::size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const std::size_t last = typed.find_last_not_of(" \t");
    return typed.substr(first, last - first + 1);
}

}  // namespace dialog
