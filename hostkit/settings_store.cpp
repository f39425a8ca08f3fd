#include "hostkit/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "hostkit/codes.h"

namespace hostkit {
namespace {

bool blank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool hasAny(const std::string& text, const char* characters)
{
    return text.find_first_of(characters, 0, std::strlen(characters)) != std::string::npos;
}

// The reader cuts a value at ";" when a blank comes before it.
bool hasInlineComment(const std::string& text)
{
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == ';' && blank(text[i - 1]))
            return true;
    }
    return false;
}

bool outerBlanks(const std::string& text)
{
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

// Creates every missing folder of a path, like mkdir -p.
bool makeFolders(const std::string& folder)
{
    if (folder.empty())
        return true;
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const std::size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(folder.substr(0, slash)))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::string path)
    : filePath(std::move(path)),
      renameFile([](const char* from, const char* to) { return ::rename(from, to); })
{
    std::lock_guard<std::mutex> guard(storeMutex);
    std::vector<Section> loaded;
    if (loadLocked(problemText, loaded))
        sections = std::move(loaded);
}

std::string IniSettingsStore::defaultPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    return base + "/onstep-mount/settings.ini";
}

bool IniSettingsStore::storableName(const std::string& text, bool isKey)
{
    if (text.empty() || outerBlanks(text) || text.find('\0') != std::string::npos)
        return false;
    if (hasAny(text, "\r\n[];#"))
        return false;
    if (!isKey && text.size() > MaxSectionName)
        return false;
    return !(isKey && hasAny(text, "=:"));
}

bool IniSettingsStore::storableValue(const std::string& text)
{
    // Brackets are fine after "key=": only a line's first character opens a
    // section ("[fe80::1]:9999" is a network address).
    if (text.find('\0') != std::string::npos || hasAny(text, "\r\n"))
        return false;
    return !outerBlanks(text) && !hasInlineComment(text);
}

void IniSettingsStore::Section::set(const std::string& key, const std::string& value)
{
    for (auto& entry : keys) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    keys.emplace_back(key, value);
}

IniSettingsStore::Section* IniSettingsStore::sectionNamed(std::vector<Section>& data,
                                                          const std::string& name)
{
    for (Section& existing : data) {
        if (existing.name == name)
            return &existing;
    }
    return nullptr;
}

int IniSettingsStore::collect(void* user, const char* section, const char* name,
                              const char* value)
{
    auto& data = *static_cast<std::vector<Section>*>(user);
    if (data.empty() || data.back().name != section) {
        Section* found = sectionNamed(data, section);
        if (!found) {
            data.push_back(Section {section, {}});
        } else if (found != &data.back()) {
            // A section that appears twice: move its keys into one place.
            Section moved = std::move(*found);
            data.erase(data.begin() + (found - data.data()));
            data.push_back(std::move(moved));
        }
    }
    data.back().set(name, value);  // the last occurrence wins
    return 1;
}

bool IniSettingsStore::loadLocked(std::string& problemOut, std::vector<Section>& out,
                                  std::string* textOut) const
{
    problemOut.clear();
    out.clear();
    struct stat info {};
    if (::stat(filePath.c_str(), &info) != 0 && errno == ENOENT)
        return true;  // no file yet: every read answers its default
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
        problemOut = filePath + ": cannot be read";
        return false;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    if (text.find('\0') != std::string::npos) {
        problemOut = filePath + ": contains a NUL byte";
        return false;
    }
    // The reader would cut longer lines silently; say so instead.
    std::size_t line = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end - start > MaxLine) {
            problemOut = filePath + ":" + std::to_string(line) + ": line longer than " +
                         std::to_string(MaxLine) + " characters";
            return false;
        }
        start = end + 1;
        ++line;
    }
    const int result = ini_parse_string(text.c_str(), &IniSettingsStore::collect, &out);
    if (result != 0) {
        out.clear();
        problemOut = result > 0 ? filePath + ":" + std::to_string(result) + ": cannot be parsed"
                                : filePath + ": out of memory while parsing";
        return false;
    }
    if (textOut)
        *textOut = text;
    return true;
}

