#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// One running instance per key. A later launch hands its messages (file paths) to the running
// one over a local socket and then ends; the running one hears them as messageReceived.
class KSSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit KSSingleInstance(const QString& key, QObject* parent = nullptr);
    ~KSSingleInstance() override;

    // A key that is the same for every launch on one home folder and fits a socket name.
    static QString keyForHome(const QString& homePath);

    // True when an instance is running and took the messages (an empty list just wakes it).
    bool sendToRunning(const QStringList& messages, int timeoutMs = 2000);
    // Starts listening as the running instance; false when the socket cannot be made.
    bool listen();
    bool isListening() const;

signals:
    // Once per connection, after the running instance has read all of it; possibly empty.
    void messagesReceived(const QStringList& messages);

private:
    void accept();

    QString m_key;
    QLocalServer* m_server = nullptr;
};
