#pragma once
// A scrolling picture view: one picture drawn at a whole-number zoom percent
// of its own size, centred while it is smaller than the view, with a
// horizontal and a vertical scroll bar (named "scrlHor" and "scrlVer") that
// show while the drawn picture is larger. The main window's picture view and
// the effects window's preview are made of it.
//
// A picture may stand in for a larger one (a photo decoded at a reduced scale
// to be shown fitted): it is then drawn as if it had the full size, and the
// view asks for the full picture once a zoom needs more pixels than it holds.
#include <QImage>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

class QScrollBar;

class RadPicView : public QWidget {
    Q_OBJECT
public:
    explicit RadPicView(QWidget* parent = nullptr);
    ~RadPicView() override;

    // Null when the view holds no picture.
    QImage Picture() const { return m_picture; }
    void SetPicture(const QImage& picture);
    // `picture` stands in for one of `fullSize`, which the zoom refers to.
    void SetPicture(const QImage& picture, QSize fullSize);
    // The size the zoom refers to: the picture's own, or the one it stands for.
    QSize PictureSize() const { return m_fullSize; }
    // True while the picture held is a reduced stand-in.
    bool HoldsReduced() const;
    // The halved copies for a small zoom are being made in the background.
    bool MakingHalves() const { return m_halving; }

    int Zoom() const { return m_zoom; }
    // Percent of the picture's size at which it is drawn (at least 1).
    void SetZoom(int percent);

    // Where the picture is drawn, in the view's coordinates.
    QRect PictureRect() const;
    // The part of the view that shows the picture (without the scroll bars).
    QRect ViewportRect() const;

    QScrollBar* scrlHor = nullptr;
    QScrollBar* scrlVer = nullptr;
    bool EraseBackground = true;

Q_SIGNALS:
    // The zoom draws the picture larger than the stand-in it holds (sent
    // from the event loop, after the change that caused it).
    void fullPictureWanted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QSize DrawnSize() const;
    void UpdateScrollBars();
    void AskForDetail();
    // The picture to draw from for a drawn width: the picture itself, or,
    // below half its size, the smallest of its halved copies that is still
    // at least as large, so a small zoom averages pixels instead of skipping
    // them. The halved copies are made in the background when first needed.
    const QImage& SourceFor(QSize drawn);

    QImage m_picture;
    QSize m_fullSize;
    int m_zoom = 100;
    QPoint m_dragFrom;
    QPoint m_dragScroll;
    bool m_detailCheck = false;
    std::vector<QImage> m_halves;
    quint64 m_halvesFor = 0;     // picture generation the halves belong to
    quint64 m_pictureGen = 0;
    bool m_halving = false;
    // Set when the halves being made are no longer wanted.
    std::shared_ptr<std::atomic<bool>> m_stopHalving = std::make_shared<std::atomic<bool>>(false);
};
