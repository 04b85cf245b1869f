/*
 * Checks the chat window, the console and the player list by driving the widgets directly and
 * reading back their fields. Typed lines go to a fake that records them and answers /time, so a
 * test can follow text from the input box to the recorded commands, the history and the shown
 * rows. Both text windows are initialised and added to the manager before they are opened. Opening
 * takes the modal state and the input focus, and closing gives both back.
 */
#include "MenuFakes.h"
#include "UITestFixture.h"
#include "ui/UIChatWindow.h"
#include "ui/UIConsole.h"
#include "ui/UIInputBox.h"
#include "ui/UIPlayerList.h"
#include "ui/UIStaticText.h"
#include <functional>

namespace {
class ChatTest : public UITest {
protected:
    ChatTest() {
        chat = new UIChatWindow();
        chat->commands = &commands;
        chat->Initialize(0, 800, 500, 280);
        manager->addUIObject(chat);
    }
    // Calls send() directly, so no key events are involved. Tests that send and then go on using
    // the open window clear closeAfterSending first.
    void type(const std::wstring& text) {
        chat->inputBox->setText(text);
        chat->send();
    }
    FakeCommands commands;
    UIChatWindow* chat;
};
}

TEST_F(ChatTest, SentLinesAreRecalledInOrderAndAnswersShown) {
    chat->closeAfterSending = false;
    chat->open();
    for (const wchar_t* line : {L"one", L"two", L"/time"})
        type(line);
    EXPECT_EQ(commands.lines, (std::vector<std::wstring>{L"one", L"two", L"/time"}));
    // The two entries are the echoed /time and its answer; "one" and "two" get no answer and leave
    // nothing in the history.
    ASSERT_EQ(chat->history.size(), 2u) << "only a line with an answer is echoed here";
    EXPECT_EQ(chat->history[1], L"Current time is: 800.00");
    std::vector<std::wstring> shown;
    // Four steps back over three sent lines: the fourth finds nothing older and stays on "one".
    // The three steps forward then give "two", "/time" and, past the newest line, an empty box.
    for (int i = 0; i < 4; ++i) {
        chat->recallPrevious(true);
        shown.push_back(chat->inputBox->getText());
    }
    for (int i = 0; i < 3; ++i) {
        chat->recallNext(true);
        shown.push_back(chat->inputBox->getText());
    }
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"/time", L"two", L"one", L"one", L"two", L"/time", L""}));
    chat->repeatLastCommand(true);
    EXPECT_EQ(commands.lines.back(), L"/time");
    // Repeating a command does not store it again, so the recall list keeps its three lines.
    EXPECT_EQ(chat->sentLines.size(), 3u);
}

TEST_F(ChatTest, BlankLinesCloseTheHudChatWithoutSending) {
    chat->open();
    EXPECT_TRUE(manager->modal);
    EXPECT_EQ(focusedUIObject, chat->inputBox);
    // Three spaces count as blank. Nothing reaches the commands, yet the window still closes and
    // must release the modal state, the focus and the override callbacks together.
    type(L"   ");
    EXPECT_TRUE(commands.lines.empty());
    EXPECT_FALSE(manager->modal);
    EXPECT_EQ(focusedUIObject, nullptr);
    EXPECT_EQ(input.overrideCallbacks, nullptr);
}

TEST_F(ChatTest, ClosedLinesFadeOnTheSixteenFifteenFourteenSecondSchedule) {
    for (const wchar_t* m : {L"a", L"b", L"c"})
        chat->addMessage(m);
    chat->open();
    chat->close(true);
    const float now = UIObjectController::clockSeconds();
    // Rows fill from the bottom, so the three messages sit in rows 9 to 11 with the newest in 11.
    // Row k starts to fade k + 5 seconds after closing: 16, 15 and 14 seconds, so older lines go
    // first. Each fade lasts two seconds.
    for (int k : {11, 10, 9}) {
        EXPECT_FLOAT_EQ(chat->lines[k]->controller.opacity, 1.0f);
        EXPECT_NEAR(chat->lines[k]->controller.fadeStartTime - now, static_cast<float>(k + 5), 1e-3) << k;
        EXPECT_NEAR(chat->lines[k]->controller.fadeEndTime - chat->lines[k]->controller.fadeStartTime, 2.0f, 1e-3);
    }
    EXPECT_EQ(chat->lines[11]->text, L"c");
    EXPECT_EQ(chat->lines[9]->text, L"a");

    // While typing, arriving messages change no opacities.
    chat->open();
    frameAt(1000, 10, 1.0);
    // Sampled after a frame has run with the window open, so the comparison below covers the
    // effect of addMessage alone.
    const float before = chat->lines[11]->controller.opacity;
    chat->addMessage(L"while typing");
    EXPECT_FLOAT_EQ(chat->lines[11]->controller.opacity, before);
}

