// The settings store's file reader on arbitrary file contents, and a write
// through it.
//
// Input: a buffer-size byte, a value length byte and the value, then the file.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hostkit/codes.h"
#include "hostkit/settings_store.h"

namespace {

using hostkit::IniSettingsStore;

const std::string& folder()
{
    static const std::string made = [] {
        const char* shm = "/dev/shm";
        struct stat info {};
        std::string pattern = std::string(::stat(shm, &info) == 0 ? shm : "/tmp") +
                              "/settings-fuzz-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        FUZZ_CHECK(::mkdtemp(name.data()) != nullptr);
        return std::string(name.data());
    }();
    return made;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool sameEntry(const IniSettingsStore::Entry& a, const IniSettingsStore::Entry& b)
{
    return a.section == b.section && a.key == b.key && a.value == b.value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const int bufferSize = in.byte() % 40;
    const std::string value = in.bytes(in.byte() % 64).c_str();  // as a C string sees it
    const std::string contents = in.rest();

    const std::string path = folder() + "/settings.ini";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << contents;
    }

    IniSettingsStore store(path);
    const std::vector<IniSettingsStore::Entry> before = store.entries();

    // Reads never write past the buffer they are given (a heap buffer of the
    // exact size lets AddressSanitizer see one byte too many).
    for (const auto& e : before) {
        std::unique_ptr<char[]> buffer(new char[bufferSize > 0 ? bufferSize : 1]);
        const int r = store.readString(e.section.c_str(), e.key.c_str(), "default",
                                       bufferSize > 0 ? buffer.get() : nullptr, bufferSize);
        if (bufferSize > 0) {
            FUZZ_CHECK(r == HostCode::Ok);
            const std::string got(buffer.get());
            FUZZ_CHECK(e.value.compare(0, got.size(), got) == 0);
        }
        store.readInt(e.section.c_str(), e.key.c_str(), 7);
    }

    const bool storable = IniSettingsStore::storableValue(value) && value.size() < 150;
    const int written = store.writeString("OnStepMount", "FuzzKey", value.c_str());
    if (!store.problem().empty() || !storable) {
        // Refused: the file is left exactly as it was.
        FUZZ_CHECK(written != HostCode::Ok);
        FUZZ_CHECK(fileText(path) == contents);
        return 0;
    }
    FUZZ_CHECK(written == HostCode::Ok);

    // A fresh reader sees every earlier entry unchanged and the new value.
    IniSettingsStore again(path);
    FUZZ_CHECK(again.problem().empty());
    std::string stored;
    FUZZ_CHECK(again.lookup("OnStepMount", "FuzzKey", stored) && stored == value);
    const std::vector<IniSettingsStore::Entry> after = again.entries();
    std::size_t matched = 0;
    for (const auto& e : before) {
        if (e.section == "OnStepMount" && e.key == "FuzzKey")
            continue;
        bool found = false;
        for (const auto& f : after)
            found = found || sameEntry(e, f);
        FUZZ_CHECK(found);
        ++matched;
    }
    FUZZ_CHECK(after.size() <= matched + 1);
    return 0;
}
