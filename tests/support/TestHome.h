#pragma once

#include <QString>
#include <QTemporaryDir>

// Points KESTRELLE_HOME at a fresh temporary folder for the life of the object.
class TestHome {
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }
    bool isValid() const { return m_dir.isValid(); }

private:
    static void rehome();
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
