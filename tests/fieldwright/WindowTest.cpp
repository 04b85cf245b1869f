/*
 * Drives the real editor window through its widgets, with data files in a temporary folder, and
 * checks what it shows and what it saves. Each private slot is a test called by Qt Test and builds
 * its own folders and dialogs, so no state passes between tests. The usual path is to select a
 * tree item, edit its text or name, see the file marked as pending, then save and read the file
 * back. AnsweringDlg replaces the question asked on closing.
 */
#include "Fieldwright/CFieldwrightDlg.h"
#include "TempTree.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QtTest>

using fieldwright::Picture;

// Qt's offscreen platform plugin never frees its screen objects.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its plain C name, hence extern "C", and drops leaks
    // whose call stack passes through a module matching the pattern.
    return "leak:libqoffscreen.so\n";
}

// Answers the close question without a message box.
class AnsweringDlg : public CFieldwrightDlg {
public:
    AnsweringDlg(const std::filesystem::path& data, bool yes) : CFieldwrightDlg(data), yes_(yes) {}
    // Counts the questions, so a test can tell one from none or two.
    int asked = 0;

protected:
    bool askSaveBeforeExit() override {
        ++asked;
        return yes_;
    }

private:
    bool yes_;
};

class WindowTest : public QObject {
    Q_OBJECT

