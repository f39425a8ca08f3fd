#include "hostkit/library_exports.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace hostkit {
namespace {

// ELF layout, for 32-bit (Class32) and 64-bit (Class64) files.
constexpr unsigned char Class32 = 1, Class64 = 2, LittleEndian = 1;
constexpr std::uint32_t SectionDynamicSymbols = 11;  // SHT_DYNSYM
constexpr unsigned BindGlobal = 1, BindWeak = 2;
constexpr unsigned VisibilityDefault = 0, VisibilityProtected = 3;
// A library bigger than this is not read whole.
constexpr std::streamoff LargestLibrary = 512LL * 1024 * 1024;

// Little-endian fields of a file held in memory; a field past the end reads as
// not there.
class Bytes {
public:
    explicit Bytes(const std::string& file) : data(file) {}
    bool has(std::uint64_t at, std::uint64_t size) const
    {
        return at <= data.size() && size <= data.size() - at;
    }
    std::uint64_t read(std::uint64_t at, unsigned size) const
    {
        std::uint64_t value = 0;
        for (unsigned i = size; i-- > 0;)
            value = (value << 8) | static_cast<unsigned char>(data[at + i]);
        return value;
    }
    // The zero-ended text at `at`, stopping at `end`.
    std::string text(std::uint64_t at, std::uint64_t end) const
    {
        std::string out;
        for (; at < end && at < data.size() && data[at] != '\0'; ++at)
            out += data[at];
        return out;
    }

private:
    const std::string& data;
};

struct Section {
    std::uint32_t type = 0;
    std::uint64_t offset = 0, size = 0, entrySize = 0;
    std::uint32_t link = 0;
};

}  // namespace

bool libraryExports(const std::string& path, std::set<std::string>& names, std::string& problem)
{
    names.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        problem = "cannot read " + path;
        return false;
    }
    const std::streamoff length = in.tellg();
    if (length < 0 || length > LargestLibrary) {
        problem = "cannot read " + path;
        return false;
    }
    in.seekg(0);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Bytes bytes(file);
    if (!bytes.has(0, 64) || file.compare(0, 4, "\x7f" "ELF") != 0 ||
        (file[4] != Class32 && file[4] != Class64) || file[5] != LittleEndian) {
        problem = path + " is not a little-endian ELF library";
        return false;
    }
    const bool wide = file[4] == Class64;
    // e_shoff, e_shentsize, e_shnum.
    const std::uint64_t sectionTable = wide ? bytes.read(0x28, 8) : bytes.read(0x20, 4);
    const std::uint64_t sectionEntry = bytes.read(wide ? 0x3A : 0x2E, 2);
    const std::uint64_t sectionCount = bytes.read(wide ? 0x3C : 0x30, 2);
    auto sectionAt = [&](std::uint64_t index, Section& section) {
        const std::uint64_t at = sectionTable + index * sectionEntry;
        if (sectionEntry < (wide ? 64u : 40u) || !bytes.has(at, sectionEntry))
            return false;
        section.type = static_cast<std::uint32_t>(bytes.read(at + 4, 4));
        section.offset = wide ? bytes.read(at + 0x18, 8) : bytes.read(at + 0x10, 4);
        section.size = wide ? bytes.read(at + 0x20, 8) : bytes.read(at + 0x14, 4);
        section.link = static_cast<std::uint32_t>(bytes.read(at + (wide ? 0x28 : 0x18), 4));
        section.entrySize = wide ? bytes.read(at + 0x38, 8) : bytes.read(at + 0x24, 4);
        return bytes.has(section.offset, section.size);
    };
    for (std::uint64_t index = 0; index < sectionCount; ++index) {
        Section symbols;
        if (!sectionAt(index, symbols) || symbols.type != SectionDynamicSymbols)
            continue;
        Section strings;
        const unsigned symbolSize = wide ? 24 : 16;
        if (symbols.entrySize < symbolSize || !sectionAt(symbols.link, strings))
            break;
        for (std::uint64_t at = symbols.offset; at + symbolSize <= symbols.offset + symbols.size;
             at += symbols.entrySize) {
            // st_name, then st_info, st_other, st_shndx (after st_value and st_size in 32-bit files).
            const std::uint64_t name = bytes.read(at, 4);
            const std::uint64_t info = bytes.read(at + (wide ? 4 : 12), 1);
            const std::uint64_t other = bytes.read(at + (wide ? 5 : 13), 1);
            const std::uint64_t definedIn = bytes.read(at + (wide ? 6 : 14), 2);
            const unsigned binding = static_cast<unsigned>(info >> 4);
            const unsigned visibility = static_cast<unsigned>(other & 3);
            if (definedIn == 0 || (binding != BindGlobal && binding != BindWeak) ||
                (visibility != VisibilityDefault && visibility != VisibilityProtected) ||
                name >= strings.size)
                continue;
            names.insert(bytes.text(strings.offset + name, strings.offset + strings.size));
        }
        return true;
    }
    problem = path + " has no dynamic symbol table: it is no shared library that a program can load";
    return false;
}

}  // namespace hostkit
