/*
 * Runs the server's terminal window on ncurses, in one loop in DoModal. Each pass waits briefly
 * for keys, lets handleKey edit the command line or press a button, gives the controller its idle
 * call and redraws if dirty was set. Drawing also records where the player rows and key bar
 * landed, and handleMouse reads those positions to find what was clicked. Whatever ends the window
 * goes through OnClose, which shows the closing state and then closes the controller; a signal
 * only raises a flag that the loop looks at.
 */
#include "Keepwatch/tui/KeepwatchDlg.h"
#include "Keepwatch/ServerController.h"
#include "Keepwatch/TerminalText.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ncursesw/curses.h>
#include <poll.h>
#include <unistd.h>

namespace {
// Kept outside the dialog because a signal handler has no object to call; storing a flag is about
// all a handler may do.
std::atomic<bool> closeRequested{false};

constexpr int kMinColumns = 50;
constexpr int kMinRows = 10;
constexpr int kIdleWaitMs = 10;

// Cutting to cells keeps text from running over its neighbour or onto the next line. Callers may
// pass whatever space is left, even a negative number, and nothing is drawn.
void put(int row, int col, const std::wstring& text, int cells) {
    if (cells <= 0)
        return;
    mvaddwstr(row, col, TerminalText::fit(text, cells).c_str());
}
}  // namespace

void CKeepwatchDlg::requestClose() {
    closeRequested.store(true);
}

CKeepwatchDlg::CKeepwatchDlg(ServerController& c) : controller(c) {
    // One table drives keys, clicks, layout and drawing. Its order is the order on screen, left to
    // right, and x and width stay 0 until layoutKeyBar fills them.
    buttons = {
        {L"F1", L"About", L"About", nullptr, KEY_F(1), &CKeepwatchDlg::OnAbout, &CKeepwatchDlg::always},
        {L"F2", L"Start Server", L"Start", nullptr, KEY_F(2), &CKeepwatchDlg::OnBnClickedStartServer,
         &CKeepwatchDlg::whenStopped},
        {L"F3", L"Stop Server", L"Stop", nullptr, KEY_F(3), &CKeepwatchDlg::OnBnClickedStopServer,
         &CKeepwatchDlg::whenRunning},
        {L"F4", L"Kick", L"Kick", nullptr, KEY_F(4), &CKeepwatchDlg::OnBnClickedKick, &CKeepwatchDlg::always},
        {L"F5", L"Ban", L"Ban", nullptr, KEY_F(5), &CKeepwatchDlg::OnBnClickedBan, &CKeepwatchDlg::always},
        {L"F6", L"Force Reset", L"Reset", L"Same map / seed", KEY_F(6), &CKeepwatchDlg::OnBnClickedForceReset,
         &CKeepwatchDlg::whenRunning},
        {L"F7", L"Force Restart", L"Restart", L"Next map/seed", KEY_F(7), &CKeepwatchDlg::OnBnClickedForceRestart,
         &CKeepwatchDlg::whenRunning},
        {L"F10", L"Quit", L"Quit", nullptr, KEY_F(10), &CKeepwatchDlg::OnQuit, &CKeepwatchDlg::always},
    };
}

// DoModal clears started after its own endwin, so the terminal is not restored twice. terminalOut
// is closed last because curses writes to it until then.
CKeepwatchDlg::~CKeepwatchDlg() {
    if (started)
        endwin();
    if (terminalOut)
        std::fclose(terminalOut);
}

bool CKeepwatchDlg::whenStopped() const {
    return !controller.isRunning();
}

bool CKeepwatchDlg::whenRunning() const {
    return controller.isRunning();
}

bool CKeepwatchDlg::OnInitDialog() {
    // With standard output sent elsewhere (it then takes the narrow log
    // lines), the window still draws on the terminal.
    FILE* screen = stdout;
    if (!isatty(STDOUT_FILENO) && isatty(STDIN_FILENO))
        terminalOut = screen = std::fopen("/dev/tty", "w");
    // A failed open of /dev/tty leaves screen null and ends here. Keys are read from standard
    // input in either case, so that must be a terminal. newterm reports failure by returning null,
    // where initscr would end the process.
    if (!screen || !isatty(STDIN_FILENO) || !newterm(nullptr, screen, stdin)) {
        std::fprintf(stderr, "Keepwatch needs a terminal (TERM=%s).\n", getenv("TERM") ? getenv("TERM") : "");
        return false;
    }
    started = true;
    cbreak();  // Ctrl-C stays a signal, and closes the window like F10
    noecho();
    // Enter then arrives as '\r' instead of being turned into '\n'; handleKey takes both.
    nonl();
    keypad(stdscr, TRUE);
    // get_wch must return ERR at once when no key is left: that ends the loop in readInput, and
    // the waiting is done by poll.
    nodelay(stdscr, TRUE);
    // A lone Escape is held back while curses waits for the rest of a key sequence; 25 ms keeps
    // that unnoticeable.
    set_escdelay(25);
    mousemask(BUTTON1_CLICKED | BUTTON1_PRESSED, nullptr);
    versionText = ServerController::versionText();
    dirty = true;
    return true;
}

