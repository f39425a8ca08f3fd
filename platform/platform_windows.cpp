/*
 * Implements the platform functions on Windows, taking paths as UTF-8 and passing them to the
 * system as UTF-16 through wide(). A failed open is reported from errno by errorText(), while a
 * failed rename leaves a system code that systemMessage() turns into text. The two macros must
 * precede windows.h: they trim it and keep its min and max macros out.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <share.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {
namespace {

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    // The first call only measures. The text's length is passed in, so the result counts no
    // terminating null and out gets no extra one.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length);
    return out;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0, nullptr,
                                             nullptr);
    if (length <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], length,
                          nullptr, nullptr);
    return out;
}

std::string systemMessage(DWORD code)
{
    wchar_t* buffer = nullptr;
    // The system allocates the message itself and stores its address in buffer, hence the cast;
    // LocalFree releases it once the text is copied.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        ::LocalFree(buffer);
    // System messages usually end in a full stop and a line break, which would disturb a longer
    // message built around them.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.'))
        text.pop_back();
    return text.empty() ? "system error " + std::to_string(code) : narrow(text);
}

}  // namespace

std::string homeFolder()
{
    const DWORD needed = ::GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0);
    if (needed == 0)
        return std::string();
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", buffer.data(), needed);
    // On success the length leaves out the null and so is below needed; a value that grew between
    // the two calls gives needed or more.
    if (length == 0 || length >= needed)
        return std::string();
    std::string home = narrow(std::wstring(buffer.data(), length));
    while (home.size() > 3 && (home.back() == '\\' || home.back() == '/'))
        home.pop_back();
    return home;
}

// C:\x, C:/x, \\server\share and \x are absolute; C:x is not.
bool isAbsolutePath(const std::string& path)
{
    if (path.empty())
        return false;
    if (path[0] == '\\' || path[0] == '/')
        return true;
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

char pathSeparator() { return '\\'; }

std::string errorText(int error)
{
    char text[256] = {};
    if (::strerror_s(text, sizeof text, error) != 0)
        return "error " + std::to_string(error);
    return text;
}

// Shared for reading, so that the trace can be looked at while it is written.
std::FILE* openForAppend(const std::string& path, std::string& why)
{
    const std::wstring name = wide(path);
    std::FILE* file = name.empty() ? nullptr : ::_wfsopen(name.c_str(), L"ab", _SH_DENYNO);
    // An empty name means the path was empty or could not be converted; no open was tried then, so
    // errno has nothing to say about it.
    if (!file)
        why = name.empty() ? std::string("not a valid file name") : errorText(errno);
    return file;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& why)
{
    // Copying is not among the flags, so a file cannot be moved to another volume this way.
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    why = systemMessage(::GetLastError());
    return false;
}

}  // namespace platform
