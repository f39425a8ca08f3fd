/*
 * Keeps settings in the maps of a shared SettingsData, numbers and texts apart, both keyed by
 * "Section/Key". Each call logs its bare key in readOrder or writeOrder before anything can fail,
 * so failed attempts are listed too. A missing setting reads as the caller's default and is not
 * stored.
 */
#include "memory_settings.h"

#include <cstring>

int MemorySettings::readInt(const char* section, const char* key, const int& defaultValue)
{
    const std::string k = SettingsData::path(section, key);
    data_->readOrder.push_back(key);
    auto it = data_->ints.find(k);
    return it == data_->ints.end() ? defaultValue : it->second;
}

int MemorySettings::writeInt(const char* section, const char* key, const int& value)
{
    data_->writeOrder.push_back(key);
    // Matched without the section, so one entry fails that key in every section; the stored value
    // stays as it was.
    if (data_->failingKeys.count(key))
        return data_->failCode;
    data_->ints[SettingsData::path(section, key)] = value;
    return 0;
}

int MemorySettings::readString(const char* section, const char* key, const char* defaultValue,
                               char* buffer, int bufferSize)
{
    data_->readOrder.push_back(key);
    if (buffer == nullptr || bufferSize <= 0)
        return 1;
    auto it = data_->texts.find(SettingsData::path(section, key));
    const std::string value = it == data_->texts.end() ? std::string(defaultValue ? defaultValue : "")
                                                       : it->second;
    // With "COM12" and bufferSize 4, n is 4: "COM1" is copied, then its last byte becomes the
    // terminator, leaving "COM".
    const std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(bufferSize));
    std::memcpy(buffer, value.data(), n);
    buffer[n < static_cast<std::size_t>(bufferSize) ? n : static_cast<std::size_t>(bufferSize) - 1] = '\0';
    return 0;
}

int MemorySettings::writeString(const char* section, const char* key, const char* value)
{
    data_->writeOrder.push_back(key);
    if (data_->failingKeys.count(key))
        return data_->failCode;
    data_->texts[SettingsData::path(section, key)] = value ? value : "";
    return 0;
}
