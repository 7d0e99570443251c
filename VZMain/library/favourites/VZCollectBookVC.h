#pragma once

#include "library/favourites/VZCollectPageVC.h"

// The favourites page of novels.
class VZCollectBookVC : public VZCollectPageVC {
    Q_OBJECT
public:
    using VZCollectPageVC::VZCollectPageVC;

protected:
    QList<VZListModelPtr> readList() const override;
};
