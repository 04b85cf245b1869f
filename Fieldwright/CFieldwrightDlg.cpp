/*
 * Builds the editor window and carries edits between its widgets and the data model. Loading the
 * model fills the tree through an outline builder, and the items hold the addresses of their
 * blocks, which the handlers read back to show, edit, rename, copy or delete a block. After a
 * change, showPending redraws the file pictures and the pending list from the model's changed
 * paths. The flags updatingTree_ and settingBody_ mute the signals raised by the window's own
 * updates. A block's address must not be read from an item once the model has removed the block.
 */
#include "Fieldwright/CFieldwrightDlg.h"

#include "Fieldwright/CAboutDlg.h"
#include "Fieldwright/ItemPictures.h"

#include <QAction>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

using namespace fieldwright;

// Lays the model's tree out as tree items.
class WindowOutline : public OutlineBuilder {
public:
    explicit WindowOutline(CFieldwrightDlg& dialog) : dialog_(dialog) {}
    // The parent must be a handle returned for an earlier item, or null for a top-level one,
    // because the cast checks nothing.
    Item addItem(Item parent, const OutlineEntry& entry) override {
        return dialog_.insertItem(static_cast<QTreeWidgetItem*>(parent), entry);
    }

private:
    CFieldwrightDlg& dialog_;
};