namespace {

std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// The file's own text with one key set: the line of the key replaced (its
// continuation lines dropped), or the key added at the end of its section, or
// the section added at the end; with `remove`, the key's lines dropped. Comments, blank lines and order stay as the
// user left them. Lines are told apart as the reader does: blank lines and
// comments first, then an indented line after a key, which continues that
// key's value whatever it looks like, then section headers and keys.
std::string editedText(const std::string& original, const std::string& section,
                       const std::string& key, const std::string& value, bool remove)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < original.size()) {
        std::size_t end = original.find('\n', start);
        if (end == std::string::npos)
            end = original.size();
        lines.push_back(original.substr(start, end - start));
        start = end + 1;
    }
    const std::string entry = key + "=" + value;
    std::vector<std::string> out;
    std::string current;           // section of the line being read
    bool replaced = false;
    bool afterKey = false;         // an indented line here continues the last key
    bool droppingContinuation = false;
    std::size_t endOfSection = std::string::npos;  // where a new key would go
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string body = line;
        if (i == 0 && body.compare(0, 3, "\xEF\xBB\xBF") == 0)
            body.erase(0, 3);
        if (!body.empty() && body.back() == '\r')
            body.pop_back();
        const std::string plain = trimmed(body);
        if (plain.empty() || plain[0] == ';' || plain[0] == '#') {
            out.push_back(line);
            continue;
        }
        const bool indented = blank(body[0]);
        if (afterKey && indented) {
            if (droppingContinuation)
                continue;
            out.push_back(line);
            if (current == section)
                endOfSection = out.size();
            continue;
        }
        droppingContinuation = false;
        if (plain[0] == '[') {
            const std::size_t close = plain.find(']');
            current = plain.substr(1, close == std::string::npos ? std::string::npos : close - 1)
                          .substr(0, IniSettingsStore::MaxSectionName);
            afterKey = false;
            out.push_back(line);
            if (current == section)
                endOfSection = out.size();
            continue;
        }
        const std::size_t separator = plain.find_first_of("=:");
        const std::string name = trimmed(plain.substr(0, separator));
        afterKey = !name.empty();  // the reader continues no key without a name
        if (current == section && separator != std::string::npos && name == key) {
            if (!remove)
                out.push_back(entry);
            replaced = true;
            droppingContinuation = true;
            endOfSection = out.size();
            continue;
        }
        out.push_back(line);
        if (current == section)
            endOfSection = out.size();
    }
    if (!replaced && !remove) {
        if (endOfSection != std::string::npos) {
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(endOfSection), entry);
            // An indented header or key right after a header would become a
            // continuation of the new key; without its indent it reads the same.
            for (std::size_t i = endOfSection + 1; i < out.size(); ++i) {
                const std::string plain = trimmed(out[i]);
                if (plain.empty() || plain[0] == ';' || plain[0] == '#')
                    continue;
                std::size_t indent = 0;
                while (blank(out[i][indent]))
                    ++indent;
                out[i].erase(0, indent);
                break;
            }
        } else {
            if (!out.empty() && !trimmed(out.back()).empty())
                out.push_back("");
            out.push_back("[" + section + "]");
            out.push_back(entry);
        }
    }
    std::string text;
    for (const std::string& line : out)
        text += line + "\n";
    return text;
}

}  // namespace

std::string IniSettingsStore::problem() const
{
    std::lock_guard<std::mutex> guard(storeMutex);
    return problemText;
}

std::vector<IniSettingsStore::Entry> IniSettingsStore::entries() const
{
    std::lock_guard<std::mutex> guard(storeMutex);
    std::vector<Entry> out;
    for (const Section& section : sections) {
        for (const auto& key : section.keys)
            out.push_back(Entry {section.name, key.first, key.second});
    }
    return out;
}

bool IniSettingsStore::findLocked(const std::string& section, const std::string& key,
                                  std::string& value) const
{
    const auto over = overrides.find({section, key});
    if (over != overrides.end()) {
        value = over->second;
        return true;
    }
    for (const Section& existing : sections) {
        if (existing.name != section)
            continue;
        for (const auto& entry : existing.keys) {
            if (entry.first == key) {
                value = entry.second;
                return true;
            }
        }
    }
    return false;
}

