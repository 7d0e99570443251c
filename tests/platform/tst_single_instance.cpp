/*
 * Checks the handoff between launches. An instance that listens on a key gets one messagesReceived
 * signal for each file list that a later instance sends to the same key. The key is derived from
 * the home folder path. Delivery is asynchronous, so the slots wait for receipt with QTRY_COMPARE.
 */
#include "app/KSSingleInstance.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_single_instance : public QObject {
    Q_OBJECT
private slots:
    void laterLaunchHandsItsFilesOver()
    {
        QTemporaryDir home;
        const QString key = KSSingleInstance::keyForHome(home.path());
        KSSingleInstance running(key);
        // With no instance listening yet, sending fails within the 200 ms wait.
        QVERIFY(!running.sendToRunning({}, 200));
        QVERIFY(running.listen());
        QSignalSpy received(&running, &KSSingleInstance::messagesReceived);

        KSSingleInstance later(key);
        QVERIFY(later.sendToRunning({ "/tmp/漫画 one.zip", "/tmp/two.json" }));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(
            received.first().first().toStringList(), (QStringList { "/tmp/漫画 one.zip", "/tmp/two.json" }));

        // A launch without files only wakes the running one.
        QVERIFY(later.sendToRunning({}));
        QTRY_COMPARE(received.size(), 2);
        // An empty list still arrives as its own message.
        QVERIFY(received.last().first().toStringList().isEmpty());
    }

    void keyFollowsTheHomeFolder()
    {
        QTemporaryDir a, b;
        // A trailing "/." gives the same key, so equivalent spellings of one folder match, while
        // different folders give different keys.
        QCOMPARE(KSSingleInstance::keyForHome(a.path()), KSSingleInstance::keyForHome(a.path() + "/."));
        QVERIFY(KSSingleInstance::keyForHome(a.path()) != KSSingleInstance::keyForHome(b.path()));
    }
};

QTEST_MAIN(tst_single_instance)
#include "tst_single_instance.moc"