namespace {

// Pixels kept free round the window for its frame and title bar.
constexpr double kFrameAllowance = 48.0;

QString qt(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Where a text goes among sorted siblings: alphabetical, ignoring case.
int sortedIndex(const QStringList& siblings, const QString& text) {
    int i = 0;
    // The siblings must already be in order, since the scan stops at the first greater text. Equal
    // texts are passed over, so a duplicate lands after its twin: b into a, B, c gives 2.
    while (i < siblings.size() && QString::compare(siblings[i], text, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

}  // namespace

CFieldwrightDlg::CFieldwrightDlg(const std::filesystem::path& dataFolder, QWidget* parent)
    : QDialog(parent), model_(dataFolder) {
    setWindowTitle("Vorrick Fieldwright");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // Controls placed in dialog units of the window's font. On a screen too
    // small for the window (a 1280 by 720 one) the font and the units shrink
    // together, so every control stays on the screen.
    double unitX = QFontMetrics(font()).averageCharWidth() / 4.0;
    double unitY = QFontMetrics(font()).height() / 8.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        // With units of 2 by 2 pixels the window is 944 by 718. A free area of 1280 by 672 gives
        // 1232 / 944 = 1.31 across and 624 / 718 = 0.87 down, so the smallest value, 0.87, scales
        // both directions. The 1.0 keeps a large screen from enlarging the window.
        const double fit = std::min({1.0, (room.width() - kFrameAllowance) / (472.0 * unitX),
                                     (room.height() - kFrameAllowance) / (359.0 * unitY)});
        if (fit < 1.0) {
            QFont smaller = font();
            smaller.setPointSizeF(smaller.pointSizeF() * fit);
            setFont(smaller);
            unitX *= fit;
            unitY *= fit;
        }
    }
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(int(x * unitX), int(y * unitY), int(width * unitX), int(height * unitY));
    };
    resize(int(472 * unitX), int(359 * unitY));

    tree = new QTreeWidget(this);
    place(tree, 4, 7, 168, 323);
    tree->setHeaderHidden(true);
    // The column follows its contents rather than the width of the view, so long names can be
    // scrolled to instead of being cut short.
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->header()->setStretchLastSection(false);
    tree->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::SelectedClicked);
    tree->setDragDropMode(QAbstractItemView::NoDragDrop);

    bodyEdit = new QPlainTextEdit(this);
    place(bodyEdit, 178, 7, 287, 241);
    bodyEdit->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* group = new QGroupBox("Pending Changes", this);
    place(group, 180, 252, 144, 72);
    // The list and the Save All button are children of the window, not of the group box, so their
    // positions count from the window's corner. Being created later, they lie above the box.
    pendingList = new QListWidget(this);
    place(pendingList, 186, 264, 132, 42);
    pendingList->setSelectionMode(QAbstractItemView::NoSelection);

    auto button = [&](const char* text, int x, int y, int width, int height) {
        auto* b = new QPushButton(text, this);
        place(b, x, y, width, height);
        // Push buttons in a dialog are auto-default, so without this the Enter key could press one
        // of them.
        b->setAutoDefault(false);
        return b;
    };
    saveAllButton = button("Save All", 186, 306, 50, 14);
    duplicateButton = button("Duplicate", 6, 336, 50, 14);
    deleteButton = button("Delete", 60, 336, 50, 14);
    copyButton = button("Copy", 116, 333, 36, 9);
    pasteButton = button("Paste", 116, 344, 36, 9);
    place(new QLabel("Halvane", this), 420, 344, 45, 8);
    noticeLabel = new QLabel(this);
    place(noticeLabel, 330, 252, 135, 88);
    noticeLabel->setWordWrap(true);
    noticeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noticeLabel->hide();

    // Stands in for the system menu's entry, which this platform does not offer.
    auto* about = new QAction("&About Fieldwright...", this);
    connect(about, &QAction::triggered, this, &CFieldwrightDlg::OnAbout);
    addAction(about);
    // With this policy a right-click offers the window's actions as a menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(tree, &QTreeWidget::currentItemChanged, this, &CFieldwrightDlg::OnTvnSelchangedTree);
    connect(tree, &QTreeWidget::itemChanged, this, &CFieldwrightDlg::OnTvnEndlabeleditTree);
    connect(bodyEdit, &QPlainTextEdit::textChanged, this, &CFieldwrightDlg::OnEnChangeEdit);
    connect(saveAllButton, &QPushButton::clicked, this, &CFieldwrightDlg::OnBnClickedSaveAll);
    connect(duplicateButton, &QPushButton::clicked, this, &CFieldwrightDlg::OnBnClickedDuplicate);
    connect(deleteButton, &QPushButton::clicked, this, &CFieldwrightDlg::OnBnClickedDelete);
    connect(copyButton, &QPushButton::clicked, this, &CFieldwrightDlg::OnBnClickedCopy);
    connect(pasteButton, &QPushButton::clicked, this, &CFieldwrightDlg::OnBnClickedPaste);

    // Comes after the widgets are made, because loading inserts into the tree and may show the
    // notice label.
    OnInitDialog();
}

CFieldwrightDlg::~CFieldwrightDlg() {
    // Items point into the model's blocks: let them go first.
    updatingTree_ = true;
    // Members, the model among them, are destroyed before the QDialog base deletes its child
    // widgets, so leaving the tree to the base would let the items outlive their blocks.
    tree->clear();
}

void CFieldwrightDlg::OnInitDialog() {
    // The pictures have to be ready before the model loads, because insertItem takes its icons
    // from this array.
    for (int i = 0; i < 4; ++i)
        images_[i] = ItemPictures::picture(static_cast<Picture>(i));
    setWindowIcon(images_[0]);

    WindowOutline outline(*this);
    model_.load(outline);
    const std::string notice = model_.missingFilesNotice();
    if (!notice.empty()) {
        noticeLabel->setText(qt(notice));
        noticeLabel->setToolTip(qt(notice));
        noticeLabel->show();
        std::fprintf(stderr, "Fieldwright: %s\n", notice.c_str());
    }
    if (tree->topLevelItemCount() > 0)
        tree->topLevelItem(0)->setExpanded(true);
    // Nothing is selected, edited or copied yet. A selected block enables the first three buttons,
    // an edit enables Save All and a copy enables Paste.
    duplicateButton->setEnabled(false);
    deleteButton->setEnabled(false);
    copyButton->setEnabled(false);
    saveAllButton->setEnabled(false);
    pasteButton->setEnabled(false);
}

// Without a parent the item goes to the end of the top level; an entry marked first goes to the
// front of its parent; others are sorted in by name. Sorting happens only here, so a later rename
// does not move the item.
QTreeWidgetItem* CFieldwrightDlg::insertItem(QTreeWidgetItem* parent, const OutlineEntry& entry) {
    updatingTree_ = true;
    auto* item = new QTreeWidgetItem(QStringList{qt(entry.text)});
    // The address is kept as an integer; an entry without a block stores 0, which blockOf turns
    // back into null.
    item->setData(0, kBlockRole, QVariant::fromValue(reinterpret_cast<quintptr>(entry.block)));
    setPicture(item, entry.picture);
    // Items without a block stay read-only, as there would be nothing for OnTvnEndlabeleditTree to
    // rename.
    if (entry.block)
        item->setFlags(item->flags() | Qt::ItemIsEditable);

    if (!parent) {
        tree->addTopLevelItem(item);
    } else if (entry.first) {
        parent->insertChild(0, item);
    } else {
        QStringList siblings;
        for (int i = 0; i < parent->childCount(); ++i)
            siblings << parent->child(i)->text(0);
        parent->insertChild(sortedIndex(siblings, item->text(0)), item);
    }
    if (entry.kind == ItemKind::File)
        fileItems_[entry.filePath] = item;
    updatingTree_ = false;
    return item;
}

void CFieldwrightDlg::setPicture(QTreeWidgetItem* item, Picture picture) {
    int index = static_cast<int>(picture);
    // An unset role also reads as 0, the index of the first picture. Without the isValid test a
    // new item with that picture would be skipped and get no icon.
    if (item->data(0, kPictureRole).isValid() && pictureOf(item) == index)
        return;
    // Setting data on an item in the tree raises itemChanged, which would be taken for a rename.
    // The earlier flag is put back instead of cleared, because insertItem calls this while it is
    // still muting the tree.
    bool wasUpdating = updatingTree_;
    updatingTree_ = true;
    item->setData(0, kPictureRole, index);
    item->setIcon(0, images_[index]);
    updatingTree_ = wasUpdating;
}

DataBlock* CFieldwrightDlg::blockOf(const QTreeWidgetItem* item) {
    return item ? reinterpret_cast<DataBlock*>(item->data(0, kBlockRole).value<quintptr>()) : nullptr;
}

int CFieldwrightDlg::pictureOf(const QTreeWidgetItem* item) {
    return item->data(0, kPictureRole).toInt();
}

QTreeWidgetItem* CFieldwrightDlg::fileItem(const std::string& path) const {
    auto it = fileItems_.find(path);
    return it == fileItems_.end() ? nullptr : it->second;
}

DataBlock* CFieldwrightDlg::selectedBlock() const {
    return blockOf(tree->currentItem());
}

void CFieldwrightDlg::OnTvnSelchangedTree() {
    DataBlock* block = selectedBlock();
    // Setting the text raises textChanged at once; without the flag, merely selecting a block
    // would store its body as an edit and could mark its file as changed.
    settingBody_ = true;
    bodyEdit->setPlainText(block ? qt(FieldwrightModel::bodyText(*block)) : QString());
    settingBody_ = false;
    duplicateButton->setEnabled(block != nullptr);
    deleteButton->setEnabled(block != nullptr);
    copyButton->setEnabled(block != nullptr);
}

void CFieldwrightDlg::OnEnChangeEdit() {
    if (settingBody_)
        return;
    saveAllButton->setEnabled(true);
    if (DataBlock* block = selectedBlock()) {
        // The whole text replaces the body at every change. While typing leaves the changed paths
        // as they are, showPending returns early and the list is not rebuilt.
        model_.setBody(*block, bodyEdit->toPlainText().toStdString());
        showPending();
    }
}

void CFieldwrightDlg::OnTvnEndlabeleditTree(QTreeWidgetItem* item, int) {
    // The signal comes for any change to an item, icons included, so the window's own changes have
    // to be told from the user's.
    if (updatingTree_)
        return;
    DataBlock* block = blockOf(item);
    if (!block)
        return;
    QString typed = item->text(0);
    bool renamed = model_.rename(*block, typed.toStdString());
    // Writing the name back raises the same signal again; the flag keeps this handler from
    // renaming a second time.
    updatingTree_ = true;
    item->setText(0, qt(block->name));  // the stored name, or the old one when refused
    updatingTree_ = false;
    if (renamed)
        showPending();
}

QTreeWidgetItem* CFieldwrightDlg::addCopyItems(QTreeWidgetItem* parent, DataBlock* block) {
    OutlineEntry entry;
    entry.text = block->name;
    entry.picture = Picture::NestedBlock;
    entry.block = block;
    QTreeWidgetItem* item = insertItem(parent, entry);
    // The builder holds only a reference to the window, so a temporary one can add the nested
    // items.
    WindowOutline outline(*this);
    FieldwrightModel::addBlockItems(outline, item, *block);
    return item;
}

void CFieldwrightDlg::OnBnClickedDuplicate() {
    QTreeWidgetItem* item = tree->currentItem();
    DataBlock* block = blockOf(item);
    // A block is duplicated only inside another block; one whose parent item carries no block is
    // left alone.
    if (!block || !blockOf(item->parent()))
        return;
    if (DataBlock* copy = model_.duplicate(*block)) {
        // The copy's items are complete before it becomes current, and the selection signal then
        // shows its body.
        tree->setCurrentItem(addCopyItems(item->parent(), copy));
        showPending();
    }
}

void CFieldwrightDlg::OnBnClickedDelete() {
    QTreeWidgetItem* item = tree->currentItem();
    DataBlock* block = blockOf(item);
    if (!block || !blockOf(item->parent()))
        return;
    // Removing a block can also end the copy the model holds, so its presence is noted before and
    // checked after; otherwise Paste would stay enabled with nothing to paste.
    bool hadCopy = model_.copiedBlock() != nullptr;
    // When the model refuses, the item stays, so tree and model keep showing the same blocks.
    if (!model_.remove(*block))
        return;
    // The removed block's item is still in the tree here, but showPending touches only file items
    // and does not read its address.
    showPending();
    if (hadCopy && !model_.copiedBlock()) {
        copyButton->setEnabled(false);
        pasteButton->setEnabled(false);
    }
    delete item;  // the tree selects another item, which shows its body
}

void CFieldwrightDlg::OnBnClickedCopy() {
    if (DataBlock* block = selectedBlock()) {
        model_.copy(*block);
        pasteButton->setEnabled(true);
    }
}

void CFieldwrightDlg::OnBnClickedPaste() {
    QTreeWidgetItem* item = tree->currentItem();
    DataBlock* block = blockOf(item);
    if (!block || !model_.copiedBlock())
        return;
    if (DataBlock* copy = model_.paste(*block)) {
        // The copy goes under the selected block, where Duplicate puts it beside its source.
        tree->setCurrentItem(addCopyItems(item, copy));
        showPending();
    }
}

void CFieldwrightDlg::OnBnClickedSaveAll() {
    auto failures = model_.saveAll();
    showPending();
    // showPending can only enable this button, so it is switched off here once nothing is pending.
    // Paths that are still pending keep it on for another try.
    saveAllButton->setEnabled(!model_.pendingPaths().empty());
    if (!failures.empty())
        reportSaveFailures(failures);
}

void CFieldwrightDlg::showPending() {
    const auto& pending = model_.pendingPaths();
    if (pending == shownPending_)
        return;
    shownPending_ = pending;
    // All file items are gone through because a path can also leave the pending set, as after a
    // save. setPicture skips those whose picture already fits.
    for (auto& [path, item] : fileItems_)
        setPicture(item, model_.isPending(path) ? Picture::PendingFile : Picture::File);
    // The paths are inserted one at a time in the tree's order, ignoring case: b, A, c is listed
    // as A, b, c.
    QStringList sorted;
    for (const auto& path : pending)
        sorted.insert(sortedIndex(sorted, qt(path)), qt(path));
    pendingList->clear();
    pendingList->addItems(sorted);
    if (!pending.empty())
        saveAllButton->setEnabled(true);
}

void CFieldwrightDlg::reportSaveFailures(const std::vector<FieldwrightModel::SaveFailure>& failures) {
    QString text = "These files could not be saved and still have pending changes:\n";
    for (const auto& f : failures)
        text += "\n" + qt(f.path) + ": " + qt(f.reason);
    // open returns at once, so the box must outlive this call; it is made on the heap and deletes
    // itself when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// There is no way to cancel here: any answer but Yes lets the window close and drops the changes.
bool CFieldwrightDlg::askSaveBeforeExit() {
    return QMessageBox::question(this, windowTitle(),
                                 "You have pending changes to be saved.  Do you want to save before exiting?",
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// QDialog sends both the Escape key and the window's close button through reject, so this one
// override covers both ways out.
void CFieldwrightDlg::reject() {
    if (!model_.pendingPaths().empty() && askSaveBeforeExit()) {
        OnBnClickedSaveAll();
        if (!model_.pendingPaths().empty())
            return;  // stay open: the unsaved files were reported
    }
    QDialog::reject();
}

void CFieldwrightDlg::OnAbout() {
    // exec waits until the box is closed, so it can live on the stack.
    CAboutDlg about(this);
    about.exec();
}