bool IniSettingsStore::lookup(const std::string& section, const std::string& key,
                              std::string& value) const
{
    std::lock_guard<std::mutex> guard(storeMutex);
    return findLocked(section, key, value);
}

void IniSettingsStore::setOverride(const std::string& section, const std::string& key,
                                   const std::string& value)
{
    std::lock_guard<std::mutex> guard(storeMutex);
    overrides[{section, key}] = value;
}

int IniSettingsStore::readInt(const char* section, const char* key, const int& defaultValue)
{
    if (!section || !key)
        return defaultValue;
    std::lock_guard<std::mutex> guard(storeMutex);
    std::string text;
    if (!findLocked(section, key, text) || text.empty())
        return defaultValue;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < INT_MIN || value > INT_MAX)
        return defaultValue;
    return static_cast<int>(value);
}

int IniSettingsStore::writeInt(const char* section, const char* key, const int& value)
{
    return writeString(section, key, std::to_string(value).c_str());
}

int IniSettingsStore::readString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return HostCode::BadArgument;
    std::string text = defaultValue ? defaultValue : "";
    if (section && key) {
        std::lock_guard<std::mutex> guard(storeMutex);
        std::string stored;
        if (findLocked(section, key, stored))
            text = stored;
    }
    const std::size_t room = static_cast<std::size_t>(bufferSize) - 1;
    const std::size_t length = text.size() < room ? text.size() : room;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return HostCode::Ok;
}

int IniSettingsStore::writeString(const char* section, const char* key, const char* value)
{
    if (!section || !key || !value)
        return HostCode::BadArgument;
    const std::string sectionText = section;
    const std::string keyText = key;
    const std::string valueText = value;
    if (!storableName(sectionText, false) || !storableName(keyText, true) ||
        !storableValue(valueText) || keyText.size() + 1 + valueText.size() > MaxLine)
        return HostCode::RefusedText;
    std::lock_guard<std::mutex> guard(storeMutex);
    // Writing back the run-only value unchanged (a dialog accepted as shown)
    // keeps the file as the user left it; another value is the user's choice.
    const auto over = overrides.find({sectionText, keyText});
    if (over != overrides.end() && over->second == valueText)
        return HostCode::Ok;
    return storeLocked(sectionText, keyText, valueText);
}

namespace {

// Holds flock on the settings folder, so that two programs writing at once
// cannot lose each other's keys. Gives up after a bounded wait.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd < 0)
            return;
        for (int waited = 0; waited < 2000; waited += 10) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                held = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            ::usleep(10000);
        }
    }
    ~FolderLock()
    {
        if (held)
            ::flock(fd, LOCK_UN);
        if (fd >= 0)
            ::close(fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool ok() const { return held; }

private:
    int fd;
    bool held = false;
};

}  // namespace

int IniSettingsStore::removeKey(const char* section, const char* key)
{
    if (!section || !key)
        return HostCode::BadArgument;
    std::lock_guard<std::mutex> guard(storeMutex);
    overrides.erase({section, key});
    std::string ignored;
    if (!findLocked(section, key, ignored))
        return HostCode::Ok;  // nothing stored: the default applies already
    return storeLocked(section, key, "", true);
}

