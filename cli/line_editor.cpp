#include "cli/line_editor.h"

#include <errno.h>
#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "cli/prompt_interrupt.h"

namespace cli {
namespace {

void makeFolder(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

}  // namespace

std::string LineEditor::defaultHistoryFile()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && *state == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || *home != '/')
            return "";
        base = std::string(home) + "/.local/state";
    }
    return base + "/onstep-mount/history";
}

LineEditor::LineEditor(std::string historyFile) : file(std::move(historyFile))
{
    // Typed text is read as the terminal's character set (UTF-8 names, degree signs).
    std::setlocale(LC_CTYPE, "");
    hist = ::history_init();
    HistEvent event;
    ::history(hist, &event, H_SETSIZE, 1000);
    ::history(hist, &event, H_SETUNIQUE, 1);
    if (!file.empty())
        ::history(hist, &event, H_LOAD, file.c_str());
    el = ::el_init("onstep-mount", stdin, stdout, stderr);
    ::el_set(el, EL_CLIENTDATA, this);
    ::el_set(el, EL_EDITOR, "emacs");
    ::el_set(el, EL_SIGNAL, 0);
    // While a line is edited the terminal sends Ctrl-C as a key, in order with
    // the others: as a signal it would also make the kernel drop the keys not
    // read yet, and the wake-up could race with them. Ctrl-Z and Ctrl-\ keep
    // their signals.
    ::el_set(el, EL_SETTY, "-d", "-intr", static_cast<char*>(nullptr));
    ::el_set(el, EL_HIST, ::history, hist);
    ::el_set(el, EL_PROMPT, &LineEditor::promptOf);
    ::el_set(el, EL_GETCFN, &LineEditor::readCharacter);
    // The user's ~/.editrc (bindings, vi mode) applies as in other programs.
    ::el_source(el, nullptr);
    // Keys are read from a descriptor of our own that never blocks: a signal
    // key (or another program's flush) makes the terminal drop the keys not
    // read yet, so a poll() that saw some may be followed by a read that
    // would wait forever.
    char name[256];
    if (::ttyname_r(STDIN_FILENO, name, sizeof name) == 0)
        keys = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // The terminal's interrupt key (the user's, as the terminal is still
    // cooked here), read as a key while a line is edited.
    termios mode {};
    if (::tcgetattr(STDIN_FILENO, &mode) == 0 && mode.c_cc[VINTR] != _POSIX_VDISABLE)
        interruptKey = static_cast<char>(mode.c_cc[VINTR]);
}

LineEditor::~LineEditor()
{
    if (keys >= 0)
        ::close(keys);
    ::el_end(el);
    ::history_end(hist);
}

char* LineEditor::promptOf(struct editline* e)
{
    void* data = nullptr;
    ::el_get(e, EL_CLIENTDATA, &data);
    return &static_cast<LineEditor*>(data)->promptText[0];
}

int LineEditor::readCharacter(struct editline* e, wchar_t* character)
{
    void* data = nullptr;
    ::el_get(e, EL_CLIENTDATA, &data);
    LineEditor& self = *static_cast<LineEditor*>(data);
    for (;;) {
        // Waits for a key or SIGINT, whichever comes first: a SIGINT that came
        // while the line was being redrawn is still in the pipe.
        const int wakeFd = self.interrupt ? self.interrupt->fd() : -1;
        pollfd waits[2] = {{self.keyFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Ctrl-C, as a key or as SIGINT from elsewhere: the line ends here
        // and is dropped.
        bool cancel = (waits[1].revents & POLLIN) != 0 && self.interrupt->take();
        char byte = 0;
        if (!cancel) {
            if (waits[0].revents == 0)
                continue;
            const ssize_t got = ::read(self.keyFd(), &byte, 1);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (got <= 0)
                return got == 0 ? 0 : -1;
            cancel = byte == self.interruptKey;
        }
        if (cancel) {
            self.cancelled = true;
            self.multibyte = std::mbstate_t {};
            std::fputs("^C", stdout);
            *character = L'\n';
            return 1;
        }
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, &byte, 1, &self.multibyte);
        if (used == static_cast<std::size_t>(-2))
            continue;  // more bytes of one character to come
        if (used == static_cast<std::size_t>(-1)) {
            self.multibyte = std::mbstate_t {};
            wide = static_cast<unsigned char>(byte);
        }
        *character = wide;
        return 1;
    }
}

LineEditor::Read LineEditor::read(const std::string& prompt, std::string& line)
{
    promptText = prompt;
    cancelled = false;
    int count = 0;
    const char* text = nullptr;
    {
        PromptInterrupt scope;
        interrupt = &scope;
        text = ::el_gets(el, &count);
        interrupt = nullptr;
    }
    if (cancelled)
        return Read::Cancelled;
    if (!text || count <= 0) {
        std::fputs("\n", stdout);
        return Read::End;
    }
    line.assign(text, static_cast<std::size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return Read::Line;
}

void LineEditor::remember(const std::string& line)
{
    if (line.find_first_not_of(" \t") == std::string::npos)
        return;
    HistEvent event;
    ::history(hist, &event, H_ENTER, line.c_str());
    if (!file.empty()) {
        makeFolder(file);
        ::history(hist, &event, H_SAVE, file.c_str());
    }
}

}  // namespace cli
