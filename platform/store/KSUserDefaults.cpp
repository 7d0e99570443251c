/*
 * Loads settings from a JSON file into a map when a store is built, and writes the whole map back
 * through `QSaveFile` whenever it changes. Every setter updates the map under the store's mutex,
 * marks it dirty, and then calls `synchronize` after releasing the lock. `standard()` creates the
 * shared store lazily under its own mutex. `resetStandard` saves that store and parks it, so
 * references already taken stay valid.
 */
#include "KSUserDefaults.h"

#include "KSFolders.h"
#include "app/KSLog.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace {
QMutex g_standardMutex;
std::unique_ptr<KSUserDefaults> g_standard;
// Stores forgotten by resetStandard: a worker may still hold a reference taken before.
std::vector<std::unique_ptr<KSUserDefaults>> g_retired;
}

KSUserDefaults& KSUserDefaults::standard()
{
    QMutexLocker lock(&g_standardMutex);
    // Made once; tests that move the home call resetStandard.
    if (!g_standard)
        g_standard
            = std::make_unique<KSUserDefaults>(KSFolders::homePath() + QStringLiteral("/Preferences.json"));
    return *g_standard;
}

void KSUserDefaults::resetStandard()
{
    QMutexLocker lock(&g_standardMutex);
    if (!g_standard)
        return;
    g_standard->synchronize();
    // Moved into the retired list rather than destroyed; the next `standard()` builds a new store
    // and reads the file again.
    g_retired.push_back(std::move(g_standard));
}

KSUserDefaults::KSUserDefaults(const QString& filePath)
    : m_path(filePath)
{
    load();
}

KSUserDefaults::~KSUserDefaults()
{
    // Writes nothing unless a change is still unsaved, for example after a failed write.
    synchronize();
}

// Called only from the constructor, before any other thread can reach the store, so it takes no
// lock.
void KSUserDefaults::load()
{
    QFile f(m_path);
    // A missing file leaves the store empty without a warning; `m_dirty` stays false, so nothing
    // is written until the first change.
    if (!f.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    // Invalid JSON, or a document that is not an object, starts the store empty; the file is
    // overwritten at the next change.
    if (!doc.isObject()) {
        qCWarning(lcKSStore) << "settings file unreadable, starting empty:" << m_path << error.errorString();
        return;
    }
    m_values = doc.object().toVariantMap();
}

bool KSUserDefaults::synchronize()
{
    // The lock covers the write, so a setter on another thread cannot change the map while it is
    // being saved.
    QMutexLocker lock(&m_mutex);
    if (!m_dirty)
        return true;
    // Written aside and renamed, so a full disk never leaves a half-written settings file.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(QJsonObject::fromVariantMap(m_values)).toJson(QJsonDocument::Indented));
    if (!f.commit()) {
        qCWarning(lcKSStore) << "settings not saved:" << f.errorString();
        // `m_dirty` stays set, so the next setter, `synchronize` or the destructor tries the write
        // again.
        return false;
    }
    m_dirty = false;
    return true;
}

// Callers must already hold `m_mutex`; it only marks the map as needing a write.
void KSUserDefaults::changed()
{
    m_dirty = true;
}

bool KSUserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.contains(key);
}

QVariant KSUserDefaults::objectForKey(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

// Text is parsed as a number, and non-numeric text gives 0. A double is truncated toward zero, so
// 2.9 gives 2. An absent key is an invalid variant and gives 0.
qint64 KSUserDefaults::integerForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString().toLongLong();
    if (v.typeId() == QMetaType::Double)
        return qint64(v.toDouble());
    return v.toLongLong();
}

double KSUserDefaults::floatForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

bool KSUserDefaults::boolForKey(const QString& key) const
{
    // The second test catches text that is not a number. Stored "true" gives integer 0 but
    // converts to true, while "0" fails both tests.
    return integerForKey(key) != 0 || objectForKey(key).toBool();
}

QString KSUserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    // An absent or null value gives a null string rather than whatever `toString` makes of it.
    if (!v.isValid() || v.isNull())
        return QString();
    return v.toString();
}

void KSUserDefaults::setObject(const QString& key, const QVariant& value)
{
    {
        QMutexLocker lock(&m_mutex);
        m_values.insert(key, value);
        changed();
    }
    synchronize();
}

void KSUserDefaults::setInteger(const QString& key, qint64 value)
{
    setObject(key, value);
}
void KSUserDefaults::setFloat(const QString& key, double value)
{
    setObject(key, value);
}
void KSUserDefaults::setBool(const QString& key, bool value)
{
    setObject(key, value);
}
void KSUserDefaults::setString(const QString& key, const QString& value)
{
    setObject(key, value);
}

void KSUserDefaults::removeObjectForKey(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        // Removing an absent key changes nothing and writes nothing.
        if (m_values.remove(key) == 0)
            return;
        changed();
    }
    synchronize();
}
