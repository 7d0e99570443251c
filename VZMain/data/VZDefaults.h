#pragma once

#include <QString>

// Keys of the user-defaults store, spelled exactly as stored (misspellings included: the keys are
// part of the settings file format). An absent key reads as 0.

// Application state.
inline const QString VZDefault_Collect_Refresh = QStringLiteral("VZDefault_Collect_Refresh");
inline const QString VZDefault_Sort_Collect_Refresh = QStringLiteral("VZDefault_Sort_Collect_Refresh");
inline const QString VZDefault_Save_VerOrHor_Look = QStringLiteral("VZDefault_Save_VerOrHor_Look");
inline const QString VZDefault_Save_Device_ProOrRight = QStringLiteral("VZDefault_Save_Device_ProOrRight");
inline const QString VZDefault_ComicListShow = QStringLiteral("VZDefault_ComicListShow");
inline const QString VZDefault_ChooseRankType = QStringLiteral("VZDefault_ChooseRankType");
inline const QString VZDefault_fastLoadComicNew = QStringLiteral("VZDefault_fastLoadComicNew");
inline const QString VZDefault_loadAfterChapter = QStringLiteral("VZDefault_loadAfterChapter");
inline const QString VZDefault_CutImageType = QStringLiteral("VZDefault_CutImageType");
inline const QString VZDefault_SaveRemoveConfigIdArr = QStringLiteral("VZDefault_SaveRemoveConfigIdArr");
inline const QString VZDefault_GetVzConfigArr = QStringLiteral("VZDefault_GetVzConfigArr");
inline const QString VZDefault_SaveImportSuccTime = QStringLiteral("VZDefault_SaveImportSuccTime");
inline const QString VZDefault_AgressUseTerms = QStringLiteral("VZDefault_AgressUseTerms");
inline const QString VZDefault_DownImportUrl = QStringLiteral("VZDefault_DownImportUrl");
inline const QString VZDefault_ImportFileSuccess = QStringLiteral("VZDefault_ImportFileSuccess");
inline const QString VZDefault_SaveShowImportYuanUpdate
    = QStringLiteral("VZDefault_SaveShowImportYuanUpdate");
inline const QString VZDefault_SaveHadImportYuanUpdate = QStringLiteral("VZDefault_SaveHadImportYuanUpdate");
inline const QString VZDefault_LookWayRemind = QStringLiteral("VZDefault_LookWayRemind");
inline const QString VZDefault_DetailDeviceIsPor = QStringLiteral("VZDefault_DetailDeviceIsPor");

// Text-reader settings.
inline const QString VZDefUesrSaveReadNight = QStringLiteral("VZDefUesrSaveReadNight");
inline const QString VZDefUesrSaveFanTi = QStringLiteral("VZDefUesrSaveFanTi");
inline const QString VZDefUesrSaveFontNum = QStringLiteral("VZDefUesrSaveFontNum");
inline const QString VZDefUesrSaveHangJu = QStringLiteral("VZDefUesrSaveHangJu");
inline const QString VZDefUesrSaveBgColorType = QStringLiteral("VZDefUesrSaveBgColorType");
inline const QString VZDefUesrSaveBgViewAlpha = QStringLiteral("VZDefUesrSaveBgViewAlpha"); // float
inline const QString VZDefUesrSaveLookTypeNew = QStringLiteral("VZDefUesrSaveLookTypeNew");
inline const QString VZDefUesrSaveDeviceType = QStringLiteral("VZDefUesrSaveDeviceType");

// Rating prompt shown (bool).
inline const QString VZ_Commonts_Alert = QStringLiteral("VZ_Commonts_Alert");

// Source ids of the built-in set that are never listed; written at every start.
inline const QString VZDefaultRemovedConfigIds = QStringLiteral("7,1000000,1100000,1000001,1100001");

// Writes the first-run values (only for keys the store does not hold yet, a stored 0 included),
// resets the hidden built-in ids, drops the source-list cache flag so the source folders are read
// again once per launch, and saves the store. Called by start-up once the disclaimer is accepted.
void VZWriteFirstRunDefaults();