int CKeepwatchDlg::DoModal() {
    if (!OnInitDialog())
        return 1;
    while (!closing) {
        if (closeRequested.load() || !readInput()) {
            OnClose();
            break;
        }
        // A key may have run OnClose already, so the controller is closed and must get no further
        // idle call.
        if (closing)
            break;
        OnKickIdle();
        if (dirty)
            draw();
    }
    endwin();
    started = false;
    return 0;
}

bool CKeepwatchDlg::readInput() {
    // The short wait is what keeps the idle pass from burning a core; keys
    // end it at once.
    pollfd in{STDIN_FILENO, POLLIN, 0};
    // A signal makes poll return -1, which is not treated as a lost terminal: the key loop runs as
    // usual and DoModal sees closeRequested on its next pass.
    int ready = ::poll(&in, 1, kIdleWaitMs);
    // A hung-up terminal reads as always ready and never yields a key.
    if (ready > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return false;
    // ncurses may hold keys it has read already: take everything it has.
    for (;;) {
        wint_t key = 0;
        int kind = get_wch(&key);
        if (kind == ERR)
            break;
        // Escape is a key of its own only when nothing follows it at once;
        // otherwise it leads an Alt combination, which means nothing here.
        if (kind == OK && key == 27) {
            wint_t next = 0;
            if (get_wch(&next) != ERR)
                continue;
        }
        handleKey(kind, static_cast<unsigned>(key));
        // Keys still waiting behind the one that closed the window must not act on a closed
        // controller.
        if (closing || closeRequested.load())
            break;
    }
    return true;
}

// Runs on every pass, key or no key; the screen is repainted only when the controller returns
// true.
void CKeepwatchDlg::OnKickIdle() {
    if (controller.idle())
        dirty = true;
}

// The frame is drawn before controller.close() because the loop draws no other one afterwards.
// closing has to be set first, so that this frame says CLOSING and hides the cursor.
void CKeepwatchDlg::OnClose() {
    closing = true;
    aboutOpen = false;
    dirty = true;
    draw();
    controller.close();
}

void CKeepwatchDlg::OnQuit() {
    OnClose();
}

void CKeepwatchDlg::OnBnClickedStartServer() {
    if (!controller.isRunning())
        controller.start();
}

void CKeepwatchDlg::OnBnClickedStopServer() {
    controller.stop();
}

void CKeepwatchDlg::OnBnClickedSend() {
    controller.submitCommand(commandText);
    controller.logPane().scrollToEnd();
    // cursor is an index into commandText and must never exceed its size, so the two are reset
    // together.
    commandText.clear();
    cursor = 0;
}

void CKeepwatchDlg::OnBnClickedKick() {
    controller.kick();
}

void CKeepwatchDlg::OnBnClickedBan() {
    controller.ban();
}

void CKeepwatchDlg::OnBnClickedForceReset() {
    controller.forceReset();
}

void CKeepwatchDlg::OnBnClickedForceRestart() {
    controller.forceRestart();
}

// Raising the flag is enough: handleKey has set dirty before any button runs, so the box appears
// in the same pass.
void CKeepwatchDlg::OnAbout() {
    aboutOpen = true;
}

// Keys and clicks both come through here, and enabled is asked at this moment, not taken from the
// last drawing, so a button that has just become unavailable does nothing.
void CKeepwatchDlg::press(Button& button) {
    if ((this->*button.enabled)())
        (this->*button.handler)();
}

// The order of the tests matters. Resize needs only the redraw, the mouse comes before the About
// test because handleMouse closes the box itself, and an open box swallows every other key, F10
// included. kind must be checked along with key, since function codes and characters share
// numbers: 259 is KEY_UP as a key code but a letter as a character.
void CKeepwatchDlg::handleKey(int kind, unsigned key) {
    dirty = true;
    if (kind == KEY_CODE_YES && key == KEY_RESIZE)
        return;
    if (kind == KEY_CODE_YES && key == KEY_MOUSE) {
        handleMouse();
        return;
    }
    if (aboutOpen) {
        // The About box is modal; the server keeps ticking behind it.
        if (kind == OK && (key == L'\r' || key == L'\n' || key == 27 || key == L' '))
            aboutOpen = false;
        if (kind == KEY_CODE_YES && (key == KEY_ENTER || key == KEY_F(1)))
            aboutOpen = false;
        return;
    }
    if (kind == KEY_CODE_YES) {
        for (Button& b : buttons) {
            if (static_cast<int>(key) == b.keyCode) {
                press(b);
                return;
            }
        }
        PlayerList& players = controller.players();
        LogPane& log = controller.logPane();
        // One row less than the pane: a log 20 rows high pages by 19. A tiny pane still moves by
        // 1.
        size_t page = static_cast<size_t>(std::max(logRows - 1, 1));
        switch (key) {
            case KEY_ENTER:
                OnBnClickedSend();
                break;
            case KEY_UP:
                players.moveSelection(-1);
                break;
            case KEY_DOWN:
                players.moveSelection(1);
                break;
            case KEY_PPAGE:
                log.scrollUp(page);
                break;
            case KEY_NPAGE:
                log.scrollDown(page);
                break;
            case KEY_LEFT:
                if (cursor > 0)
                    --cursor;
                break;
            case KEY_RIGHT:
                if (cursor < commandText.size())
                    ++cursor;
                break;
            case KEY_HOME:
                cursor = 0;
                break;
            case KEY_END:
                cursor = commandText.size();
                break;
            case KEY_BACKSPACE:
                // Takes the character before the cursor and steps back over it: with "abc" and
                // cursor 2, 'b' goes and cursor becomes 1.
                if (cursor > 0)
                    commandText.erase(--cursor, 1);
                break;
            case KEY_DC:
                if (cursor < commandText.size())
                    commandText.erase(cursor, 1);
                break;
            default:
                break;
        }
        return;
    }
    switch (key) {
        case L'\r':
        case L'\n':
            OnBnClickedSend();
            return;
        // Backspace comes as a plain character when the terminal sends a code other than the one
        // its description names.
        case 127:
        case 8:
            if (cursor > 0)
                commandText.erase(--cursor, 1);
            return;
        case 21:  // Ctrl-U empties the line
            commandText.clear();
            cursor = 0;
            return;
        case 27:  // Escape closes the window like F10, through the Stop steps
            OnClose();
            return;
        default:
            break;
    }
    wchar_t c = static_cast<wchar_t>(key);
    // Refuses any character that printable would replace, such as 1 from Ctrl-A, so what is typed
    // is what is drawn and sent.
    if (TerminalText::printable(c) != c || c == L'\t')
        return;
    commandText.insert(cursor++, 1, c);
}

void CKeepwatchDlg::handleMouse() {
    MEVENT event;
    if (getmouse(&event) != OK)
        return;
    if (aboutOpen) {
        aboutOpen = false;
        return;
    }
    // The second row holds the captions, which belong to their buttons.
    if (event.y == keyBarRow || event.y == keyBarRow + 1) {
        for (Button& b : buttons) {
            // The right edge is excluded, so a click in the gap between two buttons presses
            // neither.
            if (event.x >= b.x && event.x < b.x + b.width) {
                press(b);
                return;
            }
        }
        return;
    }
    if (event.x >= playerLeft && event.x < playerLeft + playerWidth && event.y >= playerTop &&
        event.y < playerTop + playerRows) {
        // Turns a screen row into a list index: with playerTop 2 and playerFirst 5, a click on row
        // 4 means player row 7. The blank space below the last player is ruled out next.
        int row = playerFirst + (event.y - playerTop);
        if (row < static_cast<int>(controller.players().rows().size()))
            controller.players().select(row);
    }
}

void CKeepwatchDlg::draw() {
    dirty = false;
    erase();
    // Read afresh for every frame, so a resize needs nothing more than a redraw.
    const int W = COLS, H = LINES;
    if (W < kMinColumns || H < kMinRows) {
        put(0, 0, L"Enlarge the terminal to at least 50 by 10.", W);
        curs_set(0);
        refresh();
        return;
    }
    attron(A_BOLD);
    // At 80 columns the version may fill columns 1 to 66, clear of the state shown in 70 to 78.
    put(0, 1, versionText, W - 14);
    attroff(A_BOLD);
    const wchar_t* state = closing ? L" CLOSING " : controller.isRunning() ? L" RUNNING " : L" STOPPED ";
    attron(A_REVERSE);
    put(0, W - 10, state, 9);
    attroff(A_REVERSE);

    // From the bottom up: captions, key bar, input line, then the panes in what is left under the
    // title. On 80 by 24 the input is row 21, the panes take rows 1 to 20, and the players get 16
    // columns and the log 64. At 200 columns a fifth would be 40, held to 32.
    const int inputRow = H - 3;
    const int paneHeight = inputRow - 1;
    const int playersWidth = std::clamp(W / 5, 16, 32);
    drawFrame(1, 0, paneHeight, playersWidth, L" Players ");
    drawPlayers(2, 1, paneHeight - 2, playersWidth - 2);
    drawFrame(1, playersWidth, paneHeight, W - playersWidth, L" Log ");
    drawLog(2, playersWidth + 1, paneHeight - 2, W - playersWidth - 2);
    keyBarRow = H - 2;
    drawKeyBar(keyBarRow);
    // Follows the panes and the key bar because its final move() decides where the terminal cursor
    // rests.
    drawInput(inputRow, W);
    if (aboutOpen)
        drawAbout();
    refresh();
}

void CKeepwatchDlg::drawFrame(int top, int left, int height, int width, const std::wstring& title) {
    if (height < 2 || width < 2)
        return;
    mvaddch(top, left, ACS_ULCORNER);
    mvhline(top, left + 1, ACS_HLINE, width - 2);
    mvaddch(top, left + width - 1, ACS_URCORNER);
    mvvline(top + 1, left, ACS_VLINE, height - 2);
    mvvline(top + 1, left + width - 1, ACS_VLINE, height - 2);
    mvaddch(top + height - 1, left, ACS_LLCORNER);
    mvhline(top + height - 1, left + 1, ACS_HLINE, width - 2);
    mvaddch(top + height - 1, left + width - 1, ACS_LRCORNER);
    put(top, left + 2, title, width - 4);
}

void CKeepwatchDlg::drawPlayers(int top, int left, int height, int width) {
    const PlayerList& players = controller.players();
    const auto& rows = players.rows();
    int selected = players.selected();
    // Keep the selected row in view.
    if (selected >= 0 && selected < playerFirst)
        playerFirst = selected;
    // Scrolls just far enough: with 10 visible rows and row 12 selected, playerFirst becomes 3 and
    // the view shows 3 to 12.
    if (selected >= playerFirst + height)
        playerFirst = selected - height + 1;
    // The list may have shrunk since the last frame. With 15 players and 10 rows, playerFirst can
    // be 5 at most, so no space is wasted at the bottom.
    playerFirst = std::clamp(playerFirst, 0, std::max(0, static_cast<int>(rows.size()) - height));
    playerTop = top;
    playerLeft = left;
    playerWidth = width;
    playerRows = height;
    for (int i = 0; i < height; ++i) {
        int row = playerFirst + i;
        if (row >= static_cast<int>(rows.size()))
            break;
        bool isSelected = row == selected;
        if (isSelected)
            attron(A_REVERSE);
        std::wstring text = L" " + rows[static_cast<size_t>(row)];
        std::wstring shown = TerminalText::fit(text, width);
        // Padding to the full width makes the reversed bar span the pane, not just the name.
        shown.append(static_cast<size_t>(std::max(0, width - TerminalText::cellWidth(shown))), L' ');
        mvaddwstr(top + i, left, shown.c_str());
        if (isSelected)
            attroff(A_REVERSE);
    }
}

void CKeepwatchDlg::drawLog(int top, int left, int height, int width) {
    logRows = std::max(height, 1);
    if (height <= 0 || width <= 0)
        return;
    const auto& rows = controller.logPane().rows();
    size_t offset = controller.logPane().scrollOffset();
    // Fill from the bottom up with the wrapped rows that end the view.
    std::vector<std::wstring> visible;
    // offset counts log rows, not wrapped ones. With 100 rows and offset 3, i starts at 97 and the
    // first row taken is 96. Testing before the decrement ends the loop at 0 although i is
    // unsigned.
    for (size_t i = rows.size() > offset ? rows.size() - offset : 0;
         i-- > 0 && static_cast<int>(visible.size()) < height;) {
        auto wrapped = TerminalText::wrap(rows[i], width);
        // The pieces go in last first, so when a long row does not fit, its beginning is what
        // falls off the top.
        for (auto it = wrapped.rbegin(); it != wrapped.rend() && static_cast<int>(visible.size()) < height; ++it)
            visible.push_back(*it);
    }
    int row = top + height - 1;
    for (const std::wstring& text : visible)
        mvaddwstr(row--, left, text.c_str());
    if (offset > 0) {
        attron(A_REVERSE);
        // top + height is the frame's bottom border, so the marker covers no log text.
        put(top + height, left + width - 18, L" more below: PgDn ", 18);
        attroff(A_REVERSE);
    }
}

void CKeepwatchDlg::drawInput(int row, int width) {
    const std::wstring prompt = L"> ";
    const std::wstring send = L" Enter: Send ";
    int fieldLeft = static_cast<int>(prompt.size());
    // At 80 columns the prompt takes 2 cells, the hint 13 and the blank between them 1, which
    // leaves a field of 64.
    int fieldWidth = width - fieldLeft - static_cast<int>(send.size()) - 1;
    mvaddwstr(row, 0, prompt.c_str());
    attron(A_DIM);
    put(row, width - static_cast<int>(send.size()), send, static_cast<int>(send.size()));
    attroff(A_DIM);
    if (fieldWidth < 1)
        return;
    // Scroll the line sideways so the cursor stays in the field.
    size_t first = 0;
    // Using >= keeps one cell free for the cursor behind the text. In a field of 64 with the
    // cursor after 70 narrow characters, first stops at 7 and the cursor lands on the field's last
    // cell.
    while (first < cursor && TerminalText::cellWidth(commandText.substr(first, cursor - first)) >= fieldWidth)
        ++first;
    std::wstring shown = TerminalText::fit(commandText.substr(first), fieldWidth);
    attron(A_UNDERLINE);
    std::wstring padded =
        shown + std::wstring(static_cast<size_t>(std::max(0, fieldWidth - TerminalText::cellWidth(shown))), L' ');
    mvaddwstr(row, fieldLeft, padded.c_str());
    attroff(A_UNDERLINE);
    int cursorX = fieldLeft + TerminalText::cellWidth(commandText.substr(first, cursor - first));
    move(row, std::min(cursorX, width - 1));
    curs_set(aboutOpen || closing ? 0 : 1);
}

// Sets each button's x and width, which both drawing and mouse clicks rely on. F6 is 15 wide
// because its caption is longer than the 14 cells of "F6 Force Reset". If even the short labels
// are too wide, their layout stays and drawKeyBar cuts it at the edge.
void CKeepwatchDlg::layoutKeyBar(int columns) {
    // Full labels when they fit, short ones otherwise; a caption widens its key.
    for (int pass = 0; pass < 2; ++pass) {
        bool shortForm = pass == 1;
        keyBarShort = shortForm;
        int gap = shortForm ? 1 : 2;
        int x = 0;
        for (Button& b : buttons) {
            int label = TerminalText::cellWidth(std::wstring(b.key) + L" " + (shortForm ? b.shortLabel : b.label));
            int caption = b.caption ? TerminalText::cellWidth(b.caption) : 0;
            b.x = x;
            b.width = std::max(label, caption);
            x += b.width + gap;
        }
        // The gap after the last button needs no room.
        if (x - gap <= columns)
            return;
    }
}

void CKeepwatchDlg::drawKeyBar(int row) {
    const int W = COLS;
    layoutKeyBar(W);
    for (const Button& b : buttons) {
        // Buttons run left to right, so once one starts past the edge the rest do too; leaving
        // before attron leaves no attribute switched on.
        if (b.x >= W)
            break;
        bool on = (this->*b.enabled)();
        if (!on)
            attron(A_DIM);
        attron(A_REVERSE);
        put(row, b.x, b.key, W - b.x);
        attroff(A_REVERSE);
        int labelX = b.x + TerminalText::cellWidth(b.key) + 1;
        put(row, labelX, keyBarShort ? b.shortLabel : b.label, W - labelX);
        if (b.caption)
            put(row + 1, b.x, b.caption, W - b.x);
        if (!on)
            attroff(A_DIM);
    }
}

void CKeepwatchDlg::drawAbout() {
    const int width = 36, height = 7;
    int top = std::max(0, (LINES - height) / 2);
    int left = std::max(0, (COLS - width) / 2);
    // Blanks the area first, or the panes drawn beneath would show through the box. draw refuses
    // anything under 50 by 10, so 36 by 7 fits; on 80 by 24 it starts at row 8, column 22.
    for (int r = 0; r < height; ++r)
        mvhline(top + r, left, ' ', width);
    drawFrame(top, left, height, width, L" About Keepwatch ");
    put(top + 2, left + 4, L"Keepwatch, Version 1.0", width - 8);
    attron(A_REVERSE);
    // Only a picture of a button: a mouse event anywhere closes the box.
    put(top + 4, left + (width - 6) / 2, L"  OK  ", 6);
    attroff(A_REVERSE);
}
