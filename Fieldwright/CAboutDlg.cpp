/*
 * Builds the About box, a version label above a default OK button that accepts the dialog; the
 * dialog owns its widgets and layout.
 */
#include "Fieldwright/CAboutDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Fieldwright");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Fieldwright, Version 1.0", this));
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}
