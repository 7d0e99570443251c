#pragma once

#include "records/VZChapterModel.h"
#include "records/VZListModel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// Backup and restore of the reading data through cloud documents: files in the folder named by
// the setting KestrelleCloudFolder (a folder the user keeps synced). No folder set means no
// cloud account. "ldata.txt" holds the titles under "saveData", "ddata.txt" the download rows
// under "saveDownData", each as a keyed archive of the records.
class VZiCloudHandle : public QObject {
    Q_OBJECT

public:
    static inline const QString CloudFolderKey = QStringLiteral("KestrelleCloudFolder");

    // Shows a status overlay for 1.5 s; success picks the success or the error look. The default
    // is the window's status overlay.
    using StatusPresenter = std::function<void(const QString& text, bool success)>;

    static VZiCloudHandle* DefaultVZiCloudHandle();

    explicit VZiCloudHandle(QObject* parent = nullptr);

    // The file's path in the cloud documents folder, or a null text (and the log line
    // "尚未开启iCloud功能") when no folder is set.
    static QString getUbiquityContauneURLWithFileName(const QString& fileName);

    // Archives the records under key and saves them as the cloud document fileName, replacing
    // the whole file. Only logs the outcome.
    static void createDocumentWithFileName(
        const QString& fileName, const QList<VZListModelPtr>& saveData, const QString& key);
    static void createDocumentWithFileName(
        const QString& fileName, const QList<VZChapterModelPtr>& saveData, const QString& key);

    // Restores both documents into the database, on the main queue shortly after the call; a
    // later call replaces a restore that has not run yet. isAppDel (start-up) shows nothing.
    void getNewDocument(bool isAppDel);
    // The restore itself: every cloud document named "...ldata.txt" or "...ddata.txt" is read
    // and its records saved (added or updated, never deleted). A document that cannot be read
    // or is not an archive of records changes nothing.
    void finishedGetNewDocument();

    bool isAppDel() const { return m_isAppDel; }

    void setStatusPresenter(StatusPresenter presenter);

private:
    void show(const QString& text, bool success) const;

    bool m_isAppDel = false;
    quint64 m_query = 0; // the restore that is to run; earlier posted ones do nothing
    StatusPresenter m_presenter;
};
