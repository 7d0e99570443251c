#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QUrl>

#include <memory>

// Hands playlists the player wrote to the media backend over http on 127.0.0.1, and the site's
// segments with their times moved to start at zero. The backend opens a master playlist's streams
// by their addresses, so a master whose sound is a stream of its own can only start later through
// playlists it can open; a playlist file could not name the site's segments (the backend lets a
// file name only files). The backend's clock follows the sound from zero: a stream whose times
// start later keeps its picture still, so the segments come through here, fetched and remuxed, all
// moved back so that the place played from is zero (the backend cannot seek in them). It answers
// on a thread of its own: the backend opens a source on the GUI thread and waits there for it.
class KSPlaylistRelay : public QObject {
    Q_OBJECT
public:
    explicit KSPlaylistRelay(QObject* parent = nullptr);
    ~KSPlaylistRelay() override;

    bool isListening() const { return m_port != 0; }
    // Forgets what it served and stops fetching; what is put from now on has fresh addresses.
    void clear();
    // Serves the text under the name, until the next clear(); with a first text, that one the
    // first time it is asked for. Gives its address.
    QUrl put(const QString& name, const QByteArray& text, const QByteArray& first = QByteArray());
    // Serves the segments at the addresses (http or https) under the name, segment i at the
    // address given + "/<i>.ts", until the next clear(). The place `intoAnchorUs` after the start
    // of the segment `anchor` (none when below 0) becomes zero, for every stream put until the
    // next clear(): what comes before it is decoded but never shown or heard.
    QByteArray putSegments(
        const QString& name, const QList<QByteArray>& addresses, int anchor = -1, qint64 intoAnchorUs = 0);

    struct Texts; // shared with the thread that answers

private:
    QUrl address(const QByteArray& path) const;

    std::shared_ptr<Texts> m_texts;
    QThread m_thread;
    QObject* m_worker = nullptr; // lives on m_thread, with the server
    quint16 m_port = 0;
    QByteArray m_prefix; // a fresh path for every set of texts, so a backend being replaced gets nothing new
    quint64 m_generation = 0;
};
