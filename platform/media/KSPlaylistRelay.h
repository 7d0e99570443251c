#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <memory>

class QTcpSocket;

// Hands playlists the player wrote to the media backend over http on 127.0.0.1. The backend opens
// a master playlist's streams by their addresses, so a master whose sound is a stream of its own
// can only start later through playlists it can open; a playlist file could not name the site's
// segments (the backend lets a file name only files). It answers on a thread of its own: the
// backend opens a source on the GUI thread and waits there for the answer.
class KSPlaylistRelay : public QObject {
    Q_OBJECT
public:
    explicit KSPlaylistRelay(QObject* parent = nullptr);
    ~KSPlaylistRelay() override;

    bool isListening() const { return m_port != 0; }
    // Forgets what it served; what is put from now on has fresh addresses. The player clears it
    // when it stops.
    void clear();
    // Serves the text under the name, until the next clear(); with a first text, that one the
    // first time it is asked for. Gives its address.
    QUrl put(const QString& name, const QByteArray& text, const QByteArray& first = QByteArray());

private:
    struct Texts {
        QMutex mutex;
        QHash<QByteArray, QByteArray> byPath;
        QHash<QByteArray, QByteArray> firstByPath;
    };
    static void answer(QTcpSocket* socket, Texts& texts);

    std::shared_ptr<Texts> m_texts = std::make_shared<Texts>();
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread, with the server
    quint16 m_port = 0;
    QByteArray m_prefix; // a fresh path for every set of texts, so a backend being replaced gets nothing new
    quint64 m_generation = 0;
};
