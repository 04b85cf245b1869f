#pragma once
#include "Fieldwright/FieldwrightModel.h"

#include <QDialog>
#include <QIcon>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The editor's window: the tree of files and blocks, the body of the
// selected block as text, the pending files and the block buttons, over a
// FieldwrightModel that does the work.
class CFieldwrightDlg : public QDialog {
    Q_OBJECT
public:
    // Item data roles: the block an item shows, and its picture index.
    static constexpr int kBlockRole = Qt::UserRole;
    static constexpr int kPictureRole = Qt::UserRole + 1;

    explicit CFieldwrightDlg(const std::filesystem::path& dataFolder, QWidget* parent = nullptr);
    ~CFieldwrightDlg() override;

    static fieldwright::DataBlock* blockOf(const QTreeWidgetItem* item);
    static int pictureOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* fileItem(const std::string& path) const;
    fieldwright::FieldwrightModel& model() { return model_; }

    // The framework's OK command does nothing, so Enter never closes the window.
    void accept() override {}
    // Closing (close box or Escape) asks first when changes are pending.
    void reject() override;

    QTreeWidget* tree = nullptr;
    QPlainTextEdit* bodyEdit = nullptr;
    QListWidget* pendingList = nullptr;
    QPushButton* saveAllButton = nullptr;
    QPushButton* duplicateButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* copyButton = nullptr;
    QPushButton* pasteButton = nullptr;
    // Which fixed files were not found where the editor was started; hidden
    // when all were.
    QLabel* noticeLabel = nullptr;

public slots:
    void OnTvnSelchangedTree();
    void OnTvnEndlabeleditTree(QTreeWidgetItem* item, int column);
    void OnEnChangeEdit();
    void OnBnClickedSaveAll();
    void OnBnClickedDuplicate();
    void OnBnClickedDelete();
    void OnBnClickedCopy();
    void OnBnClickedPaste();
    void OnAbout();

protected:
    // Yes/No question before closing with pending changes; true for Yes.
    virtual bool askSaveBeforeExit();
    // Tells the user which files could not be written (they stay pending).
    virtual void reportSaveFailures(const std::vector<fieldwright::FieldwrightModel::SaveFailure>& failures);

private:
    friend class WindowOutline;

    void OnInitDialog();
    fieldwright::DataBlock* selectedBlock() const;
    QTreeWidgetItem* insertItem(QTreeWidgetItem* parent, const fieldwright::OutlineEntry& entry);
    void setPicture(QTreeWidgetItem* item, fieldwright::Picture picture);
    QTreeWidgetItem* addCopyItems(QTreeWidgetItem* parent, fieldwright::DataBlock* block);
    void showPending();

    fieldwright::FieldwrightModel model_;
    std::map<std::string, QTreeWidgetItem*> fileItems_;
    std::vector<std::string> shownPending_;
    QIcon images_[4];
    bool updatingTree_ = false;  // item changes made here are not label edits
    bool settingBody_ = false;   // text set for a selection is not an edit
};