    static QTreeWidgetItem* item(QTreeWidget* tree, const char* text) {
        // Blocks lie below the top level, hence the recursive search. The exact match keeps
        // "Plank" from finding "Plank - Copy"; of several equal names the first found is returned.
        auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QStringList children(QTreeWidgetItem* parent) {
        QStringList names;
        for (int i = 0; i < parent->childCount(); ++i)
            names << parent->child(i)->text(0);
        return names;
    }

private slots:
    void startedElsewhereItSaysWhatItNeeds() {
        TempTree elsewhere;
        CFieldwrightDlg dialog(elsewhere.folder("Data"));
        // The dialog is not shown in this test, so isVisible() would be false whatever the label's
        // state. isVisibleTo() tells whether the label would appear together with the dialog.
        QVERIFY(dialog.noticeLabel->isVisibleTo(&dialog));
        QVERIFY(dialog.noticeLabel->text().contains("Fieldwright edits the game's data folder"));
        QVERIFY(dialog.noticeLabel->text().contains(" timedata.txt"));

        TempTree tree;
        for (const char* file : {"Config/user_config.txt", "Config/keybinds.txt", "Config/debug_keybinds.txt",
                                 "Sound/soundlist.txt", "Data/Generation/generation.txt", "Data/crafting.txt",
                                 "Data/billboard.txt", "Data/fonts.txt", "Data/materials.txt", "Data/timedata.txt"})
            tree.write(file, "Block\n{\n}\n");
        CFieldwrightDlg complete(tree / "Data");
        QVERIFY(!complete.noticeLabel->isVisibleTo(&complete));
    }

    void typedLineIsSavedToDisk() {
        TempTree temp;
        temp.write("Data/crafting.txt", "Recipes\n{\n\tPlank\n\t{\n\t\tcount = 4\n\t}\n}\n");
        CFieldwrightDlg dialog(temp / "Data");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QTreeWidgetItem* plank = item(dialog.tree, "Plank");
        QVERIFY(plank);
        dialog.tree->setCurrentItem(plank);
        QCOMPARE(dialog.bodyEdit->toPlainText(), QString("count = 4\n"));
        QTreeWidgetItem* file = dialog.fileItem("crafting.txt");
        QCOMPARE(CFieldwrightDlg::pictureOf(file), int(Picture::File));
        QVERIFY(!dialog.saveAllButton->isEnabled());

        // The text ends in a line break, so typing at its end starts a new line. Typed at the
        // start it would give "wood = 2count = 4".
        dialog.bodyEdit->moveCursor(QTextCursor::End);
        QTest::keyClicks(dialog.bodyEdit, "wood = 2");
        QCOMPARE(CFieldwrightDlg::pictureOf(file), int(Picture::PendingFile));
        // Eight keys were typed, but the file must be listed once.
        QCOMPARE(dialog.pendingList->count(), 1);
        QCOMPARE(dialog.pendingList->item(0)->text(), QString("crafting.txt"));

        QTest::mouseClick(dialog.saveAllButton, Qt::LeftButton);
        // The new line was typed without an indent and is written with two tabs, the depth of the
        // lines in Plank.
        QCOMPARE(QString::fromStdString(temp.read("Data/crafting.txt")),
                 QString("\xEF\xBB\xBF\nRecipes\n{\n\n\tPlank\n\t{\n\t\tcount = 4\n\t\twood = 2\n\t}\n}\n"));
        QCOMPARE(CFieldwrightDlg::pictureOf(file), int(Picture::File));
        QCOMPARE(dialog.pendingList->count(), 0);
        QVERIFY(!dialog.saveAllButton->isEnabled());
    }

    void duplicatesSortAndRefusedRenamesRevert() {
        TempTree temp;
        temp.write("Data/crafting.txt", "Recipes\n{\n\tZed\n\t{\n\t}\n\tAxe\n\t{\n\t}\n\tPlank\n\t{\n\t}\n}\n");
        CFieldwrightDlg dialog(temp / "Data");
        QTreeWidgetItem* recipes = item(dialog.tree, "Recipes");
        QCOMPARE(children(recipes), (QStringList{"Axe", "Plank", "Zed"}));

        // A duplicate becomes the current item, so the second click copies the first copy and its
        // name gains a second " - Copy".
        dialog.tree->setCurrentItem(item(dialog.tree, "Plank"));
        QTest::mouseClick(dialog.duplicateButton, Qt::LeftButton);
        QTest::mouseClick(dialog.duplicateButton, Qt::LeftButton);
        QCOMPARE(children(recipes), (QStringList{"Axe", "Plank", "Plank - Copy", "Plank - Copy - Copy", "Zed"}));
        QCOMPARE(dialog.tree->currentItem()->text(0), QString("Plank - Copy - Copy"));
        QCOMPARE(CFieldwrightDlg::pictureOf(dialog.tree->currentItem()), int(Picture::NestedBlock));

        QTreeWidgetItem* axe = item(dialog.tree, "Axe");
        // Setting the text stands for an edit in the tree. The brace makes the name unfit for the
        // file, and the dialog must put the old one back.
        axe->setText(0, "Bad{name");
        QCOMPARE(axe->text(0), QString("Axe"));
        axe->setText(0, "Hatchet");
        QCOMPARE(CFieldwrightDlg::blockOf(axe)->name, std::string("Hatchet"));

        dialog.tree->setCurrentItem(recipes);
        QTest::mouseClick(dialog.copyButton, Qt::LeftButton);
        QVERIFY(dialog.pasteButton->isEnabled());
        dialog.tree->setCurrentItem(item(dialog.tree, "Zed"));
        QTest::mouseClick(dialog.deleteButton, Qt::LeftButton);
        QVERIFY(!item(dialog.tree, "Zed"));
        QVERIFY(dialog.pasteButton->isEnabled());  // the copied block was not inside
    }

    // The whole window and each of its buttons lie on the screen (under
    // Xvfb at 1280 by 720 in its own test entry); the window is kept as a
    // picture beside the test.
    void fitsTheScreenWithEveryButtonReachable() {
        TempTree temp;
        temp.write("Data/crafting.txt", "Recipes\n{\n\tPlank\n\t{\n\t}\n}\n");
        CFieldwrightDlg dialog(temp / "Data");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(dialog.width() <= screen.width() && dialog.height() <= screen.height(),
                 qPrintable(QString("window %1 by %2 on a screen of %3 by %4")
                                .arg(dialog.width())
                                .arg(dialog.height())
                                .arg(screen.width())
                                .arg(screen.height())));
        for (QPushButton* b : {dialog.saveAllButton, dialog.duplicateButton, dialog.deleteButton, dialog.copyButton,
                               dialog.pasteButton}) {
            // The button's own position is relative to its parent widget, so its corner is mapped
            // to the window before the two rectangles are compared.
            const QRect inWindow(b->mapTo(&dialog, QPoint(0, 0)), b->size());
            QVERIFY2(dialog.rect().contains(inWindow), qPrintable(b->text() + " is cut off"));
            QVERIFY2(b->height() >= b->fontMetrics().height(), qPrintable(b->text() + " is too low for its text"));
        }
        // The picture does not decide the test, as the result of saving it is not checked. The
        // screen size in its name keeps runs on different screens apart.
        QDir().mkpath("artefacts");
        dialog.grab().save(QString("artefacts/fieldwright_%1x%2.png").arg(screen.width()).arg(screen.height()));
    }

    void closingAsksAboutPendingChanges() {
        const std::string original = "Recipes\n{\n\tcount = 4\n}\n";
        // Either answer closes the window after a single question, but the typed line may reach
        // the disk only after a yes. Each pass has its own folder, so one pass cannot read what
        // the other saved.
        for (bool yes : {false, true}) {
            TempTree temp;
            temp.write("Data/crafting.txt", original);
            AnsweringDlg dialog(temp / "Data", yes);
            dialog.show();
            dialog.tree->setCurrentItem(item(dialog.tree, "Recipes"));
            dialog.bodyEdit->moveCursor(QTextCursor::End);
            QTest::keyClicks(dialog.bodyEdit, "x = 1");
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QCOMPARE(dialog.asked, 1);
            QVERIFY(!dialog.isVisible());
            bool saved = temp.read("Data/crafting.txt").find("x = 1") != std::string::npos;
            QCOMPARE(saved, yes);
        }
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated meta-object code has to be
// included after it.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
