/*
 * Runs the same browse walk as a tablet, ending each kept picture's name with "tablet".
 */
#include "BrowseWalk.h"

class tst_walk_browse_tablet : public QObject {
    Q_OBJECT
private slots:
    void browseScreensDraw() { browsewalk::walk(KSDevice::Kind::Tablet, QStringLiteral("tablet")); }
};

QTEST_MAIN(tst_walk_browse_tablet)
#include "tst_walk_browse_tablet.moc"
