#pragma once

#include "engine/VZHTTPSession.h"
#include "readers/comic/VZReadState.h"
#include "ui/KSCollectionViewCell.h"

#include <QImage>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class KSImageRequest;

// What the two page cells share: the page label behind the image (progress, then the failure
// text), the image request of the page shown, and the rule that a reused cell cancels that request
// so nothing of an old page ever lands on it.
class VZReadPageCell : public KSCollectionViewCell {
    Q_OBJECT
public:
    // Shown on the label 10 s after a page failed.
    static const QString kFailureText;
    static constexpr int kFailureDelayMs = 10000;

    explicit VZReadPageCell(QWidget* parent = nullptr);
    ~VZReadPageCell() override;

    QLabel* labNum() const { return m_labNum; }
    // The entry shown (address or file path) and the half of it.
    QString entry() const { return m_entry; }
    VZReadState::Half half() const { return m_half; }

    // Shows one entry: loads it at `displayWidth` device pixels (halves: the whole image at twice
    // that, then cut), an address with the headers of its request. `measured` gets the whole
    // image's size once it arrived.
    void showEntry(const QString& entry, VZReadState::Half half, int displayWidth,
        std::function<void(const QSize& imageSize)> measured, const VZRequestHeaders& headers = {});
    void prepareForReuse() override;

    // The image shown (null while loading or failed), decoded at the shown size.
    QImage image() const { return m_image; }
    // The pixel size of the page (or its half) that image was decoded from.
    QSize sourceSize() const { return m_sourceSize; }
    // The page decoded again for a zoom past the shown size (null when none is held).
    QImage sharperImage() const { return m_sharper; }
    void setFailureDelay(int ms) { m_failureDelay = ms; }

    // The half of an image, cut from its bitmap.
    static QImage halfOf(const QImage& image, VZReadState::Half half);

protected:
    virtual void setImage(const QImage& image);
    void resizeEvent(QResizeEvent* event) override;
    // Decodes the page shown again, the whole picture at most `wholeWidth` pixels wide (from the
    // cached file or a new answer), and holds it (its half in cut mode) until dropSharper, another
    // entry or reuse. Nothing happens while one is held or on its way at that width.
    void loadSharper(int wholeWidth);
    void dropSharper();

private:
    void cancel();
    void failLater();
    QUrl entryUrl() const;

    QLabel* m_labNum = nullptr;
    QString m_entry;
    VZRequestHeaders m_headers; // of the entry's request, for a sharper decode too
    VZReadState::Half m_half = VZReadState::Half::Whole;
    QImage m_image;
    QSize m_sourceSize;
    std::shared_ptr<KSImageRequest> m_request;
    QImage m_sharper;
    int m_sharperWidth = 0; // the whole picture's width asked for; 0: none
    std::shared_ptr<KSImageRequest> m_sharperRequest;
    QTimer m_failTimer;
    int m_failureDelay = kFailureDelayMs;
    quint64 m_shown = 0; // counts entries shown, so a late answer can tell it is stale
};
