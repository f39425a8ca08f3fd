/*
 * Reads edited lines from the terminal through libedit and keeps their history, in memory and,
 * when a file is named, on disk. For the length of one el_gets call, read() has its own SIGINT
 * handler in place. libedit fetches its input through readCharacter, which turns Ctrl-C into a
 * line end and sets cancelled, and that is how read() tells a dropped line from a typed one. The
 * static callbacks find their object through the EL_CLIENTDATA pointer set in the constructor. A
 * line read enters the history only when the caller passes it to remember().
 */
#include "cli/line_editor.h"

#include <errno.h>
#include <histedit.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace cli {
namespace {

// Set by the handler alone and cleared by readCharacter once it has acted on it, or by the next
// scope.
volatile std::sig_atomic_t interruptSeen = 0;

extern "C" void onPromptInterrupt(int)
{
    interruptSeen = 1;
}

// While one lives, Ctrl-C interrupts the terminal read instead of ending the program.
class PromptInterruptScope {
public:
    PromptInterruptScope()
    {
        interruptSeen = 0;
        struct sigaction action {};
        action.sa_handler = onPromptInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: read() returns EINTR
        ::sigaction(SIGINT, &action, &previous);
    }
    ~PromptInterruptScope() { ::sigaction(SIGINT, &previous, nullptr); }
    PromptInterruptScope(const PromptInterruptScope&) = delete;
    PromptInterruptScope& operator=(const PromptInterruptScope&) = delete;

private:
    struct sigaction previous {};
};

// Makes the folders above path, not path itself: for /a/b/history it tries /a, then /a/b. A folder
// that exists just makes mkdir fail, and the loop goes on. New folders are open to the user alone.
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
    // Only an absolute path counts; an empty or relative value falls back to HOME. When HOME is no
    // better, the empty answer means a history for this session only.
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
    ::el_set(el, EL_HIST, ::history, hist);
    ::el_set(el, EL_PROMPT, &LineEditor::promptOf);
    ::el_set(el, EL_GETCFN, &LineEditor::readCharacter);
    // The user's ~/.editrc (bindings, vi mode) applies as in other programs.
    ::el_source(el, nullptr);
}

// The editor goes first, because it was given the history to use.
LineEditor::~LineEditor()
{
    ::el_end(el);
    ::history_end(hist);
}

char* LineEditor::promptOf(struct editline* e)
{
    void* data = nullptr;
    ::el_get(e, EL_CLIENTDATA, &data);
    // Points into promptText, so that string must stay unchanged while el_gets runs.
    return &static_cast<LineEditor*>(data)->promptText[0];
}

int LineEditor::readCharacter(struct editline* e, wchar_t* character)
{
    void* data = nullptr;
    ::el_get(e, EL_CLIENTDATA, &data);
    LineEditor& self = *static_cast<LineEditor*>(data);
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        // Ctrl-C, as a signal or (with the terminal's signals off) as a byte:
        // the line ends here and is dropped.
        if ((got < 0 && errno == EINTR && interruptSeen) || (got == 1 && byte == '\x03')) {
            interruptSeen = 0;
            self.cancelled = true;
            // Half a character read before Ctrl-C would otherwise spoil the first one of the next
            // line.
            self.multibyte = std::mbstate_t {};
            std::fputs("^C", stdout);
            *character = L'\n';
            return 1;
        }
        // Another signal broke into the read; nothing was typed, so read again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? 0 : -1;
        wchar_t wide = 0;
        // Bytes come singly and multibyte keeps the unfinished part between them. A degree sign in
        // UTF-8 is C2 B0: the first byte gives -2, the second completes the character.
        const std::size_t used = std::mbrtowc(&wide, &byte, 1, &self.multibyte);
        if (used == static_cast<std::size_t>(-2))
            continue;  // more bytes of one character to come
        if (used == static_cast<std::size_t>(-1)) {
            self.multibyte = std::mbstate_t {};
            // A byte that fits no character is passed on by its own value, and the state starts
            // afresh, as it is undefined after an error.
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
        // The inner block ends the scope as soon as the line is in, so Ctrl-C during a command
        // meets the handler that was there before.
        PromptInterruptScope scope;
        text = ::el_gets(el, &count);
    }
    // Tested before the text, since a cancelled line can come back from el_gets like any other. On
    // Cancelled and End, the caller's line is left as it was.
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
        // Saving creates the file but not its folders, so they must exist first.
        makeFolder(file);
        ::history(hist, &event, H_SAVE, file.c_str());
    }
}

}  // namespace cli