TEST_F(ChatTest, LongMessagesWrapAndTheHistoryScrollsAndIsBounded) {
    // FreeSans 12: 6 pixels a character, 500 wide: 83 characters a line.
    std::wstring longText;
    // Thirty words of six characters, counting the space, make 180 characters. Two lines hold at
    // most 166, so the text needs three.
    for (int i = 0; i < 30; ++i)
        longText += L"word" + std::to_wstring(i % 10) + L" ";
    chat->addMessage(longText);
    ASSERT_EQ(chat->history.size(), 3u);
    EXPECT_EQ(chat->lines[11]->text, chat->history[2]);
    EXPECT_EQ(chat->lines[10]->text, chat->history[1]);
    for (const auto& l : chat->history)
        EXPECT_LE(l.size() * 6.0f, 500.0f);

    // The wrapped lines must go first, because the indices below count from an empty history.
    chat->clear();
    for (int i = 0; i < 30; ++i)
        chat->addMessage(L"line " + std::to_wstring(i));
    // Twelve rows are visible and the newest line is at index 29, so the first visible index is 29
    // - 11 = 18.
    EXPECT_EQ(chat->firstVisible, 18);
    EXPECT_EQ(chat->lastVisible, 29);
    chat->scrollUp(true);
    EXPECT_EQ(chat->firstVisible, 17);
    EXPECT_EQ(chat->lines[11]->text, L"line 28");
    // The first step undoes the scroll up and the second one meets the end of the history.
    chat->scrollDown(true);
    chat->scrollDown(true);
    EXPECT_EQ(chat->lastVisible, 29) << "at the end nothing changes";

    // Peers cannot grow the history without end: the newest lines stay.
    for (int i = 0; i < 500; ++i)
        chat->addMessage(L"spam " + std::to_wstring(i));
    EXPECT_EQ(chat->history.size(), UIChatWindow::kHistoryLimit);
    EXPECT_EQ(chat->history.back(), L"spam 499");
    EXPECT_EQ(chat->lines[11]->text, L"spam 499");
    // Visible indices refer to the trimmed history, so dropping old lines from the front must
    // leave the view on the last remaining entry.
    EXPECT_EQ(chat->lastVisible, static_cast<int>(UIChatWindow::kHistoryLimit) - 1);
}

// What players type is text, format signs and all: it reaches the
// commands, the history and the shown lines unchanged, in the chat window
// and in the console alike.
TEST_F(ChatTest, TypedFormatSignsStayText) {
    const std::wstring typed = L"100% sure %s%n%d %ls";
    auto* console = new UIConsole();
    console->commands = &commands;
    console->Initialize(0, 0, 1920, 1080);
    console->hide();
    manager->addUIObject(console);
    // Each entry tells the shared loop how to send through one window and where its newest history
    // line and bottom row are. The lambdas capture locals by reference, which holds because the
    // array is used within this test.
    struct Window {
        const char* what;
        std::function<void()> send;
        std::function<std::wstring()> newest, shown;
    } windows[] = {
        {"chat",
         [&] {
             chat->closeAfterSending = false;
             chat->open();
             type(typed);
             chat->addMessage(L"<Ada> " + typed);  // the echo the state pushes back
         },
         [&] { return chat->history.back(); }, [&] { return chat->lines[11]->text; }},
        {"console",
         [&] {
             // The console echoes every submitted line itself, so no message has to be pushed back
             // as for the chat.
             console->open();
             console->inputBox->setText(typed);
             console->submit();
         },
         [&] { return console->history.back(); }, [&] { return console->lines[16]->text; }},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        w.send();
        ASSERT_FALSE(commands.lines.empty());
        EXPECT_EQ(commands.lines.back(), typed);
        // Searches for the text instead of comparing whole lines, since the chat line carries a
        // sender prefix. At 26 characters it stays below the wrap width and cannot be split.
        EXPECT_NE(w.newest().find(typed), std::wstring::npos);
        EXPECT_NE(w.shown().find(typed), std::wstring::npos);
    }
}

