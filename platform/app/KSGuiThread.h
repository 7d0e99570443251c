#pragma once

#include <QCoreApplication>
#include <QThread>

namespace KSDispatch {

// The GUI thread, or no application yet (start-up and teardown run on one thread).
inline bool isMainThreadOrNoApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}

// States that the caller is on the GUI thread (checked in builds with assertions).
#define KS_ASSERT_GUI_THREAD(where)                                                                          \
    Q_ASSERT_X(KSDispatch::isMainThreadOrNoApplication(), where, "GUI thread only")
