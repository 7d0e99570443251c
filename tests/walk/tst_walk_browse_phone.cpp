/*
 * Runs the browse walk as a phone, ending each kept picture's name with "phone".
 */
#include "BrowseWalk.h"

class tst_walk_browse_phone : public QObject {
    Q_OBJECT
private slots:
    void browseScreensDraw() { browsewalk::walk(KSDevice::Kind::Phone, QStringLiteral("phone")); }
};

QTEST_MAIN(tst_walk_browse_phone)
#include "tst_walk_browse_phone.moc"
