#pragma once

#include "net/KSImageLoader.h"

#include <QImage>
#include <QUrl>
#include <QWidget>

// An image view for cells: loads its address through the image loader, shows a placeholder, the
// progress or a failure text meanwhile, and cancels its earlier request whenever it is given a
// new address, so a reused cell never shows an image meant for the row it showed before.
class KSImageView : public QWidget {
    Q_OBJECT
public:
    enum class State { Empty, Loading, Loaded, Failed };
    // AspectFit: whole image inside; AspectFill: covers the view, cut at the sides;
    // FitWidth: as wide as the view, from the top (pages of a strip).
    enum class ContentMode { AspectFit, AspectFill, FitWidth };

    explicit KSImageView(QWidget* parent = nullptr);
    ~KSImageView() override;

    void setLoader(KSImageLoader* loader); // default: the shared loader
    void setContentMode(ContentMode mode);
    ContentMode contentMode() const { return m_mode; }

    // Loads at the view's size × device pixel ratio (the screen's width when not laid out yet),
    // with the request's own headers.
    void setImageUrl(const QUrl& url, const KSImageLoader::Headers& headers = {});
    void setImageUrl(
        const QUrl& url, const KSImageTarget& target, const KSImageLoader::Headers& headers = {});
    void setImage(const QImage& image);
    void clear();

    QUrl imageUrl() const { return m_url; }
    QImage image() const { return m_image; }
    State state() const { return m_state; }
    // The text shown instead of an image ("" once the image is shown).
    QString shownText() const;

    void setPlaceholderText(const QString& text);
    void setFailedText(const QString& text);
    // "%1" is replaced with the percentage received; empty hides progress.
    void setProgressFormat(const QString& format);
    void setTextColor(const QColor& color);

    // The target a load would use now.
    KSImageTarget currentTarget() const;

signals:
    void imageLoaded(const QSize& size);
    void loadFailed(const QString& error);
    void progressChanged(qint64 received, qint64 total);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void cancelLoad();
    KSImageLoader& loader() const;

    QPointer<KSImageLoader> m_loader;
    ContentMode m_mode = ContentMode::AspectFit;
    QUrl m_url;
    QImage m_image;
    State m_state = State::Empty;
    KSImageHandle m_handle;
    quint64 m_token = 0;
    int m_percent = -1;
    QString m_placeholder;
    QString m_failedText;
    QString m_progressFormat = QStringLiteral("%1%");
    QColor m_textColor;
};
