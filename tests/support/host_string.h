#pragma once
#include <string>

#include "host/services.h"

// The host string the driver writes its texts into.
class HostString final : public BasicStringInterface {
public:
    int setText(const char* value) override
    {
        ++calls;
        text = value ? value : "";
        return 0;
    }
    std::string text;
    int calls = 0;
};
