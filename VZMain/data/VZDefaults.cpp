/*
 * Seeds the user-defaults store at start-up. Most keys get a value only when absent, so a stored
 * value, zero included, is kept. The removed-config id list is overwritten on every call, and one
 * save at the end writes everything out.
 */
#include "data/VZDefaults.h"

#include "data/VZCommon.h"
#include "store/KSUserDefaults.h"

#include <QDateTime>
#include <QVariant>

void VZWriteFirstRunDefaults()
{
    KSUserDefaults& defaults = KSUserDefaults::standard();
    // Tests whether the key is present, not its value, because an absent key also reads as 0.
    const auto firstRun = [&defaults](const QString& key, const QVariant& value) {
        if (!defaults.contains(key))
            defaults.setObject(key, value);
    };
    firstRun(VZDefault_Collect_Refresh, qint64(1));
    firstRun(VZDefault_Sort_Collect_Refresh, qint64(0));
    firstRun(VZDefault_Save_VerOrHor_Look, qint64(0));
    firstRun(VZDefault_Save_Device_ProOrRight, qint64(0));
    firstRun(VZDefault_ComicListShow, qint64(10));
    firstRun(VZDefault_ChooseRankType, qint64(1));
    firstRun(VZDefault_fastLoadComicNew, qint64(1));
    firstRun(VZDefault_loadAfterChapter, qint64(1));
    firstRun(VZDefault_CutImageType, qint64(0));
    // Written unconditionally, so the hidden built-in ids follow this build's list even when an
    // earlier run stored another.
    defaults.setString(VZDefault_SaveRemoveConfigIdArr, VZDefaultRemovedConfigIds);
    VZCommon::forgetEarlierRunsSources();
    firstRun(VZDefUesrSaveReadNight, qint64(0));
    firstRun(VZDefUesrSaveFanTi, qint64(0));
    firstRun(VZDefUesrSaveFontNum, qint64(20));
    firstRun(VZDefUesrSaveHangJu, qint64(1));
    firstRun(VZDefUesrSaveBgColorType, qint64(1));
    firstRun(VZDefUesrSaveBgViewAlpha, 1.0);
    firstRun(VZDefUesrSaveLookTypeNew, qint64(1));
    // Seconds since the epoch, set only while the key is absent, so it keeps the first seeding
    // time rather than each launch.
    firstRun(VZDefault_SaveImportSuccTime, QDateTime::currentSecsSinceEpoch());
    defaults.synchronize();
}
