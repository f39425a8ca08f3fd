#include "dialog/typed_text.h"

#include <vector>

namespace dialog {

std::string typedText(X2GUIExchangeInterface* form, const char* control, bool& cut)
{
    // One byte more than the longest text taken, so that a longer one shows.
    constexpr int BufferSize = static_cast<int>(TypedTextLimit) + 2;
    std::vector<char> buffer(BufferSize, '\0');
    form->getText(control, buffer.data(), BufferSize);
    // A host that fills the whole buffer still leaves a terminated string.
    buffer[BufferSize - 1] = '\0';
    const std::string typed = buffer.data();
    cut = typed.size() > TypedTextLimit;
    const std::size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const std::size_t last = typed.find_last_not_of(" \t");
    return typed.substr(first, last - first + 1);
}

}  // namespace dialog
