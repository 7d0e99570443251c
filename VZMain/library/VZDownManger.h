#pragma once

#include "engine/VZNetWork.h"
#include "records/VZChapterModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Posted after every answer of a chapter download: the download table changed. No object.
inline const QString VZNoti_DownListReload = QStringLiteral("VZNoti_DownListReload");

// The chapter download queue: chapters wait in willDownArr, one at a time is handed to the
// engine (downingArr), and those that end well this run are kept in finishedDownArr. Each
// chapter's lasting state is its row in the download table.
//
// The lists are guarded by a lock, so the download chooser may add and cancel from a background
// queue; the engine is always called, and its answers always handled, on the main thread.
class VZDownManger : public QObject, public VZNetworkDownFinishedDelegate {
    Q_OBJECT

public:
    using ChapterList = QList<VZChapterModelPtr>;

    // What the queue needs from around it. The defaults use the engine, the alert on the top
    // screen, the local notifications and the status overlay; tests hand in fakes.
    struct Services {
        // Downloads one chapter and later answers through queue->finishedDownChapterModel.
        std::function<void(VZDownManger* queue, const VZChapterModelPtr& chapter, bool downAfterRead)>
            downChapter;
        // Asks a question with a destructive "yes" and a cancel "no" button; answer(true) for yes.
        std::function<void(const QString& title, const QString& yes, const QString& no,
            std::function<void(bool yes)> answer)>
            ask;
        // Shows a local notification at once, with the default sound, and raises the badge by 1.
        std::function<void(const QString& body)> announce;
        // Tells the person in the window at once that something went wrong.
        std::function<void(const QString& text)> tell;
        // What the person reads of what was told, while it is still on screen; empty once gone.
        std::function<QString()> toldNow;

        static Services platform();
    };

    // The queue the application's services own (see makeDefault); where nobody owns one
    // (tests), one made on first use that lives on.
    static VZDownManger* VZ_Class_defalutManger();
    // For the application's services: a new queue that VZ_Class_defalutManger hands out from
    // now on; the caller owns it.
    static std::unique_ptr<VZDownManger> makeDefault();

    explicit VZDownManger(Services services = Services::platform(), QObject* parent = nullptr);
    ~VZDownManger() override;
    // Hands out no further chapter; the one in the engine is left to the engine's own stop.
    void stop();

    // Queues the chapter (state 1, row saved) unless it is already waiting, downloading or
    // finished this run. Starts nothing.
    void addDownModel(const VZChapterModelPtr& chapter);
    // Hands the next waiting chapter to the engine when none is downloading.
    void startDownUrlArr();
    // Takes the chapter out of the waiting and downloading lists and deletes its row. The end of
    // a running transfer is then ignored.
    void cancelDownModel(const VZChapterModelPtr& chapter);
    bool checkRepeatModel(const VZChapterModelPtr& chapter) const;
    // Appends when the address is not empty and not in the list yet.
    static void addDownArr(ChapterList& list, const VZChapterModelPtr& chapter);
    void VZ_Class_checkDowningArr();
    void VZ_Class_checkFinishedDownArr();
    // The downloading chapter followed by the waiting ones.
    ChapterList getAllDowningArr() const;

    // The engine's answer for a chapter: state 2 finished, 0 no image address, anything else a
    // failure (the row stays unfinished, the person is told, and the download screens offer it
    // again, as does the next start). Every answer frees the queue for the next chapter. Any
    // thread.
    void finishedDownChapterModel(const VZChapterModelPtr& chapter) override;
    // The queue never downloads for reading, so there is nothing to do.
    void finishedDownAfterReadChapterModel(const VZChapterModelPtr& chapter) override;
    // Records an answer (lists, row, reload notice) and starts the next chapter.
    void changeDownState(const VZChapterModelPtr& chapter);

    // Offers to resume the downloads an earlier run left unfinished.
    void checkHaveDowningArr();

    // What a failed chapter tells: its title and name, and how many images are missing when its
    // folder notes them.
    static QString failureText(const VZChapterModel& chapter);
    // What is told of failures that came one after another while the first was still shown: the
    // first few, each on its line, then how many more.
    static QString failuresText(const QStringList& failures);
    static constexpr qsizetype kFailuresNamed = 3;
    // The images an unfinished chapter's folder notes as missing, or -1 when it notes none.
    static qint64 missingImages(const VZChapterModel& chapter);

    // Forgetting downloads: these remove image files only; callers delete the rows.
    void VZ_Class_RemoveChapterModel(const VZChapterModelPtr& chapter);
    void VZ_Class_RemoveOneComic(const VZChapterModelPtr& chapter);
    void VZ_Class_RmoveAllArr();

    ChapterList willDownArr() const;
    ChapterList downingArr() const;
    ChapterList finishedDownArr() const;

    // Documents/Download.
    static QString downloadFolder();
    // The absolute folder of a chapter's images, or empty when its vz_filedUrl is not a chapter
    // folder of the download layout (Download/<source>/<title>/<chapter>).
    static QString chapterFolder(const VZChapterModel& chapter);
    // The absolute folder of the chapter's title (the chapter folder's parent), or empty.
    static QString titleFolder(const VZChapterModel& chapter);
    // Removes everything inside folder (links themselves, never their targets) and keeps the
    // folder. Does nothing unless folder lies inside the download folder or is it.
    static void removeContents(const QString& folder);

private:
    void handOver(const VZChapterModelPtr& chapter);
    // Removes the first entry whose field has the value.
    static bool removeFirst(ChapterList& list, QString VZChapterModel::*field, const QString& value);

    void tellFailure(const QString& text);

    Services m_services;
    bool m_stopped = false;
    // The failures told last, together.
    QStringList m_failuresTold;
    mutable QRecursiveMutex m_lock;
    // Made with the queue, so workers never make a guard of it while it may be going.
    const QPointer<VZDownManger> m_guard { this };
    ChapterList m_willDownArr;
    ChapterList m_downingArr;
    ChapterList m_finishedDownArr;
};