int IniSettingsStore::storeLocked(const std::string& section, const std::string& key,
                                  const std::string& value, bool remove)
{
    const std::string folder = folderOf(filePath);
    if (!makeFolders(folder))
        return HostCode::SettingsWriteFailed;
    FolderLock lock(folder);
    if (!lock.ok())
        return HostCode::SettingsWriteFailed;
    // Start from the file as it is now, so that keys written meanwhile by
    // another program are kept; never write over a file we cannot read.
    std::vector<Section> current;
    std::string fresh;
    std::string original;
    if (!loadLocked(fresh, current, &original)) {
        problemText = fresh;
        sections.clear();
        return HostCode::SettingsUnreadable;
    }
    problemText.clear();
    const std::vector<Section> loaded = current;
    Section* target = sectionNamed(current, section);
    if (!target) {
        current.push_back(Section {section, {}});
        target = &current.back();
    }
    if (remove) {
        auto& keys = target->keys;
        for (auto entry = keys.begin(); entry != keys.end();) {
            entry = entry->first == key ? keys.erase(entry) : entry + 1;
        }
    } else {
        target->set(key, value);
    }
    // Keep the user's comments and layout when the edited text reads back as
    // exactly the settings wanted; otherwise write the settings out plainly.
    // Either way the new file must read back as the old settings plus this
    // one key: no other key may change its value or its section.
    std::string text = editedText(original, section, key, value, remove);
    std::vector<Section> check;
    if (ini_parse_string(text.c_str(), &IniSettingsStore::collect, &check) != 0 ||
        !sameSettings(check, current)) {
        text = serialise(current);
        check.clear();
        if (ini_parse_string(text.c_str(), &IniSettingsStore::collect, &check) != 0 ||
            !sameSettings(check, current)) {
            // Some value only a continuation line can hold, in a file the edit
            // cannot keep: leave the file to its owner and say why.
            problemText = filePath + ": cannot be rewritten without changing its settings";
            sections = loaded;
            return HostCode::SettingsUnreadable;
        }
    }
    removeDeadWritersFiles();
    const int result = replaceFile(text);
    if (result == HostCode::Ok) {
        sections = std::move(check);  // as a fresh read of the file sees it
        overrides.erase({section, key});
    }
    return result;
}

// The same keys in the same sections with the same values; the order of
// sections and keys in the file does not change what a reader sees.
bool IniSettingsStore::sameSettings(const std::vector<Section>& a, const std::vector<Section>& b)
{
    using Settings = std::map<std::pair<std::string, std::string>, std::string>;
    const auto flat = [](const std::vector<Section>& data) {
        Settings out;
        for (const Section& section : data) {
            for (const auto& entry : section.keys)
                out[{section.name, entry.first}] = entry.second;
        }
        return out;
    };
    return flat(a) == flat(b);
}

std::string IniSettingsStore::serialise(const std::vector<Section>& data) const
{
    std::string text;
    for (const Section& section : data) {
        if (section.keys.empty())
            continue;
        // Keys before any header are the nameless section; anywhere else it
        // needs its "[]" header, or its keys would join the section above.
        if (!text.empty()) {
            text += '\n';
            text += "[" + section.name + "]\n";
        } else if (!section.name.empty()) {
            text += "[" + section.name + "]\n";
        }
        for (const auto& entry : section.keys)
            text += entry.first + "=" + entry.second + "\n";
    }
    return text;
}

// Temporary files are made only while the folder lock is held, so one found
// under the lock belongs to a writer that died before its rename. Only names
// of the exact form mkstemp gives ours ("settings.ini.XXXXXX") are removed.
void IniSettingsStore::removeDeadWritersFiles() const
{
    const std::string folder = folderOf(filePath);
    const std::size_t slash = filePath.find_last_of('/');
    const std::string prefix =
        (slash == std::string::npos ? filePath : filePath.substr(slash + 1)) + ".";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    struct Closer {
        DIR* dir;
        ~Closer() { ::closedir(dir); }
    } closer {dir};
    std::vector<std::string> dead;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool suffix = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            suffix = suffix && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
        if (suffix)
            dead.push_back(folder + "/" + name);
    }
    for (const std::string& path : dead) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str());
    }
}

// Temporary file in the same folder, fsync, rename, fsync of the folder: the
// file is either the old one or the new one, never a part of either.
int IniSettingsStore::replaceFile(const std::string& text)
{
    const std::string folder = folderOf(filePath);
    std::string pattern = filePath + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return HostCode::SettingsWriteFailed;
    struct Cleanup {
        int fd;
        const char* path;
        bool keep = false;
        ~Cleanup()
        {
            if (fd >= 0)
                ::close(fd);
            if (!keep)
                ::unlink(path);
        }
    } cleanup {fd, name.data()};

    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return HostCode::SettingsWriteFailed;
        done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0)
        return HostCode::SettingsWriteFailed;
    const int closed = ::close(cleanup.fd);
    cleanup.fd = -1;
    if (closed != 0)
        return HostCode::SettingsWriteFailed;
    if (renameFile(name.data(), filePath.c_str()) != 0)
        return HostCode::SettingsWriteFailed;
    cleanup.keep = true;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return HostCode::Ok;
}

}  // namespace hostkit
