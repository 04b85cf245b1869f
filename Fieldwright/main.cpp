#include "Fieldwright/CFieldwrightDlg.h"

#include <QApplication>
#include <filesystem>

// Runs from the game's data folder, like the game reads it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CFieldwrightDlg dialog(std::filesystem::current_path());
    dialog.exec();
    return 0;
}
