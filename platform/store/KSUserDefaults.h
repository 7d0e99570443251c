#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Key-value settings kept in <home>/Preferences.json. An absent key reads as 0 or a null
// string. Safe to use from any thread.
class KSUserDefaults {
public:
    static KSUserDefaults& standard();

    // A store on an explicit file (tests use this to restart the store).
    explicit KSUserDefaults(const QString& filePath);
    ~KSUserDefaults();

    bool contains(const QString& key) const;
    QVariant objectForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double floatForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;

    void setInteger(const QString& key, qint64 value);
    void setFloat(const QString& key, double value);
    void setBool(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    void setObject(const QString& key, const QVariant& value);
    void removeObjectForKey(const QString& key);

    // Writes the file now when anything changed. Every setter already writes through (the file is
    // small and a crash then loses nothing), so this mostly marks the places the callers expect it.
    bool synchronize();

    // Forgets the shared store (its file written first); the next standard() reads the file in
    // the home then current again. Tests call it after pointing KESTRELLE_HOME elsewhere. The
    // old store is kept alive, never freed, so a reference a worker still holds stays valid.
    static void resetStandard();

    QString filePath() const { return m_path; }

private:
    void load();
    void changed();

    QString m_path;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    bool m_dirty = false;
};
