#pragma once
// An in-memory settings store whose contents outlive the service object (the
// driver deletes the store it owns), and which can fail chosen writes.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/services.h"

struct SettingsData {
    std::map<std::string, int> ints;          // "Section/Key" -> value
    std::map<std::string, std::string> texts;  // "Section/Key" -> value
    std::set<std::string> failingKeys;         // writes to these keys fail
    int failCode = 1;
    std::vector<std::string> readOrder;        // keys, as read
    std::vector<std::string> writeOrder;       // keys, as written
    static std::string path(const char* section, const char* key)
    {
        return std::string(section) + "/" + key;
    }
};

class MemorySettings final : public BasicIniUtilInterface {
public:
    explicit MemorySettings(std::shared_ptr<SettingsData> data = std::make_shared<SettingsData>())
        : data_(std::move(data))
    {
    }
    std::shared_ptr<SettingsData> data() const { return data_; }

    int readInt(const char* section, const char* key, const int& defaultValue) override;
    int writeInt(const char* section, const char* key, const int& value) override;
    int readString(const char* section, const char* key, const char* defaultValue, char* buffer,
                   int bufferSize) override;
    int writeString(const char* section, const char* key, const char* value) override;

private:
    std::shared_ptr<SettingsData> data_;
};