TEST_F(UITest, TheConsoleEchoesCommandsAndClosesOnItsKeys) {
    FakeCommands commands;
    auto* console = new UIConsole();
    console->commands = &commands;
    int toggles = 0;
    // Counts key presses instead of closing anything, so the console stays open until the explicit
    // close() below.
    console->toggle = [&](bool p) { toggles += p; };
    console->Initialize(0, 0, 1920, 1080);
    console->hide();
    manager->addUIObject(console);
    console->open();
    EXPECT_FALSE(console->hidden);
    EXPECT_EQ(focusedUIObject, console->inputBox);
    for (const wchar_t* line : {L"/time", L"hello"}) {
        console->inputBox->setText(line);
        console->submit();
    }
    EXPECT_EQ(console->history, (std::deque<std::wstring>{L"/time", L"Current time is: 800.00", L"hello"}));
    EXPECT_EQ(console->lines[16]->text, L"hello");
    // Submitting keeps the focus in the input box, so the next command can be typed at once.
    EXPECT_EQ(focusedUIObject, console->inputBox);
    console->keyCallbacks[InputSystem::parseKeyCombo(L"`")](true);
    console->keyCallbacks[InputSystem::parseKeyCombo(L"ESCAPE")](true);
    EXPECT_EQ(toggles, 2);
    console->close();
    EXPECT_TRUE(console->hidden);
    EXPECT_FALSE(manager->modal);
    EXPECT_EQ(focusedUIObject, nullptr);
}

TEST_F(UITest, PlayerListsColourStatesAndStopAtThePlayerLimit) {
    auto* list = new UIPlayerList();
    list->Initialize(1184, 0, 330, 609);
    list->maxEntries = 3;
    manager->addUIObject(list);
    struct Case {
        int state;
        const wchar_t* text;
        float color[4];
    };
    const Case cases[] = {
        {0, L"Lobby", {1, 165 / 255.f, 0, 1}},
        {3, L"Ready!", {50 / 255.f, 205 / 255.f, 50 / 255.f, 1}},
        {4, L"Unknown", {1, 0, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(list->addPlayer(L"P", c.state));
    EXPECT_FALSE(list->addPlayer(L"one too many", 1));
    // Each player adds two children, the name and then the state, so player i has its state at 2 *
    // i + 1. Six children also show that the refused fourth player left no row behind.
    ASSERT_EQ(list->rows->children.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        auto* state = static_cast<UIStaticText*>(list->rows->children[2 * i + 1]);
        EXPECT_EQ(state->text, cases[i].text);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(state->color[k], cases[i].color[k]) << i;
        // Rows start at 20 and are 18 apart: 20, 38 and 56.
        EXPECT_FLOAT_EQ(state->controller.position[1], 20.0f + 18.0f * i);
    }
    // States 1 and 2 have no row above, so their colours are looked up directly from the state
    // text.
    float c[4];
    UIPlayerList::stateColor(UIPlayerList::stateText(1), c);
    EXPECT_FLOAT_EQ(c[2], 237 / 255.f);
    UIPlayerList::stateColor(UIPlayerList::stateText(2), c);
    EXPECT_FLOAT_EQ(c[2], 1.0f);
    list->clear();
    // Refreshing after the clear must not bring rows back, and the background has to survive both
    // calls.
    list->refresh();
    EXPECT_TRUE(list->rows->children.empty());
    EXPECT_NE(list->background, nullptr);
}
