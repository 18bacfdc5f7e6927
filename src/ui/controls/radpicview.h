#pragma once
// The picture view of the right pane. It shows its Picture centred at its own
// size on a plain background; zoom, rotation and fitting come with the media
// viewer, which builds on this class.
#include <QImage>
#include <QWidget>

class RadPicView : public QWidget {
    Q_OBJECT
public:
    explicit RadPicView(QWidget* parent = nullptr);

    // Null when the view holds no picture.
    QImage Picture() const { return m_picture; }
    void SetPicture(const QImage& picture);
    bool EraseBackground = true;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
