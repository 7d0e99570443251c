#include "KSShareSheet.h"

#include "KSAlertController.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageWriter>
#include <QStandardPaths>

namespace {
std::function<QString(const QString&)>& saveChooser()
{
    static std::function<QString(const QString&)> chooser;
    return chooser;
}
std::function<void(const KSShareSheet&)>& observer()
{
    static std::function<void(const KSShareSheet&)> o;
    return o;
}
}

KSShareSheet::KSShareSheet(const QString& text, const QUrl& link, const QImage& image)
    : m_text(text)
    , m_link(link)
    , m_image(image)
{
}

QList<KSShareSheet::Offer> KSShareSheet::offers() const
{
    QList<Offer> list;
    if (!m_text.isEmpty())
        list << Offer::CopyText;
    if (m_link.isValid() && !m_link.isEmpty())
        list << Offer::CopyLink;
    if (!m_image.isNull())
        list << Offer::SaveImage;
    return list;
}

QString KSShareSheet::offerTitle(Offer offer)
{
    switch (offer) {
    case Offer::CopyText:
        return QStringLiteral("复制文字");
    case Offer::CopyLink:
        return QStringLiteral("复制链接");
    case Offer::SaveImage:
        return QStringLiteral("保存图片");
    }
    return {};
}

bool KSShareSheet::perform(Offer offer) const
{
    switch (offer) {
    case Offer::CopyText:
        QGuiApplication::clipboard()->setText(m_text);
        return true;
    case Offer::CopyLink:
        QGuiApplication::clipboard()->setText(m_link.toString(QUrl::FullyEncoded));
        return true;
    case Offer::SaveImage: {
        const QString suggested = QStringLiteral("image.png");
        QString path;
        if (saveChooser())
            path = saveChooser()(suggested);
        else
            path = QFileDialog::getSaveFileName(nullptr, offerTitle(offer),
                QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QLatin1Char('/')
                    + suggested,
                QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg)"));
        if (path.isEmpty())
            return false;
        QImageWriter writer(path);
        if (writer.format().isEmpty())
            writer.setFormat("png");
        return writer.write(m_image);
    }
    }
    return false;
}

KSAlertController* KSShareSheet::present(KSViewController* from)
{
    if (observer())
        observer()(*this);
    auto* sheet = KSAlertController::alertControllerWithTitle({}, {}, KSAlertController::Style::ActionSheet);
    const KSShareSheet copy = *this;
    for (Offer offer : offers())
        sheet->addAction(offerTitle(offer), KSAlertController::ActionStyle::Default,
            [copy, offer] { copy.perform(offer); });
    sheet->addAction(QStringLiteral("取消"), KSAlertController::ActionStyle::Cancel, {});
    if (from)
        from->presentViewController(sheet, true);
    return sheet;
}

void KSShareSheet::setSaveLocationChooser(std::function<QString(const QString&)> chooser)
{
    saveChooser() = std::move(chooser);
}

void KSShareSheet::setPresentationObserver(std::function<void(const KSShareSheet&)> o)
{
    observer() = std::move(o);
}
