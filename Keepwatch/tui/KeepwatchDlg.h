#pragma once
#include <cstdio>
#include <string>
#include <vector>

class ServerController;

// The server window as a terminal dialog: the version line, the player pane,
// the log pane, the command line (Enter sends) and the buttons as function
// keys on a key bar. Every pass waits about 10 ms for input, then ticks the
// server with the time that has passed.
class CKeepwatchDlg {
public:
    explicit CKeepwatchDlg(ServerController& controller);
    ~CKeepwatchDlg();
    CKeepwatchDlg(const CKeepwatchDlg&) = delete;
    CKeepwatchDlg& operator=(const CKeepwatchDlg&) = delete;

    // Runs until the window closes (F10, Escape, a close signal, or the terminal
    // going away); the Stop steps run first. 0, or 1 without a terminal.
    int DoModal();
    // From a signal handler: close at the next pass.
    static void requestClose();

private:
    struct Button {
        const wchar_t* key;
        const wchar_t* label;
        const wchar_t* shortLabel;
        const wchar_t* caption;
        int keyCode;
        void (CKeepwatchDlg::*handler)();
        bool (CKeepwatchDlg::*enabled)() const;
        int x = 0;
        int width = 0;
    };

    bool OnInitDialog();
    void OnKickIdle();
    void OnClose();
    void OnBnClickedStartServer();
    void OnBnClickedStopServer();
    void OnBnClickedSend();
    void OnBnClickedKick();
    void OnBnClickedBan();
    void OnBnClickedForceReset();
    void OnBnClickedForceRestart();
    void OnAbout();
    void OnQuit();

    bool always() const { return true; }
    bool whenStopped() const;
    bool whenRunning() const;

    // False when the terminal has gone away.
    bool readInput();
    void handleKey(int kind, unsigned key);
    void handleMouse();
    void press(Button& button);
    void draw();
    void layoutKeyBar(int columns);
    void drawFrame(int top, int left, int height, int width, const std::wstring& title);
    void drawPlayers(int top, int left, int height, int width);
    void drawLog(int top, int left, int height, int width);
    void drawInput(int row, int width);
    void drawKeyBar(int row);
    void drawAbout();

    ServerController& controller;
    std::wstring versionText;
    std::wstring commandText;
    size_t cursor = 0;
    bool aboutOpen = false;
    bool closing = false;
    bool dirty = true;
    bool started = false;
    std::vector<Button> buttons;
    // Where the last drawing put the player rows and the log's height, for
    // the mouse and the page keys.
    int playerTop = 0, playerLeft = 0, playerWidth = 0, playerFirst = 0, playerRows = 0;
    int logRows = 1;
    int keyBarRow = -1;
    bool keyBarShort = false;
    FILE* terminalOut = nullptr;
};
