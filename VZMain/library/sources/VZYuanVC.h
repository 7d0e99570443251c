#pragma once

#include "data/VZCommon.h"
#include "records/VZConfig.h"
#include "screenbase/VZBaseViewController.h"

#include <QList>
#include <QPointer>

class KSTableView;
class QLabel;

// Source management ("源管理"): the installed sources, opening one in a
// categories page, sharing and editing the ones made in the editor, deleting
// any, and the ways of getting sources.
class VZYuanVC : public VZBaseViewController {
    Q_OBJECT
public:
    static inline const QString kEmptyText
        = QStringLiteral("自行制作或导入已制作好的源后，\n可以查看更多漫画内容。\n"
                         "请点击右上角『管理』按钮查看！");
    // The two code-hosting sites' search pages.
    static inline const QString kGiteeSearchUrl
        = QStringLiteral("https://search.gitee.com/?skin=rec&type=repository&q=Kestrelle");
    static inline const QString kDeleteFailed = QStringLiteral("删除失败！");
    static inline const QString kGithubSearchUrl = QStringLiteral("https://github.com/search?q=Kestrelle");

    explicit VZYuanVC(QWidget* parent = nullptr);

    QList<VZConfigPtr> titleArr;
    // The installed source files the store left out, listed below the sources as not loaded.
    QList<VZLeftOutSource> leftOutArr;
    static inline const QString kLeftOutHeader = QStringLiteral("未加载");
    KSTableView* tableView() const { return m_table; }

    // Reads the installed sources again (on a worker when they are not in memory), shows them
    // and reminds when there are none.
    void reloadSources();
    // Whether the list shows the sources of the last reloadSources.
    bool sourcesShown() const { return m_shownGeneration == m_generation; }
    // Whether the "no sources" text shows.
    bool emptyTextShown() const;
    void VZ_Class_SetBook();
    void remindImport();
    void VZ_Class_UploadBook();
    // Offers the editor's file of the source name to other applications; nothing
    // when it is absent.
    void openDocumentInResourceFolder(const QString& name);
    // The share button of a row: the editor's file the row was read from.
    void shareRow(int row);
    QString lastSharedPath() const { return m_lastShared; }
    // A tap on a row, its edit button, its deletion.
    void openRow(int row);
    void editRow(int row);
    // Removes the file the row was read from; a file that cannot be removed keeps its row.
    void deleteRow(int row);
    // A tap on a source that is not loaded says why; deleting it removes its file.
    void openLeftOutRow(int row);
    void deleteLeftOutRow(int row);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void showSources(const QList<VZConfigPtr>& sources);
    void openWebPage(const QString& address);
    void shareFile(const QString& path);

    KSTableView* m_table = nullptr;
    QLabel* m_empty = nullptr;
    QString m_lastShared;
    int m_generation = 0;
    int m_shownGeneration = -1;
};
